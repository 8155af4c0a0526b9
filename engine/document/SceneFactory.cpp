// Registers the engine root's scene factory: a new SceneData with its
// built-in observers; the root then adds its own observers.

#include "api/EngineFactories.h"
#include "document/SceneData.h"

namespace {

const bool g_registered = [] {
  TirvaneEngineAPI::RegisterEngineFactories([](TirvaneEngineAPI::EngineFactories& factories) {
    factories.createScene = [](TirvaneEngineAPI::iTirvaneEngine& engine, UICallBack* ui) -> TirvaneEngineAPI::IScene* {
      auto* scene = new SceneData(&engine, ui);
      scene->RegisterBuiltInObservers();
      return scene;
    };
  });
  return true;
}();

}  // namespace
