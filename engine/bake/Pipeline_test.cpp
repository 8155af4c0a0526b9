#include "Pipeline.h"

#include <gtest/gtest.h>

#include <map>

#include "BakeTestSupport.h"
#include "BakingProfile.h"
#include "api/EngineRoot.h"
#include "api/ITextureThumbnails.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/UICallBack.h"
#include "platform/MessageBox.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "TestSupport.h"

using namespace TirvaneEngineAPI;
using namespace bake_test;
using RavelPipeline::BakeParts;
using RavelPipeline::CPipeline;
using RavelPipeline::StageKind;
using RavelPipeline::StageRequest;

namespace {

class CountingThumbnails : public ITextureThumbnails {
 public:
  void OnChange(DWORD) override {}
  void UpdateTexImgLists(IScene*, bool clear) override { rebuilt += clear ? 1 : 0; }
  int GetTexImgCount() override { return 0; }
  CBitMapRef* GetTexImgRef(int) override { return nullptr; }
  int FindTexImg(SGTextureImage*) override { return -1; }
  HBITMAP GetTexImgBitmap(int) override { return nullptr; }
  HBITMAP GetTexImgButtonBitmap(int) override { return nullptr; }
  int rebuilt = 0;
};

class RecordingUI : public UICallBack {
 public:
  void BeginProgress(const char* caption) override { captions.emplace_back(caption); }
  std::vector<std::string> captions;
};

struct Box {
  std::string text, caption;
};

const std::map<StageKind, std::pair<std::string, int>> kStubStages = {
    {StageKind::kDirectLight, {"direct", kStageDirectLight}},
    {StageKind::kEdgeFilter, {"edge", kStageEdgeFilter}},
    {StageKind::kAreaLight, {"area", kStageAreaLight}},
    {StageKind::kAmbientOcclusion, {"ao", kStageAmbientOcclusion}},
    {StageKind::kSunLight, {"sun", kStageSunLight}},
    {StageKind::kRadiosity, {"radiosity", kStageRadiosity}},
    {StageKind::kPathTrace, {"path", kStagePathTrace}},
};

// A scene of 200 lightmapped triangles, a root that counts thumbnail
// rebuilds, stub parts for every stage and input, and a message recorder.
class PipelineTest : public testing::Test {
 protected:
  PipelineTest()
      : m_Parts([this](BakeParts& parts) {
          parts.createLightMapInput = [this](InputStageParam&, IBakeEngine* engine) {
            auto* input = new StubLightMapInput(engine, &log);
            input->m_nRunResult = lightmapRunResult;
            input->m_nAssignResult = assignResult;
            input->m_nPlannedMaps = plannedMaps;
            lightmapInput = input;
            return input;
          };
          parts.createVertexColourInput = [this](IBakeEngine* engine, InputStageParam&) {
            return new StubVertexInput(engine, &log);
          };
          for (const auto& [kind, stub] : kStubStages) {
            parts.createStage[static_cast<int>(kind)] = [this, stub = stub](const StageRequest& r) {
              const std::string name = r.kind == StageKind::kDirectLight ? stub.first + " " + std::to_string(r.outBand)
                                                                         : stub.first;
              auto* stage = new StubGenerateStage(name, stub.second, steps, &log);
              stages[name] = stage;
              return stage;
            };
          }
          parts.countEnabledLights = [this](IScene&) { return lights; };
          parts.createPostProcess = nullptr;  // the engine's own is registered; tests add theirs
        }) {
    CTirvaneEngine::Parts rootParts;
    rootParts.makeMemManager = false;
    rootParts.pluginFolder = testing_support::TestTempDir() + "no-such-folder/";
    rootParts.factories.createThumbnails = [this](iTirvaneEngine&) {
      auto t = std::make_unique<CountingThumbnails>();
      thumbnails = t.get();
      return t;
    };
    root = std::make_unique<CTirvaneEngine>(nullptr, rootParts);
    scene = SceneWith(GridRenderable(10, 10, 1.0f).get());
    pipeline = new CPipeline(scene.get(), &ui, root.get());
    profile = pipeline->CreateProfile();
    m_PreviousBoxes = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      boxes.push_back({text, caption});
      return IDOK;
    });
  }
  ~PipelineTest() override { SetMessageBoxHandler(m_PreviousBoxes); }

  // BuildInput and RunInputStages as the bake pages run them.
  void Prepare() {
    ASSERT_EQ(pipeline->BuildInput(profile.get(), root.get()), 0);
    ASSERT_EQ(pipeline->RunInputStages(profile.get()), 0);
    log.clear();
  }
  std::vector<HRESULT> GenerateUntilFinished() {
    std::vector<HRESULT> results;
    for (int guard = 0; guard < 50; ++guard) {
      results.push_back(pipeline->Generate(0.02f));
      if (results.back() == kBakeFinished) break;
    }
    return results;
  }

  ScopedBakeParts m_Parts;
  EventLog log;
  int steps = 2;
  int lights = 1;
  unsigned plannedMaps = 0;
  HRESULT lightmapRunResult = 0;
  HRESULT assignResult = 0;
  StubLightMapInput* lightmapInput = nullptr;
  std::map<std::string, StubGenerateStage*> stages;
  CountingThumbnails* thumbnails = nullptr;
  std::unique_ptr<CTirvaneEngine> root;
  RecordingUI ui;
  ref_pointer<SceneData> scene;
  ref_pointer<CPipeline> pipeline;
  ref_pointer<IBakingProfile> profile;
  std::vector<Box> boxes;

 private:
  MessageBoxHandler m_PreviousBoxes;
};

TEST_F(PipelineTest, ABakeRunsItsStagesInTimedSlicesInOrder) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), kBakeDirectLight | kBakeAmbientOcclusion), 0);
  EXPECT_TRUE(pipeline->Running());
  EXPECT_TRUE(pipeline->Started());
  ASSERT_EQ(pipeline->GetStageCount(), 2u);

  EXPECT_EQ(pipeline->Generate(0.02f), kBakeWorking);
  EXPECT_FLOAT_EQ(pipeline->GetStageProgress(), 0.5f);
  EXPECT_EQ(pipeline->Generate(0.02f), kStageFinished);
  EXPECT_EQ(pipeline->GetCurrentStageIndex(), 1);
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeWorking);
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeFinished);
  EXPECT_FALSE(pipeline->Running());
  EXPECT_FALSE(pipeline->Started());
  EXPECT_EQ(thumbnails->rebuilt, 1);

  EXPECT_EQ(pipeline->Stop(), 1);
  EXPECT_EQ(log, (EventLog{"direct 1 Begin", "direct 1 Generate 1", "direct 1 Generate 2", "direct 1 End",
                           "ao Begin", "ao Generate 1", "ao Generate 2", "ao End", "direct 1 released",
                           "ao released"}));
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeFinished);
  EXPECT_EQ(thumbnails->rebuilt, 1);
}

TEST_F(PipelineTest, InputStagesRunInOrderUnderTheirCaptions) {
  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
  ASSERT_EQ(pipeline->InputStages().size(), 2u);
  EXPECT_EQ(pipeline->InputStages()[0]->GetType(), kInputLightMap);
  EXPECT_EQ(pipeline->InputStages()[1]->GetType(), kInputVertexColour);
  EXPECT_EQ(scene->GetInputParam().LightmapSize, 512);            // InitProfile 1
  EXPECT_EQ(scene->GetBakingParam().OutputMask, 8u | 2u | 4u);     // mode 1 with a light
  EXPECT_EQ(pipeline->GetTotalWorkCount(), 107u);

  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);     // replaces the earlier stages
  EXPECT_EQ(pipeline->InputStages().size(), 2u);
  EXPECT_EQ(pipeline->RunInputStages(profile.get()), 0);
  EXPECT_FALSE(pipeline->Started());
  EXPECT_EQ(log, (EventLog{"AssignInstances", "AssignInstances", "lightmap input Run 3855", "vertex input Run 3855"}));
  EXPECT_EQ(ui.captions, (std::vector<std::string>{EngineString(126), EngineString(126), EngineString(129)}));
}

TEST_F(PipelineTest, PauseAndResumeContinueWhereTheBakeStopped) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), kBakeDirectLight), 0);
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeWorking);
  EXPECT_FALSE(pipeline->TogglePause());
  EXPECT_TRUE(pipeline->IsPaused());
  EXPECT_TRUE(pipeline->TogglePause());
  EXPECT_FALSE(pipeline->IsPaused());
  pipeline->Running() = false;  // the host pauses through the flag
  EXPECT_TRUE(pipeline->IsPaused());
  pipeline->Running() = true;
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeFinished);
  EXPECT_EQ(stages["direct 1"]->Done(), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "direct 1 Begin"), 1);
}

// A stop takes effect at once; the stopped stage's partial result is
// composed by the next ApplyCurrentData, once.
TEST_F(PipelineTest, StopMidBakeReturnsToIdleAndTheNextApplyShowsThePartialResult) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), kBakeDirectLight | kBakeAmbientOcclusion), 0);
  EXPECT_TRUE(scene->HasKDIntersecter());
  pipeline->Generate(0.02f);
  const size_t children = scene->GetRoot()->Children().size();

  EXPECT_EQ(pipeline->Stop(), 1);
  EXPECT_EQ(log, (EventLog{"direct 1 Begin", "direct 1 Generate 1", "ao released"}));
  EXPECT_EQ(pipeline->ApplyCurrentData(), 0);
  EXPECT_EQ(log, (EventLog{"direct 1 Begin", "direct 1 Generate 1", "ao released", "direct 1 Apply partial",
                           "direct 1 released"}));
  EXPECT_EQ(pipeline->ApplyCurrentData(), E_FAIL);
  EXPECT_FALSE(pipeline->Running());
  EXPECT_FALSE(pipeline->Started());
  EXPECT_FALSE(pipeline->IsPaused());
  EXPECT_EQ(pipeline->GetStageCount(), 0u);
  EXPECT_EQ(pipeline->InputStages().size(), 2u);
  EXPECT_FALSE(scene->HasKDIntersecter());
  EXPECT_TRUE(scene->IsKDIntersecterDirty());
  EXPECT_EQ(scene->GetRoot()->Children().size(), children);
  EXPECT_EQ(thumbnails->rebuilt, 0);
}

TEST_F(PipelineTest, GenerateAtTheEdgesOfTheStageList) {
  Prepare();
  // No stage selected: the first step finishes the bake.
  ASSERT_EQ(pipeline->Start(profile.get(), 0), 0);
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeFinished);
  EXPECT_FALSE(pipeline->Running());
  EXPECT_FALSE(pipeline->Started());
  EXPECT_EQ(thumbnails->rebuilt, 0);

  // Not started: the step starts the bake at stage 0 first.
  pipeline->AddGenerateStage(new StubGenerateStage("lone", kStageSunLight, 3, &log));
  pipeline->SetCurrentStage(0);
  pipeline->Started() = false;
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeWorking);
  EXPECT_TRUE(pipeline->Started());
  EXPECT_EQ(log, (EventLog{"lone Begin", "lone Generate 1"}));

  // Any code but kStageFinished counts as still working.
  auto* coded = new StubGenerateStage("coded", kStageSunLight, 5, &log);
  coded->m_nWorkingCode = 0x40000000;
  pipeline->ClearStages();
  pipeline->AddGenerateStage(coded);
  pipeline->StartBake();
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeWorking);
  EXPECT_EQ(pipeline->GetCurrentStageName(), "coded");
  pipeline->ClearStages();
  EXPECT_EQ(pipeline->GetCurrentStageName(), "UNKNOWN");
  EXPECT_EQ(pipeline->ApplyCurrentData(), E_FAIL);
}

TEST_F(PipelineTest, AGroupThatRunsOutOfMemoryAbandonsTheBake) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), kBakeDirectLight | kBakeAmbientOcclusion), 0);
  stages["direct 1"]->m_bThrow = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pipeline->Generate(0.02f), kBakeFinished);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("the bake is abandoned"), std::string::npos);
  EXPECT_FALSE(pipeline->Running());
  EXPECT_FALSE(pipeline->Started());
  EXPECT_EQ(thumbnails->rebuilt, 1);
}

TEST_F(PipelineTest, AFailedInputStageIsReportedAndNothingStaysStarted) {
  lightmapRunResult = E_FAIL;
  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
  EXPECT_EQ(pipeline->RunInputStages(profile.get()), E_FAIL);
  EXPECT_FALSE(pipeline->Started());
  EXPECT_FALSE(pipeline->IsPaused());
  EXPECT_EQ(log, (EventLog{"AssignInstances", "lightmap input Run 3855"}));

  lightmapRunResult = 7;  // a positive code is a failure too
  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
  EXPECT_EQ(pipeline->RunInputStages(profile.get()), E_FAIL);
}

TEST_F(PipelineTest, BuildInputFailures) {
  assignResult = E_OUTOFMEMORY;
  EXPECT_EQ(pipeline->BuildInput(profile.get(), nullptr), E_OUTOFMEMORY);
  EXPECT_TRUE(pipeline->InputStages().empty());
  EXPECT_EQ(pipeline->BuildInput(nullptr, nullptr), E_FAIL);

  ScopedBakeParts noInput([](BakeParts& parts) { parts.createLightMapInput = nullptr; });
  EXPECT_EQ(pipeline->BuildInput(profile.get(), nullptr), E_FAIL);
  EXPECT_EQ(pipeline->RunInputStages(profile.get()), E_FAIL);
}

// A profile that builds its stages without the quality presets, so that the
// scene's settings reach the start as they are.
class RawProfile : public CProfile {
 public:
  HRESULT BuildStages(IBakeEngine* engine, uint32_t) override {
    engine->RemoveGenerateStages(-1);
    engine->AddGenerateStage(new StubGenerateStage("raw", kStageAmbientOcclusion, 1, nullptr));
    return 0;
  }
};

TEST_F(PipelineTest, StartRefusesWhatCannotBake) {
  // Without input stages.
  EXPECT_EQ(pipeline->Start(profile.get(), kBakeDirectLight), E_FAIL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, EngineString(130));
  EXPECT_EQ(boxes[0].caption, EngineString(128));
  EXPECT_EQ(pipeline->GetStageCount(), 1u);  // the stages just built stay
  EXPECT_FALSE(pipeline->Started());

  Prepare();
  // Without generate stages (StartWithProfile only).
  lights = 0;
  ScopedBakeParts noStages([](BakeParts& parts) { parts.createStage = {}; });
  EXPECT_EQ(pipeline->StartWithProfile(profile.get()), E_FAIL);
  EXPECT_EQ(boxes.size(), 2u);

  // A quality level without a preset.
  profile->SetProfie(1, 1, 9);
  EXPECT_EQ(pipeline->Start(profile.get(), kBakeAmbientOcclusion), E_FAIL);
  EXPECT_FALSE(pipeline->Started());

  // Sample counts the point-set tables do not hold.
  RawProfile raw;
  struct Case {
    const char* name;
    int BakingParam::*field;
    int value;
    bool starts;
  };
  const Case cases[] = {
      {"occlusion rays 100", &BakingParam::OcclusionRays, 100, false},
      {"path samples 3", &BakingParam::PathSamples, 3, false},
      {"area-light samples 2049", &BakingParam::AreaLightSamples, 2049, false},
      {"fetch stride 6", &BakingParam::FetchStep, 6, false},
      {"fetch stride 8", &BakingParam::FetchStep, 8, true},
      {"occlusion rays 2048", &BakingParam::OcclusionRays, 2048, true},
  };
  for (const Case& c : cases) {
    BakingParam& settings = scene->GetBakingParam();
    settings = BakingParam();
    settings.*c.field = c.value;
    boxes.clear();
    pipeline->Stop();
    EXPECT_EQ(pipeline->Start(&raw, kBakeAmbientOcclusion) == 0, c.starts) << c.name;
    EXPECT_EQ(pipeline->Started(), c.starts) << c.name;
    EXPECT_EQ(boxes.size(), c.starts ? 0u : 1u) << c.name;
  }
}

TEST_F(PipelineTest, StagesAreRemovedByTheirTypeBits) {
  Prepare();
  ASSERT_EQ(pipeline->Start(profile.get(), kBakeDirectLight | kBakeAmbientOcclusion | kBakePathTrace), 0);
  ASSERT_EQ(pipeline->GetStageCount(), 4u);  // direct 1, ao, direct 128, path
  pipeline->RemoveGenerateStages(kBakePathTrace);  // 0x10000 is no stage type
  EXPECT_EQ(pipeline->GetStageCount(), 4u);
  pipeline->RemoveGenerateStages(kStageDirectLight);
  ASSERT_EQ(pipeline->GetStageCount(), 2u);
  EXPECT_EQ(pipeline->GenerateStages()[0]->GetName(), "ao");
  EXPECT_EQ(pipeline->GenerateStages()[1]->GetName(), "path");
  EXPECT_EQ(pipeline->IndexOfStage(stages["path"]), 1);
  EXPECT_EQ(pipeline->StartAt(stages["path"]), 0);
  EXPECT_EQ(pipeline->GetCurrentStageIndex(), 1);
  EXPECT_EQ(pipeline->StartAt(5), E_FAIL);

  pipeline->RemoveInputStages(kInputVertexColour);
  ASSERT_EQ(pipeline->InputStages().size(), 1u);
  EXPECT_EQ(pipeline->FindInputStage(kInputAll), pipeline->InputStages()[0].get());
  pipeline->ClearStages();
  EXPECT_EQ(pipeline->GetStageCount(), 0u);
  EXPECT_TRUE(pipeline->InputStages().empty());
}

TEST_F(PipelineTest, GroupsAreFoundByIndexAndByInstancePath) {
  SGNode* grid = scene->GetRoot()->Children().front().get();
  const SGRenderableInstance::NodePath path{scene->GetRoot(), grid};
  ref_pointer<IRenderableInstance> held = new SGRenderableInstance(path);
  ref_pointer<IRenderableInstance> other = new SGRenderableInstance({scene->GetRoot()});
  ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
  lightmapInput->m_Groups = {new StubGroup({other}), new StubGroup({held})};

  const struct {
    int index;
    bool found;
  } indices[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
  for (const auto& c : indices)
    EXPECT_EQ(pipeline->GetBakeGroup(c.index) != nullptr, c.found) << c.index;

  ref_pointer<IRenderableInstance> samePath = new SGRenderableInstance(path);
  EXPECT_EQ(pipeline->FindBakeGroup(samePath.get()), lightmapInput->m_Groups[1].get());
  EXPECT_EQ(pipeline->FindBakeGroup(nullptr), nullptr);
  ref_pointer<IRenderableInstance> elsewhere = new SGRenderableInstance({grid});
  EXPECT_EQ(pipeline->FindBakeGroup(elsewhere.get()), nullptr);
}

TEST_F(PipelineTest, MemoryEstimatesCountInSixtyFourBits) {
  scene->GetInputParam().LightmapSize = 512;
  struct Case {
    unsigned maps;
    uint32_t outputMask;
    int64_t data;
    int64_t texture;
  };
  const Case cases[] = {
      {4, 0x6, 27262976, 3145728},                            // GL_RGB8
      {4, 0x8, 27262976, 1048576},                            // GL_ALPHA8
      {4, 0xF, 27262976, 16777216},                           // GL_RGBA16F
      {400, 0x6, int64_t{400} * 512 * 512 * 26, int64_t{400} * 512 * 512 * 3},  // past 2^31
  };
  for (const Case& c : cases) {
    plannedMaps = c.maps;
    scene->GetBakingParam().OutputMask = c.outputMask;
    ASSERT_EQ(pipeline->BuildInput(profile.get(), nullptr), 0);
    scene->GetInputParam().LightmapSize = 512;
    scene->GetBakingParam().OutputMask = c.outputMask;
    EXPECT_EQ(pipeline->GetLightMapCount(), c.maps);
    EXPECT_EQ(pipeline->EstimateDataMemory(), c.data) << c.maps;
    EXPECT_EQ(pipeline->EstimateTextureMemory(), c.texture) << c.outputMask;
  }
}

TEST_F(PipelineTest, CountsTheTrianglesOfLightmappedRenderables) {
  EXPECT_EQ(pipeline->CountBakeRenderables(), 200u);
  scene->GetRoot()->Children().front()->SetFlag(NodeFlag::kHidden, true);  // hidden: not baked
  EXPECT_EQ(pipeline->CountBakeRenderables(), 0u);
}

class StubPostProcess : public RavelPipeline::ILMPostProcess {
 public:
  explicit StubPostProcess(int* calls) : m_pCalls(calls) {}
  HRESULT PostProcess(BakingParam*, UICallBack*) override { return ++*m_pCalls, 0; }
  HRESULT PostProcessSelection(BakingParam*, UICallBack*, const std::vector<SGRenderableInstance*>& s) override {
    *m_pCalls += static_cast<int>(s.size()) * 10;
    return 0;
  }
  int* m_pCalls;
};

TEST_F(PipelineTest, PostProcessGoesToThePostProcessObject) {
  int calls = 0;
  ScopedBakeParts post([&](BakeParts& parts) {
    parts.createPostProcess = [&](CPipeline* owner) -> RavelPipeline::ILMPostProcess* {
      return owner->GetSceneData() == scene.get() ? new StubPostProcess(&calls) : nullptr;
    };
  });
  ref_pointer<CPipeline> engine = new CPipeline(scene.get(), nullptr);
  BakingParam settings;
  EXPECT_EQ(engine->PostProcess(&settings, nullptr), 0);
  ref_pointer<IRenderableInstance> inc = new SGRenderableInstance({scene->GetRoot()});
  EXPECT_EQ(engine->PostProcessSelection(&settings, nullptr, {inc, inc}), 0);
  EXPECT_EQ(calls, 21);
  EXPECT_EQ(pipeline->PostProcess(&settings, nullptr), E_FAIL);  // made before the part existed
}

TEST(PipelineWithoutScene, RefusesEverythingThatNeedsOne) {
  ref_pointer<CPipeline> pipeline = new CPipeline(nullptr, nullptr);
  ref_pointer<IBakingProfile> profile = pipeline->CreateProfile();
  BakingParam settings;
  EXPECT_EQ(pipeline->GetScene(), nullptr);
  EXPECT_EQ(pipeline->CountBakeRenderables(), 0u);
  EXPECT_EQ(pipeline->BuildInput(profile.get(), nullptr), E_FAIL);
  EXPECT_EQ(pipeline->RunInputStages(profile.get()), E_FAIL);
  EXPECT_EQ(pipeline->PostProcess(&settings, nullptr), E_FAIL);
  EXPECT_EQ(pipeline->ApplyCurrentData(), E_FAIL);
  EXPECT_EQ(pipeline->EstimateDataMemory(), 0);
  EXPECT_EQ(profile->BuildStages(pipeline.get(), kBakeEverything), E_FAIL);
}

TEST(PipelineFactory, TheEngineRootMakesAPipelineForItsScene) {
  const EngineFactories factories = RegisteredEngineFactories();
  ASSERT_TRUE(factories.createBakeEngine);
  ref_pointer<SceneData> scene = SceneWith(nullptr);
  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-such-folder/";
  CTirvaneEngine root(nullptr, parts);
  ref_pointer<IBakeEngine> engine = factories.createBakeEngine(root, scene.get(), nullptr);
  ASSERT_NE(dynamic_cast<CPipeline*>(engine.get()), nullptr);
  EXPECT_EQ(engine->GetScene(), scene.get());
  ref_pointer<IBakingProfile> profile = engine->CreateProfile();
  EXPECT_EQ(profile->GetInitProfile(), 1);
  EXPECT_EQ(profile->GetRenderingProfile(), 2);
  EXPECT_EQ(profile->GetFastProcessMode(), 1);
}

}  // namespace
