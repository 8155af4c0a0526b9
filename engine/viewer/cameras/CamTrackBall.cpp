#include "viewer/cameras/CamTrackBall.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"

// ---- turntable ------------------------------------------------------------------

VERTEX3D CTurnTable::MapToSphere(int x, int y) const {
  // Integer halves; a viewport without extent counts as one pixel wide.
  const int halfW = std::max(m_nWidth / 2, 1), halfH = std::max(m_nHeight / 2, 1);
  const float a = -static_cast<float>(x - m_nLeft - halfW) / (1.1f * static_cast<float>(halfW));
  const float c = static_cast<float>(y - m_nTop - halfH) / (1.1f * static_cast<float>(halfH));
  const float g = a * a + c * c;
  if (g > 1.0f) return VERTEX3D(a, 0.0f, c) / std::sqrt(g);
  return VERTEX3D(a, std::sqrt(1.0f - g), c);
}

void CTurnTable::Press(int x, int y) {
  if (x < m_nLeft || x >= m_nLeft + m_nWidth || y < m_nTop || y >= m_nTop + m_nHeight) return;
  m_bDragging = true;
  m_SavedRotation = m_Rotation;
  m_vPress = MapToSphere(x, y);
}

void CTurnTable::Drag(int x, int y) {
  if (!m_bDragging) return;
  const VERTEX3D p = UnitOrSelf(MapToSphere(x, y));
  const VERTEX3D p0 = UnitOrSelf(m_vPress);
  const float alpha = std::atan2(p.y, p.x) - std::atan2(p0.y, p0.x);
  const float rho = std::sqrt(p.x * p.x + p.y * p.y);
  const float beta = std::atan2(p.z, rho) - std::atan2(p0.z, rho);
  m_Rotation = MATH_LIB::Matrixd::rotate(alpha, 0, 0, 1) * m_SavedRotation * MATH_LIB::Matrixd::rotate(beta, 1, 0, 0);
}

void CTurnTable::Reset() {
  m_Rotation.makeIdentity();
  m_SavedRotation.makeIdentity();
  m_bDragging = false;
}

VERTEX3D CTurnTable::Forward() const { return MATH_LIB::Matrixd::inverse(m_Rotation).preMult(VERTEX3D(0, 1, 0)); }

VERTEX3D CTurnTable::Up() const { return MATH_LIB::Matrixd::inverse(m_Rotation).preMult(VERTEX3D(0, 0, 1)); }

namespace {

// The rotation whose inverse turns (1, 0, 0), (0, 1, 0), (0, 0, 1) into the
// right, forward and up vectors of a look-at frame.
MATH_LIB::Matrixd LookAtRotation(const VERTEX3D& eye, const VERTEX3D& centre, const VERTEX3D& up) {
  VERTEX3D f = centre - eye;
  if (f.normalize() == 0.0f) f = VERTEX3D(0, 1, 0);
  VERTEX3D u = up - f * (f * up);
  if (u.normalize() < 1e-6f) {
    // Up along the view: the world's vertical, or +y when looking straight
    // up or down.
    const VERTEX3D fallback = std::fabs(f.z) < 0.999f ? VERTEX3D(0, 0, 1) : VERTEX3D(0, 1, 0);
    u = fallback - f * (f * fallback);
    u.normalize();
  }
  const VERTEX3D r = f ^ u;
  // Rows r, f, u form the inverse; a rotation's inverse is its transpose.
  return MATH_LIB::Matrixd(r.x, f.x, u.x, 0, r.y, f.y, u.y, 0, r.z, f.z, u.z, 0, 0, 0, 0, 1);
}

}  // namespace

// ---- trackball ------------------------------------------------------------------

CCamTrackBall::CCamTrackBall(TirvaneEngineAPI::ISceneViewer* viewer) : CCameraControler(viewer) {
  m_nType = TirvaneEngineAPI::kViewerCameraTrackBall;
  m_bKeysDrive = false;
}

void CCamTrackBall::SetViewport(RECT rect) {
  CCameraControler::SetViewport(rect);
  m_TurnTable.m_nLeft = rect.left;
  m_TurnTable.m_nTop = rect.top;
  m_TurnTable.m_nWidth = rect.right - rect.left;
  m_TurnTable.m_nHeight = rect.bottom - rect.top;
}

void CCamTrackBall::SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) {
  if (!eye || !centre) return;
  CCameraControler::SetView(eye, centre, up);
  // A view set from outside (an animation, a page) ends a pan drag whose
  // release the camera may never see: its last step is not added to the
  // new view at the next update.
  m_bPanDrag = false;
  m_fMaxRadius = FLT_MAX;
  m_fOrbitRadius = (m_vCentre - m_vEye).length();
  m_TurnTable.m_Rotation = LookAtRotation(m_vEye, m_vCentre, m_vUp);
  m_TurnTable.m_SavedRotation = m_TurnTable.m_Rotation;
  m_bNeedsUpdate = true;
}

void CCamTrackBall::ResetView() {
  VERTEX3D eye = m_vHomeEye, centre = m_vHomeCentre, up(0, 1, 0);
  CCameraControler::SetView(&eye, &centre, &up);
  m_TurnTable.Reset();
  // The reset shows at the next step without waiting for input.
  m_bNeedsUpdate = true;
}

bool CCamTrackBall::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RECT client;
  if (GetClientRect(ViewerWindow(), &client)) {
    m_TurnTable.m_nWidth = client.right - client.left;
    m_TurnTable.m_nHeight = client.bottom - client.top;
  }
  const bool handled = CCameraControler::HandleMessage(window, message, wParam, lParam);
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return handled;
  m_bPanDrag = false;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const bool shift = (wParam & MK_SHIFT) != 0;
  const bool orbitPress = message == WM_MBUTTONDOWN || message == WM_MBUTTONDBLCLK || message == WM_LBUTTONDOWN;
  if (orbitPress) {
    m_Picked = GetMsgPickedPos(*scene, *m_pViewer, lParam);
    if (!shift) {
      m_TurnTable.Press(x, y);
      m_vCentre = m_vEye + UnitOrSelf(m_vCentre - m_vEye) * m_Picked.distance;
      m_fOrbitRadius = (m_vCentre - m_vEye).length();
    }
  } else if (message == WM_RBUTTONDOWN) {
    m_Picked = GetMsgPickedPos(*scene, *m_pViewer, lParam);
  } else if (message == WM_MOUSEMOVE) {
    const bool rightPan = (wParam & MK_RBUTTON) && !(wParam & (MK_LBUTTON | MK_MBUTTON));
    if (rightPan || (shift && (wParam & MK_MBUTTON))) {
      m_bPanDrag = true;
      m_TurnTable.m_bDragging = false;
    } else if (!shift) {
      m_TurnTable.Drag(x, y);
    }
  } else if ((message == WM_MBUTTONUP && !shift) || message == WM_LBUTTONUP) {
    m_TurnTable.m_bDragging = false;
  }
  const bool dragging = m_bMiddleDown || m_bLeftDown || m_bRightDown;
  if (((dragging && message == WM_MOUSEMOVE) || message == WM_MOUSEWHEEL) && IsSameWindow(window, ViewerWindow())) {
    m_bNeedsUpdate = true;
    if (message == WM_MOUSEWHEEL) m_Picked = GetMsgPickedPosWheel(*scene, *m_pViewer, lParam);
  }
  return handled;
}

void CCamTrackBall::Pan(const VERTEX3D& up) {
  if (m_bPanDrag && HasSmoothedMovement()) {
    m_vPanOffset = PanStep(up, m_Picked.distance);
    m_vEye += m_vPanOffset;
    m_vCentre += m_vPanOffset;
  }
  m_vPanOffset = VERTEX3D();
}

void CCamTrackBall::Zoom(const VERTEX3D& forward, float sceneRadius) {
  const float k = static_cast<float>(m_nWheelSteps);
  const float step =
      std::min(sceneRadius, std::max(sceneRadius * 0.001f, std::sqrt(0.2f) * 0.2f * m_Picked.distance)) * k;
  const VERTEX3D v = UnitOrSelf(m_Picked.point - m_vEye);
  m_fOrbitRadius -= step;
  m_fOrbitRadius = std::min(m_fOrbitRadius, m_fMaxRadius);
  m_fOrbitRadius = std::max(m_fOrbitRadius, sceneRadius * 0.001f);
  m_vEye += v * step;
  m_vCentre = m_vEye + forward * m_fOrbitRadius;
}

void CCamTrackBall::MoveByKeys(const VERTEX3D& forward, const VERTEX3D& up, float step) {
  // Level directions; looking straight down, the up vector points ahead.
  VERTEX3D ahead(forward.x, forward.y, 0.0f);
  if (ahead.normalize() < 1e-4f) {
    ahead = VERTEX3D(up.x, up.y, 0.0f);
    ahead.normalize();
  }
  const VERTEX3D vertical(0, 0, 1);
  const VERTEX3D right = ahead ^ vertical;
  m_vCentre += (ahead * KeyDirection(kNavForward, kNavBack) + right * KeyDirection(kNavRight, kNavLeft) +
                vertical * KeyDirection(kNavUp, kNavDown)) *
               step;
}

void CCamTrackBall::Update(float seconds) {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  if (!m_bNeedsUpdate && m_nKeysDown == 0 && m_nWheelSteps == 0) return;
  m_bNeedsUpdate = false;
  // The look refreshes the smoothed movement that the pan uses; the
  // trackball does not turn by the look deltas.
  if (m_nButtonMask) MouseLook();
  const VERTEX3D f = m_TurnTable.Forward(), u = m_TurnTable.Up();
  const float radius = scene->GetRadius();
  RenderingParam& param = scene->GetRenderingParam();
  // The walk camera's pace: 10 units a second times the move speed.
  if (MovingKeyDown()) MoveByKeys(f, u, 10.0f * param.MoveSpeed * seconds);
  m_vEye = m_vCentre - f * m_fOrbitRadius;
  if (m_nWheelSteps == 0) {
    Pan(u);
  } else if (param.ParallelProjection) {
    param.ParallelZoom *= 1.0f - 0.1f * static_cast<float>(m_nWheelSteps);
  } else if (m_nWheelMode == 8) {
    Zoom(f, radius);
  }
  const float floor = param.GroundHeight + radius * 0.001f;
  if (m_vEye.z < floor) {
    const float rise = floor - m_vEye.z;
    m_vEye.z += rise;
    m_vCentre.z += rise;
  }
  m_nWheelSteps = 0;
  m_vUp = u;
}

// ---- orthographic ---------------------------------------------------------------

CCamOrtho::CCamOrtho(TirvaneEngineAPI::ISceneViewer* viewer) : CCameraControler(viewer), m_fMaxHeight(FLT_MAX) {
  m_nType = TirvaneEngineAPI::kViewerCameraOrtho;
  m_vEye = VERTEX3D(0, 400, 0);
  m_vCentre = VERTEX3D(0, 0, 0);
}

void CCamOrtho::SetHeightRange(float minimum, float maximum) {
  m_fMinHeight = minimum;
  m_fMaxHeight = std::max(minimum, maximum);
}

void CCamOrtho::SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D*) {
  if (!eye || !centre) return;
  m_fHeight = (*centre - *eye).length();
  m_vEye = *eye;
  m_vCentre = *centre;
}

bool CCamOrtho::OnSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RECT client;
  GetClientRect(window, &client);
  CCameraControler::HandleMessage(window, message, wParam, lParam);
  return false;
}

void CCamOrtho::Update(float seconds) {
  if (IsKeyDown(kNavHome)) CCameraControler::ResetView();
  if (m_nButtonMask) MouseLook();
  if (m_nWheelSteps != 0) {
    m_fHeight -= static_cast<float>(m_nWheelSteps) * m_fHeight * 0.1f;
    m_fHeight = std::clamp(m_fHeight, m_fMinHeight, m_fMaxHeight);
    m_nWheelSteps = 0;
  }
  m_vPanStep = VERTEX3D();
  if (m_bRightDown && (m_fSmoothDx != 0.0f || m_fSmoothDy != 0.0f)) {
    // Direction and length apart, so a great height cannot overflow the
    // step into an infinite or undefined one.
    VERTEX3D direction(-m_fSmoothDx, m_fSmoothDy, 0);
    const float pixels = direction.normalize();
    const float step = pixels * seconds * 0.3f;
    m_vPanStep = direction * (std::min(step, 0.1f) * m_fHeight);
  }
  m_vCentre += m_vPanStep;
  m_vPanStep = VERTEX3D();
  m_vEye = m_vCentre + VERTEX3D(0, 0, m_fHeight);
  m_vUp = VERTEX3D(0, 1, 0);
}
