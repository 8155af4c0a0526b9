// SceneData: what lies under a window point or on a world segment.
// UI thread only; the graph must not change during a query.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "api/EditingHandles.h"
#include "api/IOperaEngine.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "objects/clipplane/ClipPlane.h"
#include "objects/probe/ReflectProbes.h"
#include "render/SceneRenderParts.h"
#include "render/VertexBufferObjects.h"
#include "render/imposter/ImposterTexAniDriver.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace TirvaneEngineAPI;

namespace {

constexpr double kSlowPickMs = 100.0;

// The instance reported by ground hits; replaced at every ray query so the
// instance of an earlier hit stays valid while a caller holds it.
ref_pointer<SGRenderableInstance>& SharedGroundInstance() {
  static ref_pointer<SGRenderableInstance> instance;
  return instance;
}

VERTEX3D UnitDirection(const VERTEX3D& from, const VERTEX3D& to) {
  VERTEX3D dir = to - from;
  dir.normalize();
  return dir;
}

SGRenderableInstance* AsSceneInstance(IRenderableInstance* instance) {
  return dynamic_cast<SGRenderableInstance*>(instance);
}

bool PathLocked(const SGRenderableInstance& instance) {
  for (SGNode* node : instance.GetNodePath()) {
    if (node && (node->Flags() & NodeFlag::kLocked)) return true;
  }
  return false;
}

// Prints the line of a slow pick when its scope ends.
class SlowPickReport {
 public:
  explicit SlowPickReport(const char* label) : m_Label(label), m_Start(std::chrono::steady_clock::now()) {}
  ~SlowPickReport() {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_Start).count();
    if (ms > kSlowPickMs) std::printf("%s time = %.10f s \n", m_Label, ms / 1000.0);
  }

 private:
  const char* m_Label;
  std::chrono::steady_clock::time_point m_Start;
};

// The imposter instances of the last ray query, kept while a caller holds
// one of their hits (replaced at the next query).
std::vector<ref_pointer<IRenderableInstance>>& KeptImposterInstances() {
  static std::vector<ref_pointer<IRenderableInstance>> instances;
  return instances;
}

// Billboards are drawn as squares turned toward the eye, which the
// intersector does not hold (their six corners sit at one point): a segment
// that passes through the square one shows toward eye, where the stored
// view's picture is not clear, hits it there.
void AddImposterHits(SceneData& scene, SGNode* group, const VERTEX3D& eye, const VERTEX3D& from, const VERTEX3D& to,
                     SGHitMap& hits) {
  std::vector<ref_pointer<IRenderableInstance>>& kept = KeptImposterInstances();
  kept.clear();
  if (group == nullptr || CImposterTexAniDriver::LiveCount() == 0) return;
  RenIncList instances;
  scene.CollectNodeRenIncs(instances, group, true);
  for (const auto& candidate : instances) {
    SGRenderableInstance* instance = AsSceneInstance(candidate.get());
    SGRenderable* renderable = instance ? instance->GetRenderable() : nullptr;
    if (!renderable || !(renderable->Flags() & NodeFlag::kImposter)) continue;
    if (std::any_of(instance->GetNodePath().begin(), instance->GetNodePath().end(),
                    [](SGNode* node) { return node && (node->Flags() & NodeFlag::kHidden); }))
      continue;
    CImposterTexAniDriver* driver = RavelStateGraph::ImposterDriverOf(renderable->Material().get());
    VERTEX3D c[4];
    CImposterData* view = driver ? RavelStateGraph::ImposterSquare(*instance, *driver, eye, c) : nullptr;
    if (view == nullptr) continue;
    const VERTEX3D across = c[1] - c[0], upward = c[3] - c[0];
    VERTEX3D normal = across ^ upward;
    if (normal.length() <= 0.0f) continue;
    normal.normalize();
    VERTEX3D point;
    if (!MATH_LIB::Plane(normal, c[0]).intersectPoint(from, to, point)) continue;
    const float s = ((point - c[0]) * across) / across.length2();
    const float t = ((point - c[0]) * upward) / upward.length2();
    if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) continue;
    SGTextureImage* picture = view->m_Texture.get();
    if (picture && picture->GetTextureMap() && picture->GetTextureMap()->IsAllocated() &&
        picture->SamplePreview(s, t).a <= 0.5f)
      continue;
    const float distance = (point - from).length();
    if ((from - eye) * normal < 0.0f) normal = normal * -1.0f;
    // The hit names the path from the group down, as the group's own
    // intersector does.
    const auto& path = instance->GetNodePath();
    const auto start = std::find(path.begin(), path.end(), group);
    ref_pointer<IRenderableInstance> named = candidate;
    if (start != path.begin() && start != path.end())
      named = new SGRenderableInstance(SGRenderableInstance::NodePath(start, path.end()));
    kept.push_back(named);
    hits.insert({distance, SGHit(named.get(), point, normal, 0, VERTEX3D(), distance)});
  }
}

}  // namespace

// ---- node picking ---------------------------------------------------------------

SGNode* SceneData::PickNode(int x, int y, ISceneViewer* viewer, bool clip,
                            std::vector<SGNode*> path) {
  SlowPickReport report("PickNode");
  if (path.empty()) path.push_back(m_Root.get());
  SGNode* group = path.back();
  if (!group || !viewer) return nullptr;
  std::vector<SGNode*> parents(path.begin(), path.end() - 1);

  VERTEX3D from, to;
  viewer->GetPickRay(x, y, &from, &to);
  const VERTEX3D dir = UnitDirection(from, to);

  // At the top level the scene's kept intersector answers; inside a group
  // one is made over the group with the path above it.
  std::unique_ptr<SGIntersectorCImp> local;
  SGIntersectorCImp* intersector = nullptr;
  if (group == m_Root.get() && parents.empty()) {
    intersector = GetIntersector();
    // The kept intersector still holds the exclusions of the last ray query.
    std::set<SGNode*> none;
    intersector->SetExcludedNodes(none);
  } else {
    local = std::make_unique<SGIntersectorCImp>(group, parents);
    intersector = local.get();
  }
  intersector->Intersect(from, to, dir, false, true, false);
  intersector->Query(true);
  AddImposterHits(*this, group, m_RenderingParam.CameraEye, from, to, intersector->m_Hits);

  SGNode* result = nullptr;
  for (auto& [distance, hit] : intersector->m_Hits) {
    if (!hit.m_pInstance) {
      if (hit.m_pNode) {
        result = hit.m_pNode;
        break;
      }
      continue;
    }
    SGRenderableInstance* instance = AsSceneInstance(hit.m_pInstance);
    if (!instance || !instance->GetRenderable() || (instance->State() & RenIncStateMask::kHidden) ||
        PathLocked(*instance) || (clip && IsClippedByClipPlanes(hit.m_vPos, instance->GetNodePath()))) {
      continue;
    }
    if (static_cast<SGNode*>(instance->GetRenderable()) == group) {
      result = group;
      break;
    }
    for (SGNode* node : instance->GetNodePath()) {
      if (node != group) {
        result = node;
        break;
      }
    }
    if (result) break;
  }

  if (!result && path.size() == 1 && m_Ground && !m_Ground->IsHiding() && std::fabs(from.z - to.z) > 0.0001f) {
    const float t = (from.z - m_RenderingParam.GroundHeight) / (from.z - to.z);
    if (t >= 0.0001f && t <= 0.9999f) result = m_Ground.get();
  }
  return result;
}

ref_pointer<OperateableObject> SceneData::PickOperateable(int x, int y, ISceneViewer* viewer, bool clip) {
  IOperaEngine* engine = viewer ? viewer->GetOperaEngine() : nullptr;
  if (!engine) return nullptr;
  if (engine->GetEdittingPath().empty()) engine->EnterGroup(m_Root.get(), this);
  return PickOperateableAt(x, y, viewer, clip, engine->GetEdittingPath());
}

ref_pointer<OperateableObject> SceneData::PickHelperObject(int x, int y, ISceneViewer* viewer,
                                                           const std::vector<SGNode*>& path) {
  // Probes and clip planes first; then the operation engine's pickers, with
  // the ray in the editing group's frame.
  IOperaEngine* engine = viewer->GetOperaEngine();
  if (!engine || path.empty()) return nullptr;
  if (m_ProbeManager)
    if (ref_pointer<ReflectProbe> probe = m_ProbeManager->PickObject(x, y, *viewer))
      if (ref_pointer<OperateableObject> handle = probe->CreateOpera(*this)) return handle;
  if (CClipPlane* plane = PickClipPlane(x, y, viewer)) return plane->CreateOpera(*this);
  VERTEX3D from, to;
  viewer->GetPickRay(x, y, &from, &to);
  const MATH_LIB::Matrixd toGroup = MATH_LIB::Matrixd::inverse(getTransformMatrix(path));
  VERTEX3D localFrom = from * toGroup, localTo = to * toGroup;
  for (const auto& picker : engine->GetPickers()) {
    ref_pointer<OperateableObject> found;
    if (picker) picker->Pick(found, localFrom, localTo, path.back(), this);
    if (found) return found;
  }
  return nullptr;
}

ref_pointer<OperateableObject> SceneData::PickOperateableAt(int x, int y, ISceneViewer* viewer, bool clip,
                                                            std::vector<SGNode*> path) {
  if (!viewer || !m_Root) return nullptr;
  if (path.empty()) path.push_back(m_Root.get());
  if (m_RenderingParam.EditMode != 0)
    if (ref_pointer<OperateableObject> helper = PickHelperObject(x, y, viewer, path)) return helper;
  if (m_RenderingParam.PickOff != 0) return nullptr;
  if (m_RenderingParam.DirectSelect == 0) {
    SGNode* node = PickNode(x, y, viewer, clip, path);
    return node ? MakeNodeHandle(node, this) : nullptr;
  }
  SGHit hit;
  if (!PickAtScreen(x, y, &hit, viewer, true, -1.0f)) return nullptr;
  auto* instance = dynamic_cast<SGRenderableInstance*>(hit.m_pInstance);
  return instance ? MakeInstanceHandle(instance, this) : nullptr;
}

// ---- ray queries ------------------------------------------------------------------

bool SceneData::IntersectRay(VERTEX3D from, VERTEX3D to, ISceneViewer*, const std::set<SGNode*>& exclude,
                             float maxDistance, bool clip, SGHit* out) {
  const VERTEX3D dir = UnitDirection(from, to);
  if (out) *out = SGHit();
  SGIntersectorCImp* intersector = GetIntersector();
  if (!intersector) return false;

  std::set<SGNode*> excluded = exclude;
  intersector->Intersect(from, to, dir, m_RenderingParam.DoubleSidedRays != 0, true, false);
  intersector->SetExcludedNodes(excluded);
  intersector->Query(true);
  {
    SGHitMap imposters;
    AddImposterHits(*this, m_Root.get(), m_RenderingParam.CameraEye, from, to, imposters);
    for (auto& [distance, hit] : imposters) {
      bool excludedPath = false;
      if (auto* instance = AsSceneInstance(hit.m_pInstance))
        for (SGNode* node : instance->GetNodePath()) excludedPath = excludedPath || exclude.count(node) > 0;
      if (!excludedPath) intersector->m_Hits.insert({distance, hit});
    }
  }

  ref_pointer<SGRenderableInstance>& ground = SharedGroundInstance();
  ground = m_Ground ? new SGRenderableInstance({m_Ground.get()}) : nullptr;
  if (ground && !exclude.count(m_Ground.get()) && !m_Ground->IsHiding()) {
    const MATH_LIB::Plane plane(VERTEX3D{0, 0, 1}, VERTEX3D{0, 0, m_RenderingParam.GroundHeight});
    VERTEX3D point;
    if (plane.intersectPoint(from, to, point)) {
      const float distance = (point - from).length();
      SGHit hit(ground.get(), point, VERTEX3D{0, 0, 1}, 0, VERTEX3D{0, 0, 0}, distance);
      intersector->m_Hits.insert({distance, hit});
    }
  }

  bool found = false;
  for (auto& [distance, hit] : intersector->m_Hits) {
    // The ground node is no renderable; its hits are accepted as they are.
    const bool isGround = ground && hit.m_pInstance == ground.get();
    if (!hit.m_pInstance || (!isGround && !hit.m_pInstance->GetRenderable())) continue;
    if (clip && !isGround)
      if (auto* instance = AsSceneInstance(hit.m_pInstance);
          instance && IsClippedByClipPlanes(hit.m_vPos, instance->GetNodePath()))
        continue;
    if (out) {
      *out = hit;
      if (maxDistance > 0.0f) {
        out->m_fDistance = std::min(maxDistance, hit.m_fDistance);
        out->m_vPos = from + dir * out->m_fDistance;
      }
    }
    found = true;
    break;
  }
  return found;
}

bool SceneData::PickAtScreen(int x, int y, SGHit* out, ISceneViewer* viewer, bool clip, float maxDistance) {
  return PickAtScreenEx(x, y, out, viewer, clip, {}, maxDistance);
}

bool SceneData::PickAtScreenEx(int x, int y, SGHit* out, ISceneViewer* viewer, bool clip,
                               const std::set<SGNode*>& exclude, float maxDistance) {
  if (!m_Root || !viewer || !out) return false;
  *out = SGHit();
  VERTEX3D from, to;
  viewer->GetPickRay(x, y, &from, &to);
  if (IntersectRay(from, to, viewer, exclude, maxDistance, clip, out)) return true;

  const VERTEX3D dir = UnitDirection(from, to);
  float distance = (to - from).length() / 2.0f;
  if (maxDistance > 0.0f && maxDistance < distance) distance = maxDistance;
  *out = SGHit();
  out->m_fDistance = distance;
  out->m_vPos = from + dir * distance;
  return false;
}
