// The bake's count of enabled lights: the scene light manager's lights that
// take part in baking.

#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "bake/BakeParts.h"

namespace {

const bool g_bLightCounterRegistered = [] {
  RavelPipeline::RegisterBakeParts([](RavelPipeline::BakeParts& parts) {
    parts.countEnabledLights = [](TirvaneEngineAPI::IScene& scene) {
      TirvaneEngineAPI::ILightSourceMan* lights = scene.GetLightSourceMan();
      return lights ? static_cast<int>(lights->GetEnabledLightCount()) : 0;
    };
  });
  return true;
}();

}  // namespace
