#include "viewer/cameras/CameraControler.h"

#include <algorithm>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"

namespace {

constexpr int kWheelDelta = 120;

int ButtonBit(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return kButtonLeft;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return kButtonMiddle;
    default:
      return kButtonRight;
  }
}

}  // namespace

float CursorOffset(int32_t to, int32_t from) {
  return static_cast<float>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
}

VERTEX3D UnitOrSelf(const VERTEX3D& v) {
  VERTEX3D u = v;
  u.normalize();
  return u;
}

CCameraControler::CCameraControler(TirvaneEngineAPI::ISceneViewer* viewer) : m_pViewer(viewer) {
  GetCursorPos(&m_LastCursor);
}

TirvaneEngineAPI::IScene* CCameraControler::Scene() const { return m_pViewer ? m_pViewer->GetScene() : nullptr; }

HWND CCameraControler::ViewerWindow() const { return m_pViewer ? m_pViewer->GetHWND() : nullptr; }

void CCameraControler::ResetView() {
  VERTEX3D eye = m_vHomeEye, centre = m_vHomeCentre, up(0, 1, 0);
  SetView(&eye, &centre, &up);
}

void CCameraControler::SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) {
  if (!eye || !centre) return;
  m_vEye = m_vHomeEye = *eye;
  m_vCentre = m_vHomeCentre = *centre;
  if (up) m_vUp = *up;
  m_fDistance = (*centre - *eye).length();
}

void CCameraControler::SetProjection(float fov, float aspect, float nearPlane, float farPlane) {
  m_Projection[0] = fov;
  m_Projection[1] = aspect;
  m_Projection[2] = nearPlane;
  m_Projection[3] = farPlane;
}

void CCameraControler::GetView(VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) {
  if (eye) *eye = m_vEye;
  if (target) {
    // Without a scene the radius counts as 1, as for a scene without a box.
    TirvaneEngineAPI::IScene* scene = Scene();
    const float radius = scene ? scene->GetRadius() : 1.0f;
    *target = m_vEye + UnitOrSelf(m_vCentre - m_vEye) * (radius * 0.001f);
  }
  if (up) *up = m_vUp;
}

void CCameraControler::GetProjection(float* fov, float* aspect, float* nearPlane, float* farPlane) {
  float* out[4] = {fov, aspect, nearPlane, farPlane};
  for (int i = 0; i < 4; ++i) {
    if (out[i]) *out[i] = m_Projection[i];
  }
}

bool CCameraControler::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsSameWindow(window, ViewerWindow())) return false;
  switch (message) {
    case WM_KEYDOWN: {
      const int k = MapKey(static_cast<UINT>(wParam));
      if (k < kNavKeyCount && !(m_Keys[k] & 1)) {
        m_Keys[k] = 0x81;
        ++m_nKeysDown;
      }
      return false;
    }
    case WM_KEYUP: {
      // Only a key that counts as held is let go, so the count never drops
      // below the number of keys held (nor below zero).
      const int k = MapKey(static_cast<UINT>(wParam));
      if (k < kNavKeyCount && (m_Keys[k] & 1)) {
        m_Keys[k] &= ~1;
        --m_nKeysDown;
      }
      return false;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (PtInRect(m_Viewport, p)) {
        const int bit = ButtonBit(message);
        m_nButtonMask |= bit;
        (bit == kButtonLeft ? m_bLeftDown : bit == kButtonMiddle ? m_bMiddleDown : m_bRightDown) = true;
      }
      SetCapture(window);
      GetCursorPos(&m_LastCursor);
      return true;
    }
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
      const int bit = ButtonBit(message);
      m_nButtonMask &= ~bit;
      (bit == kButtonLeft ? m_bLeftDown : bit == kButtonMiddle ? m_bMiddleDown : m_bRightDown) = false;
      ReleaseCapture();
      return false;
    }
    case WM_MOUSEWHEEL: {
      const POINT p{LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam))};
      RECT frame;
      if (!GetWindowRect(window, &frame) || !PtInRect(frame, p)) return false;
      m_nWheelSteps = static_cast<int16_t>(HIWORD(wParam)) / kWheelDelta;
      return true;
    }
    default:
      return false;
  }
}

int CCameraControler::ResetInput() {
  for (uint8_t& key : m_Keys) key &= ~1;
  m_nKeysDown = 0;
  m_nButtonMask = 0;
  m_bLeftDown = m_bMiddleDown = m_bRightDown = false;
  return 0;
}

bool CCameraControler::MovingKeyDown() {
  for (int k = kNavLeft; k <= kNavDown; ++k) {
    if (IsKeyDown(k)) return true;
  }
  return false;
}

float CCameraControler::KeyDirection(int plus, int minus) {
  return (IsKeyDown(plus) ? 1.0f : 0.0f) - (IsKeyDown(minus) ? 1.0f : 0.0f);
}

bool CCameraControler::IsKeyDown(int index) { return index >= 0 && index < kNavKeyCount && (m_Keys[index] & 1); }

int CCameraControler::MapKey(UINT virtualKey) {
  static const struct {
    UINT keys[3];
    int index;
  } kTable[] = {
      {{VK_LEFT, 'A', VK_NUMPAD4}, kNavLeft},      {{VK_RIGHT, 'D', VK_NUMPAD6}, kNavRight},
      {{VK_UP, 'W', VK_NUMPAD8}, kNavForward},     {{VK_DOWN, 'S', VK_NUMPAD2}, kNavBack},
      {{VK_PRIOR, 'E', VK_NUMPAD9}, kNavUp},       {{VK_NEXT, 'Q', VK_NUMPAD3}, kNavDown},
      {{VK_HOME, VK_HOME, VK_HOME}, kNavHome},     {{VK_CONTROL, VK_CONTROL, VK_CONTROL}, kNavControl},
      {{VK_SHIFT, VK_SHIFT, VK_SHIFT}, kNavShift},
  };
  for (const auto& entry : kTable) {
    if (std::find(std::begin(entry.keys), std::end(entry.keys), virtualKey) != std::end(entry.keys))
      return entry.index;
  }
  return kNavNone;
}

void CCameraControler::SetBoxClamp(bool on, VERTEX3D minimum, VERTEX3D maximum) {
  m_bBoxClamp = on;
  m_vBoxMin = minimum;
  m_vBoxMax = maximum;
}

void CCameraControler::MouseLook() {
  POINT cursor = m_LastCursor;
  GetCursorPos(&cursor);
  const float dx = CursorOffset(cursor.x, m_LastCursor.x);
  const float dy = CursorOffset(cursor.y, m_LastCursor.y);
  m_LastCursor = cursor;
  RECT desktop;
  if (m_bRecentreCursor && GetDesktopRect(&desktop)) {
    const POINT centre{(desktop.left + desktop.right) / 2, (desktop.top + desktop.bottom) / 2};
    SetCursorPos(centre.x, centre.y);
    m_LastCursor = centre;
  }
  const float g = 1.0f / m_fSmoothing;
  m_fSmoothDx = dx * g + (1.0f - g) * m_fSmoothDx;
  m_fSmoothDy = dy * g + (1.0f - g) * m_fSmoothDy;
  m_fYawDelta = m_fSmoothDx * 0.01f;
  m_fPitchDelta = m_fSmoothDy * 0.01f;
}

VERTEX3D CCameraControler::PanStep(const VERTEX3D& up, float pickedDistance) const {
  const VERTEX3D d = UnitOrSelf(m_vCentre - m_vEye);
  const VERTEX3D r = up ^ d;
  return (r * m_fSmoothDx - (r ^ d) * m_fSmoothDy) * (0.001f * pickedDistance);
}

void CCameraControler::ClampEyeToBox() {
  // The lower bound wins for a box given upside down.
  for (int i = 0; i < 3; ++i) m_vEye[i] = std::max(m_vBoxMin[i], std::min(m_vEye[i], m_vBoxMax[i]));
}
