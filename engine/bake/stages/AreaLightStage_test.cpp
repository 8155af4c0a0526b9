// The area-light stage: an emitting quad above a plane against a dense
// integral of the quad, the direct light kept beneath it, and a scene
// without emitters.

#include "bake/stages/AreaLightStage.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "api/ILightSourceMan.h"
#include "bake/stages/DirectLightStage.h"
#include "bake/stages/StageTestScenes.h"
#include "document/files/SceneFileTestSupport.h"
#include "objects/lights/LightSources.h"

namespace {

using RavelPipeline::CGenerateStageLMAreaLight;
using RavelPipeline::CGenerateStageLMDI;
using stage_test::Sheet;

constexpr double kPi = 3.14159265358979;

// A 2 x 2 quad at height 2 over (4..6, 4..6), facing down.
const VERTEX3D kQuadAt(4, 4, 2), kQuadU(0, 2, 0), kQuadV(2, 0, 0);
// White and bright: above 1 band 1 keeps a light to a fraction of a percent
// (below 1 it truncates to 1/255).
const PixelFloat kEmission(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kPower = 100.0f;

// The light of the quad at a point of the floor facing up: the integral of
// emission / pi x cos(receiver) x cos(emitter) / d² over the quad, by a
// dense midpoint grid.
double QuadIrradiance(const VERTEX3D& x) {
  const int n = 50;
  const double cell = 4.0 / (n * n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double ex = kQuadAt.x + 2.0 * (i + 0.5) / n, ey = kQuadAt.y + 2.0 * (j + 0.5) / n;
      const double dx = ex - x.x, dy = ey - x.y, dz = kQuadAt.z - x.z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double cosR = dz / std::sqrt(d2), cosE = dz / std::sqrt(d2);
      sum += cosR * cosE / d2 * cell;
    }
  return sum / kPi;
}

class AreaLightStage : public stage_test::StageBake {
 protected:
  AreaLightStage() {
    Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
    Add(Sheet(kQuadAt, kQuadU, kQuadV, 2, 2, stage_test::Emitter(kEmission, kPower).get()));
  }
  void Configure() {
    Settings().AreaLightSamples = 256;
    Settings().OcclusionRays = 64;
  }
  // Band 1 of the floor's texels around the quad, by position.
  std::vector<std::pair<VERTEX3D, PixelFloat>> Floor() {
    std::vector<std::pair<VERTEX3D, PixelFloat>> out;
    ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) < 1e-3f && p.x > 2 && p.x < 8 && p.y > 2 && p.y < 8) out.push_back({p, t.m_pDirect->Get()});
    });
    return out;
  }
};

TEST_F(AreaLightStage, AnEmittingQuadLightsTheFloorLikeItsIntegral) {
  Prepare();
  Configure();
  ref_pointer<CGenerateStageLMAreaLight> stage = new CGenerateStageLMAreaLight(&Settings(), pipeline.get());
  Bake({stage.get()});
  ASSERT_GT(stage->Samples().size(), 100u);
  // The samples share the quad's area of 4.
  EXPECT_NEAR(stage->AreaPerSample() * stage->Samples().size(), 4.0, 1e-3);
  const auto floor = Floor();
  ASSERT_GT(floor.size(), 100u);
  double worst = 0.0;
  for (const auto& [p, got] : floor) {
    // The reference as band 1 can hold it (its chroma steps move a channel
    // by up to two percent).
    const float e = static_cast<float>(QuadIrradiance(p)) * kPower;
    const PixelFloat want = PixelFloat_RGBLogLuv(kEmission * e).Get();
    for (float channel : {got.r / want.r, got.g / want.g, got.b / want.b}) {
      EXPECT_NEAR(channel, 1.0f, 0.03f) << p.x << "," << p.y;
      worst = std::max(worst, std::fabs(channel - 1.0));
    }
  }
  std::printf("area light: worst relative error %.4f over %zu texels\n", worst, floor.size());
}

TEST_F(AreaLightStage, TheDirectLightBeneathStays) {
  // A point light below the quad (so the quad casts no shadow on the floor);
  // its direct pass runs first.
  ref_pointer<SGNode> group = new SGNode();
  group->GetOrCreateTransform().makeTranslate(VERTEX3D(1, 1, 1.5f));
  Add(group);
  ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), PixelFloat(1, 1, 1, 1), 20, 0, 1, 1);
  light->m_bParticipateInBake = true;
  group->Attatch(light.get(), scene.get());
  scene->GetLightSourceMan()->Add(light.get());
  Prepare();
  Configure();
  Bake({new CGenerateStageLMDI(&Settings(), pipeline.get(), 1, 2, true, false)});
  const auto direct = Floor();
  Bake({new CGenerateStageLMDI(&Settings(), pipeline.get(), 1, 2, true, false),
       new CGenerateStageLMAreaLight(&Settings(), pipeline.get())});
  const auto both = Floor();
  ASSERT_EQ(both.size(), direct.size());
  ASSERT_GT(both.size(), 100u);
  for (size_t i = 0; i < both.size(); ++i) {
    const VERTEX3D p = both[i].first;
    const double want = direct[i].second.r + QuadIrradiance(p) * kPower * kEmission.r;
    EXPECT_NEAR(both[i].second.r, want, 0.03 * want + 2e-3) << p.x << "," << p.y;
  }
}

TEST_F(AreaLightStage, WithoutEmittersTheStageFinishesAtOnceAndLeavesBandOne) {
  scene->GetRoot()->ClearChildren();
  Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
  Prepare();
  Configure();
  ref_pointer<CGenerateStageLMAreaLight> stage = new CGenerateStageLMAreaLight(&Settings(), pipeline.get());
  stage->Begin();
  EXPECT_TRUE(stage->Samples().empty());
  EXPECT_EQ(stage->Generate(1.0f), TirvaneEngineAPI::kStageFinished);
  EXPECT_EQ(stage->Schedule().Fetched(), 0);
}

// A sample count with no stored point set (a damaged scene file) gives no
// samples and a message, not that many copies of one point.
TEST_F(AreaLightStage, ASampleCountWithoutAPointSetBakesNoAreaLight) {
  Prepare();
  Configure();
  for (int count : {2147483647, 100, -5}) {
    SCOPED_TRACE(count);
    Settings().AreaLightSamples = count;
    ref_pointer<CGenerateStageLMAreaLight> stage = new CGenerateStageLMAreaLight(&Settings(), pipeline.get());
    testing::internal::CaptureStdout();
    stage->Begin();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::to_string(count)), std::string::npos);
    EXPECT_TRUE(stage->Samples().empty());
    EXPECT_EQ(stage->Generate(1.0f), TirvaneEngineAPI::kStageFinished);
  }
}

// A scene of shared references showing 2^40 objects: the emitters are
// looked for by the nodes first, and the stage bakes no area light and says
// why instead of walking every path.
TEST_F(AreaLightStage, ALatticeTooLargeToBakeIsCountedByItsNodes) {
  scene_file_test::AddLattice(*scene->GetRoot(), 40);
  Configure();
  ref_pointer<CGenerateStageLMAreaLight> stage = new CGenerateStageLMAreaLight(&Settings(), pipeline.get());
  testing::internal::CaptureStdout();
  stage->Begin();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("more than 4194304 objects through its shared references: no area light is baked"),
            std::string::npos)
      << printed;
  EXPECT_TRUE(stage->Samples().empty());
}

}  // namespace

namespace {

// Opacity weighs only light through a texel's back: the side facing the
// emitter takes the full light whatever its opacity, the back (1 - opacity)
// of the same light.
TEST_F(AreaLightStage, OpacityDimsOnlyTheLightThroughATexelsBack) {
  Prepare();
  Configure();
  ref_pointer<CGenerateStageLMAreaLight> stage = new CGenerateStageLMAreaLight(&Settings(), pipeline.get());
  stage->Begin();
  const VERTEX3D under(5, 5, 0), up(0, 0, 1), down(0, 0, -1);
  const float full = stage->LightAt(under, up, 1.0f, nullptr).g;
  ASSERT_GT(full, 1.0f);
  const struct {
    float opacity, front, back;
  } cases[] = {{1.0f, 1.0f, 0.0f}, {0.99f, 1.0f, 0.01f}, {0.5f, 1.0f, 0.5f}, {0.0f, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(stage->LightAt(under, up, c.opacity, nullptr).g, c.front * full, 1e-4f * full) << c.opacity;
    EXPECT_NEAR(stage->LightAt(under, down, c.opacity, nullptr).g, c.back * full, 1e-4f * full) << c.opacity;
  }
  stage->End();
}

}  // namespace
