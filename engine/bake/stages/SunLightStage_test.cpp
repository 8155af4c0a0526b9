// The sun stage: facing the sun, facing away, transparent and shadowed
// texels, and the progress it reports.

#include "bake/stages/SunLightStage.h"

#include <cmath>

#include "bake/stages/StageTestScenes.h"

namespace {

using RavelPipeline::CGenerateStageSunLight;
using stage_test::Sheet;

TEST(SunStage, EveryTexelGetsTwiceTheSunOnItsOpaqueFrontAndNothingElse) {
  const PixelFloat sunColour(1.0f, 0.5f, 0.25f, 1.0f);
  constexpr float kBright = 1.5f;
  const struct {
    const char* name;
    bool facingUp;
    float opacity;
    bool roof;
    float share;  // of 2 x colour x brightness x cosine
  } cases[] = {
      {"opaque, facing the sun", true, 1.0f, false, 1.0f},
      {"half transparent", true, 0.5f, false, 0.5f},
      {"fully transparent", true, 0.0f, false, 0.0f},
      {"facing away", false, 1.0f, false, 0.0f},
      {"under a roof", true, 1.0f, true, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stage_test::BakeRig rig;
    ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
    material->m_Color[3] = c.opacity;
    const VERTEX3D u(10, 0, 0), v(0, 10, 0);
    rig.Add(c.facingUp ? Sheet(VERTEX3D(0, 0, 0), u, v, 10, 10, material.get())
                       : Sheet(VERTEX3D(0, 0, 0), v, u, 10, 10, material.get()));
    if (c.roof) rig.Add(Sheet(VERTEX3D(-5, -5, 2), v * 2.0f, u * 2.0f, 4, 4));
    RenderingParam& view = rig.scene->GetRenderingParam();
    view.SunTime = 10.0f;  // the sun stands 60 degrees high
    view.SunLightColor = sunColour;
    view.SunLightBright = kBright;
    rig.Prepare();
    const VERTEX3D sun = rig.scene->GetSunDir();
    ASSERT_LT(sun.z, -0.5f);
    const float progress = rig.Bake({new CGenerateStageSunLight(&rig.Settings(), rig.pipeline.get())});
    EXPECT_GT(progress, 0.0f);
    EXPECT_LE(progress, 1.0f);
    int checked = 0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) > 1e-3f || p.x < 3 || p.x > 7 || p.y < 3 || p.y > 7) return;
      ASSERT_NE(t.m_pDirectGI, nullptr);
      const PixelFloat got = t.m_pDirectGI->Get();
      const float cosine = std::fabs(sun.z);
      const float want = 2.0f * c.share * kBright * cosine;
      EXPECT_NEAR(got.r, want * sunColour.r, 0.02f * want + 1e-3f) << p.x << "," << p.y;
      EXPECT_NEAR(got.g, want * sunColour.g, 0.02f * want + 1e-3f);
      EXPECT_NEAR(got.b, want * sunColour.b, 0.02f * want + 1e-3f);
      ++checked;
    });
    EXPECT_GT(checked, 50);
  }
}

}  // namespace
