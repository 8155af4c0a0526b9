#include "viewer/editing/OperaStateDef.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "foundation/system/UICallBack.h"
#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"
#include "render/IShaderState.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "viewer/SceneViewer.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/Operables.h"
#include "viewer/editing/RectangleSelection.h"
#include "viewer/editing/SelectionSet.h"
#include "viewer/editing/TransformStates.h"

namespace OperaStateMachine {

namespace {

using TirvaneEngineAPI::OperateableObject;

constexpr unsigned kPasteRefusedText = 157;
constexpr unsigned kNoticeCaption = 128;

VERTEX3D Axis(int i) { return VERTEX3D(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f); }

float Distance2D(const VERTEX2D& a, const VERTEX2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

float FlipSign(const VERTEX3D& eye, const VERTEX3D& position, int axis) {
  return OperaStateDef::IsAxisFlipped(eye, position, axis) ? -1.0f : 1.0f;
}

SGBoundingBox BoxOf(const VERTEX3D& a, const VERTEX3D& b) {
  return SGBoundingBox(VERTEX3D(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                       VERTEX3D(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
}

// The arrow box of an axis and the plane box of a square handle.
SGBoundingBox ArrowBox(int axis, const VERTEX3D& p, float c, const VERTEX3D& eye) {
  const float s = FlipSign(eye, p, axis);
  VERTEX3D lo = p, hi = p;
  for (int k = 0; k < 3; ++k) {
    if (k == axis) {
      lo[k] = p[k] + s * 0.3f * c;
      hi[k] = p[k] + s * c;
    } else {
      lo[k] = p[k] - 0.1f * c;
      hi[k] = p[k] + 0.1f * c;
    }
  }
  return BoxOf(lo, hi);
}

// The two axes of a square handle's plane.
void PlaneAxes(int handle, int* a, int* b) {
  *a = handle == PlaneYZ ? 1 : 0;
  *b = handle == PlaneXY ? 1 : 2;
}

SGBoundingBox SquareBox(int handle, const VERTEX3D& p, float c, const VERTEX3D& eye) {
  int a = 0, b = 0;
  PlaneAxes(handle, &a, &b);
  VERTEX3D far = p;
  for (int k = 0; k < 3; ++k) far[k] += (k == a || k == b) ? FlipSign(eye, p, k) * 0.3f * c : 0.01f * c;
  return BoxOf(p, far);
}

bool IsImageHandle(int handle) { return handle >= Rotate && handle <= ScaleInput; }

}  // namespace

OperaStateDef::OperaStateDef(TirvaneEngineAPI::ISceneViewer& viewer, bool selectionChanged)
    : OperaState(viewer), m_bSelectionChanged(selectionChanged), m_pSceneViewer(dynamic_cast<CSceneViewer*>(&viewer)) {}

COperationEngine* OperaStateDef::Engine() { return dynamic_cast<COperationEngine*>(m_pViewer->GetOperaEngine()); }

// ---- geometry -----------------------------------------------------------------------

MATH_LIB::Matrixd OperaStateDef::EditingMatrix() {
  COperationEngine* engine = Engine();
  return engine ? getTransformMatrix(engine->GetEdittingPath()) : MATH_LIB::Matrixd();
}

float OperaStateDef::GetGizmoSize(const VERTEX3D& eye, const VERTEX3D& position, float radius) {
  const float d = (position - eye).length();
  return std::min(0.2f * d, std::max(0.1f * d, 1.5f * radius));
}

bool OperaStateDef::IsAxisFlipped(const VERTEX3D& eye, const VERTEX3D& position, int axis) {
  if (axis < 0 || axis > 2) return false;
  VERTEX3D toObject = position - eye;
  toObject.normalize();
  return toObject[axis] > 0.0f;
}

VERTEX3D OperaStateDef::Eye() {
  const TirvaneEngineAPI::IShaderState state = m_pViewer->GetShaderState();
  return state.GetStereoEye();
}

VERTEX2D OperaStateDef::ProjectToScreen(const VERTEX3D& point) {
  const TirvaneEngineAPI::IShaderState state = m_pViewer->GetShaderState();
  const VERTEX3D ndc = point * (state.GetViewMatrix() * state.GetProjectionMatrix());
  return VERTEX2D((ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f);
}

bool OperaStateDef::GizmoFrame(OperateableObject& selection, VERTEX3D* position, float* size) {
  *position = selection.GetPostion() * EditingMatrix();
  *size = GetGizmoSize(Eye(), *position, selection.GetRaduis());
  return true;
}

VERTEX2D OperaStateDef::HandleAnchor(int handle, const VERTEX3D& position, float size) {
  if (handle == FreeMove) return ProjectToScreen(position);
  const VERTEX2D a = ProjectToScreen(position + VERTEX3D(0, 0, 0.5f * size));
  switch (handle) {
    case RotatePoint:
      return VERTEX2D(a.x + 0.04f, a.y);
    case RotateBack:
      return VERTEX2D(a.x - 0.04f, a.y);
    case Scale:
      return VERTEX2D(a.x + 0.08f, a.y);
    case ScaleInput:
      return VERTEX2D(a.x + 0.04f * 2.5f, a.y);
    default:
      return a;
  }
}

bool OperaStateDef::IntersectScalePlane(int x, int y, const VERTEX3D& position, const VERTEX3D& eye, VERTEX3D* out) {
  VERTEX3D normal = eye - position;
  normal.normalize();
  const MATH_LIB::Plane plane(normal, position);
  VERTEX3D from, to;
  m_pViewer->GetPickRay(x, y, &from, &to);
  return plane.intersectPoint(from, to, *out);
}

int OperaStateDef::HitTestHandles(int x, int y, VERTEX3D* grab) {
  COperationEngine* engine = Engine();
  if (!engine || !engine->IsEditFlagSet()) return -1;
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  if (!selection) return -1;
  VERTEX3D p;
  float c = 0.0f;
  GizmoFrame(*selection, &p, &c);
  const VERTEX3D eye = Eye();
  const RECT& view = m_pSceneViewer ? m_pSceneViewer->GetClientRect() : RECT{0, 0, 1, 1};
  const float w = std::max(1.0f, static_cast<float>(view.right - view.left));
  const float h = std::max(1.0f, static_cast<float>(view.bottom - view.top));
  const VERTEX2D mouse(x / w, 1.0f - y / h);

  // Image handles, in the order that decides between overlapping ones.
  struct Image {
    int handle;
    float radius;
  };
  std::vector<Image> images{{Rotate, 0.02f}};
  if (selection->bFreeRot()) images.insert(images.end(), {{RotatePoint, 0.02f}, {RotateBack, 0.02f}});
  images.insert(images.end(), {{FreeMove, 0.01f}, {Scale, 0.02f}, {ScaleInput, 0.02f}});
  for (const Image& image : images) {
    if (Distance2D(mouse, HandleAnchor(image.handle, p, c)) >= image.radius) continue;
    if (image.handle == Scale && grab) IntersectScalePlane(x, y, p, eye, grab);
    return m_nHovered = image.handle;
  }

  // Arrows, then squares: the box entered first along the ray wins.
  VERTEX3D from, to;
  m_pViewer->GetPickRay(x, y, &from, &to);
  const LineSegment ray(from, to);
  auto nearest = [&](int first, int last, auto boxOf) {
    int best = -1;
    float bestDistance = 0.0f;
    for (int handle = first; handle <= last; ++handle) {
      VERTEX3D entry, exit;
      if (!ray.ClipToBox(boxOf(handle), entry, exit)) continue;
      const float d = (entry - from).length();
      if (best < 0 || d < bestDistance) {
        best = handle;
        bestDistance = d;
        if (grab) *grab = entry;
      }
    }
    return best;
  };
  int hit = nearest(AxisX, AxisZ, [&](int axis) { return ArrowBox(axis, p, c, eye); });
  if (hit < 0) hit = nearest(PlaneXY, PlaneYZ, [&](int handle) { return SquareBox(handle, p, c, eye); });
  return m_nHovered = hit;
}

// ---- messages -------------------------------------------------------------------------

int OperaStateDef::OnKeyDown(HWND window, WPARAM key) {
  COperationEngine* engine = Engine();
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  CSelectionSet& set = engine->GetSelectionSet();
  if (key == VK_DELETE && selection) {
    selection->OnDelete(engine->GetEdittingNode());
    engine->PushCommand(new CCommandDeleteOrNewObj(*m_pViewer, selection.get(), true));
    set.Select(nullptr);
    return 1;
  }
  if (engine->IsControlHeld()) {
    switch (key) {
      case 'C':
      case 'c':
        if (!selection) break;
        engine->Copy(selection);
        return 1;
      case 'X':
      case 'x':
        if (!selection) break;
        engine->Cut(selection);
        return 1;
      case 'A':
      case 'a':
        set.SelectAll();
        engine->SetState(new OperaStateDef(*m_pViewer, false));
        return 1;
      case 'V':
      case 'v':
        if (engine->Paste() == -1) {
          MessageBoxA(window ? window : m_pViewer->GetHWND(), EngineString(kPasteRefusedText).c_str(),
                      EngineString(kNoticeCaption).c_str(), MB_OK);
        }
        return 1;
      default:
        break;
    }
  }
  if (selection) selection->OnKeyDown(key);
  return 0;
}

int OperaStateDef::OnButtonDown(HWND window, WPARAM wParam, int x, int y) {
  COperationEngine* engine = Engine();
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  CSelectionSet& set = engine->GetSelectionSet();
  SetCapture(window);
  m_bPressed = true;
  m_fDownX = static_cast<float>(x);
  m_fDownY = static_cast<float>(y);
  VERTEX3D grab;
  const int handle = HitTestHandles(x, y, &grab);
  const bool control = (wParam & MK_CONTROL) != 0;
  if (handle < 0) {
    ref_pointer<OperateableObject> before = engine->GetSelection();
    auto* data = dynamic_cast<SceneData*>(scene);
    if (control) {
      set.EnsureRoot();
      if (data) set.AddToSelection(data->PickOperateableAt(x, y, m_pViewer, true, set.GetEdittingPath()));
      scene->Notify(0x100);
    } else {
      if (!before && data) {
        set.EnsureRoot();
        if (!data->PickOperateableAt(x, y, m_pViewer, true, set.GetEdittingPath())) {
          set.ExitGroup();
          scene->Notify(0x100);
        }
      }
      set.SelectAt(CSelectionSet::kActionClick, static_cast<unsigned>(x), static_cast<unsigned>(y));
    }
    ref_pointer<OperateableObject> after = engine->GetSelection();
    m_bSelectionChanged = !(before && after && *before == *after);
    if (after) after->OnSelection();
    if (m_bSelectionChanged) scene->Notify(0x100);
    return 1;
  }
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  if (control) {
    if (!m_bSelectionChanged && selection) StartCopyDrag(handle, grab);
    return 1;
  }
  if (!m_bSelectionChanged && selection) StartHandleDrag(handle, grab);
  return selection ? 1 : 0;
}

bool OperaStateDef::DraggedAway(int x, int y) const {
  return m_bPressed && std::hypot(static_cast<float>(x) - m_fDownX, static_cast<float>(y) - m_fDownY) > 10.0f;
}

ref_pointer<TirvaneEngineAPI::OperaState> OperaStateDef::StartRectangle(WPARAM wParam) {
  COperationEngine* engine = Engine();
  if (!(wParam & MK_CONTROL)) engine->GetSelectionSet().ClearSelection();
  m_pViewer->GetScene()->Notify(0x100);
  ref_pointer<OperaState> rectangle = new COperaStateQuardSel(*m_pViewer, VERTEX2D(m_fDownX, m_fDownY));
  engine->SetState(rectangle.get());
  return rectangle;
}

int OperaStateDef::HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  COperationEngine* engine = Engine();
  if (!scene || !engine) return 0;
  ref_pointer<OperaState> self(this);  // a transition may replace this state
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_KEYDOWN:
      return OnKeyDown(window, wParam);
    case WM_MOUSEMOVE:
      if (!(wParam & MK_LBUTTON) || HitTestHandles(x, y, nullptr) >= 0 || !DraggedAway(x, y)) return 0;
      StartRectangle(wParam);
      return 1;
    case WM_LBUTTONDOWN:
      return OnButtonDown(window, wParam, x, y);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // A drag whose moves were all merged into the release is a rectangle
      // all the same.
      if (message == WM_LBUTTONUP && DraggedAway(x, y) && HitTestHandles(x, y, nullptr) < 0) {
        ref_pointer<OperaState> rectangle = StartRectangle(wParam);
        return rectangle->HandleMessages(window, message, wParam, lParam);
      }
      m_bSelectionChanged = false;
      m_bPressed = false;
      ReleaseCapture();
      if (HitTestHandles(x, y, nullptr) == ScaleInput) {
        ref_pointer<OperateableObject> selection = engine->GetSelection();
        UICallBack* callback = m_pViewer->GetUICallBack();
        float value = selection ? selection->GetScale().x : 1.0f;
        // A factor of zero or below would collapse or mirror the object.
        if (selection && callback && callback->InputValue("Scale", value) && value > 0.0f && std::isfinite(value)) {
          engine->PushCommand(new CCommandTransformObj(*m_pViewer, selection.get()));
          selection->Scale(VERTEX3D(value, value, value));
        }
      }
      return 1;
    }
    case WM_LBUTTONDBLCLK:
      engine->GetSelectionSet().SelectAt(CSelectionSet::kActionEnterGroup, static_cast<unsigned>(x),
                                         static_cast<unsigned>(y));
      m_bSelectionChanged = false;
      ReleaseCapture();
      return 1;
    default:
      return 0;
  }
}

bool OperaStateDef::StartHandleDrag(int handle, const VERTEX3D& grab) {
  COperationEngine* engine = Engine();
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  if (!engine->IsEditFlagSet() || !selection || handle < 0 || handle > FreeMove) return false;
  VERTEX3D p;
  float c = 0.0f;
  GizmoFrame(*selection, &p, &c);
  switch (handle) {
    case Rotate:
      engine->SetState(new OperaStateRotateXOY(VERTEX3D(0, 1, 0), *m_pViewer));
      break;
    case Scale:
      engine->SetState(new OperaStateScale(*m_pViewer, grab));
      break;
    case RotatePoint:
    case RotateBack:
      engine->SetState(new OperaStateRotate(*m_pViewer, handle == RotatePoint ? 1 : 0));
      break;
    case FreeMove:
      engine->SetState(new OperaStateMove(*m_pViewer, FreeMove, VERTEX3D(0, 0, selection->GetZDeltaWhenPutToScene())));
      break;
    default:
      engine->SetState(new OperaStateMove(*m_pViewer, handle, grab - p));
      break;
  }
  return true;
}

bool OperaStateDef::StartCopyDrag(int handle, const VERTEX3D& grab) {
  COperationEngine* engine = Engine();
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  const bool move = (handle >= AxisX && handle <= PlaneYZ) || handle == FreeMove;
  if (!selection || (!move && handle != Rotate)) return false;
  ref_pointer<OperateableObject> copy = selection->Clone(engine->GetEdittingNode());
  // An object that cannot be copied starts nothing, for the turn as well.
  if (!copy) return false;
  if (auto* multi = dynamic_cast<OperatableMulObj*>(copy.get())) {
    bool any = false;
    for (auto& member : multi->GetMembers()) any = any || member;
    if (!any) return false;
  }
  // The copy is one undo step and the drag that follows another, also for
  // the turn (else undoing would leave a copy that no undo removes).
  engine->PushCommand(new CCommandDeleteOrNewObj(*m_pViewer, copy.get(), false));
  // A copy of several is selected member by member, as they were.
  if (auto* multi = dynamic_cast<OperatableMulObj*>(copy.get())) {
    engine->GetSelectionSet().SetSelectionList(multi->GetMembers());
  } else {
    engine->GetSelectionSet().Select(copy);
  }
  if (move) {
    const VERTEX3D p = copy->GetPostion() * EditingMatrix();
    engine->SetState(new OperaStateMove(*m_pViewer, handle, grab - p));
  } else {
    engine->SetState(new OperaStateRotateXOY(VERTEX3D(0, 1, 0), *m_pViewer));
  }
  if (TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene()) scene->Notify(0x100);
  return true;
}

// ---- drawing ---------------------------------------------------------------------------

void OperaStateDef::DrawSelectionHighlight(OperateableObject& object, const MATH_LIB::Matrixd& m, float r, float g,
                                           float b) {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  if (!scene) return;
  if (auto* multi = dynamic_cast<OperatableMulObj*>(&object)) {
    for (auto& member : multi->GetMembers())
      if (member) DrawSelectionHighlight(*member, m, r, g, b);
    return;
  }
  glColor3f(r, g, b);
  if (auto* node = dynamic_cast<OperatableSGNode*>(&object)) {
    auto* renderable = dynamic_cast<SGRenderable*>(node->GetNode());
    if (!renderable) return;
    const MATH_LIB::Matrixd* local = renderable->GetTransform();
    drawPoints(renderable, local ? *local * m : m);
  } else if (auto* direct = dynamic_cast<OperatableSGDirSelRenInc*>(&object)) {
    SGRenderableInstance* instance = direct->GetInstance();
    if (instance && instance->GetRenderable())
      drawPoints(instance->GetRenderable(), instance->GetWorldMatrix(scene->GetViewDir()));
  }
}

void OperaStateDef::DrawAxisArrow(int axis, const VERTEX3D& p, float c, const VERTEX3D& eye) {
  GLfloat width = 1.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  glLineWidth(5.0f);
  const VERTEX3D end = p + Axis(axis) * (FlipSign(eye, p, axis) * c);
  glBegin(GL_LINES);
  glVertex3f(p.x, p.y, p.z);
  glVertex3f(end.x, end.y, end.z);
  glEnd();
  glLineWidth(width);
}

void OperaStateDef::DrawPlaneSquare(int handle, const VERTEX3D& p, float c, const VERTEX3D& eye, bool filled) {
  int a = 0, b = 0;
  PlaneAxes(handle, &a, &b);
  const VERTEX3D da = Axis(a) * (FlipSign(eye, p, a) * 0.3f * c);
  const VERTEX3D db = Axis(b) * (FlipSign(eye, p, b) * 0.3f * c);
  glPolygonMode(GL_FRONT_AND_BACK, filled ? GL_FILL : GL_LINE);
  glBegin(GL_QUADS);
  for (const VERTEX3D& v : {p, p + da, p + da + db, p + db}) glVertex3f(v.x, v.y, v.z);
  glEnd();
}

void OperaStateDef::DrawHandleImage(int handle, const VERTEX2D& centre) {
  const RECT& view = m_pSceneViewer ? m_pSceneViewer->GetClientRect() : RECT{0, 0, 1, 1};
  const float aspect = std::max(1L, static_cast<long>(view.right - view.left)) /
                       static_cast<float>(std::max(1L, static_cast<long>(view.bottom - view.top)));
  const bool large = handle == Rotate || handle == RotatePoint || handle == RotateBack;
  const float hw = large ? 0.02f : 0.01f, hh = hw * aspect;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The handle's picture is a plain square in the handle's colour.
  glBegin(GL_QUADS);
  glVertex3f(centre.x - hw, centre.y - hh, -0.5f);
  glVertex3f(centre.x + hw, centre.y - hh, -0.5f);
  glVertex3f(centre.x + hw, centre.y + hh, -0.5f);
  glVertex3f(centre.x - hw, centre.y + hh, -0.5f);
  glEnd();
  glDisable(GL_BLEND);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void OperaStateDef::DrawGizmo(OperateableObject& selection, int lit, bool images, bool litOnTop) {
  VERTEX3D p;
  float c = 0.0f;
  GizmoFrame(selection, &p, &c);
  const VERTEX3D eye = Eye();
  const float arrows[3][4] = {{0.6f, 0, 0, 0.6f}, {0, 0.6f, 0, 0.6f}, {0, 0, 0.6f, 0.6f}};
  const float squares[3][4] = {{0.6f, 0.6f, 0, 0.6f}, {0.6f, 0, 0.6f, 0.6f}, {0, 0.6f, 0.6f, 0.6f}};
  const float arrowsLit[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const float squaresLit[3][4] = {{1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
  glDepthRange(0.1, 0.2);
  for (int axis = 0; axis < 3; ++axis) {
    glColor4fv(arrows[axis]);
    DrawAxisArrow(axis, p, c, eye);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
  for (int handle : {Rotate, RotatePoint, RotateBack, FreeMove, Scale, ScaleInput}) {
    if (!images || ((handle == RotatePoint || handle == RotateBack) && !selection.bFreeRot())) continue;
    DrawHandleImage(handle, HandleAnchor(handle, p, c));
  }
  for (int handle : {PlaneXY, PlaneXZ, PlaneYZ}) {
    glColor4fv(squares[handle - PlaneXY]);
    DrawPlaneSquare(handle, p, c, eye, false);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (litOnTop) glDepthRange(0.0, 0.0);
  if (lit >= AxisX && lit <= AxisZ) {
    glColor4fv(arrowsLit[lit]);
    DrawAxisArrow(lit, p, c, eye);
  } else if (lit >= PlaneXY && lit <= PlaneYZ) {
    glColor4fv(squaresLit[lit - PlaneXY]);
    DrawPlaneSquare(lit, p, c, eye, true);
  }
  glDepthRange(0.0, 0.1);
  if (images && IsImageHandle(lit)) {
    glColor4f(1, 1, 1, 1);
    DrawHandleImage(lit, HandleAnchor(lit, p, c));
  }
  glDepthRange(0.0, 1.0);
}

long OperaStateDef::DrawInfo() {
  TirvaneEngineAPI::IScene* scene = m_pViewer->GetScene();
  COperationEngine* engine = Engine();
  if (!scene || !engine) return E_FAIL;
  if (scene->GetRenderingParam().EditMode == 0) return 0;
  glLineWidth(2.0f);
  ref_pointer<OperateableObject> selection = engine->GetSelection();
  if (!selection) return 0;
  DrawSelectionHighlight(*selection, EditingMatrix(), 0.0f, 0.0f, 1.0f);
  if (engine->IsEditFlagSet()) DrawGizmo(*selection, m_nHovered, true, false);
  return 0;
}

}  // namespace OperaStateMachine
