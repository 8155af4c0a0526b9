#include "BakingProfile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "BakeTables.h"
#include "BakeTestSupport.h"
#include "Pipeline.h"
#include "foundation/params/BakingParam.h"

using namespace TirvaneEngineAPI;
using namespace bake_test;
using RavelPipeline::BakeParts;
using RavelPipeline::CPipeline;
using RavelPipeline::StageKind;
using RavelPipeline::StageRequest;

namespace {

const char* KindName(StageKind kind) {
  switch (kind) {
    case StageKind::kDirectLight: return "direct";
    case StageKind::kEdgeFilter: return "edge";
    case StageKind::kAreaLight: return "area";
    case StageKind::kAmbientOcclusion: return "ao";
    case StageKind::kSunLight: return "sun";
    case StageKind::kRadiosity: return "radiosity";
    case StageKind::kPathTrace: return "path";
    case StageKind::kAmbientOcclusionCache: return "ao cache";
  }
  return "?";
}

// A pipeline on a small scene whose stage factories make named stubs and
// keep every request.
class ProfileTest : public testing::Test {
 protected:
  ProfileTest()
      : m_Parts([this](BakeParts& parts) {
          for (int k = 0; k < RavelPipeline::kStageKindCount; ++k)
            parts.createStage[k] = [this](const StageRequest& r) {
              requests.push_back(r);
              std::string name = KindName(r.kind);
              if (r.kind == StageKind::kDirectLight) name += " " + std::to_string(r.outBand);
              return new StubGenerateStage(name, 1, 1, nullptr);
            };
          parts.countEnabledLights = [this](IScene&) { return lights; };
        }) {}

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& stage : pipeline->GenerateStages()) names.push_back(stage->GetName());
    return names;
  }

  ScopedBakeParts m_Parts;
  int lights = 1;
  std::vector<StageRequest> requests;
  ref_pointer<SceneData> scene = SceneWith(GridRenderable(2, 2, 1.0f).get());
  ref_pointer<CPipeline> pipeline = new CPipeline(scene.get(), nullptr);
  CProfile profile;
};

TEST_F(ProfileTest, BuildStagesKeepsItsOrderForEveryFlagCombination) {
  using StageNames = std::vector<std::string>;
  struct Case {
    const char* name;
    uint32_t flags;
    int lights;
    int level;
    int sunEnabled;
    int sunShadow;
    StageNames expected;
  };
  const Case cases[] = {
      {"direct without lights", 0x1, 0, 2, 1, 1, {}},
      {"direct and edge at level 1 (edge switch off)", 0x3, 1, 1, 1, 1, {"direct 1"}},
      {"direct and edge at level 2", 0x3, 1, 2, 1, 1, {"direct 1", "edge"}},
      {"edge without lights", 0x2, 0, 2, 1, 1, {}},
      {"area light", 0x20000, 0, 2, 1, 1, {"area"}},
      {"ambient occlusion", 0x1000, 0, 2, 1, 1, {"ao"}},
      {"sun", 0x80000, 0, 2, 1, 1, {"sun"}},
      {"sun disabled", 0x80000, 0, 2, 0, 1, {}},
      {"sun shadow off", 0x80000, 0, 2, 1, 0, {}},
      {"radiosity wins over path tracing", 0x110000, 0, 2, 1, 1, {"direct 128", "radiosity"}},
      {"path tracing", 0x10000, 0, 2, 1, 1, {"direct 128", "path"}},
      {"indirect by path tracing with the sun", 0x90000, 1, 3, 1, 1, {"sun", "direct 128", "path"}},
      {"indirect by radiosity with the sun", 0x180000, 1, 3, 1, 1, {"sun", "direct 128", "radiosity"}},
      {"everything", 0xFFFFFFFF, 1, 2, 1, 1,
       {"direct 1", "edge", "area", "ao", "sun", "direct 128", "radiosity"}},
      {"everything at level 1 without lights", 0xFFFFFFFF, 0, 1, 1, 1,
       {"area", "ao", "sun", "direct 128", "radiosity"}},
      {"nothing", 0, 1, 2, 1, 1, {}},
  };
  for (const Case& c : cases) {
    lights = c.lights;
    profile.SetProfie(1, 1, c.level);
    scene->GetRenderingParam().EnvironmentEnabled = c.sunEnabled;
    scene->GetRenderingParam().ShadowsOn = c.sunShadow;
    pipeline->AddGenerateStage(new StubGenerateStage("left over", 1, 1, nullptr));
    EXPECT_EQ(profile.BuildStages(pipeline.get(), c.flags), 0) << c.name;
    EXPECT_EQ(Names(), c.expected) << c.name;
  }
  EXPECT_TRUE(scene->HasKDIntersecter());
}

TEST_F(ProfileTest, BuildStagesHandsEachStageItsArgumentsAndSettings) {
  profile.SetProfie(4, 1, 4);
  scene->GetBakingParam().OcclusionFill = 1;
  ASSERT_EQ(profile.BuildStages(pipeline.get(), 0x1 | 0x1000 | 0x10000), 0);
  ASSERT_EQ(requests.size(), 4u);  // direct 1, ao, direct 128, path
  const BakingParam& settings = scene->GetBakingParam();
  for (const StageRequest& r : requests) {
    EXPECT_EQ(r.settings, &settings);
    EXPECT_EQ(r.engine, pipeline.get());
  }
  EXPECT_EQ((std::tuple{requests[0].outBand, requests[0].lightMode, requests[0].apply, requests[0].add}),
            (std::tuple{1, 2, true, false}));
  EXPECT_EQ((std::tuple{requests[2].outBand, requests[2].lightMode, requests[2].apply, requests[2].add}),
            (std::tuple{128, 1, false, true}));
  EXPECT_EQ(settings.OcclusionFill, 0);  // turned off with the occlusion stage
  EXPECT_EQ(settings.PathDepth, 1);      // level 4 says 3; path tracing takes 1

  requests.clear();
  profile.SetProfie(5, 1, 3);
  ASSERT_EQ(profile.BuildStages(pipeline.get(), 0x100000), 0);
  ASSERT_EQ(requests.size(), 2u);
  const StageRequest& radiosity = requests[1];
  EXPECT_EQ(radiosity.kind, StageKind::kRadiosity);
  EXPECT_FLOAT_EQ(radiosity.linkThreshold, 0.001f);
  EXPECT_EQ(radiosity.patchGridLimit, 128);
  EXPECT_FLOAT_EQ(radiosity.scale, 1.0f);
  EXPECT_FLOAT_EQ(radiosity.pruneFraction, 0.00001f);
  EXPECT_FLOAT_EQ(radiosity.refineFraction, 0.001f);
  EXPECT_EQ(settings.PathDepth, 2);
}

TEST_F(ProfileTest, AStageThatCannotBeMadeIsLeftOut) {
  ScopedBakeParts noArea([](BakeParts& parts) { parts.createStage[static_cast<int>(StageKind::kAreaLight)] = nullptr; });
  ASSERT_EQ(profile.BuildStages(pipeline.get(), 0x20000 | 0x1000), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ao"}));
}

TEST_F(ProfileTest, BuildStagesRefusesAnEngineWithoutSceneAndAnUnknownLevel) {
  pipeline->AddGenerateStage(new StubGenerateStage("kept", 1, 1, nullptr));
  profile.SetProfie(1, 1, 0);
  const BakingParam before = scene->GetBakingParam();
  EXPECT_EQ(profile.BuildStages(pipeline.get(), 0x1000), E_FAIL);
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(scene->GetBakingParam().OcclusionRays, before.OcclusionRays);

  ref_pointer<CPipeline> sceneless = new CPipeline(nullptr, nullptr);
  EXPECT_EQ(profile.BuildStages(sceneless.get(), 0x1000), E_FAIL);
  EXPECT_EQ(profile.BuildStages(nullptr, 0x1000), E_FAIL);
}

TEST(QualityPresets, EachLevelWritesItsPresetAndLevelValues) {
  // Columns: levels 1 to 4, as the quality table lists them.
  const int edge[] = {0, 1, 1, 1}, stride[] = {4, 4, 4, 4}, countB[] = {32, 128, 512, 512};
  const float edgeThreshold[] = {0.0f, 0.6f, 0.7f, 0.8f}, scaleC[] = {0.0f, 0.9f, 0.99f, 0.99f};
  const float similarity[] = {0.0f, 0.6f, 0.8f, 0.8f};
  const int area[] = {16, 64, 256, 1024}, rays[] = {16, 48, 128, 256}, paths[] = {16, 64, 512, 1024};
  const int countD[] = {256, 512, 1024, 1024};
  const float refine[] = {0.1f, 0.01f, 0.001f, 0.0001f}, prune[] = {0.01f, 0.0001f, 0.00001f, 0.000001f};
  const float link[] = {0.1f, 0.01f, 0.001f, 0.0001f};
  const int grid[] = {64, 128, 128, 128}, depth[] = {1, 2, 2, 3};
  ref_pointer<SceneData> scene = SceneWith(nullptr);
  CProfile profile;
  for (int level = 1; level <= 4; ++level) {
    const int i = level - 1;
    BakingParam p;
    profile.SetProfie(1, 1, level);
    ASSERT_EQ(profile.UpdateRenderParam(p, scene.get()), 0);
    EXPECT_EQ(p.EdgeFilterOn, edge[i]) << level;
    EXPECT_EQ(p.FetchStep, stride[i]) << level;
    EXPECT_EQ(p.QualityCount, countB[i]) << level;
    EXPECT_FLOAT_EQ(p.EdgeThreshold, edgeThreshold[i]) << level;
    EXPECT_FLOAT_EQ(p.QualityScale, scaleC[i]) << level;
    EXPECT_FLOAT_EQ(p.InterpThreshold, similarity[i]) << level;
    EXPECT_EQ(p.AreaLightSamples, area[i]) << level;
    EXPECT_EQ(p.OcclusionRays, rays[i]) << level;
    EXPECT_EQ(p.PathSamples, paths[i]) << level;
    EXPECT_EQ(p.QualityCountD, countD[i]) << level;
    EXPECT_FLOAT_EQ(p.RefineFraction, refine[i]) << level;
    EXPECT_FLOAT_EQ(p.PruneFraction, prune[i]) << level;
    EXPECT_FLOAT_EQ(p.LinkThreshold, link[i]) << level;
    EXPECT_FLOAT_EQ(p.LevelThreshold, link[i]) << level;
    EXPECT_EQ(p.PatchGridLimit, grid[i]) << level;
    EXPECT_EQ(p.LevelCount, grid[i]) << level;
    EXPECT_EQ(p.PathDepth, depth[i]) << level;
    EXPECT_TRUE(BakeTables::CheckSamplingParams(p).empty()) << level;
  }
  for (int level : {0, 5, -1}) {
    BakingParam p;
    profile.SetProfie(1, 1, level);
    EXPECT_EQ(profile.UpdateRenderParam(p, scene.get()), E_FAIL) << level;
    EXPECT_EQ(p.OcclusionRays, BakingParam().OcclusionRays) << level;
  }
  BakingParam p;
  EXPECT_EQ(profile.UpdateRenderParam(p, nullptr), E_FAIL);
}

TEST(ProfileSelectors, SetProfieAndItsAutoLevels) {
  CProfile profile;
  EXPECT_EQ((std::tuple{profile.GetInitProfile(), profile.GetRenderingProfile(), profile.GetFastProcessMode()}),
            (std::tuple{1, 2, 1}));
  profile.SetProfie(3, 0, 4);
  EXPECT_EQ((std::tuple{profile.GetInitProfile(), profile.GetRenderingProfile(), profile.GetFastProcessMode()}),
            (std::tuple{0, 4, 3}));
  const struct {
    int level, init, rendering;
  } cases[] = {{0, 0, 1}, {2, 2, 3}, {3, 3, 4}, {7, 3, 4}, {-1, 3, 4}};
  for (const auto& c : cases) {
    profile.SetProfie(5, c.level);
    EXPECT_EQ(profile.GetFastProcessMode(), 5);
    EXPECT_EQ(profile.GetInitProfile(), c.init) << c.level;
    EXPECT_EQ(profile.GetRenderingProfile(), c.rendering) << c.level;
  }
}

TEST(InputParams, DensityFollowsTheLightmappedTrianglesAndArea) {
  struct Case {
    const char* name;
    int columns, rows;
    float cell;
    int init;
    int mapSize, padding;
    float areaPerMap;
  };
  // The area counted is the instances' estimated world area: geometry area
  // times the squared length of the world scale vector, 3 for an unscaled
  // instance. 125 x 100 cells of side 0.2 / sqrt(3): 25,000 triangles over
  // 500 units of estimated area.
  const float cell = 0.2f / std::sqrt(3.0f);
  const Case cases[] = {
      {"two maps at density 0", 125, 100, cell, 0, 256, 2, 250.0f},
      {"eight maps at density 1", 125, 100, cell, 1, 512, 4, 62.5f},
      {"twelve maps at density 2", 125, 100, cell, 2, 512, 4, 500.0f / 12},
      {"twelve maps at density 3", 125, 100, cell, 3, 1024, 4, 500.0f / 12},
      {"5,000 triangles make one map", 50, 50, std::sqrt(0.2f / 3.0f), 0, 256, 2, 500.0f},
  };
  for (const Case& c : cases) {
    ref_pointer<SceneData> scene = SceneWith(GridRenderable(c.columns, c.rows, c.cell).get());
    CProfile profile;
    profile.SetProfie(1, c.init, 2);
    InputStageParam p;
    ASSERT_EQ(profile.UpdateInputParam(p, nullptr, scene.get()), 0) << c.name;
    EXPECT_EQ(p.LightmapSize, c.mapSize) << c.name;
    EXPECT_EQ(p.Padding, c.padding) << c.name;
    EXPECT_NEAR(p.AreaPerLightmap, c.areaPerMap, c.areaPerMap * 1e-3f) << c.name;
    EXPECT_NEAR(p.TexelArea, c.areaPerMap / (c.mapSize * c.mapSize), c.areaPerMap * 1e-8f) << c.name;
    const float side = c.columns * c.cell, depth = c.rows * c.cell;
    EXPECT_NEAR(p.SmallChartArea, (side * side + depth * depth) / 5000.0f, 1e-4f) << c.name;
    EXPECT_EQ((std::tuple{p.Reserved1217, p.SmallestChartArea, p.ThinChartOn, p.ThinChartRatio,
                          p.ThinChartMaxStretch, p.JoinRatio, p.SmallChartScale, p.Reserved1227}),
              (std::tuple{0, 0.0f, 1, 6.0f, 15.0f, 0.1f, 2.0f, 0}))
        << c.name;
    EXPECT_FLOAT_EQ(p.NormalThreshold, InputStageParam().NormalThreshold) << c.name;
  }
}

TEST(InputParams, RefusedWithoutSceneOrWithAnUnknownDensity) {
  ref_pointer<SceneData> scene = SceneWith(GridRenderable(2, 2, 1.0f).get());
  CProfile profile;
  InputStageParam p;
  EXPECT_EQ(profile.UpdateInputParam(p, nullptr, nullptr), E_FAIL);
  for (int density : {4, -1}) {
    profile.SetProfie(1, density, 2);
    EXPECT_EQ(profile.UpdateInputParam(p, nullptr, scene.get()), E_FAIL) << density;
  }
  EXPECT_EQ(p.LightmapSize, InputStageParam().LightmapSize);
  EXPECT_EQ(p.ThinChartOn, InputStageParam().ThinChartOn);
}

TEST_F(ProfileTest, LightmapFormatByModeAndLights) {
  const struct {
    int mode, lights, mask;
  } cases[] = {
      // Modes 4 and 5 keep a channel for the occlusion they may bake.
      {1, 0, 8}, {1, 1, 14}, {2, 1, 14}, {3, 0, 8}, {4, 0, 10}, {4, 1, 14},
      {5, 0, 15}, {5, 1, 15}, {0, 0, 0}, {6, 1, 6},
  };
  for (const auto& c : cases) {
    lights = c.lights;
    profile.SetProfie(c.mode, 1, 2);
    EXPECT_EQ(profile.ChooseLightMapFormat(scene.get()), c.mask) << c.mode << " " << c.lights;
  }
  EXPECT_EQ(profile.ChooseLightMapFormat(nullptr), 0);
}

TEST(EstimateBakingParam, DistancesFromTheSceneBox) {
  const SGBoundingBox box(VERTEX3D(0, 0, 0), VERTEX3D(10, 4, 2));
  const float diagonal = std::sqrt(120.0f);
  const struct {
    int mode;
    float range, thickness;
    int fill, smallGI;
  } cases[] = {
      {1, 0.6f, 0.8f, 0, 0}, {2, 1.0f, 1.0f, 0, 0}, {3, 0.1f, 0.9f, 0, 0},
      {4, 2 * diagonal, -1.0f, 0, 1}, {5, 2 * diagonal, -1.0f, 0, 1}, {7, -1.0f, -1.0f, 1, 0},
  };
  for (const auto& c : cases) {
    CProfile profile;
    profile.SetProfie(c.mode, 1, 2);
    BakingParam p;
    p.GILargeBlurPasses = 3;
    profile.EstimateBakingParam(p, box);
    EXPECT_NEAR(p.AORange, c.range, 1e-5f) << c.mode;
    EXPECT_FLOAT_EQ(p.ShadowThickness, c.thickness) << c.mode;
    EXPECT_EQ(p.OcclusionFill, c.fill) << c.mode;
    EXPECT_EQ(p.GISmallBlurPasses, c.smallGI) << c.mode;
    EXPECT_EQ(p.GILargeBlurPasses, c.mode == 7 ? 3 : 0) << c.mode;
  }
}

TEST(EstimateBakingParam, AnEmptyOrNonFiniteBoxChangesNothing) {
  const SGBoundingBox boxes[] = {
      SGBoundingBox(),  // an empty scene
      SGBoundingBox(VERTEX3D(0, 0, 0), VERTEX3D(INFINITY, 4, 2)),
      SGBoundingBox(VERTEX3D(NAN, 0, 0), VERTEX3D(10, 4, 2)),
  };
  for (int mode : {1, 4}) {
    for (const SGBoundingBox& box : boxes) {
      CProfile profile;
      profile.SetProfie(mode, 1, 2);
      BakingParam p;
      testing::internal::CaptureStdout();
      profile.EstimateBakingParam(p, box);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(p.AORange, BakingParam().AORange) << mode << " " << box.Min().x << " " << box.Max().x;
      EXPECT_EQ(p.ShadowThickness, BakingParam().ShadowThickness) << mode;
      EXPECT_EQ(p.OcclusionFill, BakingParam().OcclusionFill) << mode;
    }
  }
}

TEST(BakeTablesTest, LookupsAndTileGrid) {
  EXPECT_EQ(BakeTables::PointSet(100), nullptr);
  ASSERT_NE(BakeTables::PointSet(16), nullptr);
  const int starts[] = {0, 16, 48, 96, 160, 288, 544, 1056, 2080};
  for (size_t s = 0; s < std::size(starts); ++s)
    EXPECT_EQ(BakeTables::PointSet(BakeTables::kPointSetSizes[s]) - BakeTables::PointSet(16), starts[s]);
  EXPECT_EQ(BakeTables::Preset(0), nullptr);
  EXPECT_EQ(BakeTables::Preset(5), nullptr);

  const TileOrigin* grid = BakeTables::TileGrid();
  const struct {
    int entry, x, y;
  } tiles[] = {{0, 0, 0}, {1, 0, 256}, {80, 256, 0}, {81, 256, 256}, {6399, 20224, 20224}};
  for (const auto& t : tiles) {
    EXPECT_EQ(grid[t.entry].x, t.x) << t.entry;
    EXPECT_EQ(grid[t.entry].y, t.y) << t.entry;
  }
}

}  // namespace
