#include "viewer/cameras/CamConFirPer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/SceneData.h"
#include "foundation/math/MathLib.h"
#include "lightmap/rays/SGIntersectorC.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kHumanHeightMetres = 1.6f;

// The nearest triangle hit on the segment itself (hits past its end and
// the attachment boxes of the editor's markers do not block a walk).
bool FirstHitOnSegment(SGIntersectorCImp& picker, const VERTEX3D& from, const VERTEX3D& to, SGHit* out) {
  const float length = (to - from).length();
  picker.Intersect(from, to, UnitOrSelf(to - from), true, true, true);
  picker.Query(true);
  for (const auto& [distance, hit] : picker.m_Hits) {
    if (!hit.m_pInstance) continue;
    if (distance > length) break;
    *out = hit;
    return true;
  }
  return false;
}

SGIntersectorCImp* PickingIntersector(TirvaneEngineAPI::IScene* scene) {
  auto* data = dynamic_cast<SceneData*>(scene);
  return data ? data->GetIntersector() : nullptr;
}

}  // namespace

CCamConFirPer::CCamConFirPer(TirvaneEngineAPI::ISceneViewer* viewer) : CCameraControler(viewer) {
  m_nType = TirvaneEngineAPI::kViewerCameraWalk;
}

float CCamConFirPer::HumanHeightDefault() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return 0.0f;
  // A unit size that is not a positive number counts as metres.
  const float unit = scene->GetRenderingParam().UnitSize;
  return (unit > 0.0f && std::isfinite(unit)) ? kHumanHeightMetres / unit : kHumanHeightMetres;
}

void CCamConFirPer::SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) {
  if (!eye || !centre) return;
  CCameraControler::SetView(eye, centre, up);
  if (!Scene()) return;
  m_fEyeHeight = HumanHeightDefault();
  const VERTEX3D d = UnitOrSelf(m_vCentre - m_vEye);
  m_fYaw = -std::atan2(d.x, d.y);
  m_fPitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
}

bool CCamConFirPer::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool handled = CCameraControler::HandleMessage(window, message, wParam, lParam);
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return handled;
  if (message == WM_MBUTTONDOWN || message == WM_MBUTTONDBLCLK) {
    m_Picked = GetMsgPickedPos(*scene, *m_pViewer, lParam);
    m_bPanDrag = false;
  } else if (message == WM_MOUSEWHEEL) {
    m_Picked = GetMsgPickedPosWheel(*scene, *m_pViewer, lParam);
    m_bPanDrag = false;
  } else {
    m_bPanDrag = message == WM_MOUSEMOVE && (wParam & MK_SHIFT) && (wParam & MK_MBUTTON);
  }
  return handled;
}

bool CCamConFirPer::IsMoving() { return MovingKeyDown() || (m_nButtonMask & kButtonLeft) != 0; }

void CCamConFirPer::ComputeVelocity(float seconds, float speed) {
  if (!m_bKeysDrive) {
    m_vVelocity = VERTEX3D();
    return;
  }
  if (m_nButtonMask & kButtonLeft) {
    if (!m_bWalkDragging) GetCursorPos(&m_WalkStart);
    m_bWalkDragging = true;
  } else {
    m_bWalkDragging = false;
  }
  float forward = 10.0f * KeyDirection(kNavForward, kNavBack);
  const float vertical = m_bVerticalKeys ? 10.0f * KeyDirection(kNavUp, kNavDown) : 0.0f;
  const float strafe = 10.0f * KeyDirection(kNavRight, kNavLeft);
  if (m_bWalkDragging) {
    POINT cursor = m_WalkStart;
    GetCursorPos(&cursor);
    forward += std::clamp(CursorOffset(m_WalkStart.y, cursor.y), -300.0f, 300.0f) * 0.3f;
    const float t = std::clamp(CursorOffset(m_WalkStart.x, cursor.x), -600.0f, 600.0f) * speed * 0.0005f * seconds;
    const float turn = std::min(std::fabs(t), 0.4f * seconds);
    m_fYawDelta = t > 0.0f ? -turn : t < 0.0f ? turn : 0.0f;
    m_fPitchDelta = 0.0f;
  }
  m_vVelocity = VERTEX3D(strafe, forward, vertical) * (speed * seconds);
}

void CCamConFirPer::Collide(VERTEX3D& m) {
  SGIntersectorCImp* picker = PickingIntersector(Scene());
  const float length = m.length();
  if (!picker || !(length > 0.0f)) return;
  const float h = m_fEyeHeight;
  const VERTEX3D body = m_vEye - VERTEX3D(0, 0, h * 0.5f);
  const VERTEX3D dir = m * (1.0f / length);
  SGHit hit;
  if (FirstHitOnSegment(*picker, body, body + dir * (0.4f * h), &hit)) {
    const VERTEX3D n = hit.m_vNormal;
    VERTEX3D w(n.y, -n.x, 0.0f);
    if (w * dir < 0.0f) w = -w;
    w.normalize();
    m = w * ((1.0f - std::fabs(dir * n)) * length * 0.1f);
  }
  if (FirstHitOnSegment(*picker, body, body - VERTEX3D(0, 0, 5.0f * h), &hit) && hit.m_fDistance > 0.0f &&
      hit.m_fDistance < 5.0f * h) {
    m.x += hit.m_vPos.x - m_vEye.x;
    m.y += hit.m_vPos.y - m_vEye.y;
    m.z += hit.m_vPos.z + h - m_vEye.z;
  }
}

void CCamConFirPer::ApplyPan(const VERTEX3D& up) {
  if (m_bPanDrag && HasSmoothedMovement()) {
    m_vPanOffset = PanStep(up, m_Picked.distance);
    m_vCentre += m_vPanOffset;
    m_vEye += m_vPanOffset;
    m_fEyeHeight += m_vPanOffset.z;
  }
  m_vPanOffset = VERTEX3D();
  m_bPanDrag = false;
}

void CCamConFirPer::ApplyWheel() {
  if (m_nWheelSteps == 0) return;
  TirvaneEngineAPI::IScene* scene = Scene();
  RenderingParam& param = scene->GetRenderingParam();
  const float k = static_cast<float>(m_nWheelSteps);
  if (param.ParallelProjection) {
    param.ParallelZoom *= 1.0f - 0.1f * k;
  } else {
    const float radius = scene->GetRadius();
    const float x = m_Picked.distance;
    // A scene without extent gives no step (and no division by its radius).
    const float reach = radius > 0.0f ? std::sqrt(x / radius) * x * 0.05f : 0.0f;
    const float step = std::min(radius, std::max(radius * 0.01f, reach)) * k;
    const VERTEX3D v = UnitOrSelf(m_Picked.point - m_vEye);
    m_vEye += v * step;
    m_vCentre += v * step;
    m_fEyeHeight += v.z * step;
  }
  m_nWheelSteps = 0;
}

void CCamConFirPer::Update(float seconds) {
  if (IsKeyDown(kNavHome)) ResetView();
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  if ((m_nLookButtons & m_nButtonMask) || m_bFreeLook) MouseLook();
  ComputeVelocity(seconds, scene->GetRenderingParam().MoveSpeed);
  if (m_bPanDrag || IsKeyDown(kNavShift)) m_fYawDelta = m_fPitchDelta = 0.0f;
  if (m_fYawDelta != 0.0f || m_fPitchDelta != 0.0f) {
    m_fYaw -= m_fYawDelta;
    m_fPitch -= m_bInvertPitch ? -m_fPitchDelta : m_fPitchDelta;
    m_fPitch = std::clamp(m_fPitch, -kHalfPi, kHalfPi);
    m_fYawDelta = m_fPitchDelta = 0.0f;
  }
  // Orientation: pitch about x, then yaw about z (row vectors); walking
  // stays horizontal whatever the pitch.
  const MATH_LIB::Matrixd yaw = MATH_LIB::Matrixd::rotate(m_fYaw, 0, 0, 1);
  const MATH_LIB::Matrixd rotation = MATH_LIB::Matrixd::rotate(m_fPitch, 1, 0, 0) * yaw;
  const VERTEX3D forward = rotation.transform3x3(VERTEX3D(0, 1, 0));
  const VERTEX3D up = rotation.transform3x3(VERTEX3D(0, 0, 1));
  VERTEX3D m = yaw.transform3x3(m_vVelocity);
  Collide(m);
  m_vEye += m;
  if (m_bBoxClamp) ClampEyeToBox();
  m_vCentre = m_vEye + forward * m_fDistance;
  ApplyPan(up);
  ApplyWheel();
  m_vUp = up;
  m_fEyeHeight = std::max(m_fEyeHeight, 0.2f * HumanHeightDefault());
}

bool CCamConFirPer::DrawInfo() {
  if (m_nButtonMask & kButtonLeft) {
    POINT p = m_WalkStart;
    ScreenToClient(ViewerWindow(), &p);
    const float width = static_cast<float>(m_pViewer->GetRenderWidth());
    const float height = static_cast<float>(m_pViewer->GetRenderHeight());
    const float x = static_cast<float>(p.x), y = height - static_cast<float>(p.y);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDepthRange(0, 0.001);
    glLineWidth(4);
    glColor3f(0.7f, 0.7f, 0.7f);
    glBegin(GL_LINES);
    glVertex3f(x - 10, y, -0.1f);
    glVertex3f(x + 10, y, -0.1f);
    glVertex3f(x, y - 10, -0.1f);
    glVertex3f(x, y + 10, -0.1f);
    glEnd();
    glColor3f(1, 1, 1);
    glDepthRange(0, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  glLineWidth(1);
  return true;
}
