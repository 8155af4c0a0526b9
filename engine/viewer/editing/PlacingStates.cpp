#include "viewer/editing/PlacingStates.h"

#include <GL/gl.h>

#include <set>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "foundation/math/MathHelpers.h"
#include "lightmap/rays/SGIntersector.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/OperateableLightSource.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"

namespace OperaStateMachine {

using TirvaneEngineAPI::OperateableObject;

namespace {

const VERTEX3D kUp(0, 0, 1);

LightSource_Area* AreaLightOf(OperateableObject* object) {
  auto* handle = dynamic_cast<OperateableLightSource*>(object);
  return handle ? dynamic_cast<LightSource_Area*>(handle->GetLight()) : nullptr;
}

}  // namespace

// ---- placing an object ---------------------------------------------------------------------

OperaStateAdd::OperaStateAdd(TirvaneEngineAPI::ISceneViewer& viewer) : OperaState(viewer) {
  if (COperationEngine* engine = Engine()) m_Object = engine->GetSelection();
}

COperationEngine* OperaStateAdd::Engine() { return dynamic_cast<COperationEngine*>(m_pViewer->GetOperaEngine()); }

void OperaStateAdd::Abandon() {
  if (m_bEnded) return;
  m_bEnded = true;
  COperationEngine* engine = Engine();
  auto* node = dynamic_cast<OperatableSGNode*>(m_Object.get());
  SGNode* group = engine ? engine->GetEdittingNode() : nullptr;
  if (!node || !node->GetNode() || !group || node->GetNode()->Parent() != group->GetOriNode()) return;
  engine->PushCommand(new CCommandDeleteOrNewObj(*m_pViewer, m_Object.get(), false));
}

bool OperaStateAdd::Ready(ref_pointer<OperateableObject>* selection) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  COperationEngine* engine = Engine();
  if (!scene || !scene->GetRoot() || !engine) return false;
  *selection = engine->GetSelection();
  if (*selection) return true;
  engine->ResetState();
  return false;
}

MATH_LIB::Matrixd OperaStateAdd::EditingMatrix() {
  COperationEngine* engine = Engine();
  return engine ? getTransformMatrix(engine->GetEdittingPath()) : MATH_LIB::Matrixd();
}

VERTEX3D OperaStateAdd::ToLocalPoint(const VERTEX3D& world) {
  return world * MATH_LIB::Matrixd::inverse(EditingMatrix());
}

void OperaStateAdd::Cancel(OperateableObject& selection) {
  m_bEnded = true;
  COperationEngine* engine = Engine();
  selection.OnDelete(engine->GetEdittingNode());
  engine->SetSelection(nullptr);
  ReleaseCapture();
}

void OperaStateAdd::Commit(OperateableObject& selection) {
  m_bEnded = true;
  COperationEngine* engine = Engine();
  selection.OnAdd(engine->GetEdittingNode());
  engine->PushCommand(new CCommandDeleteOrNewObj(*m_pViewer, &selection, false));
  engine->SetState(new OperaStateDef(*m_pViewer, false));
  selection.OnSelection();
}

int OperaStateAdd::HandleMessages(HWND, UINT message, WPARAM, LPARAM lParam) {
  ref_pointer<OperaState> self(this);  // a transition drops this state
  ref_pointer<OperateableObject> selection;
  if (!Ready(&selection)) return 0;
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_MOUSEMOVE: {
      const VERTEX3D lift(0, 0, selection->GetZDeltaWhenPutToScene());
      SGHit hit;
      if (scene->PickAtScreenEx(x, y, &hit, m_pViewer, selection->bClipTestForSceneHit(), OwnSceneNodes(*selection),
                                -1.0f)) {
        selection->SetPostion(ToLocalPoint(hit.m_vPos + hit.m_vNormal * selection->GetDstToModel() + lift));
        if (selection->bAutoDirectionWhenHit())
          selection->SetDirection(MATH_LIB::Matrixd::inverse(EditingMatrix()).transform3x3(hit.m_vNormal));
        return 1;
      }
      MATH_LIB::Plane ground(kUp, VERTEX3D(0, 0, scene->GetRenderingParam().GroundHeight));
      VERTEX3D point;
      if (m_pViewer->PickOnPlane(x, y, &ground, &point)) {
        selection->SetPostion(ToLocalPoint(point + lift));
        return 0;  // the camera may take the move as well
      }
      VERTEX3D from, to;
      m_pViewer->GetPickRay(x, y, &from, &to);
      selection->SetPostion(ToLocalPoint(from * 0.4f + to * 0.6f));
      return 1;
    }
    case WM_LBUTTONDOWN:
      Commit(*selection);
      return 1;
    case WM_RBUTTONUP:
      Cancel(*selection);
      return 1;
    default:
      return 0;
  }
}

long OperaStateAdd::DrawInfo() {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  COperationEngine* engine = Engine();
  if (!scene || !engine || scene->GetRenderingParam().EditMode == 0) return 0;
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  if (!selection) return E_FAIL;
  ref_pointer<OperaStateDef> painter = new OperaStateDef(*m_pViewer, false);
  glDepthRange(0.0, 0.0);
  painter->DrawSelectionHighlight(*selection, EditingMatrix(), 0.7f, 0.7f, 0.7f);
  glDepthRange(0.0, 1.0);
  return 0;
}

// ---- spanning an area light -----------------------------------------------------------------

int OperaStateAddAreaLight::HandleMessages(HWND, UINT message, WPARAM, LPARAM lParam) {
  ref_pointer<OperaState> self(this);
  ref_pointer<OperateableObject> selection;
  if (!Ready(&selection)) return 0;
  LightSource_Area* light = AreaLightOf(selection.get());
  if (!light) {
    Engine()->ResetState();
    return 0;
  }
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  // The surface point and normal under the mouse; without a surface, 70 %
  // along the pick ray, facing the viewer.
  SGHit hit;
  VERTEX3D h, n;
  if (scene->PickAtScreenEx(x, y, &hit, m_pViewer, selection->bClipTestForSceneHit(), OwnSceneNodes(*selection),
                            -1.0f)) {
    h = hit.m_vPos;
    n = hit.m_vNormal;
  } else {
    VERTEX3D from, to;
    m_pViewer->GetPickRay(x, y, &from, &to);
    h = from * 0.3f + to * 0.7f;
    n = scene->GetViewDir() * -1.0f;
  }
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!m_nCornerPlaced) {
        m_First = m_Second = h;
        selection->SetDirection(n);
      } else {
        m_Second = h;
      }
      VERTEX3D right, up;
      ComputeRightUp(light->GetDirection(), right, up, 0.0f);
      const VERTEX3D span = m_Second - m_First;
      light->SetPos((m_First + m_Second) * 0.5f);
      light->m_fWidth = span * right;
      light->m_fHeight = span * up;
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (m_nCornerPlaced) return 0;
      m_First = h;
      m_nCornerPlaced = 1;
      selection->SetDirection(n);
      return 1;
    case WM_LBUTTONUP:
      if (!m_nCornerPlaced) {
        Cancel(*selection);
        return 1;
      }
      Commit(*selection);
      return 1;
    case WM_RBUTTONUP:
      Cancel(*selection);
      return 1;
    default:
      return 0;
  }
}

long OperaStateAddAreaLight::DrawInfo() {
  OperaStateAdd::DrawInfo();
  glPointSize(5.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_POINTS);
  glVertex3f(m_First.x, m_First.y, m_First.z);
  glVertex3f(m_Second.x, m_Second.y, m_Second.z);
  glEnd();
  return 0;
}

// ---- flying to a point of view ----------------------------------------------------------------

COperaStatePutView::COperaStatePutView(TirvaneEngineAPI::ISceneViewer& viewer)
    : OperaState(viewer), m_Pointed(0, 0, 0), m_Target(RenderingParam()) {}

int COperaStatePutView::StartFlight(int x, int y) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  SGHit hit;
  if (!scene->PickAtScreen(x, y, &hit, m_pViewer, true, -1.0f)) return 0;
  if (!hit.m_pInstance) return 1;
  m_pViewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  TirvaneEngineAPI::ICameraControl* camera = m_pViewer->GetCameraControl();
  CSceneTabManager* tabs = scene->GetSceneTabManager();
  if (!camera || !tabs) return 1;
  VERTEX3D eye, centre, up;
  camera->GetView(&eye, &centre, &up);
  const VERTEX3D newEye = hit.m_vPos + VERTEX3D(0, 0, camera->HumanHeightDefault());
  const VERTEX3D newCentre = newEye + (centre - eye);
  RenderingParam& current = scene->GetRenderingParam();
  tabs->SetRenderParam(current);
  m_Target.m_Param = current;
  m_Target.m_Name = kFlying;
  tabs->StartToggle();
  m_Target.m_Param.CameraEye = newEye;
  m_Target.m_Param.CameraCenter = newCentre;
  m_Target.m_Param.CameraUp = up;
  m_bAlwaysUpdate = current.AlwaysUpdate != 0;
  current.AlwaysUpdate = 1;
  return 1;
}

int COperaStatePutView::HandleMessages(HWND, UINT message, WPARAM, LPARAM lParam) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!scene) return 0;
  if (IsFlying()) return 1;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_MOUSEMOVE: {
      SGHit hit;
      m_Pointed = scene->PickAtScreen(x, y, &hit, m_pViewer, true, -1.0f) ? hit.m_vPos : VERTEX3D(0, 0, 0);
      return 0;
    }
    case WM_LBUTTONDOWN:
      return StartFlight(x, y);
    default:
      return 0;
  }
}

void COperaStatePutView::Abandon() {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!IsFlying() || !scene) return;
  scene->GetRenderingParam().AlwaysUpdate = m_bAlwaysUpdate ? 1 : 0;
  m_Target.m_Name.clear();
}

long COperaStatePutView::DrawInfo() {
  ref_pointer<OperaState> self(this);
  if (IsFlying()) {
    TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
    if (!scene) return E_FAIL;
    CSceneTabManager* tabs = scene->GetSceneTabManager();
    if (!tabs || tabs->UpdateSceneToggle(CSceneParam(m_Target), *m_pViewer)) {
      Abandon();
      if (auto* engine = dynamic_cast<COperationEngine*>(m_pViewer->GetOperaEngine())) engine->ResetState();
    }
    return 0;
  }
  glPointSize(10.0f);
  glBegin(GL_POINTS);
  glVertex3f(m_Pointed.x, m_Pointed.y, m_Pointed.z);
  glEnd();
  return 0;
}

}  // namespace OperaStateMachine
