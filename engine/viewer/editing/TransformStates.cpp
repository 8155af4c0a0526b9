#include "viewer/editing/TransformStates.h"

#include <GL/gl.h>

#include <cmath>
#include <set>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "lightmap/rays/SGIntersector.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"

namespace OperaStateMachine {

using TirvaneEngineAPI::OperateableObject;

namespace {

const VERTEX3D kUp(0, 0, 1);

}  // namespace

// ---- shared ------------------------------------------------------------------------------

bool OperaStateTransform::CrossPlane(TirvaneEngineAPI::ISceneViewer& viewer, int x, int y,
                                     const MATH_LIB::Plane& plane, VERTEX3D* out) {
  VERTEX3D from, to;
  viewer.GetPickRay(x, y, &from, &to);
  const VERTEX3D ray = to - from;
  const float length = ray.length();
  VERTEX3D normal = plane.getNormal();
  const float normalLength = normal.length();
  if (length <= 0.0f || normalLength <= 0.0f) return false;
  if (std::fabs(normal * ray) < kMinCrossingSine * length * normalLength) return false;
  return plane.intersectPoint(from, to, *out);
}

COperationEngine* OperaStateTransform::Engine() {
  return dynamic_cast<COperationEngine*>(m_pViewer->GetOperaEngine());
}

ref_pointer<OperateableObject> OperaStateTransform::Selection() {
  COperationEngine* engine = Engine();
  return engine ? ref_pointer<OperateableObject>(engine->GetSelection()) : nullptr;
}

MATH_LIB::Matrixd OperaStateTransform::EditingMatrix() {
  COperationEngine* engine = Engine();
  return engine ? getTransformMatrix(engine->GetEdittingPath()) : MATH_LIB::Matrixd();
}

VERTEX3D OperaStateTransform::ToLocalPoint(const VERTEX3D& world) {
  return world * MATH_LIB::Matrixd::inverse(EditingMatrix());
}

VERTEX3D OperaStateTransform::ToLocalDirection(const VERTEX3D& world) {
  return MATH_LIB::Matrixd::inverse(EditingMatrix()).transform3x3(world);
}

VERTEX3D OperaStateTransform::WorldPosition(OperateableObject& selection) {
  return selection.GetPostion() * EditingMatrix();
}

void OperaStateTransform::RecordCommand() {
  ref_pointer<OperateableObject> selection = Selection();
  COperationEngine* engine = Engine();
  if (engine && selection) engine->PushCommand(new CCommandTransformObj(*m_pViewer, selection.get()));
}

void OperaStateTransform::Commit() {
  ref_pointer<OperaState> self(this);  // SetState drops this state
  COperationEngine* engine = Engine();
  if (ref_pointer<OperateableObject> selection = Selection()) selection->OnCommitChange();
  if (engine) engine->SetState(new OperaStateDef(*m_pViewer, false));
  ReleaseCapture();
}

bool OperaStateTransform::DrawHighlight(ref_pointer<OperateableObject>* selection) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!scene || scene->GetRenderingParam().EditMode == 0) return false;
  *selection = Selection();
  if (*selection) {
    ref_pointer<OperaStateDef> painter = new OperaStateDef(*m_pViewer, false);
    painter->DrawSelectionHighlight(**selection, EditingMatrix(), 0.0f, 1.0f, 1.0f);
  }
  return true;
}

// ---- move ---------------------------------------------------------------------------------

OperaStateMove::OperaStateMove(TirvaneEngineAPI::ISceneViewer& viewer, int handle, const VERTEX3D& offset)
    : OperaStateTransform(viewer), m_Offset(offset), m_nHandle(handle) {
  RecordCommand();
}

void OperaStateMove::MoveOnPlanes(OperateableObject& selection, int x, int y) {
  const VERTEX3D p = WorldPosition(selection);
  const VERTEX3D alongY(0, 1, 0), alongX(1, 0, 0);
  // The planes through P tried in order, and the components taken.
  struct Rule {
    VERTEX3D first, second;
    bool hasSecond;
    bool take[3];
  };
  static const Rule kRules[6] = {
      {kUp, alongY, true, {true, false, false}},     // AxisX
      {kUp, alongX, true, {false, true, false}},     // AxisY
      {alongY, alongX, true, {false, false, true}},  // AxisZ
      {kUp, kUp, false, {true, true, false}},        // PlaneXY
      {alongY, alongY, false, {true, false, true}},  // PlaneXZ
      {alongX, alongX, false, {false, true, true}},  // PlaneYZ
  };
  const Rule& rule = kRules[m_nHandle];
  VERTEX3D target;
  if (!CrossPlane(*m_pViewer, x, y, MATH_LIB::Plane(rule.first, p), &target) &&
      !(rule.hasSecond && CrossPlane(*m_pViewer, x, y, MATH_LIB::Plane(rule.second, p), &target)))
    return;
  const VERTEX3D full = target - (p + m_Offset);
  VERTEX3D delta(0, 0, 0);
  for (int k = 0; k < 3; ++k)
    if (rule.take[k]) delta[k] = full[k];
  selection.SetPostion(selection.GetPostion() + ToLocalDirection(delta));
}

void OperaStateMove::MoveOverScene(OperateableObject& selection, int x, int y) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  SGHit hit;
  if (scene->PickAtScreenEx(x, y, &hit, m_pViewer, selection.bClipTestForSceneHit(), OwnSceneNodes(selection), -1.0f)) {
    selection.SetPostion(ToLocalPoint(hit.m_vPos + hit.m_vNormal * selection.GetDstToModel() + m_Offset));
    if (selection.bAutoDirectionWhenHit()) selection.SetDirection(hit.m_vNormal);
    return;
  }
  MATH_LIB::Plane ground(kUp, VERTEX3D(0, 0, scene->GetRenderingParam().GroundHeight));
  VERTEX3D point;
  if (m_pViewer->PickOnPlane(x, y, &ground, &point)) {
    selection.SetPostion(ToLocalPoint(point + m_Offset));
    if (selection.bAutoDirectionWhenHit()) selection.SetDirection(kUp);
    return;
  }
  VERTEX3D from, to;
  m_pViewer->GetPickRay(x, y, &from, &to);
  selection.SetPostion(ToLocalPoint(from * 0.4f + to * 0.6f));
}

void OperaStateMove::MoveTo(int x, int y) {
  ref_pointer<OperateableObject> selection = Selection();
  if (!selection) return;
  if (m_nHandle >= AxisX && m_nHandle <= PlaneYZ) {
    MoveOnPlanes(*selection, x, y);
  } else if (m_nHandle == FreeMove) {
    MoveOverScene(*selection, x, y);
  }
}

int OperaStateMove::HandleMessages(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_pViewer->GetScene()) return 0;
  ref_pointer<OperaState> self(this);
  switch (message) {
    case WM_MOUSEMOVE:
      MoveTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 1;
    case WM_KEYDOWN:
      if (ref_pointer<OperateableObject> selection = Selection()) selection->OnKeyDown(wParam);
      return 0;
    case WM_LBUTTONUP:
      // The release point counts: the last move may have been merged into
      // the release.
      MoveTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      Commit();
      return 1;
    default:
      return 0;
  }
}

long OperaStateMove::DrawInfo() {
  ref_pointer<OperateableObject> selection;
  if (!DrawHighlight(&selection) || !selection) return 0;
  ref_pointer<OperaStateDef> painter = new OperaStateDef(*m_pViewer, false);
  painter->DrawGizmo(*selection, m_nHandle == FreeMove ? -1 : m_nHandle, false, true);
  return 1;
}

// ---- aim ----------------------------------------------------------------------------------

OperaStateRotate::OperaStateRotate(TirvaneEngineAPI::ISceneViewer& viewer, int aimMode)
    : OperaStateTransform(viewer), m_nAimMode(aimMode) {
  RecordCommand();
}

int OperaStateRotate::HandleMessages(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!scene) return 0;
  ref_pointer<OperaState> self(this);
  switch (message) {
    case WM_MOUSEMOVE: {
      ref_pointer<OperateableObject> selection = Selection();
      if (!selection) return 0;
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      VERTEX3D from, to;
      m_pViewer->GetPickRay(x, y, &from, &to);
      const VERTEX3D target = (wParam & MK_RBUTTON) ? from + (from - to) : to;
      const VERTEX3D p = WorldPosition(*selection);
      SGHit hit;
      VERTEX3D direction = target - p;
      if (selection->IsDirNeedIntersect() &&
          scene->PickAtScreen(x, y, &hit, m_pViewer, selection->bClipTestForSceneHit(), -1.0f))
        direction = hit.m_vPos - p;
      if (direction.length() <= 0.0f) return 0;  // the pointed point is the object's own
      direction.normalize();
      if (m_nAimMode == 0) direction = direction * -1.0f;
      selection->SetDirection(ToLocalDirection(direction));
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      Commit();
      return 1;
    default:
      return 0;
  }
}

long OperaStateRotate::DrawInfo() {
  ref_pointer<OperateableObject> selection;
  return DrawHighlight(&selection) ? 1 : 0;
}

// ---- heading ------------------------------------------------------------------------------

OperaStateRotateXOY::OperaStateRotateXOY(const VERTEX3D& start, TirvaneEngineAPI::ISceneViewer& viewer)
    : OperaStateTransform(viewer), m_Start(start), m_Direction(start) {
  RecordCommand();
}

int OperaStateRotateXOY::HandleMessages(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_pViewer->GetScene()) return 0;
  ref_pointer<OperaState> self(this);
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!(wParam & MK_LBUTTON)) return 0;
      ref_pointer<OperateableObject> selection = Selection();
      if (!selection) return 0;
      const VERTEX3D p = WorldPosition(*selection);
      VERTEX3D hit;
      if (!CrossPlane(*m_pViewer, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), MATH_LIB::Plane(kUp, p), &hit))
        return 1;
      VERTEX3D d(hit.x - p.x, hit.y - p.y, 0.0f);
      // On the vertical through the object the heading is undefined.
      if (d.length() <= 1e-6f * (1.0f + p.length())) return 1;
      d.normalize();
      m_Direction = d;
      selection->SetRoll(std::atan2(d.y, d.x));
      return 1;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      Commit();
      return 1;
    default:
      return 0;
  }
}

long OperaStateRotateXOY::DrawInfo() {
  ref_pointer<OperateableObject> selection;
  return DrawHighlight(&selection) ? 1 : 0;
}

// ---- scale --------------------------------------------------------------------------------

OperaStateScale::OperaStateScale(TirvaneEngineAPI::ISceneViewer& viewer, const VERTEX3D& grab)
    : OperaStateTransform(viewer), m_StartScale(1, 1, 1), m_Grab(grab) {
  ref_pointer<OperateableObject> selection = Selection();
  if (!selection) return;
  RecordCommand();
  m_StartScale = selection->GetScale();
  m_StartPosition = WorldPosition(*selection);
}

int OperaStateScale::HandleMessages(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!scene) return 0;
  ref_pointer<OperaState> self(this);
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!(wParam & MK_LBUTTON)) return 0;
      ref_pointer<OperateableObject> selection = Selection();
      if (!selection) return 0;
      const VERTEX3D eye = scene->GetRenderingParam().CameraEye;
      VERTEX3D normal = eye - WorldPosition(*selection);
      if (normal.length() <= 0.0f) return 1;
      normal.normalize();
      VERTEX3D q;
      if (!CrossPlane(*m_pViewer, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                      MATH_LIB::Plane(normal, WorldPosition(*selection)), &q))
        return 1;
      const float grabbed = (m_Grab - m_StartPosition).length();
      if (grabbed <= 0.0f) return 1;  // grabbed on the centre: no measure
      const float f = (q - m_StartPosition).length() / grabbed;
      if (!(f >= kMinFactor) || !std::isfinite(f)) return 1;
      selection->Scale(m_StartScale * f);
      return 1;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      Commit();
      return 1;
    default:
      return 0;
  }
}

long OperaStateScale::DrawInfo() {
  ref_pointer<OperateableObject> selection;
  if (!DrawHighlight(&selection)) return 0;
  if (!selection) return 1;
  SGBoundingBox box = selection->GetBoundBox();
  if (!box.IsValidate()) return 1;
  box.Transform(EditingMatrix());
  const VERTEX3D lo = box.Min(), hi = box.Max();
  const VERTEX3D corners[4] = {{lo.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}};
  const float a = 0.05f * box.GetDiagonalLength();
  const VERTEX3D extent(a, a, a);
  glColor3f(1.0f, 1.0f, 0.0f);
  for (int i = 0; i < 4; ++i)
    if (m_nHighlightedCorner < 0 || m_nHighlightedCorner == i) drawBox(corners[i] - extent, corners[i] + extent, false);
  return 1;
}

}  // namespace OperaStateMachine
