#include "bake/stages/StageTexel.h"

#include "bake/Pipeline.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/rays/SGIntersectorKD.h"

namespace RavelPipeline {

SceneData* SceneOf(TirvaneEngineAPI::IBakeEngine* engine) {
  auto* pipeline = dynamic_cast<CPipeline*>(engine);
  return pipeline ? pipeline->GetSceneData() : nullptr;
}

float RayOffset(const BakingParam* settings) { return settings ? settings->SurfaceOffset : 0.1f; }

PixelFloat ThroughShadowRay(const PixelFloat& light, const VERTEX3D& from, const VERTEX3D& to, const VERTEX3D& dir,
                            SGIntersectorKDImp& rays) {
  rays.Intersect(from, to, dir, true, true, false);
  switch (rays.QueryShadow(true)) {
    case CKdTree::kShadowClear: return light;
    case CKdTree::kShadowBlocked: return PixelFloat(0, 0, 0, 0);
    case CKdTree::kShadowPartial: return ComputeLightTransmittance(light, rays);
  }
  return light;
}

}  // namespace RavelPipeline
