#pragma once
// The tile walk of a large image: for each tile an off-screen target at the
// supersampling factor times the tile size; after the caller drew the tile,
// the target is reduced to tile size, read back and stored in the caller's
// tile buffer as blue, green, red bytes (row 0 the bottom row, row stride
// tile width x 3).
//
// The reduction runs on a private effects processor of the scene's GL
// context: a vertical then a horizontal down-sampling pass of the factor
// (target 1 to 4 to 2). Without a scene, or when the reduction made no
// result, factor x factor blocks are averaged on the CPU instead.
//
// GL contract: the GL context is current; BeginTile binds the tile's target
// and EndTile restores the framebuffer and viewport BeginTile found.

#include <cstdint>
#include <vector>

#include "foundation/core/Refobj.h"
#include "render/FrameBufferObject.h"

namespace TirvaneEngineAPI {
class IScene;
}
class CEffectsProcessor;

class CTileCaptureContext {
 public:
  static constexpr int kMaxFactor = 8;
  static constexpr int kBottomToTop = 113;
  static constexpr int kTopToBottom = 112;

  // Ids of the private processor's targets: the drawn tile, the vertical
  // reduction and the tile-sized result.
  static constexpr int kDrawnTarget = 1, kVerticalTarget = 4, kReducedTarget = 2;

  // tileBuffer: tileWidth x tileHeight x 3 bytes, kept by the caller. The
  // scene (not owned, may be null) gives the reduction its effects.
  CTileCaptureContext(int tileWidth, int tileHeight, uint8_t* tileBuffer, int imageWidth, int imageHeight,
                      int rowOrder = kBottomToTop, TirvaneEngineAPI::IScene* scene = nullptr);
  ~CTileCaptureContext();
  CTileCaptureContext(const CTileCaptureContext&) = delete;
  CTileCaptureContext& operator=(const CTileCaptureContext&) = delete;

  // Prepares the next tile (a new walk when none is running) and binds its
  // target, cleared to the current clear colour; false when the target
  // cannot be made (nothing bound).
  bool BeginTile(int factor);
  // Reduces, reads back and stores the tile; 1 while tiles remain, 0 after
  // the last (the walk has then ended).
  int EndTile();

  int Columns() const { return m_Columns; }
  int Rows() const { return m_Rows; }
  int CurrentTile() const { return m_CurrentTile; }
  int CurrentRow() const { return m_CurrentRow; }
  int CurrentColumn() const { return m_CurrentColumn; }
  int CurrentWidth() const { return m_CurrentWidth; }
  int CurrentHeight() const { return m_CurrentHeight; }
  // The factor the current tile is drawn at: the requested one, at most 8
  // and at most 2048 / the longer tile side.
  int Factor() const { return m_Factor; }
  // The private processor (null before the first tile or without a scene).
  CEffectsProcessor* Processor() const { return m_Processor.get(); }

 private:
  // The texture's RGB texels as blue, green, red bytes into m_ReadBack.
  void ReadBack(SGTextureImage& texture);
  // The read-back rows into the tile buffer at its stride.
  void CopyRows(SGTextureImage& texture);
  // factor x factor blocks of the drawn target averaged into the tile buffer.
  void AverageOnCpu(int w, int h);

  TirvaneEngineAPI::IScene* m_pScene;
  int m_Factor = 4;
  int m_ImageWidth, m_ImageHeight;
  int m_TileWidth, m_TileHeight;
  int m_TileWidthInner, m_TileHeightInner;
  uint8_t* m_pTileBuffer;
  int m_RowOrder;
  int m_Rows = 0, m_Columns = 0;
  int m_CurrentTile = -1;
  int m_CurrentWidth = 0, m_CurrentHeight = 0;
  int m_CurrentRow = 0, m_CurrentColumn = 0;
  ref_pointer<SGTextureImage> m_Target;
  ref_pointer<CDepthBuffer> m_Depth;
  ref_pointer<CEffectsProcessor> m_Processor;
  CFrameBufferObject m_FrameBuffer;
  bool m_bBegun = false;
  std::vector<uint8_t> m_ReadBack;
};
