#pragma once
// The tile walk of a large image: for each tile an off-screen target at the
// supersampling factor times the tile size; after the caller drew the tile,
// the target is reduced to tile size, read back and stored in the caller's
// tile buffer as blue, green, red bytes (row 0 the bottom row, row stride
// tile width x 3).
//
// The reduction averages factor x factor blocks on the CPU.
//
// GL contract: the GL context is current; BeginTile binds the tile's target
// and EndTile restores the framebuffer and viewport BeginTile found.

#include <cstdint>
#include <vector>

#include "foundation/Refobj.h"
#include "render/FrameBufferObject.h"

class CTileCaptureContext {
 public:
  static constexpr int kMaxFactor = 8;
  static constexpr int kBottomToTop = 113;
  static constexpr int kTopToBottom = 112;

  // tileBuffer: tileWidth x tileHeight x 3 bytes, kept by the caller.
  CTileCaptureContext(int tileWidth, int tileHeight, uint8_t* tileBuffer, int imageWidth, int imageHeight,
                      int rowOrder = kBottomToTop);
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
  int Factor() const { return m_Factor; }

 private:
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
  CFrameBufferObject m_FrameBuffer;
  bool m_bBegun = false;
  std::vector<uint8_t> m_ReadBack;
};
