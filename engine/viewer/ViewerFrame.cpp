#include "viewer/ViewerFrame.h"

void CViewerFrameRenderer::RenderFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene& scene) {
  BeginFrame(state, scene);
  Render(state, scene);
  EndFrame();
}
