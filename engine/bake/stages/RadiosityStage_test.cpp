// Radiosity: the light one lit patch sends to a facing one against the
// form factor of a rectangle, the pyramid's merge tests and the light its
// levels keep.

#include "bake/stages/RadiosityStage.h"

#include <functional>
#include <string>

#include <cmath>

#include "bake/BakeParts.h"
#include "bake/stages/AmbientOcclusionStage.h"
#include "bake/stages/PathTraceStage.h"
#include "bake/stages/StageTestScenes.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using RavelPipeline::CGenerateRadiosity;
using RavelPipeline::CGenerateStageLMAO;
using RavelPipeline::CGenerateStagePathTrace;
using RavelPipeline::CRadianceManager;
using stage_test::Sheet;

// The form factor from a point at height h under the corner of an X × Y
// rectangle parallel to it (extents signed: the result is odd in each).
double CornerFactor(double x, double y, double h) {
  const double sx = std::sqrt(h * h + x * x), sy = std::sqrt(h * h + y * y);
  return (x / sx * std::atan(y / sx) + y / sy * std::atan(x / sy)) / (2.0 * M_PI);
}

// From a point (px, py) at height h below the rectangle [x0, x1] × [y0, y1].
double RectangleFactor(double px, double py, double h, double x0, double x1, double y0, double y1) {
  x0 -= px, x1 -= px, y0 -= py, y1 -= py;
  return CornerFactor(x1, y1, h) - CornerFactor(x0, y1, h) - CornerFactor(x1, y0, h) + CornerFactor(x0, y0, h);
}

CGenerateRadiosity::Settings Fine() {
  CGenerateRadiosity::Settings s;
  s.linkThreshold = 1e-4f;
  s.refineFraction = 1e-4f;
  s.pruneFraction = 0.0f;
  s.patchGridLimit = 128;
  return s;
}

// A 2 × 2 sheet at height h reflecting rho of light E onto a floor below:
// every floor texel under it gets E rho × the form factor of the sheet (E
// is bright enough for the colours to be stored logarithmically, to
// within a fraction of a percent, rather than in steps of 1/255).
TEST(RadiosityStage, AFacingPatchSendsItsLightTimesTheFormFactor) {
  for (const double h : {1.0, 2.0}) {
    SCOPED_TRACE(h);
    stage_test::BakeRig rig;
    ref_pointer<SGAdvanceMaterial> grey = new SGAdvanceMaterial();
    for (int i = 0; i < 3; ++i) grey->m_Color[i] = 0.5f;
    const float z = static_cast<float>(h);
    // The sheet faces down (u x v = -z), the floor up.
    rig.Add(Sheet(VERTEX3D(-1, -1, z), VERTEX3D(0, 2, 0), VERTEX3D(2, 0, 0), 8, 8, grey.get()));
    rig.Add(Sheet(VERTEX3D(-2, -2, 0), VERTEX3D(4, 0, 0), VERTEX3D(0, 4, 0), 8, 8));
    rig.Prepare();
    constexpr float kLight = 40.0f;
    stage_test::FillBand(rig, TirvaneEngineAPI::DB_DIRECT, PixelFloat(kLight, kLight, kLight, 1));
    rig.Bake({new CGenerateRadiosity(&rig.Settings(), rig.pipeline.get(), Fine())});
    int checked = 0;
    double worst = 0.0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) > 1e-3f || std::fabs(p.x) > 1.5f || std::fabs(p.y) > 1.5f) return;
      const double want = kLight * 0.5 * RectangleFactor(p.x, p.y, h, -1, 1, -1, 1);
      const double got = t.m_pIndirect->Get().g;
      worst = std::max(worst, std::fabs(got - want) / want);
      ++checked;
    });
    ASSERT_GT(checked, 20);
    EXPECT_LT(worst, 0.03);
  }
}

TEST(RadiosityStage, MergeTestsFollowDistanceAndNormal) {
  auto patch = [](VERTEX3D at, VERTEX3D n, float area) {
    CRadiance p;
    p.m_Position = at;
    p.m_Normal = n;
    p.m_fArea = area;
    return p;
  };
  const VERTEX3D up(0, 0, 1), tilted(0.5f, 0, 0.866025f);
  const struct {
    const char* name;
    CRadiance a, b;
    bool merges;
  } cases[] = {
      {"3.9 apart", patch({0, 0, 0}, up, 1), patch({3.9f, 0, 0}, up, 1), true},
      {"4.1 apart", patch({0, 0, 0}, up, 1), patch({4.1f, 0, 0}, up, 1), false},
      {"30 degrees", patch({0, 0, 0}, up, 1), patch({0.5f, 0, 0}, tilted, 1), false},
      {"missing", patch({0, 0, 0}, up, 1), CRadiance(), true},
      {"failed below", patch({0, 0, 0}, up, 1), patch({0.5f, 0, 0}, up, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(CRadianceManager::CanMerge(c.a, c.b), c.merges) << c.name;
}

// Levels of a map wider and no wider than the grid limit; light kept by
// the merges, whatever the level a receiver links at.
TEST(RadiosityStage, ThePyramidKeepsTheLightOfItsTexels) {
  for (const int size : {256, 64}) {
    SCOPED_TRACE(size);
    CRadianceManager m;
    std::vector<CRadiance> texels(static_cast<size_t>(size) * size);
    const float side = 4.0f / size;
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        CRadiance& p = texels[static_cast<size_t>(r) * size + c];
        p.m_Position = VERTEX3D((c + 0.5f) * side, (r + 0.5f) * side, 0);
        p.m_Normal = VERTEX3D(0, 0, 1);
        p.m_fArea = side * side;
        p.m_Color = PixelFloat_RGBLogLuv(PixelFloat(1, 1, 1, 1));
        p.m_State = RADIANCE_TEXEL;
      }
    m.AddLightMap(texels, size, size, 128);
    EXPECT_NEAR(m.TotalArea(), 16.0, 1e-3);
    const VERTEX3D receiver(2, 2, 3), down(0, 0, -1);
    double coarse = 0.0, fine = 0.0;
    for (const auto& [threshold, total] : {std::pair{10.0f, &coarse}, std::pair{0.0f, &fine}}) {
      std::vector<RavelPipeline::RadianceLink> links;
      m.GatherLinks(links, receiver, down, threshold, threshold);
      for (const auto& l : links) *total += l.light.g;
    }
    const double want = RectangleFactor(2, 2, 3, 0, 4, 0, 4);
    EXPECT_NEAR(fine, want, 0.01 * want);
    EXPECT_NEAR(coarse, want, 0.05 * want);
  }
}

// Many small lightmaps: lit ceiling tiles over a town, or lit closed cubes
// (faces in all six directions, each of its own brightness). Gathered through the tree over the
// lightmaps the light at a receiver matches the walk of every pyramid from
// its top, with far fewer links.
TEST(RadiosityStage, FarLightmapsAreGatheredAsAWhole) {
  struct Case {
    const char* name;
    bool cubes;
  };
  for (const Case& c : {Case{"tiles", false}, Case{"cubes", true}}) {
    SCOPED_TRACE(c.name);
    CRadianceManager exact, tree;
    exact.SetFarRatio(0.0f);
    constexpr int kSide = 24, kTexels = 4;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const VERTEX3D corner(i * 3.0f, j * 3.0f, c.cubes ? 1.0f : 4.0f);
        std::vector<CRadiance> texels;
        for (int face = 0; face < (c.cubes ? 6 : 1); ++face)
          for (int t = 0; t < kTexels * kTexels; ++t) {
            CRadiance p;
            const float u = (t % kTexels + 0.5f) / kTexels, v = (t / kTexels + 0.5f) / kTexels;
            const int axis = face / 2;
            const float sign = face % 2 ? -1.0f : 1.0f;
            VERTEX3D at(u, v, 0.5f);
            if (c.cubes) at = axis == 0 ? VERTEX3D(0.5f + 0.5f * sign, u, v)
                            : axis == 1 ? VERTEX3D(u, 0.5f + 0.5f * sign, v)
                                        : VERTEX3D(u, v, 0.5f + 0.5f * sign);
            p.m_Position = corner + at;
            p.m_Normal = VERTEX3D(0, 0, -1);
            if (c.cubes) p.m_Normal[axis] = sign, p.m_Normal[2] = axis == 2 ? sign : 0.0f;
            p.m_fArea = 1.0f / (kTexels * kTexels);
            const float bright = 1.0f + face;  // each face its own, so that directions count
            p.m_Color = PixelFloat_RGBLogLuv(PixelFloat(bright, 0.5f * bright, 0.25f * bright, 1));
            p.m_State = RADIANCE_TEXEL;
            texels.push_back(p);
          }
        const int width = kTexels * (c.cubes ? 6 : 1);
        exact.AddLightMap(texels, width, kTexels, 128);
        tree.AddLightMap(texels, width, kTexels, 128);
      }
    exact.Prune(0.0f);
    tree.Prune(0.0f);
    struct Receiver {
      VERTEX3D at, normal;
    };
    int lit = 0;
    for (const Receiver& r : {Receiver{{1, 1, 0}, {0, 0, 1}}, Receiver{{35, 36, 0}, {0, 0, 1}},
                              Receiver{{-20, 30, 1.5f}, {1, 0, 0}}, Receiver{{36, 36, 12}, {0, 0, -1}}}) {
      PixelFloat sums[2];
      size_t counts[2];
      for (int k = 0; k < 2; ++k) {
        std::vector<RavelPipeline::RadianceLink> links;
        (k ? tree : exact).GatherLinks(links, r.at, r.normal, 1e-4f, 1e-4f);
        for (const auto& l : links) sums[k] += l.light;
        counts[k] = links.size();
      }
      if (sums[0].r == 0.0f) continue;  // the tiles send nothing upward
      ++lit;
      EXPECT_NEAR(sums[1].r, sums[0].r, 0.03 * sums[0].r) << r.at.x;
      EXPECT_NEAR(sums[1].b / sums[1].r, 0.25, 0.01);
      EXPECT_LT(counts[1] * 4, counts[0]) << r.at.x;
    }
    EXPECT_GE(lit, 3);  // lightmaps of a few texels send light too
  }
}

// A scene of several lightmap groups: lit ceilings, every other one grey,
// over floors, with a direct light in band 1 of every texel.
void AddLitCeilings(stage_test::BakeRig& rig, int rooms) {
  ref_pointer<SGAdvanceMaterial> grey = new SGAdvanceMaterial();
  for (int i = 0; i < 3; ++i) grey->m_Color[i] = 0.5f;
  for (int i = 0; i < rooms; ++i) {
    const float x = 100.0f * i;
    rig.Add(Sheet(VERTEX3D(x, 0, 20), VERTEX3D(0, 90, 0), VERTEX3D(90, 0, 0), 30, 30, i % 2 ? grey.get() : nullptr));
    rig.Add(Sheet(VERTEX3D(x, 0, 0), VERTEX3D(90, 0, 0), VERTEX3D(0, 90, 0), 30, 30));
  }
  rig.Prepare();
  stage_test::FillBand(rig, TirvaneEngineAPI::DB_DIRECT, PixelFloat(4, 2, 1, 1));
}

std::vector<RavelPipeline::RadLMGroup*> LightMapGroups(stage_test::BakeRig& rig) {
  std::vector<RavelPipeline::RadLMGroup*> groups;
  for (int i = 0; auto* g = rig.pipeline->GetBakeGroup(i); ++i)
    if (auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g)) groups.push_back(lm);
  return groups;
}

// Built one piece at a time (a model's coverage, a row of texels, a map's
// pyramid, the tree) the pyramid is the one built in one go: the same
// patches, area and light at every receiver.
TEST(RadiosityStage, APyramidBuiltInPiecesIsTheOneBuiltWhole) {
  stage_test::BakeRig rig;
  AddLitCeilings(rig, 3);
  const auto groups = LightMapGroups(rig);
  ASSERT_GE(groups.size(), 2u);
  CRadianceManager whole, pieces;
  whole.Build(groups, {});
  pieces.StartBuild(groups, {});
  int calls = 0;
  while (!pieces.ContinueBuild([] { return true; })) ++calls;
  ++calls;
  EXPECT_FALSE(pieces.Building());
  EXPECT_EQ(pieces.BuildPieces(), calls);  // one piece per call
  EXPECT_GT(calls, 8 * static_cast<int>(groups.size()));  // rows of every map, not whole maps
  ASSERT_GT(whole.CountPatches(), 0);
  EXPECT_EQ(pieces.CountPatches(), whole.CountPatches());
  EXPECT_EQ(pieces.LightMapCount(), whole.LightMapCount());
  EXPECT_DOUBLE_EQ(pieces.TotalArea(), whole.TotalArea());
  int lit = 0;
  for (float x = 5.0f; x < 300.0f; x += 13.0f) {
    PixelFloat sums[2];
    size_t counts[2];
    for (int k = 0; k < 2; ++k) {
      std::vector<RavelPipeline::RadianceLink> links;
      (k ? pieces : whole).GatherLinks(links, VERTEX3D(x, 45, 0.1f), VERTEX3D(0, 0, 1), 1e-4f, 1e-4f);
      for (const auto& l : links) sums[k] += l.light;
      counts[k] = links.size();
    }
    EXPECT_EQ(counts[1], counts[0]) << x;
    EXPECT_EQ(sums[1].r, sums[0].r) << x;
    EXPECT_EQ(sums[1].b, sums[0].b) << x;
    lit += sums[0].r > 0.0f;
  }
  EXPECT_GT(lit, 5);
}

// The stage's steps keep their budget while the pyramid is built: with a
// clock that advances one millisecond at every reading, a step of 10 ms
// does at most ten pieces, the build takes more steps than there are
// groups, and the texels follow. A stop in the middle of the build leaves
// nothing behind.
TEST(RadiosityStage, StepsKeepTheirTimeWhileThePyramidIsBuilt) {
  stage_test::BakeRig rig;
  AddLitCeilings(rig, 4);
  const int groups = static_cast<int>(LightMapGroups(rig).size());
  ASSERT_GE(groups, 2);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    auto* stage = new CGenerateRadiosity(&rig.Settings(), rig.pipeline.get(), Fine());
    ref_pointer<TirvaneEngineAPI::CGenerateStage> hold = stage;
    double now = 0.0;
    stage->SetClock([&now] { return now += 1.0; });
    rig.pipeline->RemoveGenerateStages(-1);
    rig.pipeline->AddGenerateStage(stage);
    ASSERT_EQ(rig.pipeline->StartAt(0), 0);
    ASSERT_TRUE(stage->Patches().Building());
    int buildSteps = 0;
    while (stage->Patches().Building() && buildSteps < 100000) {
      const int64_t before = stage->Patches().BuildPieces();
      rig.pipeline->Generate(0.01f);
      const int64_t done = stage->Patches().BuildPieces() - before;
      EXPECT_GE(done, 1);
      EXPECT_LE(done, 10);
      ++buildSteps;
      if (stop && buildSteps == 3) break;
    }
    if (stop) {
      EXPECT_TRUE(stage->Patches().Building());
      rig.pipeline->Stop();
      EXPECT_FALSE(rig.pipeline->Running());
      continue;
    }
    EXPECT_EQ(stage->Steps(), buildSteps);
    EXPECT_GT(buildSteps, groups);
    EXPECT_GT(stage->Patches().CountPatches(), 0);
    // Then the texels, in steps of their own.
    for (int i = 0; i < 20 && !(stage->GetProgress() > 0.0f); ++i) rig.pipeline->Generate(0.01f);
    EXPECT_GT(stage->GetProgress(), 0.0f);
    rig.pipeline->Stop();
  }
}

// The two indirect-light stages, made for a rig.
struct IndirectStage {
  const char* name;
  std::function<TirvaneEngineAPI::CGenerateStage*(stage_test::BakeRig&)> make;
};

const IndirectStage kIndirectStages[] = {
    {"path tracing",
     [](stage_test::BakeRig& rig) -> TirvaneEngineAPI::CGenerateStage* {
       rig.Settings().PathSamples = 64;
       rig.Settings().PathDepth = 1;
       rig.Settings().PathReach = 10.0f;
       return new CGenerateStagePathTrace(&rig.Settings(), rig.pipeline.get());
     }},
    {"radiosity",
     [](stage_test::BakeRig& rig) -> TirvaneEngineAPI::CGenerateStage* {
       return new CGenerateRadiosity(&rig.Settings(), rig.pipeline.get(), Fine());
     }},
};

// A lit red wall (albedo 1, 0.1, 0.1) beside a white floor under a black
// sky: the light the floor gets from it has the wall's colour.
TEST(IndirectLight, AWhiteFloorBesideALitRedWallTurnsRed) {
  for (const IndirectStage& kind : kIndirectStages) {
    SCOPED_TRACE(kind.name);
    stage_test::BakeRig rig;
    ref_pointer<SGAdvanceMaterial> red = new SGAdvanceMaterial();
    red->m_Color[0] = 1.0f;
    red->m_Color[1] = red->m_Color[2] = 0.1f;
    rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(4, 0, 0), VERTEX3D(0, 4, 0), 8, 8));             // floor, up
    rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(0, 4, 0), VERTEX3D(0, 0, 2), 8, 4, red.get()));  // wall, +x
    rig.scene->GetRenderingParam().SkyColor = PixelFloat(0, 0, 0, 1);
    rig.Prepare();
    for (int band : {TirvaneEngineAPI::DB_DIRECT, TirvaneEngineAPI::DB_DIRECT_GI})
      stage_test::FillBand(rig, band, PixelFloat(0.5f, 0.5f, 0.5f, 1));
    rig.Bake({kind.make(rig)});
    double r = 0.0, g = 0.0, b = 0.0;
    int checked = 0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo&) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) > 1e-3f || p.x > 1.0f || p.y < 1.0f || p.y > 3.0f) return;
      const PixelFloat c = t.m_pIndirect->Get();
      r += c.r, g += c.g, b += c.b;
      ++checked;
    });
    ASSERT_GT(checked, 10);
    EXPECT_GT(r / checked, 0.05);
    EXPECT_NEAR(g / r, 0.1, 0.02);
    EXPECT_NEAR(b / r, 0.1, 0.02);
  }
}

// A fully occluded floor under a closed roof: the occlusion stays in the
// lightmap's alpha after each indirect stage as it was after the
// occlusion stage alone.
TEST(IndirectLight, OcclusionBakedBeforeStaysInTheLightmap) {
  const IndirectStage none{"occlusion alone", [](stage_test::BakeRig&) { return nullptr; }};
  for (const IndirectStage* kind : {&none, &kIndirectStages[0], &kIndirectStages[1]}) {
    SCOPED_TRACE(kind->name);
    stage_test::BakeRig rig;
    rig.Add(Sheet(VERTEX3D(0, 0, 0), VERTEX3D(10, 0, 0), VERTEX3D(0, 10, 0), 10, 10));
    rig.Add(stage_test::Box(VERTEX3D(-5, -5, -1), VERTEX3D(15, 15, 0.5f), true));
    rig.Prepare();
    rig.Settings().OutputMask = BakingParam::kOutLighten | BakingParam::kOutColorize | BakingParam::kOutAmbientOcc;
    rig.Settings().OcclusionRays = 64;
    rig.Settings().AORange = 50.0f;
    rig.Settings().OcclusionFill = 0;
    rig.Settings().ShadowThickness = 1.0f;
    TirvaneEngineAPI::CGenerateStage* second = kind->make(rig);
    if (second)
      rig.Bake({new CGenerateStageLMAO(&rig.Settings(), rig.pipeline.get()), second});
    else
      rig.Bake({new CGenerateStageLMAO(&rig.Settings(), rig.pipeline.get())});
    int checked = 0;
    rig.ForEachTexel([&](const DataRef& t, CLightMapInfo& record) {
      const VERTEX3D p = *t.m_pPosition;
      if (std::fabs(p.z) > 1e-3f || p.x < 3 || p.x > 7 || p.y < 3 || p.y > 7) return;
      RavelPipeline::RadLMGroup* group = nullptr;
      for (int i = 0; auto* g = rig.pipeline->GetBakeGroup(i); ++i)
        if (auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g); lm && &lm->GetRecord() == &record) group = lm;
      ASSERT_TRUE(group && group->GetLightMapTexture());
      TextureMap* map = group->GetLightMapTexture()->GetTextureMap();
      ASSERT_NE(map, nullptr);
      EXPECT_NEAR(map->GetFloatData(t.m_nRow, t.m_nCol).a, 0.0f, 0.01f) << p.x << "," << p.y;
      ++checked;
    });
    EXPECT_GT(checked, 50);
  }
}

}  // namespace
