#include "viewer/editing/RectangleSelection.h"

#include <GL/gl.h>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "viewer/SceneViewer.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"
#include "viewer/editing/SelectionSet.h"

namespace OperaStateMachine {

using TirvaneEngineAPI::OperateableObject;

namespace {

constexpr uint32_t kNotCandidate = NodeFlag::kLocked | NodeFlag::kHidden;

}  // namespace

// ---- the volume ---------------------------------------------------------------------------

MATH_LIB::Plane PlaneThrough(const VERTEX3D& p1, const VERTEX3D& p2, const VERTEX3D& p3) {
  VERTEX3D normal = (p2 - p1) ^ (p3 - p2);
  if (normal.length() > 1e-6f) {
    normal.normalize();
  } else {
    normal = VERTEX3D(0, 0, 0);
  }
  return MATH_LIB::Plane(normal.x, normal.y, normal.z, -(normal * p1));
}

void SelectionVolume::OrientToward(MATH_LIB::Plane& plane, const VERTEX3D& q, const VERTEX3D& c) {
  VERTEX3D v = c - q;
  if (v.length() > 0.0f) v.normalize();
  if (plane.getNormal() * v < 0.0f) plane = MATH_LIB::Plane(-plane.a, -plane.b, -plane.c, -plane.d);
}

bool SelectionVolume::Build(TirvaneEngineAPI::ISceneViewer& viewer, const VERTEX2D& start, const VERTEX2D& current) {
  // A rectangle without extent would leave sides with no normal, which
  // every point passes: it would take everything along a line.
  if (std::fabs(current.x - start.x) < 1.0f || std::fabs(current.y - start.y) < 1.0f) return false;
  const float xs[4] = {start.x, current.x, current.x, start.x};
  const float ys[4] = {start.y, start.y, current.y, current.y};
  VERTEX3D n[4], f[4];
  VERTEX3D centre(0, 0, 0);
  // The sides go through the near points and points one unit along the
  // rays: the same planes as through the far points, without the float
  // error of crossing vectors a far distance long that differ by a near
  // rectangle's width.
  VERTEX3D s[4];
  for (int i = 0; i < 4; ++i) {
    viewer.GetPickRay(static_cast<int>(xs[i]), static_cast<int>(ys[i]), &n[i], &f[i]);
    VERTEX3D along = f[i] - n[i];
    if (along.length() > 0.0f) along.normalize();
    s[i] = n[i] + along;
    centre += n[i] + s[i];
  }
  centre = centre * (1.0f / 8.0f);
  m_Planes[0] = PlaneThrough(n[0], s[0], n[1]);
  m_Planes[1] = PlaneThrough(n[1], s[1], n[2]);
  m_Planes[2] = PlaneThrough(n[2], s[2], n[3]);
  m_Planes[3] = PlaneThrough(s[3], n[0], n[3]);
  m_Planes[4] = PlaneThrough(n[0], n[1], n[2]);
  m_Planes[5] = PlaneThrough(f[0], f[1], f[2]);
  const VERTEX3D from[6] = {n[0], n[1], n[2], s[3], n[0], f[0]};
  for (int i = 0; i < 6; ++i) OrientToward(m_Planes[i], from[i], centre);
  return true;
}

bool SelectionVolume::Test(const SGBoundingBox& box, bool inside) const {
  if (!box.IsValidate()) return false;
  const VERTEX3D& lo = box.Min();
  const VERTEX3D& hi = box.Max();
  for (int corner = 0; corner < 8; ++corner) {
    const VERTEX3D p(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z);
    bool in = true;
    for (int i = 0; i < 5 && in; ++i) in = m_Planes[i].distance(p) >= 0.0f;
    if (inside && !in) return false;
    if (!inside && in) return true;
  }
  return inside;
}

// ---- the state ----------------------------------------------------------------------------

COperaStateQuardSel::COperaStateQuardSel(TirvaneEngineAPI::ISceneViewer& viewer, const VERTEX2D& start)
    : OperaStateDef(viewer, false), m_Start(start), m_Current(start) {}

void COperaStateQuardSel::Collect() {
  m_Boxes.clear();
  m_Nodes.clear();
  m_Attachments.clear();
  m_Instances.clear();
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  COperationEngine* engine = Engine();
  SelectionVolume volume;
  if (!scene || !engine || !volume.Build(*m_pViewer, m_Start, m_Current)) return;
  const bool inside = m_Current.x > m_Start.x;
  if (scene->GetRenderingParam().DirectSelect != 0) {
    TirvaneEngineAPI::RenIncList all;
    scene->CollectAllRenIncs(all, false);
    for (auto& i : all) {
      auto* instance = dynamic_cast<SGRenderableInstance*>(i.get());
      SGRenderable* renderable = instance ? instance->GetRenderable() : nullptr;
      if (!renderable || (instance->State() & RenIncStateMask::kHidden)) continue;
      SGBoundingBox box = renderable->GetLocalBox();
      box.Transform(instance->GetWorldMatrix(scene->GetViewDir()));
      if (!volume.Test(box, inside)) continue;
      m_Boxes.push_back(box);
      m_Instances.push_back(instance);
    }
    return;
  }
  SGNode* group = engine->GetEdittingNode();
  if (!group) return;
  const MATH_LIB::Matrixd m = EditingMatrix();
  for (auto& child : group->Children()) {
    if (!child || child->HasFlag(kNotCandidate) || scene->IsGround(child.get())) continue;
    SGBoundingBox box = child->GetBoundingBox();  // rebuilt when dirty
    box.Transform(m);
    if (!volume.Test(box, inside)) continue;
    m_Boxes.push_back(box);
    m_Nodes.push_back(child);
  }
  for (auto& entry : group->Attatches()) {
    if (!entry.second) continue;
    SGBoundingBox box = entry.second->GetAttBoundingBox();
    box.Transform(m);
    if (!volume.Test(box, inside)) continue;
    m_Boxes.push_back(box);
    m_Attachments.push_back(entry.second);
  }
}

void COperaStateQuardSel::Finish(WPARAM wParam) {
  ref_pointer<OperaState> self(this);  // the engine drops this state
  ReleaseCapture();
  COperationEngine* engine = Engine();
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  CSelectionSet::Selection collected;
  for (auto& node : m_Nodes) collected.push_back(new OperatableSGNode(node.get(), scene));
  for (auto& att : m_Attachments)
    if (ref_pointer<OperateableObject> handle = att->CreateOpera(*scene)) collected.push_back(handle);
  for (auto& instance : m_Instances) collected.push_back(new OperatableSGDirSelRenInc(instance.get(), scene));
  if (wParam & MK_CONTROL) {
    ref_pointer<OperateableObject> before = engine->GetSelection();
    if (auto* multi = dynamic_cast<OperatableMulObj*>(before.get()))
      collected.insert(collected.end(), multi->GetMembers().begin(), multi->GetMembers().end());
  }
  if (collected.empty()) {
    engine->SetState(new OperaStateDef(*m_pViewer, false));
  } else if (collected.size() == 1) {
    engine->SetSelection(collected.front());
  } else {
    // The members go into the selection one by one (each once), as a
    // Ctrl+click would add them.
    engine->GetSelectionSet().SetSelectionList(collected);
    engine->SetState(new OperaStateDef(*m_pViewer, false));
    scene->Notify(0x100);
  }
}

int COperaStateQuardSel::HandleMessages(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_pViewer->GetScene() || !Engine()) return 0;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_MOUSEMOVE:
      HitTestHandles(x, y, nullptr);
      m_Current = VERTEX2D(static_cast<float>(x), static_cast<float>(y));
      Collect();
      return 0;
    case WM_LBUTTONUP:
      // The release point counts: the last move may have been merged into
      // the release.
      m_Current = VERTEX2D(static_cast<float>(x), static_cast<float>(y));
      Collect();
      Finish(wParam);
      return 1;
    default:
      return 0;
  }
}

long COperaStateQuardSel::DrawInfo() {
  CSceneViewer* viewer = SceneViewer();
  const RECT view = viewer ? viewer->GetClientRect() : RECT{0, 0, 1, 1};
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, view.right - view.left, view.bottom - view.top, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  if (m_Current.x > m_Start.x) {
    glColor3f(1.0f, 0.0f, 0.0f);
  } else {
    glColor3f(0.0f, 1.0f, 0.0f);
  }
  glBegin(GL_LINE_LOOP);
  glVertex2f(m_Start.x, m_Start.y);
  glVertex2f(m_Current.x, m_Start.y);
  glVertex2f(m_Current.x, m_Current.y);
  glVertex2f(m_Start.x, m_Current.y);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glColor3f(1.0f, 0.0f, 0.0f);
  for (const SGBoundingBox& box : m_Boxes) drawBox(box.Min(), box.Max(), false);
  return 0;
}

}  // namespace OperaStateMachine
