// Registers the lightmap and vertex-colour input stages with the bake
// engine.

#include "bake/BakeParts.h"
#include "lightmap/input/InputStageLM.h"
#include "lightmap/input/InputStageVertexCo.h"

namespace {

const bool kRegistered = [] {
  RavelPipeline::RegisterBakeParts([](RavelPipeline::BakeParts& parts) {
    parts.createLightMapInput = [](InputStageParam& param, TirvaneEngineAPI::IBakeEngine* engine) {
      return new RavelPipeline::CInputStageLM(&param, engine);
    };
    parts.createVertexColourInput = [](TirvaneEngineAPI::IBakeEngine* engine, InputStageParam& param) {
      return new RavelPipeline::CInputStageVertexCo(&param, engine);
    };
  });
  return true;
}();

}  // namespace
