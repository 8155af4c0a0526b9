// What the bake pages' controls read and write in the scene and the bake
// choices, without windows.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/BakeTestScene.h"
#include "app/bake/FakeBakeEngine.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"
#include "app/pages/BakingModeDlg.h"
#include "foundation/params/BakingParam.h"
#include "platform/MessageBox.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "foundation/core/SGTypes.h"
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
  // A threshold the slider cannot show (from a scene file) keeps the slider within its range.
  const struct {
    float threshold;
    int position;
  } outside[] = {{0.5f, 0}, {-0.001f, 1000}, {std::nanf(""), 0}, {INFINITY, 0}, {-INFINITY, 1000}};
  for (const auto& c : outside) EXPECT_EQ(BakeInitLogic::SliderFromCoverage(c.threshold), c.position) << c.threshold;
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

class BakePagesTest : public BakeSceneTest {};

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

TEST(BakePageChoices, TheListsShowTheChoicesAndTheirSelectionsWriteThem) {
  const struct {
    int value, first, count, selection;
  } shown[] = {{0, 1, 5, -1}, {1, 1, 5, 0}, {5, 1, 5, 4}, {6, 1, 5, -1}, {-3, 1, 5, -1},
               {0, 0, 4, 0},  {3, 0, 4, 3}, {4, 0, 4, -1}, {-1, 0, 4, -1}};
  for (const auto& c : shown) {
    EXPECT_EQ(BakeComputeLogic::SelectionOfChoice(c.value, c.first, c.count), c.selection) << c.value << "/" << c.first;
  }

  int mode = 0, precision = 2, init = 1;
  BakeContext context;
  context.choices = {&mode, &precision, &init};
  const struct {
    int selection;
    int precision, init;  // afterwards, from 2 and 1
  } picked[] = {{-1, 0, 1}, {0, 1, 0}, {3, 4, 3}, {4, 2, 1}, {-2, 2, 1}};
  for (const auto& c : picked) {
    precision = 2;
    init = 1;
    BakeComputeLogic::OnPrecisionChanged(context, c.selection);
    BakeInitLogic::OnInitResolutionChanged(context, c.selection);
    EXPECT_EQ(precision, c.precision) << c.selection;
    EXPECT_EQ(init, c.init) << c.selection;
  }
  BakeComputeLogic::OnPrecisionChanged(BakeContext{}, 1);  // no choices to write: nothing happens
  BakeInitLogic::OnInitResolutionChanged(BakeContext{}, 1);
}

TEST(BakePageChoices, TheAmbientSwatchRoundTripsEveryPickedColourAndClampsTheRest) {
  for (int v = 0; v < 256; ++v) {
    PixelFloat colour;
    colour = Pixel(v, v, v, 255);
    EXPECT_EQ(BakeComputeLogic::SwatchOfColour(colour).r, v) << "a picked colour shows as it was picked";
  }
  const Pixel swatch = BakeComputeLogic::SwatchOfColour(PixelFloat(2.5f, -1.0f, std::nanf(""), 0.0f));
  EXPECT_EQ(swatch.r, 255);
  EXPECT_EQ(swatch.g, 0);
  EXPECT_EQ(swatch.b, 0);
}

TEST_F(BakePagesTest, TheRangeEditAndTheSliderWriteTheRange) {
  const float unit = BakeComputeLogic::AORangeUnit(scene.get());
  ASSERT_GT(unit, 0.0f);
  const struct {
    std::string text;
    bool taken;
    float range;
    int position;
  } typed[] = {{"", false, 0, 0},
               {"abc", false, 0, 0},
               {"1.5x", false, 0, 0},
               {"1,5", false, 0, 0},
               {"nan", false, 0, 0},
               {"inf", false, 0, 0},
               {" 0.5 ", true, 0.5f, static_cast<int>(0.5f / unit)},
               {"+0.25", true, 0.25f, static_cast<int>(0.25f / unit)},
               {"-1", true, -1.0f, 0},
               {"1e30", true, 1e30f, BakeComputeLogic::kRangeSliderMax}};
  for (const auto& c : typed) {
    scene->GetBakingParam().AORange = 7.0f;
    const std::optional<int> position = BakeComputeLogic::StoreRangeFromText(scene.get(), c.text);
    EXPECT_EQ(position.has_value(), c.taken) << "'" << c.text << "'";
    EXPECT_FLOAT_EQ(scene->GetBakingParam().AORange, c.taken ? c.range : 7.0f) << "'" << c.text << "'";
    if (position) {
      EXPECT_EQ(*position, c.position) << "'" << c.text << "'";
    }
  }
  EXPECT_FALSE(BakeComputeLogic::StoreRangeFromText(nullptr, "1"));

  const struct {
    int position, kept;
  } moved[] = {{0, 0}, {2500, 2500}, {10000, 10000}, {-5, 0}, {20000, 10000}};
  for (const auto& c : moved) {
    BakeComputeLogic::StoreRangeFromSlider(scene.get(), c.position);
    EXPECT_FLOAT_EQ(scene->GetBakingParam().AORange, c.kept * unit) << c.position;
  }
  BakeComputeLogic::StoreRangeFromSlider(nullptr, 10);

  BakeComputeLogic::StoreAmbientColour(scene.get(), Pixel(255, 0, 51, 0));
  const PixelFloat ambient = scene->GetRenderingParam().AmbientColor;
  EXPECT_FLOAT_EQ(ambient.r, 1.0f);
  EXPECT_FLOAT_EQ(ambient.g, 0.0f);
  EXPECT_FLOAT_EQ(ambient.b, 0.2f);
  EXPECT_FLOAT_EQ(ambient.a, 1.0f) << "a picked colour is opaque";
}

TEST_F(BakePagesTest, TheProfileCarriesTheChoicesAndTheOutputBandsFollowTheMode) {
  mode = 4;
  init = 2;
  precision = 3;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = BakeComputeLogic::MakeProfile(context);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->GetFastProcessMode(), 4);
  EXPECT_EQ(profile->GetInitProfile(), 2);
  EXPECT_EQ(profile->GetRenderingProfile(), 3);
  BakeContext unchosen = context;
  unchosen.choices = {};
  profile = BakeComputeLogic::MakeProfile(unchosen);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->GetFastProcessMode(), 0);
  EXPECT_EQ(profile->GetInitProfile(), 0);
  EXPECT_EQ(profile->GetRenderingProfile(), 0);
  BakeContext noScene = context, noEngine = context;
  noScene.scene = nullptr;
  noEngine.engine = nullptr;
  EXPECT_FALSE(BakeComputeLogic::MakeProfile(noScene));
  EXPECT_FALSE(BakeComputeLogic::MakeProfile(noEngine));

  // The sample has lamps: every mode adds the light bands; the indirect
  // modes keep a channel for the occlusion they may bake.
  constexpr uint32_t kLight = BakingParam::kOutLighten | BakingParam::kOutColorize;
  const struct {
    int mode;
    uint32_t mask;
  } bands[] = {{0, kLight},
               {1, BakingParam::kOutAmbientOcc | kLight},
               {3, BakingParam::kOutAmbientOcc | kLight},
               {4, BakingParam::kOutAmbientOcc | kLight},
               {5, BakingParam::kOutHighDetail | BakingParam::kOutAmbientOcc | kLight}};
  for (const auto& c : bands) {
    mode = c.mode;
    scene->GetBakingParam().OutputMask = 0x50;
    BakeComputeLogic::UpdateOutputMask(context);
    EXPECT_EQ(scene->GetBakingParam().OutputMask, c.mask) << c.mode;
  }
  scene->GetBakingParam().OutputMask = 0x50;
  BakeComputeLogic::UpdateOutputMask(noEngine);
  EXPECT_EQ(scene->GetBakingParam().OutputMask, 0x50u) << "without an engine the bands stay";
}

TEST_F(BakePagesTest, InitWithoutAnEngineOrASceneBuildsNothing) {
  testing_support::MessageBoxRecorder boxes;
  BakeContext noEngine = context;
  noEngine.engine = nullptr;
  scene->GetRenderingParam().ShowBakeRate = 1;
  EXPECT_FALSE(BakeInitLogic::RunInit(noEngine, 1));
  EXPECT_EQ(scene->GetRenderingParam().ShowBakeRate, 0) << "the colouring goes off first";
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, AppString(400));
  EXPECT_EQ(boxes.Boxes()[0].caption, NoticeCaption());
  BakeContext noScene = context;
  noScene.scene = nullptr;
  EXPECT_FALSE(BakeInitLogic::RunInit(noScene, 1));
  EXPECT_EQ(boxes.Count(), 1u) << "a missing scene says nothing";
  EXPECT_TRUE(engine->calls.empty());

  // The input's profile carries only the resolution.
  mode = 5;
  precision = 4;
  EXPECT_TRUE(BakeInitLogic::RunInit(context, 2));
  EXPECT_EQ(engine->calls, std::vector<std::string>{"BuildInput"});
  EXPECT_EQ(engine->LastProfile()->GetFastProcessMode(), 0);
  EXPECT_EQ(engine->LastProfile()->GetInitProfile(), 2);
  EXPECT_EQ(engine->LastProfile()->GetRenderingProfile(), 0);
}

TEST_F(BakePagesTest, MajorAndDetailBakeMoveTheSelectionBetweenLightmapsAndVertexColours) {
  TirvaneEngineAPI::RenIncList instances;
  scene->CollectAllRenIncs(instances, true);
  ref_pointer<TirvaneEngineAPI::IRenderableInstance> chosen;
  int faces = 0;
  for (const auto& instance : instances) {
    auto* node = dynamic_cast<SGRenderableInstance*>(instance.get());
    auto* tri = dynamic_cast<SGGeometryTri*>(instance->GetGeometry());
    if (node && tri && tri->PrimitiveCount() > 0 && (node->BakeMode() & BakeModeBit::kLightmap)) {
      chosen = instance;
      faces = tri->PrimitiveCount();
      break;
    }
  }
  ASSERT_TRUE(chosen) << "the sample has lightmapped geometry";
  const int covered = BakeInitLogic::CoveredFaces(scene.get());
  auto* node = dynamic_cast<SGRenderableInstance*>(chosen.get());

  BakeInitLogic::ForceSelectionBakeMode(context, false);
  EXPECT_EQ(BakeInitLogic::CoveredFaces(scene.get()), covered) << "nothing selected, nothing changes";
  opera.selection = {chosen};
  BakeContext noOpera = context;
  noOpera.opera = nullptr;
  BakeInitLogic::ForceSelectionBakeMode(noOpera, false);
  EXPECT_EQ(BakeInitLogic::CoveredFaces(scene.get()), covered) << "no operation engine, nothing changes";

  BakeInitLogic::ForceSelectionBakeMode(context, false);
  EXPECT_TRUE(node->BakeMode() & BakeModeBit::kVertexColor);
  EXPECT_LE(BakeInitLogic::CoveredFaces(scene.get()), covered - faces) << "Detail Bake leaves the lightmaps";
  BakeInitLogic::ForceSelectionBakeMode(context, true);
  EXPECT_TRUE(node->BakeMode() & BakeModeBit::kLightmap);
  EXPECT_GE(BakeInitLogic::CoveredFaces(scene.get()), covered) << "Major Bake brings it back";
}

// The sample has 21 of its 38 instances below a hundredth of the smallest
// extent squared.
TEST_F(BakePagesTest, StoringTheCoverageReclassifiesTheInstances) {
  BakeInitLogic::StoreCoverage(scene.get(), BakeInitLogic::kSliderMax);
  EXPECT_FLOAT_EQ(BakeInitLogic::Coverage(scene.get()), 0.0f);
  const int all = BakeInitLogic::CoveredFaces(scene.get());
  BakeInitLogic::StoreCoverage(scene.get(), 0);
  EXPECT_FLOAT_EQ(BakeInitLogic::Coverage(scene.get()), 0.01f);
  const int fewer = BakeInitLogic::CoveredFaces(scene.get());
  EXPECT_LT(fewer, all) << "small objects go to vertex colours at the highest threshold";
  BakeInitLogic::StoreCoverage(scene.get(), BakeInitLogic::kSliderMax);
  EXPECT_EQ(BakeInitLogic::CoveredFaces(scene.get()), all) << "and come back when it drops again";
  BakeInitLogic::StoreCoverage(nullptr, 0);
}

TEST_F(BakePagesTest, SelfIlluminationBakesTheGlowingMaterialsOnlyWhenChecked) {
  mode = 3;
  BakeComputeLogic::Components components;
  components.selfIllumination = 1;
  CTestBakeHost host;
  EXPECT_TRUE(BakeComputeLogic::Bake(context, host, components));
  EXPECT_EQ(engine->startFlags, 0u) << "the sample has no glowing material";

  ref_pointer<SGAdvanceMaterial> glow(new SGAdvanceMaterial());
  glow->m_SelfIllumColor[0] = 1.0f;
  glow->m_FeatureMask |= MaterialFeature::kSelfIllumColor;
  scene->GetMaterialLib()["glow"] = glow;
  for (int checked : {0, 1}) {
    components.selfIllumination = checked;
    engine->startFlags = 0;
    EXPECT_TRUE(BakeComputeLogic::Bake(context, host, components));
    EXPECT_EQ(engine->startFlags, checked ? 0x20000u : 0u) << checked;
  }
}

TEST_F(BakePagesTest, BakePrepareWritesTheChosenBandsForTheEstimatesAndOkKeepsThem) {
  BakingParam copy = scene->GetBakingParam();
  copy.OutputMask = BakingModeLogic::ChecksToMask({true, false, false, false});
  copy.AORange = 4.0f;
  scene->GetBakingParam().OutputMask = 0x6;
  EXPECT_FALSE(BakingModeLogic::StoreAndEstimate(scene.get(), nullptr, copy, 0));
  EXPECT_FALSE(BakingModeLogic::StoreAndEstimate(nullptr, engine.get(), copy, 0));
  EXPECT_EQ(scene->GetBakingParam().OutputMask, 0x6u) << "nothing to estimate with, nothing written";

  const auto lines = BakingModeLogic::StoreAndEstimate(scene.get(), engine.get(), copy, 0);
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0], FormatAppString(216, 1234));
  // A cancel after this keeps the bands the estimates saw.
  EXPECT_EQ(scene->GetBakingParam().OutputMask, 0x8u);
  EXPECT_EQ(scene->GetBakingParam().AORange, 4.0f);

  copy.OutputMask = 0x3;
  EXPECT_FALSE(BakingModeLogic::Accept(nullptr, copy)) << "without a scene the dialog stays open";
  EXPECT_TRUE(BakingModeLogic::Accept(scene.get(), copy));
  EXPECT_EQ(scene->GetBakingParam().OutputMask, 0x3u);
}
