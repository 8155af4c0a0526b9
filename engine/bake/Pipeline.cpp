// Sections: construction and accessors; stage lists; input; bake state
// machine; groups and estimates; post-process.

#include "Pipeline.h"
#include "lightmap/data/DataRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "BakeTables.h"
#include "BakingProfile.h"
#include "api/iTirvaneEngine.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/system/LoadShowAutoScoper.h"
#include "foundation/text/ResourceStrings.h"
#include "lightmap/ScenePipelines.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "scenegraph/nodes/SGCollectors.h"

using namespace TirvaneEngineAPI;

namespace RavelPipeline {
namespace {

constexpr unsigned kStrGenerateFailed = 124;
constexpr unsigned kStrFailed = 125;
constexpr unsigned kStrEstimating = 126;
constexpr unsigned kStrNotice = 128;
constexpr unsigned kStrGenerating = 129;
constexpr unsigned kStrInitFirst = 130;
constexpr int kDataBytesPerTexel = 26;

// Bytes per texel of a lightmap texture by its GL internal format.
int TextureBytesPerTexel(unsigned format) {
  switch (format) {
    case 0x803C: return 1;   // GL_ALPHA8
    case 0x8040: return 1;   // GL_LUMINANCE8
    case 0x8045: return 2;   // GL_LUMINANCE8_ALPHA8
    case 0x8051: return 3;   // GL_RGB8
    case 0x8058: return 4;   // GL_RGBA8
    case 0x881A: return 16;  // GL_RGBA16F
    case 0x881B: return 12;  // GL_RGB16F
    case 0x881C: return 4;   // GL_ALPHA16F
    case 0x881E: return 4;   // GL_LUMINANCE16F
    case 0x881F: return 4;   // GL_LUMINANCE_ALPHA16F
    default: return 0;
  }
}

template <class Stage>
void RemoveByMask(std::vector<ref_pointer<Stage>>& stages, int mask) {
  stages.erase(std::remove_if(stages.begin(), stages.end(),
                              [mask](const ref_pointer<Stage>& s) { return (s->GetType() & mask) != 0; }),
               stages.end());
}

}  // namespace

// ---- construction and accessors ----------------------------------------------

CPipeline::CPipeline(SceneData* scene, UICallBack* ui, iTirvaneEngine* root) : m_pUI(ui), m_pRoot(root) {
  if (!scene) return;
  m_pScene = scene;
  if (const auto create = RegisteredBakeParts().createPostProcess) m_PostProcess = create(this);
  BindScenePipeline(scene, this);
}

CPipeline::~CPipeline() {
  UnbindScenePipeline(this);
  // The stages' fetch schedules lock texel sets of the input stages' groups:
  // they go first, a stage a Stop kept among them.
  m_pStoppedStage = nullptr;
  m_GenerateStages.clear();
}

IBakingProfile* CPipeline::CreateProfile() { return new CProfile(); }

IScene* CPipeline::GetScene() { return m_pScene; }

bool CPipeline::HasCurrentStage() const {
  return m_nCurrentStage >= 0 && m_nCurrentStage < static_cast<int>(m_GenerateStages.size());
}

CGenerateStage* CPipeline::GetCurrentStage() {
  return HasCurrentStage() ? m_GenerateStages[m_nCurrentStage].get() : nullptr;
}

std::string CPipeline::GetCurrentStageName() {
  CGenerateStage* stage = GetCurrentStage();
  return stage ? stage->GetName() : "UNKNOWN";
}

void CPipeline::DrawStageInfo(ISceneViewer* viewer) {
  if (CGenerateStage* stage = GetCurrentStage()) stage->DrawInfo(viewer);
}

HRESULT CPipeline::ApplyCurrentData() {
  if (CGenerateStage* stage = GetCurrentStage()) {
    stage->ApplyCurrentData(false);
    return 0;
  }
  if (!m_pStoppedStage) return E_FAIL;
  // The partial result of a stopped bake; the stage goes with it.
  const ref_pointer<CGenerateStage> stopped = std::move(m_pStoppedStage);
  stopped->ApplyCurrentData(false);
  return 0;
}

float CPipeline::GetStageProgress() {
  CGenerateStage* stage = GetCurrentStage();
  return stage ? stage->GetProgress() : 0.0f;
}

bool CPipeline::TogglePause() { return m_bRunning = !m_bRunning; }

// ---- stage lists -----------------------------------------------------------------

void CPipeline::AddGenerateStage(CGenerateStage* stage) {
  if (stage) m_GenerateStages.emplace_back(stage);
}

void CPipeline::AddInputStage(CInputStage* stage) {
  if (stage) m_InputStages.emplace_back(stage);
}

void CPipeline::ClearStages() {
  // The stages' fetch schedules lock texel sets of the input stages'
  // groups: they go first.
  m_pStoppedStage = nullptr;
  m_GenerateStages.clear();
  m_InputStages.clear();
}

void CPipeline::SettleStoppedStage(bool apply) {
  if (!m_pStoppedStage) return;
  // Its schedule locks texel sets of the groups about to go.
  const ref_pointer<CGenerateStage> stopped = std::move(m_pStoppedStage);
  if (apply) stopped->ApplyCurrentData(false);
}

void CPipeline::RemoveInputStages(int mask) { RemoveByMask(m_InputStages, mask); }

void CPipeline::RemoveGenerateStages(int mask) { RemoveByMask(m_GenerateStages, mask); }

CInputStage* CPipeline::FindInputStage(int mask) {
  for (auto& stage : m_InputStages)
    if (stage->GetType() & mask) return stage.get();
  return nullptr;
}

unsigned CPipeline::GetTotalWorkCount() {
  unsigned total = 0;
  for (auto& stage : m_InputStages) total += stage->GetWorkCount();
  return total;
}

int CPipeline::IndexOfStage(CGenerateStage* stage) {
  for (size_t i = 0; i < m_GenerateStages.size(); ++i)
    if (m_GenerateStages[i].get() == stage) return static_cast<int>(i);
  return -1;
}

std::vector<ILightMapInputStage*> CPipeline::LightMapInputs() {
  std::vector<ILightMapInputStage*> inputs;
  for (auto& stage : m_InputStages)
    if (auto* lightmap = dynamic_cast<ILightMapInputStage*>(stage.get())) inputs.push_back(lightmap);
  return inputs;
}

// ---- input ---------------------------------------------------------------------------

HRESULT CPipeline::BuildInput(IBakingProfile* profile, iTirvaneEngine*) {
  if (!profile || !m_pScene) return E_FAIL;
  m_pScene->ReplaceOriginalsByRefs();
  m_pScene->GetBakingParam().OutputMask = static_cast<uint32_t>(profile->ChooseLightMapFormat(m_pScene));
  InputStageParam& param = m_pScene->GetInputParam();
  if (profile->UpdateInputParam(param, m_pUI, m_pScene) < 0) return E_FAIL;
  // A stopped bake whose partial result the host has not applied yet keeps
  // it: it is applied now, before its groups make way for the new input.
  SettleStoppedStage(true);
  RemoveInputStages(-1);

  const BakeParts parts = RegisteredBakeParts();
  ref_pointer<ILightMapInputStage> lightmaps;
  if (parts.createLightMapInput) lightmaps = parts.createLightMapInput(param, this);
  if (!lightmaps) return E_FAIL;
  {
    CLoadShowAutoScoper caption(EngineString(kStrEstimating), m_pUI);
    const HRESULT assigned = lightmaps->AssignInstances(m_pScene, param);
    if (assigned < 0) return assigned;
    AddInputStage(lightmaps.get());
  }
  if (parts.createVertexColourInput) AddInputStage(parts.createVertexColourInput(this, param));
  return 0;
}

HRESULT CPipeline::RunInputStages(IBakingProfile* profile) {
  if (!m_pScene || !profile || m_InputStages.empty()) return E_FAIL;
  m_pScene->ClearBakeInfo();
  CLoadShowAutoScoper caption(EngineString(kStrGenerating), m_pUI);
  return ExecuteInputStages();
}

HRESULT CPipeline::ExecuteInputStages() {
  printf("Bake pipeline: input stage started.\n");
  m_bStarted = true;
  MarkRenderingChanged();
  const double start = ProcessTimeMs();
  HRESULT result = 0;
  for (size_t i = 0; i < m_InputStages.size() && result == 0; ++i) {
    CInputStage* stage = m_InputStages[i].get();
    if (stage->GetType() & kInputAll) result = stage->Run(kInputAll);
  }
  // A failed preparation leaves nothing started: no pause is reported.
  m_bStarted = false;
  if (result != 0) return result < 0 ? result : E_FAIL;
  printf("Bake pipeline: input stage finished in %f s.\n", (ProcessTimeMs() - start) / 1000.0);
  return 0;
}

// ---- bake state machine --------------------------------------------------------------

void CPipeline::MarkRenderingChanged() {
  if (!m_pScene) return;
  m_pScene->GetRenderingParam().RefreshFlag = 1;
  m_pScene->Notify(SceneChange::kRenderingParam);
}

void CPipeline::ShowInitFirst() {
  HWND owner = m_pRoot ? m_pRoot->GetMainWindow() : nullptr;
  MessageBoxA(owner, EngineString(kStrInitFirst).c_str(), EngineString(kStrNotice).c_str(), MB_OK);
}

bool CPipeline::SamplingParamsSupported() {
  if (!m_pScene) return true;
  const std::string problem = BakeTables::CheckSamplingParams(m_pScene->GetBakingParam());
  if (problem.empty()) return true;
  HWND owner = m_pRoot ? m_pRoot->GetMainWindow() : nullptr;
  MessageBoxA(owner, problem.c_str(), EngineString(kStrNotice).c_str(), MB_OK);
  return false;
}

void CPipeline::StartBake() {
  m_pStoppedStage = nullptr;  // a new bake replaces what a stopped one left
  MarkRenderingChanged();
  m_nCurrentStage = 0;
  m_bRunning = true;
  m_bStarted = true;
  m_strLastFailure.clear();
  m_fLongestStepS = 0.0;
  ClearIndirectSource();
  if (!m_GenerateStages.empty()) m_GenerateStages.front()->Begin();
}

void CPipeline::ClearIndirectSource() {
  for (auto& input : m_InputStages) {
    for (size_t i = 0; input && i < input->GetGroupCount(); ++i) {
      IBakeGroup* group = input->GetGroup(static_cast<int>(i));
      if (group && !group->Disabled()) group->ClearBand(TirvaneEngineAPI::DB_DIRECT_GI);
    }
  }
}

HRESULT CPipeline::Start(IBakingProfile* profile, uint32_t flags) {
  if (!profile) return E_FAIL;
  const HRESULT built = profile->BuildStages(this, flags);
  if (FAILED(built) && m_pScene) return built;
  if (m_InputStages.empty()) {
    ShowInitFirst();
    return E_FAIL;
  }
  if (!SamplingParamsSupported()) return E_FAIL;
  StartBake();
  return 0;
}

HRESULT CPipeline::StartWithProfile(IBakingProfile* profile) {
  if (!profile) return E_FAIL;
  const HRESULT built = profile->BuildStages(this, kBakeEverything);
  if (FAILED(built) && m_pScene) return built;
  if (m_GenerateStages.empty() || m_InputStages.empty()) {
    ShowInitFirst();
    return E_FAIL;
  }
  if (!SamplingParamsSupported()) return E_FAIL;
  if (m_pScene) m_pScene->GetSceneIntersecter();
  StartBake();
  return 0;
}

HRESULT CPipeline::StartAt(int index) {
  if (index < 0 || index >= static_cast<int>(m_GenerateStages.size())) return E_FAIL;
  MarkRenderingChanged();
  SetCurrentStage(index);
  m_GenerateStages[index]->Begin();
  return 0;
}

HRESULT CPipeline::StartAt(CGenerateStage* stage) { return StartAt(IndexOfStage(stage)); }

HRESULT CPipeline::SetCurrentStage(int index) {
  if (index < 0 || index >= static_cast<int>(m_GenerateStages.size())) return E_FAIL;
  m_nCurrentStage = index;
  m_bRunning = true;
  m_bStarted = true;
  return 0;
}

HRESULT CPipeline::SetCurrentStage(CGenerateStage* stage) { return SetCurrentStage(IndexOfStage(stage)); }

HRESULT CPipeline::Generate(float seconds) {
  // The stretch the host cannot hear a stop in: the whole call.
  struct Timed {
    double start;
    double& longest;
    ~Timed() { longest = std::max(longest, (ProcessTimeMs() - start) / 1000.0); }
  } timed{ProcessTimeMs(), m_fLongestStepS};
  try {
    return Step(seconds);
  } catch (IBakeGroup*) {
    // A lightmap group ran out of memory and has told the user so.
    printf("lightmap group failure: the bake is abandoned\n");
    FinishBake();
    return kBakeFinished;
  } catch (const char* failure) {
    // A group's unwrapping or packing failed inside a stage.
    printf("%s\n", failure);
    m_strLastFailure = failure;
    FinishBake();
    return kBakeFinished;
  } catch (const std::bad_alloc& failure) {
    // A band of a group could not be allocated (the data set has printed
    // its size): the user is told as for a composition, the scene stays.
    m_strLastFailure = failure.what();
    HWND owner = m_pRoot ? m_pRoot->GetMainWindow() : nullptr;
    MessageBoxA(owner, EngineString(kStrGenerateFailed).c_str(), EngineString(kStrFailed).c_str(), MB_OK);
    FinishBake();
    return kBakeFinished;
  }
}

HRESULT CPipeline::Step(float seconds) {
  if (!HasCurrentStage()) {
    m_bRunning = false;
    m_bStarted = false;
    return kBakeFinished;
  }
  if (!m_bStarted) StartBake();
  CGenerateStage* stage = m_GenerateStages[m_nCurrentStage].get();
  if (stage->Generate(seconds) != kStageFinished) return kBakeWorking;
  stage->End();
  ++m_nCurrentStage;
  if (CGenerateStage* next = GetCurrentStage()) {
    next->Begin();
    return kStageFinished;
  }
  FinishBake();
  return kBakeFinished;
}

void CPipeline::FinishBake() {
  m_bRunning = false;
  m_bStarted = false;
  if (m_pRoot && m_pScene) m_pRoot->UpdateTexImgLists(m_pScene, true);
}

HRESULT CPipeline::Stop() {
  // Composing the partial result can take most of a second on large maps:
  // it waits for the host's next ApplyCurrentData.
  m_pStoppedStage = HasCurrentStage() ? m_GenerateStages[m_nCurrentStage] : nullptr;
  m_bRunning = false;
  m_bStarted = false;
  m_GenerateStages.clear();
  if (m_pScene) m_pScene->DropKDIntersecter();
  return 1;
}

HRESULT CPipeline::RunGenerateStages(int mask) {
  printf("Bake pipeline: generation stage started.\n");
  MarkRenderingChanged();
  const double start = ProcessTimeMs();
  for (auto& stage : m_GenerateStages) {
    if (!(stage->GetType() & mask)) continue;
    const HRESULT result = stage->Execute(mask);
    if (result != 0) return result;
  }
  printf("Bake pipeline: generation stage finished in %f s.\n", (ProcessTimeMs() - start) / 1000.0);
  return 0;
}

// ---- groups and estimates --------------------------------------------------------

IBakeGroup* CPipeline::GetBakeGroup(int index) {
  const std::vector<ILightMapInputStage*> inputs = LightMapInputs();
  if (inputs.empty() || index < 0 || static_cast<size_t>(index) >= inputs.front()->GetGroupCount()) return nullptr;
  return inputs.front()->GetGroup(index);
}

IBakeGroup* CPipeline::FindBakeGroup(IRenderableInstance* instance) {
  auto* wanted = dynamic_cast<SGRenderableInstance*>(instance);
  if (!wanted) return nullptr;
  for (ILightMapInputStage* input : LightMapInputs()) {
    const int count = static_cast<int>(input->GetGroupCount());
    for (int g = 0; g < count; ++g) {
      IBakeGroup* group = input->GetGroup(g);
      if (!group) continue;
      for (const auto& held : group->GetRenderableInstances()) {
        auto* candidate = dynamic_cast<SGRenderableInstance*>(held.get());
        if (candidate && *candidate == *wanted) return group;
      }
    }
  }
  return nullptr;
}

std::vector<IBakeGroup*> CPipeline::FindBakeGroups(const std::vector<SGRenderableInstance*>& instances) {
  // Every held instance under its hash, with the group's place in stage and
  // group order, so that an instance held twice finds its first group.
  struct Held {
    ref_pointer<IRenderableInstance> keep;
    SGRenderableInstance* instance;
    IBakeGroup* group;
    size_t order;
  };
  std::unordered_multimap<uint32_t, Held> held;
  size_t order = 0;
  for (ILightMapInputStage* input : LightMapInputs()) {
    const int count = static_cast<int>(input->GetGroupCount());
    for (int g = 0; g < count; ++g, ++order) {
      IBakeGroup* group = input->GetGroup(g);
      if (!group) continue;
      for (auto& instance : group->GetRenderableInstances())
        if (auto* candidate = dynamic_cast<SGRenderableInstance*>(instance.get()))
          held.emplace(candidate->Hash(), Held{instance, candidate, group, order});
    }
  }
  std::vector<IBakeGroup*> found(instances.size(), nullptr);
  for (size_t i = 0; i < instances.size(); ++i) {
    if (!instances[i]) continue;
    size_t first = SIZE_MAX;
    const auto [begin, end] = held.equal_range(instances[i]->Hash());
    for (auto it = begin; it != end; ++it) {
      if (it->second.order < first && *it->second.instance == *instances[i]) {
        first = it->second.order;
        found[i] = it->second.group;
      }
    }
  }
  return found;
}

void CPipeline::ResetInput() {
  SettleStoppedStage(false);  // the bake information goes with the input
  RemoveInputStages(-1);
  if (m_pScene) m_pScene->ClearBakeInfo();
}

unsigned CPipeline::CountBakeRenderables() {
  if (!m_pScene || !m_pScene->GetRoot()) return 0;
  SGRendCollector collector(2);
  m_pScene->GetRoot()->accept(collector);
  return collector.m_uTriangles;
}

unsigned CPipeline::GetLightMapCount() {
  unsigned count = 0;
  for (ILightMapInputStage* input : LightMapInputs()) count += input->GetPlannedLightMapCount();
  return count;
}

int64_t CPipeline::PlannedTexels() {
  const int side = m_pScene ? m_pScene->GetInputParam().LightmapSize : 0;
  uint64_t texels = 0;
  for (ILightMapInputStage* input : LightMapInputs()) texels += input->GetPlannedTexelCount(side);
  return static_cast<int64_t>(texels);
}

int64_t CPipeline::EstimateDataMemory() {
  if (!m_pScene) return 0;
  return PlannedTexels() * kDataBytesPerTexel;
}

int64_t CPipeline::EstimateTextureMemory() {
  if (!m_pScene) return 0;
  const int bytes = TextureBytesPerTexel(m_pScene->GetBakingParam().GenOutTextureFormatByMask());
  return PlannedTexels() * bytes;
}

// ---- post-process ----------------------------------------------------------------

HRESULT CPipeline::PostProcess(BakingParam* settings, UICallBack* ui) {
  if (!m_PostProcess) return E_FAIL;
  m_PostProcess->PostProcess(settings, ui);
  return 0;
}

HRESULT CPipeline::PostProcessSelection(BakingParam* settings, UICallBack* ui,
                                        std::vector<ref_pointer<IRenderableInstance>> selection) {
  if (!m_PostProcess) return E_FAIL;
  const RenIncVector instances = ToSGRenInc(selection);
  std::vector<SGRenderableInstance*> plain;
  plain.reserve(instances.size());
  for (const auto& inc : instances) plain.push_back(inc.get());
  m_PostProcess->PostProcessSelection(settings, ui, plain);
  return 0;
}

}  // namespace RavelPipeline
