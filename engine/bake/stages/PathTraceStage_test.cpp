// Path tracing: the sky over an open plane, a white furnace (also mirrored), the light a
// closed room bounces onto a face turned away from its lamp, and a bake
// engine without a scene.

#include "bake/stages/PathTraceStage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "api/ILightSourceMan.h"
#include "bake/stages/DirectLightStage.h"
#include "bake/stages/StageTestScenes.h"
#include "objects/lights/LightSources.h"

namespace {

using RavelPipeline::CGenerateStageLMDI;
using RavelPipeline::CGenerateStagePathTrace;
using stage_test::Sheet;

TEST(PathTraceStage, TheSkyLightsAnOpenPlaneWithItsDampedColour) {
  stage_test::BakeRig rig;
  rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(4, 0, 0), VERTEX3D(0, 4, 0), 4, 4));
  RenderingParam& view = rig.scene->GetRenderingParam();
  view.SkyColor = PixelFloat(0.5f, 1.0f, 2.0f, 1.0f);
  view.SkyLightBright = 0.8f;
  rig.Prepare();
  rig.Settings().PathSamples = 16;
  rig.Settings().PathDepth = 1;
  rig.Settings().PathReach = 10.0f;
  rig.Bake({new CGenerateStagePathTrace(&rig.Settings(), rig.pipeline.get())});
  const PixelFloat want = view.SkyColor * (0.7f * view.SkyLightBright);
  int checked = 0;
  rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
    ASSERT_NE(t.m_pIndirect, nullptr);
    const PixelFloat got = t.m_pIndirect->Get();
    EXPECT_NEAR(got.r, want.r, 0.03f * want.r);
    EXPECT_NEAR(got.g, want.g, 0.03f * want.g);
    EXPECT_NEAR(got.b, want.b, 0.03f * want.b);
    ++checked;
  });
  EXPECT_GT(checked, 50);
}

// A closed box whose walls all hold light 1 in band 128 and reflect the
// albedo rho: each bounce reflects rho of what reaches it, so the light
// arriving from the walls is rho (1 + rho + rho^2 + ...) = rho / (1 - rho)
// with unlimited depth and rho after one bounce.
TEST(PathTraceStage, AClosedFurnaceGathersRhoOverOneMinusRho) {
  const struct {
    float rho;
    int depth;
    double want;
    double tolerance;  // of the mean over all texels
  } cases[] = {
      {0.5f, 64, 1.0, 0.03},
      {0.9f, 64, 9.0 * (1.0 - std::pow(0.9, 64)), 0.05},
      {0.5f, 1, 0.5, 0.02},
      {0.9f, 1, 0.9, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rho " << c.rho << " depth " << c.depth);
    stage_test::BakeRig rig;
    ref_pointer<SGAdvanceMaterial> grey = new SGAdvanceMaterial();
    for (int i = 0; i < 3; ++i) grey->m_Color[i] = c.rho;
    rig.Add(stage_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(4, 4, 4), true, grey.get()));
    rig.Prepare();
    stage_test::FillBand(rig, TirvaneEngineAPI::DB_DIRECT_GI, PixelFloat(1, 1, 1, 1));
    rig.Settings().PathSamples = 16;
    rig.Settings().PathDepth = c.depth;
    rig.Settings().PathReach = 10.0f;
    rig.Bake({new CGenerateStagePathTrace(&rig.Settings(), rig.pipeline.get())});
    int checked = 0;
    double sum = 0.0, most = 0.0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const PixelFloat got = t.m_pIndirect->Get();
      EXPECT_NEAR(got.r, got.g, 0.03f * got.g + 1e-3f);  // grey stays grey (to LogLuv precision)
      sum += got.g;
      most = std::max(most, static_cast<double>(got.g));
      ++checked;
    });
    ASSERT_GT(checked, 200);
    EXPECT_NEAR(sum / checked, c.want, c.tolerance * c.want);
    EXPECT_LT(most, 3.0 * c.want + 0.5);  // no runaway texels
  }
}

// The furnace of one bounce (rho 0.5 gathers 0.5) under a mirroring
// transform: a mirror image reverses the winding of the box's faces but not
// the side they show, so bounce rays meet its walls from their front as
// they meet the unmirrored box's.
TEST(PathTraceStage, AMirroredClosedFurnaceBouncesAsTheUnmirroredOne) {
  const struct {
    const char* name;
    VERTEX3D scale;
  } cases[] = {{"as it is", VERTEX3D(1, 1, 1)}, {"mirrored in x", VERTEX3D(-1, 1, 1)},
               {"mirrored in x and y", VERTEX3D(-1, -1, 1)}, {"mirrored in z", VERTEX3D(1, 1, -1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stage_test::BakeRig rig;
    ref_pointer<SGAdvanceMaterial> grey = new SGAdvanceMaterial();
    for (int i = 0; i < 3; ++i) grey->m_Color[i] = 0.5f;
    ref_pointer<SGNode> mirror = new SGNode();
    mirror->GetOrCreateTransform().makeScale(c.scale);
    mirror->AddChild(stage_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(4, 4, 4), true, grey.get()));
    rig.Add(mirror);
    rig.Prepare();
    stage_test::FillBand(rig, TirvaneEngineAPI::DB_DIRECT_GI, PixelFloat(1, 1, 1, 1));
    rig.Settings().PathSamples = 16;
    rig.Settings().PathDepth = 1;
    rig.Settings().PathReach = 10.0f;
    rig.Bake({new CGenerateStagePathTrace(&rig.Settings(), rig.pipeline.get())});
    int checked = 0, dark = 0;
    double sum = 0.0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const float got = t.m_pIndirect->Get().g;
      sum += got;
      if (got < 0.25f) ++dark;
      ++checked;
    });
    ASSERT_GT(checked, 200);
    EXPECT_NEAR(sum / checked, 0.5, 0.02 * 0.5);
    EXPECT_EQ(dark, 0) << "texels whose bounce rays met the walls from behind";
  }
}

TEST(PathTraceStage, AClosedRoomBouncesLightOntoAFaceTurnedAwayFromItsLamp) {
  stage_test::BakeRig rig;
  rig.Add(stage_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(6, 6, 3), true));
  rig.Add(stage_test::Box(VERTEX3D(3, 2, 0), VERTEX3D(4, 4, 2), false));
  ref_pointer<SGNode> group = new SGNode();
  group->GetOrCreateTransform().makeTranslate(VERTEX3D(1, 3, 2.5f));
  rig.Add(group);
  ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), PixelFloat(1, 1, 1, 1), 20, 0, 1, 1);
  group->Attatch(light.get(), rig.scene.get());
  rig.scene->GetLightSourceMan()->Add(light.get());
  rig.Prepare();
  rig.Settings().PathSamples = 16;
  rig.Settings().PathDepth = 1;
  rig.Settings().PathReach = 10.0f;
  BakingParam* s = &rig.Settings();
  // The lamp's light where rays land (band 128) and where it is seen
  // (band 1), then one bounce of it.
  rig.Bake({new CGenerateStageLMDI(s, rig.pipeline.get(), 128, 0, false, false),
           new CGenerateStageLMDI(s, rig.pipeline.get(), 1, 0, true, false),
           new CGenerateStagePathTrace(s, rig.pipeline.get())});
  int away = 0, lit = 0;
  double direct = 0.0, indirect = 0.0;
  rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
    const VERTEX3D p = *t.m_pPosition;
    const bool awayFace = std::fabs(p.x - 4) < 1e-3f && p.y > 2.2f && p.y < 3.8f && p.z > 0.2f && p.z < 1.8f;
    if (!awayFace) return;
    ++away;
    direct += t.m_pDirect->Get().g;
    const float bounced = t.m_pIndirect->Get().g;
    indirect += bounced;
    if (bounced > 0.0f) ++lit;
  });
  ASSERT_GT(away, 20);
  EXPECT_LT(direct / away, 1e-3);   // the lamp does not reach it
  EXPECT_GT(indirect / away, 0.02);  // the walls it faces light it
  EXPECT_EQ(lit, away);
}

TEST(PathTraceStage, WithoutASceneTheStageFinishesAtOnce) {
  ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(nullptr, nullptr, nullptr);
  BakingParam settings;
  ref_pointer<CGenerateStagePathTrace> stage = new CGenerateStagePathTrace(&settings, pipeline.get());
  stage->Begin();
  EXPECT_EQ(stage->Generate(0.05f), TirvaneEngineAPI::kStageFinished);
  stage->End();
}

// A sample count without a stored direction set traces nothing and says so.
TEST(PathTraceStage, ASampleCountWithoutADirectionSetFinishesAtOnce) {
  stage_test::BakeRig rig;
  rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(4, 0, 0), VERTEX3D(0, 4, 0), 4, 4));
  rig.Prepare();
  for (int count : {1000000000, 100}) {
    SCOPED_TRACE(count);
    rig.Settings().PathSamples = count;
    ref_pointer<CGenerateStagePathTrace> stage = new CGenerateStagePathTrace(&rig.Settings(), rig.pipeline.get());
    stage->Begin();
    testing::internal::CaptureStdout();
    EXPECT_EQ(stage->Generate(1.0f), TirvaneEngineAPI::kStageFinished);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::to_string(count)), std::string::npos);
    EXPECT_EQ(stage->Schedule().Fetched(), 0);
    stage->End();
  }
}

}  // namespace
