// What the bake pages' controls read and write in the scene and the bake
// choices, without windows.

#include <gtest/gtest.h>

#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/AppStrings.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/FakeBakeEngine.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"
#include "app/pages/BakingModeDlg.h"
#include "foundation/BakingParam.h"
#include "testing/TestSupport.h"

TEST(BakeInitLogic, TheCoverageSliderCoversThresholdsFromAHundredthDownToZero) {
  const struct {
    int position;
    float threshold;
  } cases[] = {{0, 0.01f}, {900, 0.001f}, {1000, 0.0f}, {500, 0.005f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(BakeInitLogic::CoverageFromSlider(c.position), c.threshold) << c.position;
    EXPECT_NEAR(BakeInitLogic::SliderFromCoverage(c.threshold), c.position, 1) << c.position;
  }
}

TEST(BakingModeLogic, EachBoxStandsForOneOutputBand) {
  const struct {
    uint32_t mask;
    bool ao, lighten, colorize, high;
  } cases[] = {{0x0, false, false, false, false}, {0x8, true, false, false, false}, {0x2, false, true, false, false},
               {0x4, false, false, true, false},  {0x1, false, false, false, true},  {0xF, true, true, true, true},
               {0xA, true, true, false, false}};
  for (const auto& c : cases) {
    const BakingModeLogic::OutputChecks checks = BakingModeLogic::MaskToChecks(c.mask);
    EXPECT_EQ(checks.ao, c.ao) << c.mask;
    EXPECT_EQ(checks.lighten, c.lighten) << c.mask;
    EXPECT_EQ(checks.colorize, c.colorize) << c.mask;
    EXPECT_EQ(checks.highDetail, c.high) << c.mask;
    EXPECT_EQ(BakingModeLogic::ChecksToMask(checks), c.mask);
  }
  CFakeBakeEngine engine;
  const auto lines = BakingModeLogic::EstimateTexts(&engine, 512ull * 1024 * 1024);
  EXPECT_EQ(lines[0], FormatAppString(216, 1234));
  EXPECT_EQ(lines[1], FormatAppString(217, 4.0));
  EXPECT_EQ(lines[2], FormatAppString(218, 1.0));
  EXPECT_EQ(lines[3], FormatAppString(219, 2));
  EXPECT_EQ(lines[4], FormatAppString(220, 512.0));
  // Past 4 GB the figures keep growing instead of wrapping round.
  engine.dataBytes = 6ll << 30;
  engine.textureBytes = 5ll << 30;
  const auto large = BakingModeLogic::EstimateTexts(&engine, 0);
  EXPECT_EQ(large[1], FormatAppString(217, 11.0 * 1024));
  EXPECT_EQ(large[2], FormatAppString(218, 5.0 * 1024));
}

class BakePagesTest : public ::testing::Test {
 protected:
  BakePagesTest() {
    root = InitGlobalEngineObject(nullptr);
    scene = root->CreateScene(nullptr);
    bool noView = false;
    EXPECT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    engine = std::make_unique<CFakeBakeEngine>(scene.get());
    context.scene = scene.get();
    context.engine = engine.get();
    context.root = root;
    context.choices = {&mode, &precision, &init};
  }
  TirvaneEngineAPI::iTirvaneEngine* root = nullptr;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  std::unique_ptr<CFakeBakeEngine> engine;
  int mode = 0, precision = 2, init = 1;
  BakeContext context;
};

TEST_F(BakePagesTest, ChoosingAModeSetsTheComponentsAndReestimatesTheRange) {
  const struct {
    int selection;
    int mode;
    int gi, ao;  // -1: as before
  } cases[] = {{-1, 0, -1, -1}, {0, 1, 0, 1}, {1, 2, 0, 1}, {2, 3, 0, 1}, {3, 4, 1, 0}, {4, 5, 1, 0}};
  for (const auto& c : cases) {
    BakeComputeLogic::Components components;
    components.gi = 7;
    components.ao = 8;
    scene->GetBakingParam().AORange = 123.0f;
    BakeComputeLogic::OnModeChanged(context, components, c.selection);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(components.gi, c.gi < 0 ? 7 : c.gi) << c.selection;
    EXPECT_EQ(components.ao, c.ao < 0 ? 8 : c.ao) << c.selection;
    if (c.mode == 0) {
      EXPECT_EQ(scene->GetBakingParam().AORange, 123.0f) << "no mode leaves the record alone";
    } else {
      EXPECT_NE(scene->GetBakingParam().AORange, 123.0f) << c.selection;
    }
  }
  // The range slider spans the scene's smallest extent.
  const float unit = BakeComputeLogic::AORangeUnit(scene.get());
  ASSERT_GT(unit, 0.0f);
  EXPECT_EQ(BakeComputeLogic::SliderFromRange(unit * 2500.5f, unit), 2500);
  EXPECT_FLOAT_EQ(BakeComputeLogic::RangeFromSlider(10000, unit), unit * 10000);
  EXPECT_EQ(BakeComputeLogic::SliderFromRange(1.0f, 0.0f), 0) << "an empty scene keeps the slider at 0";
}

TEST_F(BakePagesTest, BakeRunsTheInputStagesAndStartsOnlyAfterOk) {
  CTestBakeHost host;
  mode = 3;
  BakeComputeLogic::Components components;
  components.ao = 1;
  host.prepareOk = false;
  EXPECT_FALSE(BakeComputeLogic::Bake(context, host, components));
  EXPECT_TRUE(engine->calls.empty()) << "cancel starts nothing";
  host.prepareOk = true;
  engine->inputResult = E_FAIL;
  EXPECT_FALSE(BakeComputeLogic::Bake(context, host, components));
  EXPECT_EQ(engine->calls, std::vector<std::string>{"RunInputStages"});
  engine->inputResult = 0;
  engine->calls.clear();
  EXPECT_TRUE(BakeComputeLogic::Bake(context, host, components));
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"RunInputStages", "Start"}));
  EXPECT_EQ(engine->startFlags & 0x1000u, 0x1000u);
}

TEST_F(BakePagesTest, InitBuildsTheInputAtTheChosenResolution) {
  engine->buildResult = 0;
  scene->GetRenderingParam().ShowBakeRate = 1;
  EXPECT_TRUE(BakeInitLogic::RunInit(context, 3));
  EXPECT_EQ(scene->GetRenderingParam().ShowBakeRate, 0);
  EXPECT_EQ(engine->LastProfile()->GetInitProfile(), 3);
  engine->buildResult = E_FAIL;
  EXPECT_FALSE(BakeInitLogic::RunInit(context, 0));
  EXPECT_GT(BakeInitLogic::CoveredFaces(scene.get()), 0);
  EXPECT_EQ(BakeInitLogic::CoveredFaces(nullptr), -1);
  BakeInitLogic::StoreCoverage(scene.get(), 0);
  EXPECT_FLOAT_EQ(BakeInitLogic::Coverage(scene.get()), 0.01f);
}

TEST_F(BakePagesTest, BakePassesTheBoxesTheModeAndThePrecisionToTheBake) {
  ASSERT_GE(scene->GetLightSourceMan()->GetEnabledLightCount(), 1u) << "the sample's lamps take part in bakes";
  const struct {
    int mode, precision;
    int gi, di, ao;
    uint32_t flags;  // 0: nothing starts
  } cases[] = {{5, 1, 1, 1, 1, 0x181003u}, {4, 4, 1, 1, 0, 0x90003u}, {1, 2, 0, 0, 1, 0x1000u},
               {3, 3, 0, 1, 0, 0x3u},      {2, 2, 1, 0, 0, 0u},       {0, 2, 1, 0, 1, 0x1000u}};
  for (const auto& c : cases) {
    mode = c.mode;
    precision = c.precision;
    BakeComputeLogic::Components components;
    components.gi = c.gi;
    components.di = c.di;
    components.ao = c.ao;
    components.selfIllumination = 0;
    engine->calls.clear();
    engine->startFlags = 0;
    CTestBakeHost host;
    EXPECT_TRUE(BakeComputeLogic::Bake(context, host, components)) << c.mode;
    EXPECT_EQ(engine->startFlags, c.flags) << c.mode;
    if (c.flags == 0) {
      EXPECT_EQ(engine->calls, std::vector<std::string>{"RunInputStages"}) << "an empty stage word starts nothing";
      continue;
    }
    ASSERT_NE(engine->LastProfile(), nullptr);
    EXPECT_EQ(static_cast<int>(engine->LastProfile()->GetFastProcessMode()), c.mode);
    EXPECT_EQ(static_cast<int>(engine->LastProfile()->GetRenderingProfile()), c.precision);
  }
}
