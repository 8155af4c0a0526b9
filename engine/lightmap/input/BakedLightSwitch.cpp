#include "lightmap/input/BakedLightSwitch.h"

#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/RenderingParam.h"

namespace RavelPipeline {

uint32_t SwitchOnBakedLight(SceneData& scene) {
  int32_t& lightMapSwitch = scene.GetRenderingParam().UseUnbakedColor;
  const bool wasOff = lightMapSwitch == 0;
  lightMapSwitch = 1;
  return wasOff ? uint32_t(SceneChange::kRenderingParam) : 0u;
}

}  // namespace RavelPipeline
