#pragma once
// CCameraControler: what the viewer's three cameras share. The view and its
// home position, four stored projection values, the table of navigation
// keys, the mouse buttons and wheel, the smoothed mouse look and the
// viewport in which button presses count.
//
// Input state (keys, buttons, wheel steps) lives between frames: keys change
// only with key messages and ResetInput, the wheel steps are used up by the
// next Update. Threads: the UI thread. The viewer owns its cameras and
// outlives them.

#include <climits>
#include <cstdint>

#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"


// Navigation key indices.
enum NavigationKey : int {
  kNavLeft = 0,
  kNavRight = 1,
  kNavForward = 2,
  kNavBack = 3,
  kNavUp = 4,
  kNavDown = 5,
  kNavHome = 6,
  kNavControl = 7,
  kNavShift = 8,
  kNavKeyCount = 9,
  kNavNone = 255,
};

// Mouse-button bits of the button mask.
constexpr int kButtonLeft = 1;
constexpr int kButtonMiddle = 2;
constexpr int kButtonRight = 4;

class CCameraControler : public TirvaneEngineAPI::ICameraControl {
 public:
  // The viewer is not owned; the last cursor position is read here.
  explicit CCameraControler(TirvaneEngineAPI::ISceneViewer* viewer);

  void ResetView() override;
  void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) override;
  void SetProjection(float fov, float aspect, float nearPlane, float farPlane) override;
  void GetView(VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) override;
  void GetProjection(float* fov, float* aspect, float* nearPlane, float* farPlane) override;
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  int ResetInput() override;
  bool IsKeyDown(int index) override;
  float HumanHeightDefault() override { return 0.0f; }

  virtual void SetViewport(RECT rect) { m_Viewport = rect; }
  virtual int MapKey(UINT virtualKey);

  // ---- inspection and settings ----------------------------------------------
  int GetType() const { return m_nType; }
  int GetKeysDown() const { return m_nKeysDown; }
  int GetButtonMask() const { return m_nButtonMask; }
  int GetWheelSteps() const { return m_nWheelSteps; }
  VERTEX3D GetEye() const { return m_vEye; }
  VERTEX3D GetCentre() const { return m_vCentre; }
  VERTEX3D GetUp() const { return m_vUp; }
  VERTEX3D GetHomeEye() const { return m_vHomeEye; }
  VERTEX3D GetHomeCentre() const { return m_vHomeCentre; }
  float GetDistance() const { return m_fDistance; }
  const RECT& GetViewport() const { return m_Viewport; }
  float GetSmoothedDx() const { return m_fSmoothDx; }
  float GetSmoothedDy() const { return m_fSmoothDy; }
  void SetInvertPitch(bool on) { m_bInvertPitch = on; }
  void SetKeysDrive(bool on) { m_bKeysDrive = on; }
  void SetVerticalKeys(bool on) { m_bVerticalKeys = on; }
  void SetBoxClamp(bool on, VERTEX3D minimum, VERTEX3D maximum);
  void SetRecentreCursor(bool on) { m_bRecentreCursor = on; }
  void SetSmoothing(float divisor) { m_fSmoothing = divisor; }

 protected:
  TirvaneEngineAPI::IScene* Scene() const;
  HWND ViewerWindow() const;
  // One of the moving keys (left, right, forward, back, up, down) is held.
  bool MovingKeyDown();
  // -1, 0 or +1 along the axis the two keys drive.
  float KeyDirection(int plus, int minus);
  // Reads the cursor, smooths its movement and sets the look deltas.
  void MouseLook();
  // Each coordinate of the eye kept inside the clamp box.
  void ClampEyeToBox();
  // The smoothed cursor movement is not zero.
  bool HasSmoothedMovement() const { return m_fSmoothDx != 0.0f || m_fSmoothDy != 0.0f; }
  // The offset one pan step moves the eye and the centre by: the smoothed
  // cursor movement across the view plane, scaled by the distance to the
  // picked point so that the point under the cursor keeps up with it.
  VERTEX3D PanStep(const VERTEX3D& up, float pickedDistance) const;

  int m_nType = 0;
  int m_nKeysDown = 0;
  uint8_t m_Keys[kNavKeyCount] = {};
  POINT m_LastCursor;
  bool m_bLeftDown = false;
  bool m_bMiddleDown = false;
  bool m_bRightDown = false;
  int m_nButtonMask = 0;
  int m_nWheelSteps = 0;
  float m_fSmoothDx = 0.0f;
  float m_fSmoothDy = 0.0f;
  float m_fSmoothing = 2.0f;
  VERTEX3D m_vHomeEye{0, 0, 0};
  VERTEX3D m_vHomeCentre{0, 0, 1};
  VERTEX3D m_vEye{0, 0, 0};
  VERTEX3D m_vCentre{0, 0, 1};
  VERTEX3D m_vUp{0, 1, 0};
  float m_fDistance = 1.0f;
  RECT m_Viewport{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  VERTEX3D m_vVelocity;
  float m_fYawDelta = 0.0f;
  float m_fPitchDelta = 0.0f;
  float m_Projection[4] = {0.785398f, 1.0f, 1.0f, 8000.0f};
  bool m_bInvertPitch = false;
  bool m_bKeysDrive = true;
  bool m_bVerticalKeys = true;
  bool m_bBoxClamp = false;
  VERTEX3D m_vBoxMin{-1, -1, -1};
  VERTEX3D m_vBoxMax{1, 1, 1};
  bool m_bRecentreCursor = false;
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
};

// The unit vector of v, or v itself when its length is 0.
VERTEX3D UnitOrSelf(const VERTEX3D& v);

// The cursor's movement from `from` to `to` in pixels (any two positions,
// without integer overflow).
float CursorOffset(int32_t to, int32_t from);
