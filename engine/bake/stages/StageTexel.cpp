#include "bake/stages/StageTexel.h"

#include "bake/Pipeline.h"
#include "foundation/params/BakingParam.h"

namespace RavelPipeline {

SceneData* SceneOf(TirvaneEngineAPI::IBakeEngine* engine) {
  auto* pipeline = dynamic_cast<CPipeline*>(engine);
  return pipeline ? pipeline->GetSceneData() : nullptr;
}

float RayOffset(const BakingParam* settings) { return settings ? settings->SurfaceOffset : 0.1f; }

}  // namespace RavelPipeline
