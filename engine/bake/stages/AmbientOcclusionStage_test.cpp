// Ambient occlusion: open and roofed planes, the inner corner of a floor
// and a wall against the integral of the ray directions, and the adaptive
// early out.

#include "bake/stages/AmbientOcclusionStage.h"

#include <cmath>
#include <cstring>

#include "bake/GenerateStep.h"
#include "bake/stages/StageTestScenes.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "lightmap/rays/SGIntersector.h"

namespace {

using RavelPipeline::CGenerateStageLMAO;
using stage_test::Sheet;

constexpr double kPi = 3.14159265358979;

void SetOcclusion(BakingParam& settings, int rays, float range) {
  settings.OcclusionRays = rays;
  settings.AORange = range;
  settings.OcclusionFill = 0;
}

class OcclusionStage : public stage_test::StageBake {
 protected:
  void Configure(int rays, float range) { SetOcclusion(Settings(), rays, range); }
};

TEST_F(OcclusionStage, AnOpenPlaneIsUnoccludedAndARoofedOneFully) {
  const struct {
    bool roof;
    int byte;  // band 32 at the plane's centre
  } cases[] = {{false, 0}, {true, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roof ? "roof" : "open");
    stage_test::BakeRig rig;
    rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
    // A closed room around the plane, all of it within the range.
    if (c.roof) rig.Add(stage_test::Box(VERTEX3D(-5, -5, -1), VERTEX3D(15, 15, 0.5f), true));
    rig.Prepare();
    SetOcclusion(rig.Settings(), 64, 50.0f);
    rig.Bake({new CGenerateStageLMAO(&rig.Settings(), rig.pipeline.get())});
    int checked = 0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) > 1e-3f || p.x < 3 || p.x > 7 || p.y < 3 || p.y > 7) return;
      ASSERT_NE(t.m_pAO, nullptr);
      EXPECT_EQ(t.m_pAO->b, c.byte) << p.x << "," << p.y;
      EXPECT_EQ(*t.m_pState, 2);
      ++checked;
    });
    EXPECT_GT(checked, 50);
  }
}

// The share of the stage's directions (polar angle uniform over [0, pi/2],
// azimuth uniform) from a floor point at distance x from a wall that meet
// the wall within the range: for polar angle t, cos(azimuth) <= -x / (range
// sin t), an azimuth share of acos(x / (range sin t)) / pi.
double CornerOcclusion(double x, double range) {
  const double a = x / range;
  const int steps = 20000;
  double sum = 0.0;
  for (int i = 0; i < steps; ++i) {
    const double t = (i + 0.5) / steps * (kPi / 2);
    const double s = std::sin(t);
    if (s > a) sum += std::acos(a / s) / kPi;
  }
  return sum / steps;
}

// Also upside down, a ceiling under a wall: its texels face -z, where the
// stage turns its directions onto the normal by another basis than above
// the horizon.
TEST_F(OcclusionStage, TheInnerCornerOfAFloorAndAWallMatchesTheIntegral) {
  constexpr float kRange = 2.0f;
  constexpr int kRays = 256;
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "ceiling facing down, wall below it" : "floor facing up, wall above it");
    stage_test::BakeRig rig;
    if (down) {
      rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(0, 10, 0), VERTEX3D(10, 0, 0), 10, 10));
      rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(0, 0, -10), VERTEX3D(0, 10, 0), 10, 10));  // x = 0, facing +x
    } else {
      rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
      rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(0, 10, 0), VERTEX3D(0, 0, 10), 10, 10));  // x = 0, facing +x
    }
    rig.Prepare();
    SetOcclusion(rig.Settings(), kRays, kRange);
    rig.Bake({new CGenerateStageLMAO(&rig.Settings(), rig.pipeline.get())});
    // Sampling noise of one texel: at most 0.5 / sqrt(rays); a byte truncates.
    const double noise = 0.5 / std::sqrt(static_cast<double>(kRays));
    int checked = 0;
    double errorSum = 0.0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) > 1e-3f || p.y < 3 || p.y > 7 || p.x < 0.2f || p.x > 2.5f) return;
      const double want = CornerOcclusion(p.x, kRange);
      const double got = t.m_pAO->tofloat();
      EXPECT_NEAR(got, want, 4 * noise + 1.0 / 255) << p.x;
      errorSum += got - want;
      ++checked;
    });
    ASSERT_GT(checked, 20);
    // No bias over all the texels.
    EXPECT_NEAR(errorSum / checked, 0.0, noise / 2 + 1.0 / 255);
  }
}

// An intersector that answers hits from a pattern and counts its queries.
class ScriptedRays : public SGIntersector {
 public:
  explicit ScriptedRays(std::function<bool(int)> hit) : m_Hit(std::move(hit)) {}
  void Query(bool) override { m_bHit = m_Hit(m_nQueries++); }
  int m_nQueries = 0;

 private:
  std::function<bool(int)> m_Hit;
};

TEST_F(OcclusionStage, TheAdaptiveEarlyOutStopsOnlyTexelsThatStayOpen) {
  Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), 1, 1));
  Configure(64, 1.0f);
  Settings().EarlyOutRays = 32;
  Settings().EarlyOutThreshold = 0.1f;
  ref_pointer<CGenerateStageLMAO> stage = new CGenerateStageLMAO(&Settings(), pipeline.get());
  const struct {
    const char* name;
    int adaptive;
    std::function<bool(int)> hit;
    int queries;
    float occlusion;
  } cases[] = {
      {"no hits, adaptive", 1, [](int) { return false; }, 40, 0.0f},
      {"one in five, adaptive", 1, [](int i) { return i % 5 == 0; }, 64, 13.0f / 64},
      {"no hits, not adaptive", 0, [](int) { return false; }, 64, 0.0f},
      {"all hits, adaptive", 1, [](int) { return true; }, 64, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().EarlyOutOn = c.adaptive;
    ScriptedRays rays(c.hit);
    EXPECT_FLOAT_EQ(stage->ComputeOcclusion(&Settings(), VERTEX3D(0, 0, 0.1f), VERTEX3D(0, 0, 1), &rays),
                    c.occlusion);
    EXPECT_EQ(rays.m_nQueries, c.queries);
  }
}

// A ray count with no stored direction set, at construction or set later,
// traces at most the set's directions per texel.
TEST_F(OcclusionStage, AHostileRayCountTracesNoMoreThanTheSetHas) {
  Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), 1, 1));
  Settings().EarlyOutOn = 0;
  const struct {
    const char* name;
    int built, asked, queries;
  } cases[] = {{"built for 64, asked 10^9", 64, 1000000000, 64}, {"built for 10^9", 1000000000, 1000000000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.built, 1.0f);
    testing::internal::CaptureStdout();
    ref_pointer<CGenerateStageLMAO> stage = new CGenerateStageLMAO(&Settings(), pipeline.get());
    testing::internal::GetCapturedStdout();
    Settings().OcclusionRays = c.asked;
    ScriptedRays rays([](int) { return true; });
    const float occlusion = stage->ComputeOcclusion(&Settings(), VERTEX3D(0, 0, 0.1f), VERTEX3D(0, 0, 1), &rays);
    EXPECT_EQ(rays.m_nQueries, c.queries);
    EXPECT_FLOAT_EQ(occlusion, c.queries ? 1.0f : 0.0f);
  }
}

// The stage filters a finished group's edges on one thread of the next
// group's step, while the others compute that group, and composes the group
// when the next one finishes. Driven with a pattern for the occlusion (the
// rays' copy choices differ from run to run), with and without that, in
// small batches on all threads: the same bands, pixel states and lightmap
// textures, byte for byte.
TEST_F(OcclusionStage, AGroupFilteredBesideTheNextGivesTheSameLightmaps) {
  // Groups enough that a composition runs beside the rays of a later group
  // while the filter of the one between runs beside them too.
  for (int i = 0; i < 12; ++i)
    Add(Sheet(VERTEX3D(100.0f * i, 0, 0), VERTEX3D(90, 0, 0), VERTEX3D(0, 90, 0), 30, 30));
  Prepare();
  Configure(16, 1.0f);
  std::vector<RavelPipeline::RadLMGroup*> groups;
  for (int i = 0; auto* g = pipeline->GetBakeGroup(i); ++i)
    if (auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g)) groups.push_back(lm);
  ASSERT_GE(groups.size(), 4u);
  // Stripes and a disc: edges for the filter in every group.
  auto pattern = [](const DataRef& t) {
    const VERTEX3D p = *t.m_pPosition;
    const float x = std::fmod(p.x, 100.0f) - 45.0f, y = p.y - 45.0f;
    const int v = (static_cast<int>(p.x / 7.0f) % 2) * 120 + (x * x + y * y < 200.0f ? 135 : 0);
    return static_cast<uint8_t>(v);
  };
  auto bake = [&](bool beside) {
    FetchParam param(TirvaneEngineAPI::DB_AO, 0x2C, true);
    param.m_bFinishBeside = beside;
    ref_pointer<CFetcherSchedule> schedule = new CFetcherSchedule(*pipeline, param);
    TirvaneEngineAPI::StepTimes times;
    for (int guard = 0; guard < 100000; ++guard) {
      const HRESULT r = TirvaneEngineAPI::RunBudgetedStep(
          *schedule, 1.0f, 700.0,
          [&](const DataRef& t) {
            if (!t.m_pAO || !t.m_pPosition || !t.m_pState) return;
            t.m_pAO->b = pattern(t);
            t.PixelState() = LightMapPixel::kDone;
          },
          &times);
      if (r == kScheduleDone) break;
    }
    EXPECT_EQ(times.sideS > 0.0, beside);
    std::vector<std::vector<uint8_t>> result;
    for (RavelPipeline::RadLMGroup* g : groups) {
      CLightMapInfo& r = g->GetRecord();
      for (auto* set : {r.GetBand(TirvaneEngineAPI::DB_AO), static_cast<LightMapData::CLMDataSet*>(r.m_pPixelState.get())}) {
        const auto* bytes = static_cast<const uint8_t*>(set->GetData());
        result.emplace_back(bytes, bytes + set->GetSizeInByte());
      }
      SGTextureImage* texture = g->GetLightMapTexture();
      EXPECT_NE(texture, nullptr);
      if (!texture) continue;
      TextureMap* map = texture->GetTextureMap();
      const auto* pixels = static_cast<const uint8_t*>(map->GetData());
      result.emplace_back(pixels, pixels + map->GetSizeInByte());
    }
    return result;
  };
  const auto alone = bake(false);
  const auto beside = bake(true);
  ASSERT_EQ(alone.size(), beside.size());
  for (size_t i = 0; i < alone.size(); ++i) EXPECT_TRUE(alone[i] == beside[i]) << "set " << i;
}

}  // namespace
