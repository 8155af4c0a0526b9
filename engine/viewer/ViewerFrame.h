#pragma once
// CViewerFrameRenderer: the scene renderer as the viewer drives it. A full
// frame, the fast frame while the camera moves, and large images tile by
// tile are those of the scene renderer (mode 0) it is; the viewer clears
// the target before a frame and sets the background colour the tiles of an
// image are cleared to.
//
// Threads: the UI thread with the GL context current. GL state: as the
// scene renderer leaves it (matrices popped, the tiled image's attributes
// and framebuffer binding restored).

#include "render/DefferedEng/DeferredRenderer.h"

class CViewerFrameRenderer : public CDeferredRenderer {
 public:
  // The context is not owned and may be null.
  explicit CViewerFrameRenderer(CGLContext* context) : CDeferredRenderer(context, 0) {}

  // One full frame of the state: BeginFrame, Render, EndFrame.
  virtual void RenderFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene);
};

// The background the viewer clears a frame to.
constexpr float kViewerClearColour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
