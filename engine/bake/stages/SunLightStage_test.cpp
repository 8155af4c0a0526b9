// The sun stage: facing the sun, facing away, transparent and shadowed
// texels, and the progress it reports; the crease between a sunlit and a
// shaded face of one small mesh, whose charts the unwrapping joins, stays
// sharp in the composed lightmap.

#include "bake/stages/SunLightStage.h"

#include <algorithm>
#include <cmath>

#include "lightmap/data/LightMapedModel.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

#include "bake/stages/StageTestScenes.h"

namespace {

using RavelPipeline::CGenerateStageSunLight;
using stage_test::Bilinear;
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
    // Steps of one batch each (the sun's batches do not depend on the budget), so that progress is seen.
    const float progress = rig.Bake({new CGenerateStageSunLight(&rig.Settings(), rig.pipeline.get())}, 0.0f);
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

// One mesh of a box from lo to hi, two triangles per face wound outwards,
// each face with corners of its own (flat normals) at the shared positions.
ref_pointer<SGNode> MeshBox(VERTEX3D lo, VERTEX3D hi) {
  VERTEX3D corner[8];
  for (int i = 0; i < 8; ++i) corner[i] = VERTEX3D(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  // o, o + u, o + u + v, o + v with u x v outwards.
  const int faces[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (const auto& f : faces) {
    const uint32_t base = static_cast<uint32_t>(g->Vertices().size());
    VERTEX3D n = (corner[f[1]] - corner[f[0]]) ^ (corner[f[3]] - corner[f[0]]);
    n.normalize();
    for (int k = 0; k < 4; ++k) g->Vertices().push_back(corner[f[k]]), g->Normals().push_back(n);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g->Indices().push_back(base + i);
  }
  g->ReBuildBoundBox();
  return ref_pointer<SGNode>(new SGRenderable(g.get(), nullptr));
}

// Distance of p from the segment a-b.
float SegmentDistance(const VERTEX2D& p, const VERTEX2D& a, const VERTEX2D& b) {
  const VERTEX2D d = b - a, q = p - a;
  const float len2 = d.x * d.x + d.y * d.y;
  const float t = len2 > 0 ? std::clamp((q.x * d.x + q.y * d.y) / len2, 0.0f, 1.0f) : 0.0f;
  const float dx = q.x - t * d.x, dy = q.y - t * d.y;
  return std::sqrt(dx * dx + dy * dy);
}

// A small box on a large floor: its faces are a few texels across, so the
// unwrapping joins them into one chart across their creases. Filtered by
// the bake and the lightmap's bilinear lookup, the sunlit top and the side
// turned away from the sun keep their own light up to a texel from the
// crease between them.
TEST(SunStage, ACreaseOfAJoinedChartStaysSharpInTheComposedLightmap) {
  stage_test::BakeRig rig;
  rig.Add(Sheet(VERTEX3D(-15, -15, 0), VERTEX3D(30, 0, 0), VERTEX3D(0, 30, 0), 6, 6));
  rig.Add(MeshBox(VERTEX3D(0, 0, 0.5f), VERTEX3D(1.5f, 1.5f, 2.0f)));
  rig.Prepare();
  // The world normal of a triangle (the unwrapper's normals point inwards).
  auto faceOf = [](const TRIANGLE_INDEX& t) { return t.m_normal * -1.0f; };
  // The box's top, and the side joined to it.
  const VERTEX3D top(0, 0, 1);
  VERTEX3D dark;
  for (int i = 0; auto* g = rig.pipeline->GetBakeGroup(i); ++i)
    if (auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g))
      for (const auto& chart : lm->GetCharts()) {
        if (chart->m_triangles.size() > 12) continue;  // the floor
        bool hasTop = false;
        VERTEX3D side;
        for (const auto& t : chart->m_triangles) {
          const VERTEX3D n = faceOf(*t);
          if (n * top > 0.99f) hasTop = true;
          else if (std::fabs(n.z) < 0.01f) side = n;
        }
        if (hasTop && side.length() > 0.5f) dark = side;
      }
  ASSERT_GT(dark.length(), 0.5f) << "the box's top is joined to a side";
  // The sun 60 degrees high, turned away from that side.
  RenderingParam& view = rig.scene->GetRenderingParam();
  view.SunTime = 10.0f;
  view.SunLightColor = PixelFloat(1, 1, 1, 1);
  view.SunLightBright = 0.25f;
  float best = -2.0f, azimuth = 0.0f;
  for (float h = 0.0f; h < 360.0f; h += 1.0f) {
    view.SunAngleH = h;
    if (rig.scene->GetSunDir() * dark > best) best = rig.scene->GetSunDir() * dark, azimuth = h;
  }
  view.SunAngleH = azimuth;
  ASSERT_GT(rig.scene->GetSunDir() * dark, 0.45f);
  rig.Bake({new CGenerateStageSunLight(&rig.Settings(), rig.pipeline.get())});


  int joined = 0, checkedTop = 0, checkedDark = 0;
  for (int i = 0; auto* g = rig.pipeline->GetBakeGroup(i); ++i) {
    auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g);
    if (!lm) continue;
    // The sun's band as it stands (below 1: 8-bit channels).
    BakingParam settings = rig.Settings();
    settings.OutputMask = BakingParam::kOutLighten | BakingParam::kOutColorize;
    settings.ExposureOn = 0;
    ASSERT_EQ(lm->UpdateLightMap(&settings, &lm->GetRecord(), true, 128), 0);
    const float texel = 1.0f / lm->GetWidth();
    for (const auto& chart : lm->GetCharts()) {
      bool hasTop = false, hasDark = false;
      if (chart->m_triangles.size() > 12) continue;  // the floor
      for (const auto& t : chart->m_triangles) {
        hasTop |= faceOf(*t) * top > 0.99f;
        hasDark |= faceOf(*t) * dark > 0.99f;
      }
      if (!hasTop || !hasDark) continue;
      ++joined;
      TextureMap* map = nullptr;
      for (const auto& instance : lm->GetInstances())
        if (instance->GetBakInfo() && instance->GetBakInfo()->Lightmap())
          map = instance->GetBakInfo()->Lightmap()->GetTextureMap();
      ASSERT_NE(map, nullptr);
      // The crease: the flat edge shared by a top and a dark triangle.
      std::vector<std::pair<VERTEX2D, VERTEX2D>> crease;
      std::vector<VERTEX3D> world(3 * chart->m_triangles.size());
      for (size_t k = 0; k < chart->m_triangles.size(); ++k) {
        TRIANGLE_INDEX& t = *chart->m_triangles[k];
        ASSERT_EQ(t.m_pmodel->getTriangleVertex(t.m_nIndex, &world[3 * k], &world[3 * k + 1], &world[3 * k + 2]), 0);
      }
      for (size_t a = 0; a < chart->m_triangles.size(); ++a)
        for (size_t b = 0; b < chart->m_triangles.size(); ++b) {
          if (!(faceOf(*chart->m_triangles[a]) * top > 0.99f && faceOf(*chart->m_triangles[b]) * dark > 0.99f)) continue;
          std::vector<VERTEX2D> shared;
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
              if (world[3 * a + i] == world[3 * b + j]) shared.push_back(chart->m_lightmapUVs[3 * a + i]);
          if (shared.size() == 2) crease.emplace_back(shared[0], shared[1]);
        }
      ASSERT_FALSE(crease.empty());
      // Points of the top and the dark side a texel or more from the
      // crease, on a fine grid over each triangle.
      float topLight = 0.0f;
      for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k < chart->m_triangles.size(); ++k) {
          const VERTEX3D n = faceOf(*chart->m_triangles[k]);
          const bool isTop = n * top > 0.99f, isDark = n * dark > 0.99f;
          if (!isTop && !isDark) continue;
          const VERTEX2D* uv = &chart->m_lightmapUVs[3 * k];
          for (int s = 1; s < 48; ++s)
            for (int r = 1; s + r < 48; ++r) {
              const float bs = s / 48.0f, br = r / 48.0f;
              const VERTEX2D p = uv[0] + (uv[1] - uv[0]) * bs + (uv[2] - uv[0]) * br;
              float fromCrease = 1e30f;
              for (const auto& e : crease) fromCrease = std::min(fromCrease, SegmentDistance(p, e.first, e.second));
              if (fromCrease < texel) continue;
              const float light = Bilinear(*map, p.x, p.y);
              if (pass == 0 && isTop) {
                topLight = std::max(topLight, light);
              } else if (pass == 1 && isTop) {
                EXPECT_GT(light, 0.95f * topLight) << "top at " << fromCrease / texel << " texels from the crease";
                ++checkedTop;
              } else if (pass == 1) {
                EXPECT_LT(light, 0.05f * topLight) << "dark side at " << fromCrease / texel << " texels from the crease";
                ++checkedDark;
              }
            }
        }
      EXPECT_GT(topLight, 0.1f);
    }
  }
  EXPECT_GT(joined, 0) << "the box's top and its shaded side lie on one chart";
  EXPECT_GT(checkedTop, 10);
  EXPECT_GT(checkedDark, 10);
}

}  // namespace
