#include "viewer/cameras/CameraControler.h"

#include <gtest/gtest.h>

#include "platform/Messages.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;

// The shared behaviour alone.
class PlainCamera : public CCameraControler {
 public:
  using CCameraControler::CCameraControler;
  using CCameraControler::MouseLook;
  void Update(float) override {}
  bool IsMoving() override { return false; }
  bool IsWalkMode() override { return false; }
  bool DrawInfo() override { return true; }
  float YawDelta() const { return m_fYawDelta; }
  float PitchDelta() const { return m_fPitchDelta; }
};

class CameraControlerTest : public ::testing::Test {
 protected:
  CameraControlerTest() {
    viewer.scene = &scene;
    camera = new PlainCamera(&viewer);
    viewer.camera = camera.get();
  }
  bool Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return camera->HandleMessage(&viewer.window, message, w, l); }

  ScriptedWindowSystem windows;
  PickScene scene;
  CameraTestViewer viewer;
  ref_pointer<PlainCamera> camera;
};

TEST_F(CameraControlerTest, NavigationKeysMapToTheirIndices) {
  const struct {
    UINT key;
    int index;
  } cases[] = {
      {VK_LEFT, 0},   {'A', 0},  {VK_NUMPAD4, 0}, {VK_RIGHT, 1},  {'D', 1},      {VK_NUMPAD6, 1}, {VK_UP, 2},
      {'W', 2},       {VK_NUMPAD8, 2}, {VK_DOWN, 3}, {'S', 3},    {VK_NUMPAD2, 3}, {VK_PRIOR, 4}, {'E', 4},
      {VK_NUMPAD9, 4}, {VK_NEXT, 5}, {'Q', 5},    {VK_NUMPAD3, 5}, {VK_HOME, 6},  {VK_CONTROL, 7}, {VK_SHIFT, 8},
      {'X', 255},     {VK_END, 255}, {VK_NUMPAD5, 255}, {'a', 255},
  };
  for (const auto& c : cases) EXPECT_EQ(camera->MapKey(c.key), c.index) << c.key;
}

TEST_F(CameraControlerTest, KeysCountOncePerPressAndNeverBelowZero) {
  EXPECT_FALSE(Send(WM_KEYDOWN, 'W'));
  EXPECT_FALSE(Send(WM_KEYDOWN, 'W'));  // repeated press
  EXPECT_TRUE(camera->IsKeyDown(kNavForward));
  EXPECT_EQ(camera->GetKeysDown(), 1);
  Send(WM_KEYDOWN, VK_SHIFT);
  EXPECT_EQ(camera->GetKeysDown(), 2);
  EXPECT_FALSE(Send(WM_KEYUP, 'W'));
  Send(WM_KEYUP, 'W');  // released twice
  Send(WM_KEYUP, 'D');  // never pressed
  Send(WM_KEYUP, 'X');  // not a navigation key
  EXPECT_FALSE(camera->IsKeyDown(kNavForward));
  EXPECT_EQ(camera->GetKeysDown(), 1);
  // A release after ResetInput forgot the key leaves the count alone.
  camera->ResetInput();
  Send(WM_KEYDOWN, 'A');
  Send(WM_KEYUP, VK_SHIFT);
  EXPECT_EQ(camera->GetKeysDown(), 1);
  EXPECT_FALSE(camera->IsKeyDown(-1));
  EXPECT_FALSE(camera->IsKeyDown(9));
}

TEST_F(CameraControlerTest, ButtonsCountInsideTheViewportAndAlwaysCapture) {
  camera->SetViewport(RECT{0, 0, 100, 100});
  const struct {
    UINT down, up;
    int bit;
  } buttons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, 1}, {WM_MBUTTONDOWN, WM_MBUTTONUP, 2}, {WM_RBUTTONDOWN, WM_RBUTTONUP, 4}};
  for (const auto& b : buttons) {
    EXPECT_TRUE(Send(b.down, 0, MAKELPARAM(10, 99)));
    EXPECT_EQ(camera->GetButtonMask(), b.bit);
    EXPECT_EQ(windows.capture, &viewer.window);
    EXPECT_FALSE(Send(b.up, 0, MAKELPARAM(10, 99)));
    EXPECT_EQ(camera->GetButtonMask(), 0);
    EXPECT_EQ(windows.capture, nullptr);
    // Outside (right and bottom edges do not count; a negative point
    // stays negative): handled and captured, no bit.
    for (LPARAM outside : {MAKELPARAM(100, 5), MAKELPARAM(5, 100), MAKELPARAM(-1, 5)}) {
      EXPECT_TRUE(Send(b.down, 0, outside));
      EXPECT_EQ(camera->GetButtonMask(), 0);
    }
    Send(b.up);
  }
  EXPECT_EQ(windows.captures, 12);
  for (UINT dbl : {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK}) EXPECT_FALSE(Send(dbl, 0, MAKELPARAM(5, 5)));
}

TEST_F(CameraControlerTest, WheelStepsCountOnlyInsideTheWindow) {
  // The window covers screen (100, 50) .. (900, 650).
  const struct {
    int delta;
    int x, y;
    bool handled;
    int steps;
  } cases[] = {
      {240, 500, 400, true, 2}, {-120, 100, 50, true, -1}, {-119, 500, 400, true, 0}, {119, 500, 400, true, 0},
      {-360, 899, 649, true, -3}, {120, 900, 400, false, -3}, {120, 99, 400, false, -3},
  };
  for (const auto& c : cases) {
    const WPARAM w = static_cast<WPARAM>(static_cast<uint16_t>(c.delta)) << 16;
    EXPECT_EQ(Send(WM_MOUSEWHEEL, w, MAKELPARAM(c.x, c.y)), c.handled) << c.delta << " " << c.x;
    EXPECT_EQ(camera->GetWheelSteps(), c.steps) << c.delta << " " << c.x;
  }
}

TEST_F(CameraControlerTest, MessagesOfOtherWindowsAreIgnored) {
  NativeWindow other{nullptr, 8};
  NativeWindow sameAsViewer{nullptr, 7};
  EXPECT_FALSE(camera->HandleMessage(&other, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5)));
  camera->HandleMessage(&other, WM_KEYDOWN, 'W', 0);
  EXPECT_EQ(camera->GetButtonMask(), 0);
  EXPECT_EQ(camera->GetKeysDown(), 0);
  // Another handle of the same native window counts as the viewer's.
  EXPECT_TRUE(camera->HandleMessage(&sameAsViewer, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5)));
}

TEST_F(CameraControlerTest, SetViewMakesTheHomeViewAndKeepsUpWhenNoneIsGiven) {
  VERTEX3D eye(1, 2, 3), centre(1, 6, 6), up(0, 0, 1);
  camera->SetView(&eye, &centre, &up);
  EXPECT_EQ(camera->GetHomeEye(), eye);
  EXPECT_EQ(camera->GetHomeCentre(), centre);
  EXPECT_FLOAT_EQ(camera->GetDistance(), 5.0f);
  VERTEX3D eye2(0, 0, 0), centre2(0, 0, 2);
  camera->SetView(&eye2, &centre2, nullptr);
  EXPECT_EQ(camera->GetUp(), up);
  EXPECT_EQ(camera->GetEye(), eye2);
  camera->SetView(nullptr, &centre, &up);
  camera->SetView(&eye, nullptr, &up);
  EXPECT_EQ(camera->GetEye(), eye2);
  camera->ResetView();
  EXPECT_EQ(camera->GetUp(), VERTEX3D(0, 1, 0));
  EXPECT_EQ(camera->GetCentre(), centre2);
}

TEST_F(CameraControlerTest, GetViewTargetLiesATenthOfAPercentOfTheRadiusAhead) {
  scene.radius = 500.0f;
  VERTEX3D eye(10, 0, 0), centre(10, 100, 0), up(0, 0, 1);
  camera->SetView(&eye, &centre, &up);
  VERTEX3D e, t, u;
  camera->GetView(&e, &t, &u);
  ExpectNear(t, VERTEX3D(10, 0.5f, 0));
  VERTEX3D e2, u2;
  camera->GetView(&e2, nullptr, &u2);
  EXPECT_EQ(e2, eye);
  EXPECT_EQ(u2, up);
  // Eye and centre on the same point: the target is the eye itself.
  camera->SetView(&eye, &eye, &up);
  camera->GetView(nullptr, &t, nullptr);
  EXPECT_EQ(t, eye);
}

TEST_F(CameraControlerTest, MouseLookSmoothsHalfOfEachMovement) {
  windows.cursor = POINT{500, 400};
  camera->MouseLook();
  windows.cursor = POINT{520, 390};
  camera->MouseLook();
  EXPECT_FLOAT_EQ(camera->GetSmoothedDx(), 10.0f);
  EXPECT_FLOAT_EQ(camera->GetSmoothedDy(), -5.0f);
  EXPECT_FLOAT_EQ(camera->YawDelta(), 0.1f);
  EXPECT_FLOAT_EQ(camera->PitchDelta(), -0.05f);
  camera->MouseLook();  // no movement: half of it remains
  EXPECT_FLOAT_EQ(camera->GetSmoothedDx(), 5.0f);
  // Recentring puts the cursor to the desktop's centre and measures from there.
  camera->SetRecentreCursor(true);
  windows.cursor = POINT{970, 540};
  camera->MouseLook();
  EXPECT_EQ(windows.cursor.x, 960);
  EXPECT_EQ(windows.cursor.y, 540);
  EXPECT_FLOAT_EQ(camera->GetSmoothedDx(), 227.5f);  // 450 / 2 + 5 / 2
  windows.cursor = POINT{964, 540};
  camera->MouseLook();
  EXPECT_FLOAT_EQ(camera->GetSmoothedDx(), 115.75f);  // 4 / 2 + 227.5 / 2
}

TEST_F(CameraControlerTest, ResetInputForgetsKeysAndButtons) {
  Send(WM_KEYDOWN, 'W');
  Send(WM_KEYDOWN, VK_HOME);
  Send(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(camera->ResetInput(), 0);
  EXPECT_EQ(camera->GetKeysDown(), 0);
  EXPECT_EQ(camera->GetButtonMask(), 0);
  for (int k = 0; k < kNavKeyCount; ++k) EXPECT_FALSE(camera->IsKeyDown(k));
}

TEST_F(CameraControlerTest, ProjectionValuesAreStoredAsGiven) {
  float v[4] = {};
  camera->GetProjection(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_FLOAT_EQ(v[0], 0.785398f);
  EXPECT_FLOAT_EQ(v[3], 8000.0f);
  camera->SetProjection(1, 2, 3, 4);
  camera->GetProjection(&v[0], nullptr, nullptr, &v[3]);
  EXPECT_FLOAT_EQ(v[0], 1);
  EXPECT_FLOAT_EQ(v[3], 4);
}

}  // namespace
