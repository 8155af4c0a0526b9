// Starting a bake: the stage word of the user's choices, what BeginBake asks
// of the engine and the windows, and the ribbon's Bake command.

#include "app/bake/BakeControl.h"

#include <gtest/gtest.h>

#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/BakeTestScene.h"
#include "app/bake/FakeBakeEngine.h"
#include "foundation/params/BakingParam.h"
#include "foundation/params/RenderingParam.h"
#include "platform/MessageBox.h"
#include "testing/TestSupport.h"

TEST(BakeStageFlags, TheChoicesAndTheSceneMakeTheStageWord) {
  const struct {
    const char* what;
    bool gi, di, ao, self;
    int mode;
    unsigned lights;
    bool emissive;
    uint32_t flags;
  } cases[] = {
      {"gi + di + ao, radiosity", true, true, true, false, 5, 2, false, 0x180000 | 0x1000 | 0x3},
      {"gi + di, path tracing", true, true, false, false, 4, 1, false, 0x90000 | 0x3},
      {"ao alone", false, false, true, false, 1, 1, false, 0x1000},
      {"gi in an occlusion mode", true, false, false, false, 2, 1, false, 0},
      {"gi with no mode chosen", true, false, false, false, 0, 1, false, 0},
      {"ao with no mode chosen", true, false, true, false, 0, 1, false, 0x1000},
      {"di with every light disabled", false, true, false, false, 5, 0, false, 0},
      {"self-illumination without emissive material", false, false, false, true, 5, 1, false, 0},
      {"self-illumination with emissive material", false, false, false, true, 5, 1, true, 0x20000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BakeStageFlags(c.gi, c.di, c.ao, c.self, c.mode, c.lights, c.emissive), c.flags) << c.what;
  }
}

TEST(BeginBake, AnEmptyStageWordStartsNothingElseTheEngineAndTheWindowStart) {
  CFakeBakeEngine engine;
  CTestBakeHost host;
  int mode = 2, precision = 3, init = 1;
  BakeContext context;
  context.engine = &engine;
  context.choices = {&mode, &precision, &init};

  EXPECT_EQ(BeginBake(context, host, true, false, false, true, 2, 3), 0u);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(engine.calls.empty());

  EXPECT_EQ(BeginBake(context, host, false, true, true, true, 2, 3), 0x1000u);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"HidePanels", "ShowComputeProcess auto now"}));
  EXPECT_EQ(engine.calls, std::vector<std::string>{"Start"});
  EXPECT_EQ(engine.startFlags, 0x1000u);
  TirvaneEngineAPI::IBakingProfile* profile = engine.LastProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetFastProcessMode(), 2);
  EXPECT_EQ(profile->GetInitProfile(), 0) << "a bake's profile always starts from the lowest resolution";
  EXPECT_EQ(profile->GetRenderingProfile(), 3);
}

class BakeCommandTest : public BakeSceneTest {
 protected:
  BakeCommandTest() { mode = 1; }
  CTestBakeHost host;
};

TEST_F(BakeCommandTest, TheAccuracyAndTheModeChooseTheProfileTheStagesAndTheColours) {
  const PixelFloat ambient = scene->GetRenderingParam().AmbientColor;
  const struct {
    UINT accuracy;
    int mode;
    int init, rendering;
    uint32_t indirect;  // the indirect-light bits of the stage word
    bool ao;
    float ambient;  // the ambient colour's red after the dialog (-1: unchanged)
  } cases[] = {
      {32823, 4, 3, 4, 0x90000, false, 0.05f},
      {32820, 5, 0, 1, 0x180000, false, 0.05f},
      {32821, 1, 1, 2, 0, true, 0.7f},
      {32822, 3, 2, 3, 0, true, 0.7f},
      {32822, 7, 2, 3, 0, false, -1.0f},
  };
  for (const auto& c : cases) {
    scene->GetRenderingParam().AmbientColor = ambient;
    scene->GetRenderingParam().ShowBakeRate = 1;
    mode = c.mode;
    engine->calls.clear();
    engine->startFlags = 0;
    EXPECT_EQ(RunBakeSequence(context, host, c.accuracy), BakeCommandResult::kStarted) << c.accuracy;
    EXPECT_EQ(scene->GetRenderingParam().ShowBakeRate, 0);
    TirvaneEngineAPI::IBakingProfile* profile = engine->profiles.front().get();
    EXPECT_EQ(profile->GetFastProcessMode(), c.mode);
    EXPECT_EQ(profile->GetInitProfile(), c.init) << c.accuracy;
    EXPECT_EQ(profile->GetRenderingProfile(), c.rendering) << c.accuracy;
    EXPECT_EQ(engine->LastProfile()->GetRenderingProfile(), c.rendering) << "BeginBake's precision";
    EXPECT_EQ(engine->startFlags & 0x190000u, c.indirect) << c.mode;
    EXPECT_EQ((engine->startFlags & 0x1000u) != 0, c.ao) << c.mode;
    if (c.ambient < 0) {
      EXPECT_EQ(scene->GetRenderingParam().AmbientColor.r, ambient.r) << c.mode;
    } else {
      EXPECT_FLOAT_EQ(scene->GetRenderingParam().AmbientColor.r, c.ambient) << c.mode;
    }
    engine->profiles.clear();
  }
}

TEST_F(BakeCommandTest, ItStopsAtAMissingEngineAFailedInputOrACancelledDialog) {
  {
    testing_support::MessageBoxRecorder messages;
    BakeContext noEngine = context;
    noEngine.engine = nullptr;
    EXPECT_EQ(RunBakeSequence(noEngine, host, 32820), BakeCommandResult::kNoEngine);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, AppString(400));
  }
  engine->buildResult = E_FAIL;
  EXPECT_EQ(RunBakeSequence(context, host, 32820), BakeCommandResult::kInputFailed);
  engine->buildResult = 0;
  host.prepareOk = false;
  EXPECT_EQ(RunBakeSequence(context, host, 32820), BakeCommandResult::kCancelled);
  host.prepareOk = true;
  engine->inputResult = E_FAIL;
  EXPECT_EQ(RunBakeSequence(context, host, 32820), BakeCommandResult::kInputFailed);
  EXPECT_EQ(std::count(engine->calls.begin(), engine->calls.end(), "Start"), 0);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "HidePanels"), 0);
  BakeContext noScene = context;
  noScene.scene = nullptr;
  EXPECT_EQ(RunBakeSequence(noScene, host, 32820), BakeCommandResult::kNoScene);
}
