// Registers the engine root's viewer factory: a new CSceneViewer bound to the
// window and the program's callback and made current. The caller takes the
// returned viewer (count 0) into a ref_pointer.

#include "api/EngineFactories.h"
#include "viewer/SceneViewer.h"

namespace {

const bool g_registered = [] {
  TirvaneEngineAPI::RegisterEngineFactories([](TirvaneEngineAPI::EngineFactories& factories) {
    factories.createSceneViewer = [](TirvaneEngineAPI::iTirvaneEngine& engine, HWND window,
                                     UICallBack* ui) -> TirvaneEngineAPI::ISceneViewer* {
      auto* viewer = new CSceneViewer(&engine);
      viewer->SetWindow(window);
      viewer->SetUICallBack(ui);
      viewer->MakeCurrent();
      return viewer;
    };
  });
  return true;
}();

}  // namespace
