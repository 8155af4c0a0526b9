// Sections: construction; CInputStage; planning; building the groups; the
// first-fit assignment; the assignment buffer.

#include "lightmap/input/InputStageLM.h"

#include <omp.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include "document/SceneData.h"
#include "foundation/core/DynamicTeams.h"
#include "foundation/system/UICallBack.h"
#include "foundation/text/ResourceStrings.h"
#include "lightmap/LightMapPipeline.h"
#include "platform/MessageBox.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace RavelPipeline {

namespace {

constexpr unsigned kStrGenerateFailed = 124;
constexpr unsigned kStrFailed = 125;
// Scenes of up to this many lightmaps (an object, a small house) are packed
// thoroughly: the slower search costs little there.
constexpr size_t kThoroughPackLightMaps = 4;

// Names "LightMap%d" count on across input builds, for the whole process.
int g_nGroupName = 0;

// Wall and process CPU seconds since construction, added to the given pair
// by Stop.
class PhaseClock {
 public:
  PhaseClock() : m_wall(std::chrono::steady_clock::now()), m_cpu(Cpu()) {}
  void Stop(double& wall, double& cpu) {
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
    cpu += Cpu() - m_cpu;
  }

 private:
  static double Cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  }
  std::chrono::steady_clock::time_point m_wall;
  double m_cpu;
};

}  // namespace

// ---- construction -----------------------------------------------------------------------

CInputStageLM::CInputStageLM(InputStageParam* param, TirvaneEngineAPI::IBakeEngine* engine)
    : ILightMapInputStage(engine), m_pPipeline(dynamic_cast<ILightMapPipeline*>(engine)), m_pParam(param) {}

CInputStageLM::~CInputStageLM() {
  m_Groups.clear();
  m_Assignments.clear();
  m_Instances.clear();
}

SceneData* CInputStageLM::Scene() const {
  if (m_pPipeline) return m_pPipeline->GetSceneData();
  return m_pEngine ? dynamic_cast<SceneData*>(m_pEngine->GetScene()) : m_pFileScene;
}

UICallBack* CInputStageLM::UI() const { return m_pPipeline ? m_pPipeline->GetUICallBack() : nullptr; }

ref_pointer<RadLMGroup> CInputStageLM::NewLoadedGroup() {
  RadLMGroup::InstanceList none;
  ref_pointer<RadLMGroup> group = new RadLMGroup(m_pParam ? *m_pParam : InputStageParam(), none, Scene());
  m_Groups.push_back(group);
  return group;
}

// ---- CInputStage ------------------------------------------------------------------------------

TirvaneEngineAPI::IBakeGroup* CInputStageLM::GetGroup(int index) {
  return index >= 0 && static_cast<size_t>(index) < m_Groups.size() ? m_Groups[index].get() : nullptr;
}

unsigned CInputStageLM::GetWorkCount() {
  unsigned total = 0;
  for (auto& group : m_Groups)
    if (group->GetRecord().m_bInited && !group->Disabled()) total += static_cast<unsigned>(group->GetRecord().m_nTexelCount);
  return total;
}

HRESULT CInputStageLM::Run(int) {
  m_Groups.clear();
  m_strLastFailure.clear();
  SceneData* scene = Scene();
  UICallBack* ui = UI();
  try {
    const HRESULT built = BuildGroups(m_pParam, m_Groups, scene, m_bMakeImages, ui);
    if (built < 0) return built;
  } catch (...) {
    // Which group failed and why goes to the log; the user is told what to do.
    try {
      throw;
    } catch (const char* what) {
      m_strLastFailure = what;
    } catch (const std::exception& e) {
      m_strLastFailure = e.what();
    } catch (...) {
      m_strLastFailure = "unknown failure";
    }
    for (auto& group : m_Groups)
      if (!group->PackFailure().empty()) m_strLastFailure += "; " + group->PackFailure();
    std::printf("CInputStageLM::Run: %s\n", m_strLastFailure.c_str());
    m_Groups.clear();
    HWND owner = ui ? ui->GetMainWindow() : nullptr;
    MessageBoxA(owner, EngineString(kStrGenerateFailed).c_str(), EngineString(kStrFailed).c_str(), MB_OK);
    return E_FAIL;
  }
  std::vector<ref_pointer<SGRenderableInstance>> all;
  for (auto& group : m_Groups) all.insert(all.end(), group->GetInstances().begin(), group->GetInstances().end());
  if (scene && !all.empty()) scene->AddRenIncs(ToIRenInc(all));
  return 0;
}

// ---- planning -------------------------------------------------------------------------------------

HRESULT CInputStageLM::AssignInstances(SceneData* scene, InputStageParam& param) {
  SGNode* root = scene ? scene->GetRoot() : nullptr;
  if (root == nullptr) return E_FAIL;
  SGRenIncCollector collector(4);
  root->accept(collector);
  if (!root->GetBoundingBox().IsValidate()) root->ReBuildBoundBoxByChild();
  m_Instances.clear();
  m_Assignments.clear();
  m_Instances = collector.m_Instances;
  if (m_Instances.empty()) return 0;
  const std::vector<float> areas = EstAreas(m_Instances);
  std::vector<AssignRecord> records(m_Instances.size());
  for (size_t i = 0; i < m_Instances.size(); ++i) {
    const SGGeometryTri* geometry = getGeometryTri(m_Instances[i].get());
    records[i] = {static_cast<int32_t>(i), geometry ? geometry->PrimitiveCount() : 0, areas[i]};
  }
  m_Assignments = ComputeAssignLocal(param.AreaPerLightmap * 1.1f, static_cast<int>(records.size()), records.data());
  return 0;
}

// ---- map sides ----------------------------------------------------------------------------------------

namespace {

// The sum of estimated areas, the measure the plan and the area per map use.
double SurfaceArea(const std::vector<float>& estimated) {
  double sum = 0.0;
  for (float a : estimated) sum += a;
  return sum;
}

}  // namespace

int PlannedMapSide(const InputStageParam& param, double area) {
  int side = param.LightmapSize;
  if (side <= 0 || !(param.AreaPerLightmap > 0.0f) || !std::isfinite(area)) return side;
  const double maps = area / (param.AreaPerLightmap * 1.1);
  for (double factor = 1.0; side < kLargestLightMapSide && 1.5 * factor * factor < maps; factor *= 2.0) side *= 2;
  return side;
}

InputStageParam GroupParams(const InputStageParam& param, double area) {
  InputStageParam p = param;
  const int side = PlannedMapSide(param, area);
  if (side != param.LightmapSize && param.LightmapSize > 0) {
    const float factor = static_cast<float>(side) / static_cast<float>(param.LightmapSize);
    p.LightmapSize = side;
    p.AreaPerLightmap = param.AreaPerLightmap * factor * factor;
  }
  return p;
}

uint64_t CInputStageLM::GetPlannedTexelCount(int side) {
  const std::vector<float> areas = EstAreas(m_Instances);
  InputStageParam param = m_pParam ? *m_pParam : InputStageParam();
  param.LightmapSize = side;
  uint64_t texels = 0;
  for (const auto& plan : m_Assignments) {
    std::vector<float> members;
    for (int32_t k = 0; k < plan->m_count; ++k) {
      const int32_t index = plan->m_pIndices[k];
      if (index >= 0 && static_cast<size_t>(index) < areas.size()) members.push_back(areas[index]);
    }
    const double area = SurfaceArea(members);
    const uint64_t s = static_cast<uint64_t>(std::max(PlannedMapSide(param, area), 0));
    texels += s * s;
  }
  return texels;
}

// ---- building the groups ---------------------------------------------------------------------------

HRESULT CInputStageLM::BuildGroups(InputStageParam* param, GroupList& groups, SceneData* scene, bool makeImages,
                                   UICallBack* ui) {
  if (scene == nullptr || scene->GetRoot() == nullptr || param == nullptr) return E_FAIL;
  if (m_Instances.empty() || m_Assignments.empty()) {
    const HRESULT assigned = AssignInstances(scene, *param);
    if (assigned < 0) return assigned;
  }
  if (ui) {
    ui->SetProgress(0.0f);
    ui->StepProgress(0.1f);
  }
  // Models are made on this thread (they create the instances' bake
  // records); the groups are then unwrapped and packed side by side, and
  // their records filled one after another (each fill is parallel itself).
  m_Times = InputBuildTimes();
  PhaseClock models;
  GroupList made(m_Assignments.size());
  for (size_t a = 0; a < m_Assignments.size(); ++a) {
    const AssignDownload& plan = *m_Assignments[a];
    RadLMGroup::InstanceList members;
    for (int32_t k = 0; k < plan.m_count; ++k) {
      const int32_t index = plan.m_pIndices[k];
      if (index >= 0 && static_cast<size_t>(index) < m_Instances.size()) members.push_back(m_Instances[index]);
    }
    if (members.empty()) continue;
    made[a] = new RadLMGroup(GroupParams(*param, SurfaceArea(EstAreas(members))), members, scene);
    made[a]->SetThoroughPack(m_Assignments.size() <= kThoroughPackLightMaps);
    made[a]->PrepareModels();
  }
  models.Stop(m_Times.modelsWall, m_Times.modelsCpu);
  PhaseClock unwrapPack;
  std::vector<std::exception_ptr> failures(made.size());
  const int count = static_cast<int>(made.size());
  const DynamicTeams teams;
#pragma omp parallel for schedule(dynamic, 1) if (count > 1)
  for (int a = 0; a < count; ++a) {
    if (!made[a]) continue;
    try {
      made[a]->UnwrapAndPack();
    } catch (...) {
      failures[a] = std::current_exception();
    }
  }
  unwrapPack.Stop(m_Times.unwrapPackWall, m_Times.unwrapPackCpu);
  PhaseClock fill;
  for (size_t a = 0; a < made.size(); ++a) {
    if (failures[a]) {
      groups.push_back(made[a]);  // for the failure's message; dropped by the caller
      std::rethrow_exception(failures[a]);
    }
    if (made[a]) {
      made[a]->FillRecord();
      char name[32];
      std::snprintf(name, sizeof(name), "LightMap%d", g_nGroupName);
      made[a]->SetName(name);
      groups.push_back(made[a]);
      if (makeImages) made[a]->CreateLightMapImage();
      ++g_nGroupName;
    }
    if (ui) ui->StepProgress(0.9f / static_cast<float>(made.size()));
  }
  fill.Stop(m_Times.fillWall, m_Times.fillCpu);
  return 0;
}

// ---- the first-fit assignment --------------------------------------------------------------------------

namespace {

// The open lightmaps in opening order, answering "the first one whose
// remaining area exceeds a and whose budget is positive" in log time.
class OpenMaps {
 public:
  explicit OpenMaps(int capacity) {
    while (m_nLeaves < capacity) m_nLeaves *= 2;
    m_Tree.assign(2 * static_cast<size_t>(m_nLeaves), kClosed);
  }
  int Open(float area) {
    m_Remaining.push_back(area);
    m_Budget.push_back(kLightMapTriangleBudget);
    m_Lists.emplace_back();
    const int map = static_cast<int>(m_Remaining.size()) - 1;
    Update(map);
    return map;
  }
  // -1 when no open lightmap takes the area.
  int FirstTaking(float area) const {
    if (!(m_Tree[1] > area)) return -1;
    size_t node = 1;
    while (node < static_cast<size_t>(m_nLeaves)) node = m_Tree[2 * node] > area ? 2 * node : 2 * node + 1;
    return static_cast<int>(node) - m_nLeaves;
  }
  void Add(int map, const AssignRecord& record) {
    m_Remaining[map] -= record.area;
    m_Budget[map] -= record.triangles;
    m_Lists[map].push_back(record.index);
    Update(map);
  }
  const std::vector<std::vector<int32_t>>& Lists() const { return m_Lists; }

 private:
  static constexpr float kClosed = -std::numeric_limits<float>::infinity();
  void Update(int map) {
    size_t node = static_cast<size_t>(m_nLeaves) + map;
    // NaN areas never fit anywhere.
    const float r = m_Remaining[map];
    m_Tree[node] = m_Budget[map] > 0 && r == r ? r : kClosed;
    for (node /= 2; node >= 1; node /= 2) m_Tree[node] = std::max(m_Tree[2 * node], m_Tree[2 * node + 1]);
  }
  int m_nLeaves = 1;
  std::vector<float> m_Tree;
  std::vector<float> m_Remaining;
  std::vector<int64_t> m_Budget;
  std::vector<std::vector<int32_t>> m_Lists;
};

}  // namespace

AssignList CInputStageLM::ComputeAssignLocal(float maxArea, int count, const AssignRecord* records) {
  AssignList out;
  if (count <= 0 || records == nullptr) return out;
  OpenMaps maps(count);
  maps.Open(maxArea);
  for (int j = 0; j < count; ++j) {
    // The first lightmap starts empty and takes the first record whatever
    // its size; later lightmaps are opened for the record they take.
    int map = j == 0 ? 0 : maps.FirstTaking(records[j].area);
    if (map < 0) map = maps.Open(maxArea);
    maps.Add(map, records[j]);
  }
  for (size_t m = 0; m < maps.Lists().size(); ++m) {
    const std::vector<int32_t>& list = maps.Lists()[m];
    ref_pointer<AssignDownload> download = new AssignDownload(static_cast<int>(m), static_cast<int>(list.size()));
    std::memcpy(download->m_pIndices.get(), list.data(), list.size() * sizeof(int32_t));
    out.push_back(download);
  }
  return out;
}

// ---- the assignment buffer ---------------------------------------------------------------------------------

namespace {

template <class T>
void Put(std::vector<unsigned char>& out, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <class T>
T Get(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

std::vector<unsigned char> SerializeRetDownloadsToBuffer(const AssignList& list) {
  size_t size = 4;
  for (const auto& d : list) size += 6 + 4 * static_cast<size_t>(std::max(d->m_count, 0));
  std::vector<unsigned char> out;
  out.reserve(size);
  Put<int32_t>(out, 1);
  for (const auto& d : list) {
    const int32_t n = std::max(d->m_count, 0);
    Put<int16_t>(out, d->m_id);
    Put<int32_t>(out, n);
    for (int32_t k = 0; k < n; ++k) Put<int32_t>(out, d->m_pIndices[k]);
  }
  return out;
}

void BufferToRetDownloads(AssignList& list, size_t size, const unsigned char* buffer) {
  list.clear();
  if (buffer == nullptr || size < 4 || Get<int32_t>(buffer) != 1) return;
  size_t at = 4;
  while (at < size) {
    if (size - at < 6) break;
    const int16_t id = Get<int16_t>(buffer + at);
    const int32_t n = Get<int32_t>(buffer + at + 2);
    if (n < 0 || static_cast<size_t>(n) > (size - at - 6) / 4) break;
    ref_pointer<AssignDownload> d = new AssignDownload(id, n);
    if (n > 0) std::memcpy(d->m_pIndices.get(), buffer + at + 6, 4 * static_cast<size_t>(n));
    list.push_back(d);
    at += 6 + 4 * static_cast<size_t>(n);
  }
}

}  // namespace RavelPipeline
