// Registers the engine root's bake-engine factory: a pipeline for the scene
// (null when the scene is no scene document) and the progress sink.

#include "Pipeline.h"
#include "api/EngineFactories.h"
#include "document/SceneData.h"

namespace {

const bool g_registered = [] {
  TirvaneEngineAPI::RegisterEngineFactories([](TirvaneEngineAPI::EngineFactories& factories) {
    factories.createBakeEngine = [](TirvaneEngineAPI::iTirvaneEngine& engine, TirvaneEngineAPI::IScene* scene,
                                    UICallBack* ui) -> TirvaneEngineAPI::IBakeEngine* {
      return new RavelPipeline::CPipeline(dynamic_cast<SceneData*>(scene), ui, &engine);
    };
  });
  return true;
}();

}  // namespace
