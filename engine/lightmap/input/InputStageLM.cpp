// Sections: construction; CInputStage; planning; map sides; building the
// groups; meshes larger than the largest lightmap; the first-fit
// assignment; the assignment buffer.

#include "lightmap/input/InputStageLM.h"

#include <omp.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <set>

#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/DynamicTeams.h"
#include "foundation/system/UICallBack.h"
#include "foundation/text/ResourceStrings.h"
#include "lightmap/LightMapPipeline.h"
#include "platform/MessageBox.h"
#include "render/stategraph/SGStateGraph.h"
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
  return Plan(scene, param, false);
}

HRESULT CInputStageLM::Plan(SceneData* scene, InputStageParam& param, bool cut) {
  SGNode* root = scene ? scene->GetRoot() : nullptr;
  if (root == nullptr) return E_FAIL;
  SGRenIncCollector collector(4);
  root->accept(collector);
  if (!root->GetBoundingBox().IsValidate()) root->ReBuildBoundBoxByChild();
  m_Instances.clear();
  m_WorldAreas.clear();
  m_Assignments.clear();
  m_PendingCuts.clear();
  m_Instances = collector.m_Instances;
  if (m_Instances.empty()) return 0;
  std::vector<float> areas = EstAreas(m_Instances);
  if (SplitLargeMeshes(scene, param, areas, cut)) {
    SGRenIncCollector again(4);
    root->accept(again);
    m_Instances = again.m_Instances;
    areas = EstAreas(m_Instances);
  }
  m_WorldAreas = WorldSurfaceAreas(m_Instances);
  const float maxArea = param.AreaPerLightmap * 1.1f;
  std::vector<AssignRecord> records(m_Instances.size());
  for (size_t i = 0; i < m_Instances.size(); ++i) {
    const SGGeometryTri* geometry = getGeometryTri(m_Instances[i].get());
    records[i] = {static_cast<int32_t>(i), geometry ? geometry->PrimitiveCount() : 0, areas[i]};
    // A piece of a cut mesh, or a mesh to be cut, fills lightmaps of its own.
    if (m_PieceSides.count(m_Instances[i]->GetNodePath().back()) || PendingCut(*m_Instances[i]))
      records[i].area = std::max(areas[i], maxArea);
  }
  m_Assignments = ComputeAssignLocal(maxArea, static_cast<int>(records.size()), records.data());
  return 0;
}

const MeshPiecePlan* CInputStageLM::PendingCut(const SGRenderableInstance& instance) const {
  if (m_PendingCuts.empty()) return nullptr;
  auto found = m_PendingCuts.find(instance.GetNodePath().back());
  return found == m_PendingCuts.end() ? nullptr : &found->second;
}

bool CInputStageLM::SplitLargeMeshes(SceneData* scene, const InputStageParam& param, const std::vector<float>& areas,
                                     bool cut) {
  if (!(param.TexelArea > 0.0f)) return false;
  const double side = LargestMapSide(param, m_nLargestSide);
  bool split = false;
  std::set<const SGNode*> seen;  // a renderable shown more than once is cut once
  for (size_t i = 0; i < m_Instances.size() && i < areas.size(); ++i) {
    // The estimate is never below the world area: only meshes it puts
    // beyond a largest map are measured.
    if (!(areas[i] / param.TexelArea > side * side)) continue;
    SGRenderableInstance& instance = *m_Instances[i];
    if (!seen.insert(instance.GetNodePath().back()).second) continue;
    const MeshPiecePlan plan =
        PlanMeshPieces(param, WorldSurfaceArea(instance), instance.GetWorldBox(), m_nLargestSide);
    if (plan.pieces < 2 || !CanSplitMesh(instance)) continue;
    if (!cut) {
      m_PendingCuts[instance.GetNodePath().back()] = plan;
      continue;
    }
    for (SGRenderable* piece : SplitMesh(instance, param, plan.mapSide, scene))
      m_PieceSides[piece] = Piece{piece, plan.mapSide};
    split = true;
  }
  if (split) AfterMeshesCut(scene);
  return split;
}

// ---- map sides ----------------------------------------------------------------------------------------

namespace {

// The world surface area of the plan's instances of those indices (indices
// outside the list count nothing).
double PlannedWorldArea(const AssignDownload& plan, const std::vector<double>& worldAreas) {
  double sum = 0.0;
  for (int32_t k = 0; k < plan.m_count; ++k) {
    const int32_t index = plan.m_pIndices[k];
    if (index >= 0 && static_cast<size_t>(index) < worldAreas.size()) sum += worldAreas[index];
  }
  return sum;
}

}  // namespace

int PlannedMapSide(const InputStageParam& param, double area, int largest) {
  int side = param.LightmapSize;
  if (side <= 0 || !(param.AreaPerLightmap > 0.0f) || !std::isfinite(area)) return side;
  const double maps = area / param.AreaPerLightmap;
  for (double factor = 1.0; side < largest && kMeshPieceFill * factor * factor < maps; factor *= 2.0) side *= 2;
  return side;
}

InputStageParam GroupParams(const InputStageParam& param, double area, int largest) {
  InputStageParam p = param;
  const int side = PlannedMapSide(param, area, largest);
  if (side != param.LightmapSize && param.LightmapSize > 0) {
    const float factor = static_cast<float>(side) / static_cast<float>(param.LightmapSize);
    p.LightmapSize = side;
    p.AreaPerLightmap = param.AreaPerLightmap * factor * factor;
  }
  return p;
}

InputStageParam CInputStageLM::PlanParams(const InputStageParam& param, const RadLMGroup::InstanceList& members,
                                          double worldArea) const {
  if (members.size() == 1) {
    auto piece = m_PieceSides.find(members[0]->GetNodePath().back());
    if (piece != m_PieceSides.end()) return PieceParams(param, piece->second.mapSide);
  }
  return GroupParams(param, worldArea, m_nLargestSide);
}

bool CInputStageLM::CutShortMeshes(SceneData* scene, const InputStageParam& param, const GroupList& groups,
                                   const std::vector<std::exception_ptr>& failures) {
  if (!(param.TexelArea > 0.0f)) return false;
  const int largest = LargestMapSide(param, m_nLargestSide);
  bool cut = false;
  std::set<const SGNode*> done;  // a renderable shown more than once is cut once
  for (size_t a = 0; a < groups.size(); ++a) {
    RadLMGroup* group = groups[a].get();
    if (!group || failures[a] || group->GetInstances().size() != 1) continue;
    SGRenderableInstance& instance = *group->GetInstances()[0];
    if (done.count(instance.GetNodePath().back())) continue;
    const bool piece = m_PieceSides.count(instance.GetNodePath().back()) > 0;
    // How much coarser than planned the texels came out (a pack that fell
    // to almost nothing is cut as one 64 times too coarse).
    const double coarse = std::min(group->GetTexelArea() / static_cast<double>(param.TexelArea), 64.0);
    if (!(coarse > kDensityTolerance) || (!piece && group->GetParam().LightmapSize < largest) ||
        !CanSplitMesh(instance))
      continue;
    // Cut as a mesh that much larger would be: its charts take that much
    // more of a map than its area.
    InputStageParam coarser = param;
    coarser.TexelArea = static_cast<float>(param.TexelArea / coarse);
    const double area = WorldSurfaceArea(instance);
    MeshPiecePlan plan = PlanMeshPieces(coarser, area, instance.GetWorldBox(), m_nLargestSide);
    for (int grow = 0; plan.pieces < 2 && grow < 8; ++grow) {
      coarser.TexelArea *= 0.8f;
      plan = PlanMeshPieces(coarser, area, instance.GetWorldBox(), m_nLargestSide);
    }
    if (plan.pieces < 2) continue;
    std::printf("%s: %.0f %% of the planned texel density in one map; cut\n", group->GetName(), 100.0 / coarse);
    done.insert(instance.GetNodePath().back());
    for (SGRenderable* made : SplitMesh(instance, coarser, plan.mapSide, scene))
      m_PieceSides[made] = Piece{made, plan.mapSide};
    cut = true;
  }
  if (cut) AfterMeshesCut(scene);
  return cut;
}

unsigned CInputStageLM::GetPlannedLightMapCount() {
  size_t count = m_Assignments.size();
  for (const auto& plan : m_Assignments) {
    if (plan->m_count != 1) continue;
    const int32_t index = plan->m_pIndices[0];
    if (index < 0 || static_cast<size_t>(index) >= m_Instances.size()) continue;
    if (const MeshPiecePlan* cut = PendingCut(*m_Instances[index])) count += static_cast<size_t>(cut->pieces - 1);
  }
  return static_cast<unsigned>(std::min<size_t>(count, UINT_MAX));
}

uint64_t CInputStageLM::GetPlannedTexelCount(int side) {
  InputStageParam param = m_pParam ? *m_pParam : InputStageParam();
  param.LightmapSize = side;
  uint64_t texels = 0;
  for (const auto& plan : m_Assignments) {
    int piece = -1;
    uint64_t maps = 1;
    for (int32_t k = 0; k < plan->m_count; ++k) {
      const int32_t index = plan->m_pIndices[k];
      if (index < 0 || static_cast<size_t>(index) >= m_Instances.size()) continue;
      auto known = m_PieceSides.find(m_Instances[index]->GetNodePath().back());
      const MeshPiecePlan* cut = plan->m_count == 1 ? PendingCut(*m_Instances[index]) : nullptr;
      piece = plan->m_count == 1 && known != m_PieceSides.end() ? known->second.mapSide : cut ? cut->mapSide : -1;
      if (cut) maps = static_cast<uint64_t>(cut->pieces);
    }
    const double area = PlannedWorldArea(*plan, m_WorldAreas);
    const uint64_t s =
        static_cast<uint64_t>(std::max(piece > 0 ? piece : PlannedMapSide(param, area, m_nLargestSide), 0));
    texels += maps * s * s;
  }
  return texels;
}

// ---- building the groups ---------------------------------------------------------------------------

HRESULT CInputStageLM::BuildGroups(InputStageParam* param, GroupList& groups, SceneData* scene, bool makeImages,
                                   UICallBack* ui) {
  if (scene == nullptr || scene->GetRoot() == nullptr || param == nullptr) return E_FAIL;
  // The meshes planned to be cut are cut now, and the plan made again.
  if (m_Instances.empty() || m_Assignments.empty() || !m_PendingCuts.empty()) {
    const HRESULT assigned = Plan(scene, *param, true);
    if (assigned < 0) return assigned;
  }
  if (ui) {
    ui->SetProgress(0.0f);
    ui->StepProgress(0.1f);
  }
  // Models are made on this thread (they create the instances' bake
  // records); the groups are then unwrapped and packed side by side, and
  // their records filled one after another (each fill is parallel itself).
  // A mesh alone in a largest map whose charts did not reach the planned
  // density there is cut (CutShortMeshes) and the plan made again, a few
  // times at most.
  m_Times = InputBuildTimes();
  GroupList made;
  std::vector<std::exception_ptr> failures;
  for (int round = 0;; ++round) {
    PhaseClock models;
    made.assign(m_Assignments.size(), nullptr);
    for (size_t a = 0; a < m_Assignments.size(); ++a) {
      const AssignDownload& plan = *m_Assignments[a];
      RadLMGroup::InstanceList members;
      for (int32_t k = 0; k < plan.m_count; ++k) {
        const int32_t index = plan.m_pIndices[k];
        if (index >= 0 && static_cast<size_t>(index) < m_Instances.size()) members.push_back(m_Instances[index]);
      }
      if (members.empty()) continue;
      made[a] = new RadLMGroup(PlanParams(*param, members, PlannedWorldArea(plan, m_WorldAreas)), members, scene);
      made[a]->SetThoroughPack(m_Assignments.size() <= kThoroughPackLightMaps);
      made[a]->PrepareModels();
    }
    models.Stop(m_Times.modelsWall, m_Times.modelsCpu);
    PhaseClock unwrapPack;
    failures.assign(made.size(), nullptr);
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
    if (round >= kCutRounds || !CutShortMeshes(scene, *param, made, failures)) break;
    made.clear();
    const HRESULT assigned = Plan(scene, *param, true);
    if (assigned < 0) return assigned;
  }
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

// ---- meshes larger than the largest lightmap ------------------------------------------------------

int LargestMapSide(const InputStageParam& param, int largest) { return std::max(param.LightmapSize, largest); }

namespace {

// The world corners of every triangle, three per triangle.
std::vector<VERTEX3D> WorldCorners(SGGeometryTri& geometry, const MATH_LIB::Matrixd& world) {
  const int triangles = geometry.PrimitiveCount();
  const std::vector<VERTEX3D>& positions = geometry.Vertices();
  std::vector<VERTEX3D> corners(3 * static_cast<size_t>(std::max(triangles, 0)));
  for (size_t c = 0; c < corners.size(); ++c) {
    const uint32_t v = geometry.Index(static_cast<unsigned>(c));
    corners[c] = v < positions.size() ? world.preMult(positions[v]) : VERTEX3D();
  }
  return corners;
}

double TriangleArea(const VERTEX3D* c) { return 0.5 * static_cast<double>(((c[1] - c[0]) ^ (c[2] - c[0])).length()); }

// The sides of a box, longest first.
std::array<float, 3> SortedSides(const SGBoundingBox& box) {
  const VERTEX3D e = box.Max() - box.Min();
  std::array<float, 3> sides{e.x, e.y, e.z};
  std::sort(sides.begin(), sides.end(), std::greater<float>());
  return sides;
}

// The largest side and area a piece of a map of that side may have.
struct PieceLimits {
  double side, area;
};
PieceLimits LimitsFor(const InputStageParam& param, int mapSide) {
  const double texel = std::sqrt(static_cast<double>(param.TexelArea));
  const double side = std::sqrt(kMeshPieceFill) * mapSide * texel;
  return {side, side * side};
}

// Cuts `set` into slabs of about equal area across the longest side of its
// box until every slab is within the limits (or holds one triangle).
void CutIntoPieces(std::vector<uint32_t> set, const PieceLimits& limits, const std::vector<VERTEX3D>& corners,
                   const std::vector<double>& area, std::vector<std::vector<uint32_t>>& out) {
  SGBoundingBox box;
  double total = 0.0;
  for (uint32_t t : set) {
    total += area[t];
    for (int k = 0; k < 3; ++k) box.AddPoint(corners[3 * t + k]);
  }
  const VERTEX3D extent = box.Max() - box.Min();
  const double longest = std::max({extent.x, extent.y, extent.z});
  if (set.size() < 2 || (longest <= limits.side && total <= limits.area)) {
    out.push_back(std::move(set));
    return;
  }
  // As many slabs as the longest side needs, or as the area needs where the
  // set fits across (a folded surface).
  const double slabs = longest > limits.side ? std::ceil(longest / limits.side) : std::ceil(total / limits.area);
  const int parts = static_cast<int>(std::clamp(slabs, 2.0, static_cast<double>(set.size())));
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  auto along = [axis](const VERTEX3D& p) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
  // A triangle is placed by its farthest corner: on a grid the triangles
  // between two grid lines share that value, and a cut between two values
  // runs along a grid line.
  std::vector<std::pair<float, uint32_t>> keyed(set.size());
  for (size_t i = 0; i < set.size(); ++i) {
    const uint32_t t = set[i];
    keyed[i] = {std::max({along(corners[3 * t]), along(corners[3 * t + 1]), along(corners[3 * t + 2])}), t};
  }
  set.clear();
  set.shrink_to_fit();
  std::sort(keyed.begin(), keyed.end());
  size_t begin = 0;
  double sum = 0.0;
  for (int p = 1; p <= parts && begin < keyed.size(); ++p) {
    size_t cut = keyed.size();
    if (p < parts) {
      const double target = total * p / parts;
      cut = begin;
      while (cut < keyed.size() && sum + area[keyed[cut].second] <= target) sum += area[keyed[cut++].second];
      // To the nearer border between two values, each slab keeping a
      // triangle.
      size_t down = cut, up = cut;
      while (down > begin + 1 && down < keyed.size() && keyed[down - 1].first == keyed[down].first) --down;
      while (up < keyed.size() && up > 0 && keyed[up - 1].first == keyed[up].first) ++up;
      cut = (down > begin && (cut - down <= up - cut || up >= keyed.size())) ? down : up;
      cut = std::clamp(cut, begin + 1, keyed.size());
      sum = 0.0;
      for (size_t i = 0; i < cut; ++i) sum += area[keyed[i].second];
    }
    std::vector<uint32_t> slab;
    slab.reserve(cut - begin);
    for (size_t i = begin; i < cut; ++i) slab.push_back(keyed[i].second);
    std::sort(slab.begin(), slab.end());
    begin = cut;
    CutIntoPieces(std::move(slab), limits, corners, area, out);
  }
}

}  // namespace

double WorldSurfaceArea(SGRenderableInstance& instance) {
  SGGeometryTri* geometry = getGeometryTri(&instance);
  if (geometry == nullptr) return 0.0;
  const std::vector<VERTEX3D> corners = WorldCorners(*geometry, instance.GetWorldMatrix(VERTEX3D()));
  double sum = 0.0;
  for (size_t c = 0; c + 2 < corners.size(); c += 3) sum += TriangleArea(&corners[c]);
  return sum;
}

std::vector<double> WorldSurfaceAreas(const std::vector<ref_pointer<SGRenderableInstance>>& instances) {
  std::vector<double> areas(instances.size(), 0.0);
  for (size_t i = 0; i < instances.size(); ++i)
    if (instances[i]) areas[i] = WorldSurfaceArea(*instances[i]);
  return areas;
}

MeshPiecePlan PlanMeshPieces(const InputStageParam& param, double worldArea, const SGBoundingBox& worldBox,
                             int largestSide) {
  const int largest = LargestMapSide(param, largestSide);
  MeshPiecePlan plan{1, largest};
  if (!(param.TexelArea > 0.0f) || !(worldArea > 0.0) || !std::isfinite(worldArea) || !worldBox.IsValidate())
    return plan;
  if (worldArea / param.TexelArea <= static_cast<double>(largest) * largest) return plan;
  // Pieces of maps of the largest side or a half or a quarter of it: the
  // side whose maps hold the mesh in the fewest texels (the larger on a
  // tie). A piece as wide as a map fills it; rows of pieces across a sheet
  // leave less of a larger map empty at its end.
  const std::array<float, 3> sides = SortedSides(worldBox);
  double best = std::numeric_limits<double>::infinity();
  for (int side = largest; side >= std::max(param.LightmapSize, largest / 4) && side > 0; side /= 2) {
    const PieceLimits limits = LimitsFor(param, side);
    const double across = std::ceil(sides[0] / limits.side) * std::ceil(sides[1] / limits.side);
    const double pieces = std::min(std::max(across, std::ceil(worldArea / limits.area)), 65536.0);
    const double texels = pieces * side * side;
    if (texels < best) best = texels, plan = {static_cast<int>(pieces), side};
  }
  return plan;
}

std::vector<std::vector<uint32_t>> PartitionTriangles(SGGeometryTri& geometry, const MATH_LIB::Matrixd& world,
                                                      const InputStageParam& param, int mapSide) {
  const std::vector<VERTEX3D> corners = WorldCorners(geometry, world);
  const size_t triangles = corners.size() / 3;
  std::vector<std::vector<uint32_t>> out;
  if (triangles == 0) return out;
  std::vector<double> area(triangles);
  for (size_t t = 0; t < triangles; ++t) area[t] = TriangleArea(&corners[3 * t]);
  std::vector<uint32_t> all(triangles);
  for (size_t t = 0; t < triangles; ++t) all[t] = static_cast<uint32_t>(t);
  PieceLimits limits = LimitsFor(param, mapSide);
  if (!(limits.side > 0.0)) limits = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  CutIntoPieces(std::move(all), limits, corners, area, out);
  return out;
}

ref_pointer<SGGeometryTri> GeometryOfTriangles(SGGeometryTri& source, const std::vector<uint32_t>& triangles) {
  ref_pointer<SGGeometryTri> out = new SGGeometryTri();
  out->m_Name = source.m_Name;
  const size_t vertices = source.Vertices().size();
  const bool normals = source.Normals().size() == vertices, tangents = source.Tangents().size() == vertices,
             coords = source.DiffuseCoords().size() == vertices;
  auto copy = [&](uint32_t v) {
    out->Vertices().push_back(source.Vertices()[v]);
    if (normals) out->Normals().push_back(source.Normals()[v]);
    if (tangents) out->Tangents().push_back(source.Tangents()[v]);
    if (coords) out->DiffuseCoords().push_back(source.DiffuseCoords()[v]);
  };
  const int count = source.PrimitiveCount();
  if (source.bIndexed()) {
    std::vector<uint32_t> renumbered(vertices, UINT32_MAX);
    for (uint32_t t : triangles) {
      if (t >= static_cast<uint32_t>(count)) continue;
      for (unsigned k = 0; k < 3; ++k) {
        const uint32_t v = source.Index(3 * t + k);
        if (v >= vertices) continue;
        if (renumbered[v] == UINT32_MAX) {
          renumbered[v] = static_cast<uint32_t>(out->Vertices().size());
          copy(v);
        }
        out->Indices().push_back(renumbered[v]);
      }
    }
  } else {
    for (uint32_t t : triangles)
      if (t < static_cast<uint32_t>(count) && 3 * static_cast<size_t>(t) + 2 < vertices)
        for (uint32_t k = 0; k < 3; ++k) copy(3 * t + k);
  }
  out->ReBuildBoundBox();
  return out;
}

bool CanSplitMesh(SGRenderableInstance& instance) {
  const SGRenderableInstance::NodePath& path = instance.GetNodePath();
  if (path.size() < 2) return false;
  // The pieces go beside the renderable in its parent's child list: every
  // occurrence of the parent (a component shown by reference nodes too)
  // shows them all. A reference renderable, or a renderable that reference
  // renderables show, would show one piece only.
  auto* renderable = dynamic_cast<SGRenderable*>(path.back());
  if (renderable == nullptr || renderable->IsRefNode() || renderable->AllRefNode().size() > 1 ||
      renderable->Parent() == nullptr || !renderable->IsListed())
    return false;
  // The renderable gets geometries of its own: other holders of its
  // geometry (the scene's library, another renderable) keep it whole.
  SGGeometryTri* geometry = AsGeometryTri(renderable->Geometry().get());
  return geometry != nullptr && geometry->PrimitiveCount() >= 2;
}

std::vector<SGRenderable*> SplitMesh(SGRenderableInstance& instance, const InputStageParam& param, int mapSide,
                                     SceneData* scene) {
  std::vector<SGRenderable*> made;
  if (!CanSplitMesh(instance)) return made;
  auto* renderable = dynamic_cast<SGRenderable*>(instance.GetNodePath().back());
  SGNode* parent = renderable->Parent();
  ref_pointer<SGGeometryTri> whole = AsGeometryTri(renderable->Geometry().get());
  const std::vector<std::vector<uint32_t>> pieces =
      PartitionTriangles(*whole, instance.GetWorldMatrix(VERTEX3D()), param, mapSide);
  if (pieces.size() < 2) return made;
  std::printf("%s: %d triangles cut into %zu pieces of a %d-texel lightmap each\n", renderable->m_Name.c_str(),
              whole->PrimitiveCount(), pieces.size(), mapSide);
  renderable->Geometry() = GeometryOfTriangles(*whole, pieces[0]).get();
  renderable->DirtyBoundBox();
  renderable->DirtyParentsBoundBox();
  made.push_back(renderable);
  if (scene) {
    // The library's entry follows, so the whole mesh is let go.
    auto entry = scene->GetGeometryLib().find(whole->m_Name);
    if (entry != scene->GetGeometryLib().end() && entry->second.get() == whole.get())
      entry->second = renderable->Geometry();
  }
  for (size_t p = 1; p < pieces.size(); ++p) {
    ref_pointer<SGRenderable> piece =
        new SGRenderable(GeometryOfTriangles(*whole, pieces[p]).get(), renderable->Material().get());
    piece->m_Name = renderable->m_Name;
    piece->Flags() = renderable->Flags();
    piece->m_fDepthOffset = renderable->m_fDepthOffset;
    if (const MATH_LIB::Matrixd* m = renderable->GetTransform()) piece->GetOrCreateTransform() = *m;
    parent->AddChild(piece);
    made.push_back(piece.get());
  }
  return made;
}

void AfterMeshesCut(SceneData* scene) {
  if (!scene) return;
  // Every occurrence of a cut renderable is drawn from its pieces now.
  scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
  // Commands in the undo history refer to the whole meshes.
  scene->Notify(SceneChange::kGeometry | SceneChange::kMeshesCut);
}

InputStageParam PieceParams(const InputStageParam& param, int mapSide) {
  InputStageParam p = param;
  p.LightmapSize = mapSide;
  // The packer starts at 2.5 times the scale at which this area covers the
  // map: at kPieceDensityStart times the planned texel density.
  p.AreaPerLightmap = static_cast<float>(6.25 / kPieceDensityStart * mapSide * mapSide * param.TexelArea);
  return p;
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
