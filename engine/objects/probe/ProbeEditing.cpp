// Sections: the handles; the manager's handles, picking and overlay; the
// plane probe's drawing.

#include "objects/probe/ProbeEditing.h"

#include <GL/gl.h>

#include <cfloat>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/params/RenderingParam.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

SGBoundingBox EmptyBox() {
  SGBoundingBox box;
  box.MakeEmpty();
  return box;
}

}  // namespace

// ---- the handles -------------------------------------------------------------------------------

ReflectProbeManager* OperateableRefProbe::Manager() const {
  return m_pScene ? dynamic_cast<ReflectProbeManager*>(m_pScene->GetRefProbeManager()) : nullptr;
}

void OperateableRefProbe::OnAdd(SGNode* node) {
  if (!Ready()) return;
  if (node) node->Attatch(m_Probe.get(), m_pScene);
  if (ReflectProbeManager* manager = Manager()) manager->AddProbe(m_Probe.get());
  m_pScene->Notify(0x18000);
}

void OperateableRefProbe::OnDelete(SGNode* node) {
  if (!Ready()) return;
  if (node) node->Detatch(m_Probe.get(), m_pScene);
  if (m_Probe->Parents().empty())
    if (ReflectProbeManager* manager = Manager()) manager->DeleteProbe(m_Probe.get());
  m_pScene->Notify(0x10000);
}

ref_pointer<TirvaneEngineAPI::OperateableObject> OperateableRefProbe::AddCopy(OperateableRefProbe* handle,
                                                                             SGNode* node) {
  ref_pointer<OperateableObject> keep = handle;
  handle->OnAdd(node);
  return keep;
}

float OperateableRefProbe::GetRaduis() { return Ready() ? GetBoundBox().GetDiagonalLength() : 0.0f; }

VERTEX3D OperateableRefProbe::GetPostion() { return Ready() ? m_Probe->GetPos() : VERTEX3D(); }

void OperateableRefProbe::OnCommitChange() {
  if (m_pScene) m_pScene->Notify(0x10000);
  if (!m_Probe) return;
  for (SGNode* parent : m_Probe->Parents())
    if (parent) parent->DirtyBoundBox();
}

float OperateableRefProbe::GetDstToModel() {
  if (!Ready()) return 0.0f;
  if (auto* env = dynamic_cast<EnvReflectProbe*>(m_Probe.get())) return env->m_fDstToModel;
  return static_cast<PlaneReflectProbe*>(m_Probe.get())->m_fDstToModel;
}

void OperateableRefProbe::SetDstToModel(float distance) {
  if (auto* env = dynamic_cast<EnvReflectProbe*>(m_Probe.get())) env->m_fDstToModel = distance;
  if (auto* plane = dynamic_cast<PlaneReflectProbe*>(m_Probe.get())) plane->m_fDstToModel = distance;
}

bool OperateableRefProbe::bNeedDrawInfo() { return m_pScene && m_pScene->GetRenderingParam().EditMode != 0; }

ref_pointer<TirvaneEngineAPI::OperateableObject> OperateableEnvProbe::Clone(SGNode* node) {
  if (!Ready()) return nullptr;
  ref_pointer<Attatchment> copy = m_Probe->Clone();
  auto* env = dynamic_cast<EnvReflectProbe*>(copy.get());
  return env ? AddCopy(new OperateableEnvProbe(env, m_pScene), node) : nullptr;
}

void OperateableEnvProbe::SetPostion(VERTEX3D position) {
  if (m_Probe) Env()->m_Position = position;
}

SGBoundingBox OperateableEnvProbe::GetBoundBox() {
  if (!m_Probe) return EmptyBox();
  const float r = Env()->m_fRadius;
  return SGBoundingBox(Env()->m_Position - VERTEX3D(r, r, r), Env()->m_Position + VERTEX3D(r, r, r));
}

ref_pointer<TirvaneEngineAPI::OperateableObject> OperateablePlaneProbe::Clone(SGNode* node) {
  if (!Ready()) return nullptr;
  ref_pointer<Attatchment> copy = m_Probe->Clone();
  auto* plane = dynamic_cast<PlaneReflectProbe*>(copy.get());
  if (!plane) return nullptr;
  if (ReflectProbeManager* manager = Manager()) manager->AddProbe(plane);
  return AddCopy(new OperateablePlaneProbe(plane, m_pScene), node);
}

void OperateablePlaneProbe::SetPostion(VERTEX3D position) {
  if (!m_Probe) return;
  Plane()->m_Position = position;
  Plane()->SetNormal(Plane()->m_Plane.getNormal());
}

SGBoundingBox OperateablePlaneProbe::GetBoundBox() { return m_Probe ? Plane()->RefPlaneBB() : EmptyBox(); }

void OperateablePlaneProbe::SetDirection(VERTEX3D normal) {
  if (!m_Probe) return;
  Plane()->m_Plane.set(normal.x, normal.y, normal.z, 0.0f);
  Plane()->UpdatePlane();
}

VERTEX3D OperateablePlaneProbe::GetDirection() {
  return m_Probe ? Plane()->m_Plane.getNormal() : VERTEX3D(0.0f, 0.0f, 1.0f);
}

ref_pointer<TirvaneEngineAPI::OperateableObject> EnvReflectProbe::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  return new OperateableEnvProbe(this, &scene);
}

ref_pointer<TirvaneEngineAPI::OperateableObject> PlaneReflectProbe::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  return new OperateablePlaneProbe(this, &scene);
}

// ---- the manager's handles, picking and overlay ------------------------------------------------

TirvaneEngineAPI::IRefProbe* ReflectProbeManager::OperaToRefProbe(TirvaneEngineAPI::OperateableObject* handle) {
  auto* probe = dynamic_cast<OperateableRefProbe*>(handle);
  return probe ? probe->GetProbe() : nullptr;
}

std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> ReflectProbeManager::GetAllProbesOnEdittingNode(
    TirvaneEngineAPI::IOperaEngine* engine) {
  std::vector<ref_pointer<TirvaneEngineAPI::OperateableObject>> out;
  SGNode* node = engine ? engine->GetEdittingNode() : nullptr;
  if (!node) return out;
  for (const auto& att : node->GetAttatchs(ATT_REFLECT_PROBE)) {
    if (auto* plane = dynamic_cast<PlaneReflectProbe*>(att.get()))
      out.push_back(new OperateablePlaneProbe(plane, m_pScene));
    else if (auto* env = dynamic_cast<EnvReflectProbe*>(att.get()))
      out.push_back(new OperateableEnvProbe(env, m_pScene));
  }
  return out;
}

ReflectProbe* ReflectProbeManager::Intersect(VERTEX3D a, VERTEX3D b, SGNode* node, const std::vector<SGNode*>& path) {
  if (!node) return nullptr;
  const MATH_LIB::Matrixd toNode = MATH_LIB::Matrixd::inverse(getTransformMatrix(path));
  const LineSegment segment(a * toNode, b * toNode);
  // The eye is brought into the node's frame, so that the boxes are sized
  // as they are drawn.
  const VERTEX3D eye = m_pScene->GetRenderingParam().CameraEye * toNode;
  for (const auto& att : node->GetAttatchs(ATT_REFLECT_PROBE)) {
    auto* probe = dynamic_cast<ReflectProbe*>(att.get());
    if (probe && segment.IntersectBox(GetObjBoxHelper(probe->GetPos(), probe->GetRadius(), eye))) return probe;
  }
  return nullptr;
}

ref_pointer<ReflectProbe> ReflectProbeManager::PickObject(int x, int y, TirvaneEngineAPI::ISceneViewer& viewer) {
  TirvaneEngineAPI::IOperaEngine* engine = viewer.GetOperaEngine();
  if (!engine) return nullptr;
  VERTEX3D from, to;
  viewer.GetPickRay(x, y, &from, &to);
  return Intersect(from, to, engine->GetEdittingNode(), engine->GetEdittingPath());
}

void ReflectProbeManager::DrawInfo(SGNode* node) {
  if (!node || m_pScene->GetRenderingParam().EditMode == 0) return;
  const float size = node->GetBoundingBox().GetDiagonalLength();
  const VERTEX3D eye = m_pScene->GetRenderingParam().CameraEye;
  for (const auto& inc : m_pScene->CollectAttachmentIncs(ATT_REFLECT_PROBE)) {
    auto* probe = inc ? dynamic_cast<ReflectProbe*>(inc->GetAttatchment()) : nullptr;
    if (!probe || !probe->IsParent(node)) continue;
    const MATH_LIB::Matrixd world = inc->GetMatrix();
    const bool plane = probe->GetProbeType() == TirvaneEngineAPI::REF_PROBE_PLANE;
    glPushMatrix();
    glMultMatrixf(world.ptr());
    probe->DrawLocalBox(size, eye * MATH_LIB::Matrixd::inverse(world),
                        plane ? PixelFloat(0.4f, 0.4f, 0.7f, 0.7f) : PixelFloat(0.7f, 0.7f, 0.7f, 0.7f));
    glPopMatrix();
  }
}

// ---- the plane probe's drawing -----------------------------------------------------------------

void PlaneReflectProbe::DrawLocalBox(float, VERTEX3D eye, PixelFloat colour) {
  glColor3f(colour.r, colour.g, colour.b);
  const SGBoundingBox box = GetObjBoxHelper(m_Position, m_fSize, eye);
  drawBox(box.Min(), box.Max(), false);
  glPushMatrix();
  glLineWidth(2.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glTranslatef(m_Position.x, m_Position.y, m_Position.z);
  DrawLineList({VERTEX3D(), m_Plane.getNormal() * (m_fSize * 5.0f)});
  glPopMatrix();
}
