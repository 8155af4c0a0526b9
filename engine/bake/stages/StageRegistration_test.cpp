// The illumination stages register themselves for their kinds.

#include <gtest/gtest.h>

#include "bake/BakeParts.h"
#include "bake/stages/StageTestScenes.h"

namespace {

class StageFactories : public stage_test::StageBake {};

TEST_F(StageFactories, TheProfileBuildsEveryIlluminationStageOfItsKind) {
  const struct {
    RavelPipeline::StageKind kind;
    int type;
    const char* name;
  } cases[] = {
      {RavelPipeline::StageKind::kAmbientOcclusion, TirvaneEngineAPI::kStageAmbientOcclusion, "环境遮挡计算"},
      {RavelPipeline::StageKind::kSunLight, TirvaneEngineAPI::kStageSunLight, "直接日照"},
      {RavelPipeline::StageKind::kAreaLight, TirvaneEngineAPI::kStageAreaLight, "面积光计算"},
      {RavelPipeline::StageKind::kPathTrace, TirvaneEngineAPI::kStagePathTrace, "PathTracing计算"},
      {RavelPipeline::StageKind::kRadiosity, TirvaneEngineAPI::kStageRadiosity, "Radiosity"},
      {RavelPipeline::StageKind::kAmbientOcclusionCache, TirvaneEngineAPI::kStageAmbientOcclusion, "环境遮挡计算"},
  };
  for (const auto& c : cases) {
    RavelPipeline::StageRequest request;
    request.kind = c.kind;
    request.settings = &Settings();
    request.engine = pipeline.get();
    ref_pointer<TirvaneEngineAPI::CGenerateStage> stage = RavelPipeline::MakeStage(request);
    ASSERT_TRUE(stage) << c.name;
    EXPECT_EQ(stage->GetType(), c.type);
    EXPECT_EQ(stage->GetName(), c.name);
  }
}

}  // namespace
