#include "viewer/cameras/CamConFirPer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/Messages.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;

class WalkCameraTest : public ::testing::Test {
 protected:
  WalkCameraTest() { Use(&pickScene); }

  // The camera of a viewer of the scene (a new camera: its eye height is
  // set by the first view it gets), turned by the middle button as the
  // viewer sets it.
  void Use(TirvaneEngineAPI::IScene* scene) {
    viewer.scene = scene;
    camera = new CCamConFirPer(&viewer);
    camera->SetLookButtonMask(kButtonMiddle);
    viewer.camera = camera.get();
  }
  void Look(VERTEX3D eye, VERTEX3D direction) {
    VERTEX3D centre = eye + direction, up(0, 0, 1);
    camera->SetView(&eye, &centre, &up);
  }
  void Key(UINT key, bool down = true) { Send(down ? WM_KEYDOWN : WM_KEYUP, key); }
  bool Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return camera->HandleMessage(&viewer.window, message, w, l); }
  VERTEX3D Forward() const { return camera->GetCentre() - camera->GetEye(); }

  ScriptedWindowSystem windows;
  PickScene pickScene;
  CameraTestViewer viewer;
  ref_pointer<CCamConFirPer> camera;
};

TEST_F(WalkCameraTest, SetViewTakesYawPitchAndTheWalkingHeight) {
  const struct {
    VERTEX3D direction;
    float yaw, pitch;
  } cases[] = {
      {{0, 1, 0}, 0, 0},          {{1, 0, 0}, -kPi / 2, 0}, {{-1, 0, 0}, kPi / 2, 0},
      {{0, 1, 1}, 0, kPi / 4},    {{0, 0, -3}, 0, -kPi / 2}, {{0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    Look(VERTEX3D(1, 2, 3), c.direction);
    EXPECT_NEAR(camera->GetYaw(), c.yaw, 1e-6f) << c.direction.x << c.direction.y << c.direction.z;
    EXPECT_NEAR(camera->GetPitch(), c.pitch, 1e-6f) << c.direction.x << c.direction.y << c.direction.z;
  }
  // 1.6 m in scene units; a unit size that is no positive number counts as
  // metres instead of dividing by it.
  const struct {
    float unit, height;
  } units[] = {{1.0f, 1.6f}, {0.01f, 160.0f}, {2.0f, 0.8f}, {0.0f, 1.6f}, {-1.0f, 1.6f}, {NAN, 1.6f}};
  for (const auto& u : units) {
    pickScene.GetRenderingParam().UnitSize = u.unit;
    Look(VERTEX3D(), VERTEX3D(0, 1, 0));
    EXPECT_NEAR(camera->GetEyeHeight(), u.height, 1e-3f) << u.unit;
    EXPECT_NEAR(camera->HumanHeightDefault(), u.height, 1e-3f) << u.unit;
  }
  // Without a scene the height stays at its start value and nothing turns.
  Use(nullptr);
  Look(VERTEX3D(), VERTEX3D(1, 0, 0));
  EXPECT_FLOAT_EQ(camera->GetEyeHeight(), 20.0f);
  EXPECT_FLOAT_EQ(camera->GetYaw(), 0.0f);
  EXPECT_FLOAT_EQ(camera->HumanHeightDefault(), 0.0f);
}

TEST_F(WalkCameraTest, KeysWalkTenUnitsASecondTimesTheSpeedAndStayLevel) {
  pickScene.GetRenderingParam().MoveSpeed = 2.0f;
  const struct {
    std::vector<UINT> keys;
    VERTEX3D direction;  // the view
    VERTEX3D moved;      // after 0.5 s
  } cases[] = {
      {{'W'}, {0, 1, 0}, {0, 10, 0}},       {{VK_DOWN}, {0, 1, 0}, {0, -10, 0}},
      {{'D'}, {0, 1, 0}, {10, 0, 0}},       {{VK_NUMPAD4}, {0, 1, 0}, {-10, 0, 0}},
      {{VK_PRIOR}, {0, 1, 0}, {0, 0, 10}},  {{'Q'}, {0, 1, 0}, {0, 0, -10}},
      {{'W', 'D'}, {0, 1, 0}, {10, 10, 0}}, {{'W', 'S'}, {0, 1, 0}, {0, 0, 0}},
      {{'W'}, {1, 0, 0}, {10, 0, 0}},       {{'D'}, {1, 0, 0}, {0, -10, 0}},
      {{'W'}, {0, 1, 1}, {0, 10, 0}},  // looking up, walking stays horizontal
  };
  for (const auto& c : cases) {
    Look(VERTEX3D(5, 5, 5), c.direction);
    for (UINT k : c.keys) Key(k);
    EXPECT_TRUE(camera->IsMoving() || c.moved == VERTEX3D());
    camera->Update(0.5f);
    ExpectNear(camera->GetEye(), VERTEX3D(5, 5, 5) + c.moved, 1e-4f);
    // The centre follows at the view's distance.
    VERTEX3D unit = c.direction;
    unit.normalize();
    ExpectNear(Forward(), unit * c.direction.length(), 1e-4f);
    camera->ResetInput();
  }
}

TEST_F(WalkCameraTest, SwitchesTurnOffVerticalKeysOrAllKeys) {
  Look(VERTEX3D(), VERTEX3D(0, 1, 0));
  camera->SetVerticalKeys(false);
  Key('E');
  Key('W');
  camera->Update(1.0f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, 10, 0));
  camera->SetKeysDrive(false);
  camera->Update(1.0f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, 10, 0));
}

TEST_F(WalkCameraTest, HomeKeyReturnsToTheHomeView) {
  Look(VERTEX3D(1, 1, 1), VERTEX3D(0, 1, 0));
  Key('W');
  camera->Update(1.0f);
  Key('W', false);
  Key(VK_HOME);
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(1, 1, 1));
}

TEST_F(WalkCameraTest, NoInputLeavesTheEyeWhereItIs) {
  // The ground probe runs only while the camera moves: an eye well above a
  // floor stays there.
  ref_pointer<SceneData> scene = QuadScene({Quad(VERTEX3D(-50, -50, -3), VERTEX3D(100, 0, 0), VERTEX3D(0, 100, 0))});
  Use(scene.get());
  Look(VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0));
  EXPECT_FALSE(camera->IsMoving());
  for (int i = 0; i < 3; ++i) camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, 0, 0));
}

TEST_F(WalkCameraTest, AWallStopsAHeadOnWalkAndSlidesAnOblique)  {
  // A wall in the plane x = 0.3; the eye 1.6 above a body probe that reaches
  // 0.64 ahead.
  ref_pointer<SceneData> scene = QuadScene({Quad(VERTEX3D(0.3f, -50, -50), VERTEX3D(0, 100, 0), VERTEX3D(0, 0, 100))});
  const float speed = 10.0f * 0.01f;  // one step of 0.01 s at speed 1
  const struct {
    VERTEX3D direction;
    VERTEX3D moved;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 0}},                                  // head-on: stops
      {{0.5f, 0.8660254f, 0}, {0, 0.05f * speed, 0}},          // 60 degrees: a twentieth, along the wall
      {{0.5f, -0.8660254f, 0}, {0, -0.05f * speed, 0}},        // the other way along it
      {{-1, 0, 0}, {-speed, 0, 0}},                            // walking away
      {{0, 1, 0}, {0, speed, 0}},                              // along the wall, not toward it
  };
  for (const auto& c : cases) {
    Use(scene.get());
    Look(VERTEX3D(0, 0, 0), c.direction);
    Key('W');
    camera->Update(0.01f);
    ExpectNear(camera->GetEye(), c.moved, 1e-5f);
  }
}

TEST_F(WalkCameraTest, TheEyeFollowsARampAtItsHeight) {
  // The ramp z = x / 4; the probe looks down from the body under the eye,
  // so each step lands at the walking height over where it started.
  ref_pointer<SceneData> scene =
      QuadScene({Quad(VERTEX3D(-50, -50, -12.5f), VERTEX3D(100, 0, 25), VERTEX3D(0, 100, 0))});
  Use(scene.get());
  Look(VERTEX3D(0, 0, 1.6f), VERTEX3D(1, 0, 0));
  Key('W');
  for (int step = 1; step <= 5; ++step) {
    camera->Update(0.1f);
    ExpectNear(camera->GetEye(), VERTEX3D(static_cast<float>(step), 0, 0.25f * (step - 1) + 1.6f), 1e-4f);
  }
  // Walking back down the ramp.
  Key('W', false);
  Key('S');
  for (int step = 1; step <= 3; ++step) camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(2, 0, 0.25f * 3 + 1.6f), 1e-4f);
}

TEST_F(WalkCameraTest, AGroundBeyondFiveAndAHalfEyeHeightsIsNotFollowed) {
  const struct {
    float floor;
    float eyeZ;  // after one step
  } cases[] = {{-10.0f, 0.0f}, {-5.0f, -5.0f + 1.6f}, {-8.7f, -8.7f + 1.6f}, {-8.9f, 0.0f}};
  for (const auto& c : cases) {
    ref_pointer<SceneData> scene =
        QuadScene({Quad(VERTEX3D(-50, -50, c.floor), VERTEX3D(100, 0, 0), VERTEX3D(0, 100, 0))});
    Use(scene.get());
    Look(VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0));
    Key('W');
    camera->Update(0.1f);
    EXPECT_NEAR(camera->GetEye().z, c.eyeZ, 1e-4f) << c.floor;
    EXPECT_NEAR(camera->GetEye().y, 1.0f, 1e-4f) << c.floor;
  }
}

TEST_F(WalkCameraTest, MiddleDragTurnsUnlessShiftIsHeldAndPitchStopsAtTheVertical) {
  Look(VERTEX3D(), VERTEX3D(0, 1, 0));
  windows.cursor = POINT{500, 400};
  EXPECT_TRUE(Send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(400, 350)));
  Key(VK_SHIFT);
  windows.cursor = POINT{600, 400};
  camera->Update(0.1f);
  EXPECT_FLOAT_EQ(camera->GetYaw(), 0.0f);
  ExpectNear(Forward(), VERTEX3D(0, 1, 0));
  Key(VK_SHIFT, false);
  windows.cursor = POINT{700, 400};
  camera->Update(0.1f);
  // Smoothed 0.5 * 100 + 0.5 * 50 pixels, 0.01 rad each, turning right.
  EXPECT_NEAR(camera->GetYaw(), -0.75f, 1e-6f);
  for (int y : {-5000, -20000}) {
    windows.cursor = POINT{700, y};
    camera->Update(0.1f);
  }
  EXPECT_FLOAT_EQ(camera->GetPitch(), kHalfPi);
  for (int y : {20000, 60000}) {
    windows.cursor = POINT{700, y};
    camera->Update(0.1f);
  }
  EXPECT_FLOAT_EQ(camera->GetPitch(), -kHalfPi);
  camera->SetInvertPitch(true);
  windows.cursor = POINT{700, 60100};
  camera->Update(0.1f);
  EXPECT_GT(camera->GetPitch(), -kHalfPi);
}

TEST_F(WalkCameraTest, CursorJumpsAcrossTheWholeCoordinateRangeTurnAndWalkTheRightWay) {
  // A look drag from the far left to the far right turns right (yaw falls).
  Look(VERTEX3D(), VERTEX3D(0, 1, 0));
  windows.cursor = POINT{INT32_MIN, 0};
  Send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(400, 350));
  windows.cursor = POINT{INT32_MAX, 0};
  camera->Update(0.1f);
  EXPECT_LT(camera->GetYaw(), 0.0f);
  EXPECT_TRUE(std::isfinite(camera->GetYaw()));
  Send(WM_MBUTTONUP);
  // A walk drag from the very bottom right to the very top left walks
  // forward, turning left by the offsets' caps (600 px: 0.3 rad).
  Look(VERTEX3D(), VERTEX3D(0, 1, 0));
  windows.cursor = POINT{INT32_MAX, INT32_MAX};
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 350));
  camera->Update(1.0f);
  windows.cursor = POINT{INT32_MIN, INT32_MIN};
  camera->Update(1.0f);
  EXPECT_NEAR(camera->GetYaw(), 0.3f, 1e-6f);
  EXPECT_NEAR(camera->GetEye().length(), 90.0f, 1e-3f);
  EXPECT_GT(camera->GetEye().y, 0.0f);
}

TEST_F(WalkCameraTest, LeftDragWalksByTheCursorsOffsetFromWhereItStarted) {
  Look(VERTEX3D(), VERTEX3D(0, 1, 0));
  windows.cursor = POINT{500, 400};
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 350));
  EXPECT_TRUE(camera->IsMoving());
  camera->Update(1.0f);  // the walk starts here
  ExpectNear(camera->GetEye(), VERTEX3D());
  // 100 px up: forward 30; 200 px left: a turn of 200 * 0.0005 = 0.1 rad.
  windows.cursor = POINT{300, 300};
  camera->Update(1.0f);
  EXPECT_NEAR(camera->GetYaw(), 0.1f, 1e-6f);
  ExpectNear(camera->GetEye(), VERTEX3D(-30 * std::sin(0.1f), 30 * std::cos(0.1f), 0), 1e-4f);
  // The turn is at most 0.4 rad a second; the offsets count up to 600 and
  // 300 px.
  pickScene.GetRenderingParam().MoveSpeed = 2.0f;
  windows.cursor = POINT{-5000, -5000};
  const VERTEX3D before = camera->GetEye();
  camera->Update(1.0f);
  EXPECT_NEAR(camera->GetYaw(), 0.1f + 0.4f, 1e-6f);
  EXPECT_NEAR((camera->GetEye() - before).length(), 90.0f * 2.0f, 1e-3f);
  Send(WM_LBUTTONUP);
  EXPECT_FALSE(camera->IsMoving());
}

TEST_F(WalkCameraTest, WheelMovesTowardThePickedPointByAShareOfTheSceneRadius) {
  pickScene.radius = 1000.0f;
  pickScene.GetRenderingParam().CameraEye = VERTEX3D(0, 1e6f, 0);  // no bound from the camera's distance
  const struct {
    float distance;  // of the point hit under the cursor
    int notches;
    float step;
  } cases[] = {
      {100.0f, 1, 10.0f},                                  // at least 1 % of the radius
      {5000.0f, 1, std::sqrt(5.0f) * 5000.0f * 0.05f},     // sqrt(X / R) * X * 0.05
      {5000.0f, -2, -2 * std::sqrt(5.0f) * 5000.0f * 0.05f},
      {20000.0f, 1, 1000.0f},                              // at most the radius
  };
  for (const auto& c : cases) {
    Look(VERTEX3D(0, 0, 10), VERTEX3D(0, 1, 0));
    pickScene.hit = true;
    pickScene.hitPos = VERTEX3D(0, 0.6f * c.distance, 10 + 0.8f * c.distance);
    pickScene.hitDistance = c.distance;
    const float height = camera->GetEyeHeight();
    const WPARAM w = static_cast<WPARAM>(static_cast<uint16_t>(c.notches * 120)) << 16;
    EXPECT_TRUE(Send(WM_MOUSEWHEEL, w, MAKELPARAM(500, 400)));
    camera->Update(0.1f);
    ExpectNear(camera->GetEye(), VERTEX3D(0, 0.6f * c.step, 10 + 0.8f * c.step), 1e-2f);
    EXPECT_NEAR(camera->GetEyeHeight(), std::max(height + 0.8f * c.step, 0.2f * 1.6f), 1e-2f);
    camera->Update(0.1f);  // the notches are used up
    ExpectNear(camera->GetEye(), VERTEX3D(0, 0.6f * c.step, 10 + 0.8f * c.step), 1e-2f);
  }
  // The wheel point is made window-relative: screen (500, 400) is (400, 350).
  EXPECT_EQ(pickScene.picks.back().x, 400);
  EXPECT_EQ(pickScene.picks.back().y, 350);
}

TEST_F(WalkCameraTest, WithTheParallelProjectionANotchZoomsByATenthOnce) {
  RenderingParam& param = pickScene.GetRenderingParam();
  param.ParallelProjection = true;
  Look(VERTEX3D(), VERTEX3D(0, 1, 0));
  Send(WM_MOUSEWHEEL, static_cast<WPARAM>(240) << 16, MAKELPARAM(500, 400));
  camera->Update(0.1f);
  camera->Update(0.1f);
  EXPECT_FLOAT_EQ(param.ParallelZoom, 0.8f);
  ExpectNear(camera->GetEye(), VERTEX3D());
}

TEST_F(WalkCameraTest, ShiftMiddleDragPansAcrossTheView) {
  Look(VERTEX3D(0, 0, 5), VERTEX3D(0, 1, 0));
  pickScene.hit = true;
  pickScene.hitPos = VERTEX3D(0, 100, 5);
  pickScene.hitDistance = 100.0f;
  windows.cursor = POINT{500, 400};
  Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(400, 350));
  EXPECT_EQ(camera->GetPicked().distance, 100.0f);
  windows.cursor = POINT{520, 380};
  Send(WM_MOUSEMOVE, MK_MBUTTON | MK_SHIFT, MAKELPARAM(420, 330));
  EXPECT_TRUE(camera->IsPanDragging());
  const float height = camera->GetEyeHeight();
  camera->Update(0.1f);
  // Smoothed (10, -10) px; offset (r dx - (r x d) dy) * 0.001 * 100 with
  // r = (-1, 0, 0) and r x d = (0, 0, -1): the view does not turn.
  ExpectNear(camera->GetEye(), VERTEX3D(-1.0f, 0, 5 - 1.0f), 1e-4f);
  ExpectNear(Forward(), VERTEX3D(0, 1, 0), 1e-5f);
  EXPECT_NEAR(camera->GetEyeHeight(), height - 1.0f, 1e-4f);
  EXPECT_FALSE(camera->IsPanDragging());  // until the next move with both held
}

TEST_F(WalkCameraTest, TheEyeHeightNeverDropsBelowAFifthOfTheWalkingHeight) {
  Look(VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0));
  pickScene.hit = true;
  pickScene.hitPos = VERTEX3D(0, 0, -100);
  pickScene.hitDistance = 100.0f;
  Send(WM_MOUSEWHEEL, static_cast<WPARAM>(120 * 5) << 16, MAKELPARAM(500, 400));
  camera->Update(0.1f);
  EXPECT_FLOAT_EQ(camera->GetEyeHeight(), 0.2f * 1.6f);
}

}  // namespace
