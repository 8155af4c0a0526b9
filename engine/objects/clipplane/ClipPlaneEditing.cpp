// Sections: the handle; the manager's handles, overlay and limit; picking;
// the planes' drawing; the instances' clip lists.

#include "objects/clipplane/ClipPlaneEditing.h"

#include <GL/gl.h>

#include <cfloat>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/params/RenderingParam.h"
#include "objects/AttachmentIndex.h"
#include "platform/MessageBox.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

CClipPlaneManager* ManagerOf(TirvaneEngineAPI::IScene* scene) {
  return scene ? dynamic_cast<CClipPlaneManager*>(scene->GetClipPlaneManager()) : nullptr;
}

// The renderable instances below the node and every node showing it.
TirvaneEngineAPI::RenIncList InstancesBelow(TirvaneEngineAPI::IScene& scene, SGNode* node) {
  TirvaneEngineAPI::RenIncList out;
  const std::vector<SGNode*> shown = node->AllRefNode();
  for (SGNode* n : shown)
    if (n) scene.CollectNodeRenIncs(out, n, false);
  if (shown.empty()) scene.CollectNodeRenIncs(out, node, false);
  return out;
}

// The path from the root down to the node (followed for at most 101 nodes).
std::vector<SGNode*> PathTo(SGNode* node) {
  std::vector<SGNode*> up;
  for (SGNode* n = node; n && up.size() < 101; n = n->Parent()) up.push_back(n);
  return std::vector<SGNode*>(up.rbegin(), up.rend());
}

}  // namespace

const char* TooManyClipPlanesMessage() {
  return "A surface can be cut by at most 6 clip planes, and this clip plane would make one more: it was not "
         "added. Take another clip plane away first.";
}

// ---- the handle --------------------------------------------------------------------------------

OperateableClipPlane::OperateableClipPlane(CClipPlane* plane, TirvaneEngineAPI::IScene* scene)
    : m_Plane(plane), m_pScene(scene) {
  if (m_Plane && m_pScene && m_Plane->m_fDstToModel == 0.0f) m_Plane->m_fDstToModel = m_pScene->GetRadius() * 0.001f;
}

void OperateableClipPlane::OnAdd(SGNode* group) {
  CClipPlaneManager* manager = ManagerOf(m_pScene);
  if (!m_Plane || !m_pScene) return;
  if (group && !m_Plane->IsParent(group) && manager && !manager->CanCarryAnotherPlane(group)) {
    MessageBoxA(nullptr, TooManyClipPlanesMessage(), "Notice", MB_OK | MB_ICONWARNING);
    // Listed while it was being placed (the add-objects page lists it
    // first): a refused plane hanging nowhere leaves the list, so that no
    // file keeps it.
    if (manager && m_Plane->Parents().empty()) manager->Remove(m_Plane.get());
    return;
  }
  if (group) group->Attatch(m_Plane.get(), m_pScene);
  if (manager) manager->Add(m_Plane.get());
  m_pScene->AddRenIncs(m_Plane->GetAllRelRenIncs(m_pScene));
  m_pScene->Notify(0x8000);
}

ref_pointer<TirvaneEngineAPI::OperateableObject> OperateableClipPlane::Clone(SGNode* group) {
  if (!m_Plane) return nullptr;
  ref_pointer<CClipPlane> copy = new CClipPlane(m_Plane->m_Normal, m_Plane->m_Point, m_Plane->m_fSize);
  copy->m_SquareBox = m_Plane->m_SquareBox;
  copy->m_fDstToModel = m_Plane->m_fDstToModel;
  ref_pointer<OperateableClipPlane> handle = new OperateableClipPlane(copy.get(), m_pScene);
  handle->OnAdd(group);
  // A copy the group refused is not handed out.
  if (group && !copy->IsParent(group)) return nullptr;
  return handle.get();
}

void OperateableClipPlane::OnDelete(SGNode* group) {
  if (!m_Plane || !group || !m_pScene) return;
  TirvaneEngineAPI::RenIncList instances = m_Plane->GetAllRelRenIncs(m_pScene);
  group->Detatch(m_Plane.get(), m_pScene);
  if (m_Plane->Parents().empty())
    if (CClipPlaneManager* manager = ManagerOf(m_pScene)) manager->Remove(m_Plane.get());
  for (auto& inc : instances)
    if (auto* instance = dynamic_cast<SGRenderableInstance*>(inc.get())) UpdateClips(*instance);
  m_pScene->AddRenIncs(instances);
}

void OperateableClipPlane::DrawOnSel(VERTEX3D) {
  if (m_Plane) m_Plane->DrawPlane(m_Plane->m_fSize);
}

void OperateableClipPlane::OnSelection() {
  if (m_pScene) m_pScene->Notify(256);
}

void OperateableClipPlane::OnDeSelection() {
  if (m_pScene) m_pScene->Notify(256);
}

void OperateableClipPlane::SetDirection(VERTEX3D direction) {
  if (direction.length() > 0.0f) direction.normalize();
  m_Plane->SetNormal(direction);
}

VERTEX3D OperateableClipPlane::GetDirection() {
  VERTEX3D n = m_Plane->GetNormal();
  if (n.length() > 0.0f) n.normalize();
  return n;
}

ref_pointer<TirvaneEngineAPI::OperateableObject> CClipPlane::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  return new OperateableClipPlane(this, &scene);
}

// ---- the manager's handles, overlay and limit --------------------------------------------------

TirvaneEngineAPI::IClipPlane* CClipPlaneManager::FromOperateable(TirvaneEngineAPI::OperateableObject* handle) {
  auto* clip = dynamic_cast<OperateableClipPlane*>(handle);
  return clip ? clip->GetPlane() : nullptr;
}

std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> CClipPlaneManager::GetAllClipPlanesOnEdittingNode(
    TirvaneEngineAPI::IOperaEngine* engine) {
  std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> out;
  SGNode* node = engine ? engine->GetEdittingNode() : nullptr;
  if (!node) return out;
  for (const auto& att : node->GetAttatchs(ATT_CLIP_PLANE))
    if (auto* plane = dynamic_cast<CClipPlane*>(att.get())) out.push_back(new OperateableClipPlane(plane, m_pScene));
  return out;
}

void CClipPlaneManager::DrawClipPlanes(SGNode* node) {
  if (!node || m_pScene->GetRenderingParam().EditMode == 0) return;
  const float size = node->GetBoundingBox().GetDiagonalLength();
  const VERTEX3D eye = m_pScene->GetRenderingParam().CameraEye;
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_CLIP_PLANE)) {
    auto* plane = inc ? dynamic_cast<CClipPlane*>(inc->GetAttatchment()) : nullptr;
    if (!plane || !plane->IsParent(node)) continue;
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    glPushMatrix();
    glMultMatrixf(world.ptr());
    plane->DrawLocalBox(size, eye * MATH_LIB::Matrixd::inverse(world), PixelFloat(0.0f, 1.0f, 1.0f, 1.0f));
    glPopMatrix();
  }
}

bool CClipPlaneManager::CanCarryAnotherPlane(SGNode* node) {
  if (!node) return true;
  if (CountClipPlanes(PathTo(node)) >= kMaxClipPlanes) return false;
  for (const auto& inc : InstancesBelow(*m_pScene, node))
    if (auto* instance = dynamic_cast<SGRenderableInstance*>(inc.get()))
      if (CountClipPlanes(instance->GetNodePath()) >= kMaxClipPlanes) return false;
  return true;
}

// ---- picking -----------------------------------------------------------------------------------

CClipPlane* PickClipPlane(int x, int y, TirvaneEngineAPI::ISceneViewer* viewer) {
  TirvaneEngineAPI::IScene* scene = viewer ? viewer->GetScene() : nullptr;
  TirvaneEngineAPI::IOperaEngine* engine = viewer ? viewer->GetOperaEngine() : nullptr;
  const RenderingParam defaults;
  const RenderingParam& param = scene ? scene->GetRenderingParam() : defaults;
  if (param.LockClipPlanes != 0 || !engine) return nullptr;
  SGNode* node = engine->GetEdittingNode();
  if (!node) return nullptr;
  const MATH_LIB::Matrixd toNode = MATH_LIB::Matrixd::inverse(getTransformMatrix(engine->GetEdittingPath()));
  VERTEX3D from, to;
  viewer->GetPickRay(x, y, &from, &to);
  const LineSegment segment(from * toNode, to * toNode);
  const VERTEX3D eye = param.CameraEye * toNode;
  CClipPlane* best = nullptr;
  float bestDiagonal = FLT_MAX;
  for (const auto& att : node->GetAttatchs(ATT_CLIP_PLANE)) {
    auto* plane = dynamic_cast<CClipPlane*>(att.get());
    if (!plane || !segment.IntersectBox(GetObjBoxHelper(plane->GetPos(), plane->GetRadius(), eye))) continue;
    const float diagonal = plane->m_SquareBox.GetDiagonalLength();
    if (!best || diagonal < bestDiagonal) best = plane, bestDiagonal = diagonal;
  }
  return best;
}

// ---- the planes' drawing -----------------------------------------------------------------------

std::vector<VERTEX3D> CClipPlane::OutlineLines() const {
  const VERTEX3D a = m_SquareBox.Min(), b = m_SquareBox.Max();
  if (std::fabs(std::fabs(m_Normal.z) - 1.0f) <= 0.01f) {
    const float z = m_Point.z;
    return {VERTEX3D(a.x, a.y, z), VERTEX3D(a.x, b.y, z), VERTEX3D(a.x, a.y, z), VERTEX3D(b.x, a.y, z),
            VERTEX3D(b.x, b.y, z), VERTEX3D(b.x, a.y, z), VERTEX3D(b.x, b.y, z), VERTEX3D(a.x, b.y, z)};
  }
  return {a, VERTEX3D(a.x, a.y, b.z), a, VERTEX3D(b.x, b.y, a.z), b, VERTEX3D(b.x, b.y, a.z), b, VERTEX3D(a.x, a.y, b.z)};
}

void CClipPlane::DrawPlane(float size) {
  glColor4f(0.8f, 0.8f, 0.8f, 0.8f);
  glLineWidth(2.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  std::vector<VERTEX3D> lines{m_Point, m_Point + m_Normal * (1.5f * size)};
  const std::vector<VERTEX3D> outline = OutlineLines();
  lines.insert(lines.end(), outline.begin(), outline.end());
  DrawLineList(lines);
}

// ---- the instances' clip lists -----------------------------------------------------------------

namespace {

// Calls visit(plane, k) for every clip plane carried by the k-th node of
// the path, root first; false (and no calls) through a no-clip node. Runs
// for every instance the renderer files: no allocation on the way.
template <class Visit>
bool ForEachClipPlane(const std::vector<SGNode*>& path, Visit visit) {
  for (SGNode* node : path)
    if (node && node->HasFlag(NodeFlag::kNoClip)) return false;
  for (size_t k = 0; k < path.size(); ++k) {
    if (!path[k]) continue;
    auto range = path[k]->Attatches().equal_range(ATT_CLIP_PLANE);
    for (auto it = range.first; it != range.second; ++it)
      if (auto* plane = dynamic_cast<CClipPlane*>(it->second.get())) visit(plane, k);
  }
  return true;
}

}  // namespace

int CountClipPlanes(const std::vector<SGNode*>& path) {
  int count = 0;
  ForEachClipPlane(path, [&count](CClipPlane*, size_t) { ++count; });
  return count;
}

int UpdateClips(SGRenderableInstance& instance) {
  std::vector<ref_pointer<IAttatchInc>>& clips = instance.Clips();
  clips.clear();
  const std::vector<SGNode*>& path = instance.GetNodePath();
  // The effects clip by the first kMaxClipPlanes planes, root first; more
  // come only from a file or an explode (the handles refuse them), and a
  // file naming thousands must not cost an allocation each for every
  // instance.
  int leftOut = 0;
  ForEachClipPlane(path, [&clips, &path, &leftOut](CClipPlane* plane, size_t k) {
    if (clips.size() >= static_cast<size_t>(kMaxClipPlanes)) {
      ++leftOut;
      return;
    }
    std::vector<SGNode*> prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    clips.push_back(new CAttatchMentInc(plane, std::move(prefix)));
  });
  return leftOut;
}

std::string ClipPlanesLeftOutMessage(int leftOut) {
  return "Clip planes: a surface lies under " + std::to_string(kMaxClipPlanes + leftOut) +
         " clip planes; it is cut by the first " + std::to_string(kMaxClipPlanes) +
         " along its path, the others are left out";
}
