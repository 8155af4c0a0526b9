#pragma once
// CViewerFrameRenderer: the scene renderer as the viewer drives it. A full
// frame, a fast frame while the camera moves, and a large image drawn tile
// by tile into an off-screen target and read back.
//
// The frames of this class leave the target as the caller cleared it; a
// renderer that draws the scene's render state graph derives from it and
// replaces RenderFrame and RenderFast. The tiling is shared by every
// renderer: each tile is a copy of the caller's state narrowed to the tile.
//
// Threads: the UI thread with the GL context current. GL state: what a frame
// changes it restores; the tiled image leaves the framebuffer binding and
// the viewport as found.

#include "foundation/Refobj.h"
#include "platform/WinTypes.h"

class CGLContext;
class UICallBack;

namespace TirvaneEngineAPI {
class IScene;
class IShaderState;
}  // namespace TirvaneEngineAPI

class CViewerFrameRenderer : public Refobj {
 public:
  // Side of a tile in image pixels; an image has at most kMaxTiles a side.
  static constexpr int kTileSize = 256;
  static constexpr int kMaxTiles = 80;
  static constexpr int kMaxSuperSampling = 8;

  // The context is not owned and may be null.
  explicit CViewerFrameRenderer(CGLContext* context) : m_pContext(context) {}

  // One full frame of the state.
  virtual void RenderFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {}
  // One quick forward frame.
  virtual void RenderFast(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {}

  // width x height x 3 bytes into out: blue, green, red, bottom row first,
  // rows not padded. Tiles of kTileSize are drawn with RenderFrame at
  // superSampling (1..8) times their size, after clearing to the viewer's
  // background, and reduced by averaging. Progress goes to the callback
  // when given. E_FAIL for a null buffer, a scene without root, a size
  // below 1 or above kMaxTiles tiles a side, or an off-screen target that
  // cannot be made.
  HRESULT RenderTiledImage(void* out, UICallBack* progress, int width, int height, int superSampling,
                           TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state);

  CGLContext* GetContext() const { return m_pContext; }

 private:
  CGLContext* m_pContext;
};

// The background the viewer clears a frame to.
constexpr float kViewerClearColour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
