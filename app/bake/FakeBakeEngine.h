#pragma once
// A bake engine for the bake tests: records what it was asked and answers
// from fields the test sets; Generate returns the scripted results in turn.

#include <deque>
#include <string>
#include <vector>

#include "api/IBakeEngine.h"
#include "bake/BakingProfile.h"

class CFakeBakeEngine : public TirvaneEngineAPI::IBakeEngine {
 public:
  explicit CFakeBakeEngine(TirvaneEngineAPI::IScene* scene = nullptr) : m_pScene(scene) {}

  TirvaneEngineAPI::IBakingProfile* CreateProfile() override {
    auto* profile = new CProfile();
    profiles.emplace_back(profile);
    return profile;
  }
  TirvaneEngineAPI::IScene* GetScene() override { return m_pScene; }
  void DrawStageInfo(TirvaneEngineAPI::ISceneViewer*) override { ++overlays; }
  HRESULT ApplyCurrentData() override {
    ++applied;
    return 0;
  }
  bool& Running() override { return running; }
  bool& Started() override { return started; }
  bool IsPaused() override { return started && !running; }
  float GetStageProgress() override { return progress; }
  int GetCurrentStageIndex() override { return stage; }
  size_t GetStageCount() override { return stages; }
  void AddGenerateStage(TirvaneEngineAPI::CGenerateStage*) override {}
  void ClearStages() override {}
  void RemoveInputStages(int) override {}
  void RemoveGenerateStages(int) override {}
  bool TogglePause() override { return running = !running; }
  HRESULT BuildInput(TirvaneEngineAPI::IBakingProfile*, TirvaneEngineAPI::iTirvaneEngine*) override {
    calls.push_back("BuildInput");
    return buildResult;
  }
  HRESULT RunInputStages(TirvaneEngineAPI::IBakingProfile*) override {
    calls.push_back("RunInputStages");
    return inputResult;
  }
  HRESULT StartWithProfile(TirvaneEngineAPI::IBakingProfile*) override {
    calls.push_back("StartWithProfile");
    return Begin();
  }
  HRESULT Start(TirvaneEngineAPI::IBakingProfile*, uint32_t flags) override {
    calls.push_back("Start");
    startFlags = flags;
    return Begin();
  }
  HRESULT Stop() override {
    calls.push_back("Stop");
    running = started = false;
    return 1;
  }
  TirvaneEngineAPI::IBakeGroup* GetBakeGroup(int) override { return nullptr; }
  TirvaneEngineAPI::IBakeGroup* FindBakeGroup(TirvaneEngineAPI::IRenderableInstance*) override { return nullptr; }
  void ResetInput() override {}
  unsigned CountBakeRenderables() override { return 1234; }
  unsigned GetLightMapCount() override { return lightMaps; }
  int64_t EstimateDataMemory() override { return dataBytes; }
  int64_t EstimateTextureMemory() override { return textureBytes; }
  HRESULT Generate(float seconds) override {
    slices.push_back(seconds);
    if (results.empty()) return TirvaneEngineAPI::kBakeWorking;
    const HRESULT result = results.front();
    results.pop_front();
    if (result == TirvaneEngineAPI::kBakeFinished) running = started = false;
    if (result == TirvaneEngineAPI::kStageFinished || (result == TirvaneEngineAPI::kBakeFinished && finishAll)) {
      stage = result == TirvaneEngineAPI::kBakeFinished ? static_cast<int>(stages) : stage + 1;
    }
    return result;
  }
  HRESULT PostProcess(BakingParam* settings, UICallBack*) override {
    ++postProcessCalls;
    postProcessSettings = settings;
    return 0;
  }
  HRESULT PostProcessSelection(BakingParam* settings, UICallBack*,
                               std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> selection) override {
    postProcessSelections.push_back(selection.size());
    postProcessSettings = settings;
    return 0;
  }

  TirvaneEngineAPI::IBakingProfile* LastProfile() const { return profiles.empty() ? nullptr : profiles.back().get(); }

  // What the test sets.
  bool refuseStart = false;
  HRESULT buildResult = 0;
  HRESULT inputResult = 0;
  float progress = 0.5f;
  size_t stages = 3;
  unsigned lightMaps = 2;
  bool finishAll = true;  // a kBakeFinished result ends past the last stage
  std::deque<HRESULT> results;

  // What the engine was asked.
  int postProcessCalls = 0;
  std::vector<size_t> postProcessSelections;  // the size of each selection composed again
  BakingParam* postProcessSettings = nullptr;
  bool running = false;
  bool started = false;
  int stage = 0;
  uint32_t startFlags = 0;
  int64_t dataBytes = 3 * 1024 * 1024, textureBytes = 1024 * 1024;
  int applied = 0;
  int overlays = 0;
  std::vector<float> slices;
  std::vector<std::string> calls;
  std::vector<ref_pointer<TirvaneEngineAPI::IBakingProfile>> profiles;

 private:
  HRESULT Begin() {
    if (refuseStart) return E_FAIL;
    running = started = true;
    stage = 0;
    return 0;
  }
  TirvaneEngineAPI::IScene* m_pScene;
};
