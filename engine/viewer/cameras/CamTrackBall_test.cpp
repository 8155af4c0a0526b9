#include "viewer/cameras/CamTrackBall.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "platform/Messages.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;

WPARAM Wheel(int notches) { return static_cast<WPARAM>(static_cast<uint16_t>(notches * 120)) << 16; }

// ---- turntable ------------------------------------------------------------------

CTurnTable Viewport800x600() {
  CTurnTable t;
  t.m_nWidth = 800;
  t.m_nHeight = 600;
  return t;
}

TEST(TurnTable, ClientPointsMapOntoTheUnitSphere) {
  const CTurnTable t = Viewport800x600();
  const struct {
    int x, y;
    VERTEX3D v;
  } cases[] = {
      {400, 300, {0, 1, 0}},
      {620, 300, {-0.5f, 0.8660254f, 0}},  // a = -(220) / (1.1 * 400)
      {400, 465, {0, 0.8660254f, 0.5f}},   // c = 165 / (1.1 * 300)
      {0, 0, {0.7071068f, 0, -0.7071068f}},  // outside the sphere: onto its rim
  };
  for (const auto& c : cases) ExpectNear(t.MapToSphere(c.x, c.y), c.v, 1e-5f);
  // A viewport without extent maps to finite vectors.
  CTurnTable empty;
  const VERTEX3D v = empty.MapToSphere(3, 4);
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST(TurnTable, HorizontalDragsTurnAboutTheVerticalAndVerticalDragsTilt) {
  CTurnTable t = Viewport800x600();
  t.Press(400, 300);
  t.Drag(620, 300);  // 30 degrees of azimuth
  ExpectNear(t.Forward(), VERTEX3D(0.5f, 0.8660254f, 0), 1e-5f);
  ExpectNear(t.Up(), VERTEX3D(0, 0, 1), 1e-5f);
  t.Press(400, 300);
  t.Drag(400, 465);  // 30 degrees of elevation, added to the turn before
  ExpectNear(t.Forward(), VERTEX3D(0.5f * 0.8660254f, 0.75f, -0.5f), 1e-5f);
  // A new horizontal drag keeps the elevation: the world's vertical is the axis.
  t.Press(400, 300);
  t.Drag(180, 300);
  EXPECT_NEAR(t.Forward().z, -0.5f, 1e-5f);
  EXPECT_NEAR(t.Up().z, 0.8660254f, 1e-5f);
  // Outside the viewport a press starts nothing; without a press a drag
  // does nothing.
  CTurnTable u = Viewport800x600();
  for (POINT p : {POINT{800, 10}, POINT{10, 600}, POINT{-1, 10}}) {
    u.Press(p.x, p.y);
    EXPECT_FALSE(u.m_bDragging);
  }
  u.Drag(620, 300);
  ExpectNear(u.Forward(), VERTEX3D(0, 1, 0));
}

// ---- trackball ------------------------------------------------------------------

class TrackBallTest : public ::testing::Test {
 protected:
  TrackBallTest() {
    scene.radius = 1000.0f;
    viewer.scene = &scene;
    camera = new CCamTrackBall(&viewer);
    viewer.camera = camera.get();
  }
  void Look(VERTEX3D eye, VERTEX3D centre, VERTEX3D up = VERTEX3D(0, 0, 1)) { camera->SetView(&eye, &centre, &up); }
  bool Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return camera->HandleMessage(&viewer.window, message, w, l); }
  void HitAt(VERTEX3D point, float distance) {
    scene.hit = true;
    scene.hitPos = point;
    scene.hitDistance = distance;
  }

  ScriptedWindowSystem windows;
  PickScene scene;
  CameraTestViewer viewer;
  ref_pointer<CCamTrackBall> camera;
};

TEST_F(TrackBallTest, SetViewBuildsTheOrbitFromTheView) {
  Look(VERTEX3D(0, -10, 0), VERTEX3D(0, 0, 0), VERTEX3D(0, 0.3f, 1));
  EXPECT_FLOAT_EQ(camera->GetOrbitRadius(), 10.0f);
  EXPECT_EQ(camera->GetMaxRadius(), FLT_MAX);
  ExpectNear(camera->GetTurnTable().Forward(), VERTEX3D(0, 1, 0), 1e-6f);
  ExpectNear(camera->GetTurnTable().Up(), VERTEX3D(0, 0, 1), 1e-6f);  // made orthogonal to the view
  EXPECT_TRUE(camera->IsMoving());
  camera->Update(0.1f);
  EXPECT_FALSE(camera->IsMoving());
  ExpectNear(camera->GetEye(), VERTEX3D(0, -10, 0), 1e-5f);
  ExpectNear(camera->GetUp(), VERTEX3D(0, 0, 1), 1e-6f);
  // Up along the view falls back to a vertical that is not.
  Look(VERTEX3D(0, 0, 10), VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 1));
  const VERTEX3D up = camera->GetTurnTable().Up();
  EXPECT_NEAR(up.length(), 1.0f, 1e-5f);
  EXPECT_NEAR(up * camera->GetTurnTable().Forward(), 0.0f, 1e-5f);
}

TEST_F(TrackBallTest, MiddleDragOrbitsThePointUnderTheCursor) {
  Look(VERTEX3D(0, -10, 0), VERTEX3D(0, 50, 0));
  camera->Update(0.1f);
  // The press moves the orbit centre onto the line of sight at the distance
  // of the point picked under the cursor.
  HitAt(VERTEX3D(1, 0, 0), 10.0f);
  EXPECT_TRUE(Send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(400, 300)));
  ExpectNear(camera->GetCentre(), VERTEX3D(0, 0, 0), 1e-5f);
  EXPECT_FLOAT_EQ(camera->GetOrbitRadius(), 10.0f);
  EXPECT_TRUE(camera->GetTurnTable().m_bDragging);
  Send(WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(620, 300));
  EXPECT_TRUE(camera->NeedsUpdate());
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(-5, -8.660254f, 0), 1e-4f);
  ExpectNear(camera->GetCentre(), VERTEX3D(0, 0, 0), 1e-5f);
  Send(WM_MBUTTONUP, 0, MAKELPARAM(620, 300));
  EXPECT_FALSE(camera->GetTurnTable().m_bDragging);
  // Moves without the button change nothing.
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  EXPECT_FALSE(camera->NeedsUpdate());
}

TEST_F(TrackBallTest, ShiftMiddlePansWithoutMovingTheOrbitAndOutsidePressesOnlyPick) {
  Look(VERTEX3D(0, -10, 0), VERTEX3D(0, 0, 0));
  HitAt(VERTEX3D(0, 40, 0), 40.0f);
  Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(400, 300));
  ExpectNear(camera->GetCentre(), VERTEX3D(0, 0, 0));
  EXPECT_FALSE(camera->GetTurnTable().m_bDragging);
  windows.cursor = POINT{windows.cursor.x + 20, windows.cursor.y};
  Send(WM_MOUSEMOVE, MK_MBUTTON | MK_SHIFT, MAKELPARAM(420, 300));
  EXPECT_TRUE(camera->IsMoving());
  camera->Update(0.1f);
  // Smoothed 10 px to the right: (r dx) * 0.001 * 40 with r = (-1, 0, 0).
  ExpectNear(camera->GetEye(), VERTEX3D(-0.4f, -10, 0), 1e-5f);
  ExpectNear(camera->GetCentre(), VERTEX3D(-0.4f, 0, 0), 1e-5f);
  // A press outside the window picks but starts no drag.
  const size_t picks = scene.picks.size();
  Send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(900, 300));
  EXPECT_EQ(scene.picks.size(), picks + 1);
  EXPECT_FALSE(camera->GetTurnTable().m_bDragging);
}

TEST_F(TrackBallTest, WheelZoomsTowardThePickedPointByASquareRootShare) {
  Look(VERTEX3D(0, -100, 0), VERTEX3D(0, 0, 0));
  camera->Update(0.1f);
  HitAt(VERTEX3D(0, 0, 0), 100.0f);
  EXPECT_TRUE(Send(WM_MOUSEWHEEL, Wheel(1), MAKELPARAM(500, 400)));
  camera->Update(0.1f);
  const float step = 0.2f * std::sqrt(0.2f) * 100.0f;  // 8.94
  EXPECT_NEAR(step, 8.944f, 1e-3f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, -100 + step, 0), 1e-3f);
  EXPECT_NEAR(camera->GetOrbitRadius(), 100 - step, 1e-3f);
  ExpectNear(camera->GetCentre(), VERTEX3D(0, 0, 0), 1e-3f);
  // Many notches: the orbit radius stops at 0.1 % of the scene radius.
  Send(WM_MOUSEWHEEL, Wheel(20), MAKELPARAM(500, 400));
  camera->Update(0.1f);
  EXPECT_FLOAT_EQ(camera->GetOrbitRadius(), 1.0f);
  ExpectNear(camera->GetCentre() - camera->GetEye(), VERTEX3D(0, 1, 0), 1e-4f);
  // At most the scene radius a notch, at least 0.1 % of it.
  Look(VERTEX3D(0, -100, 0), VERTEX3D(0, 0, 0));
  HitAt(VERTEX3D(0, 0, 0), 1e-3f);
  Send(WM_MOUSEWHEEL, Wheel(1), MAKELPARAM(500, 400));
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, -99, 0), 1e-3f);
  scene.GetRenderingParam().CameraEye = VERTEX3D(0, 1e7f, 0);  // no bound from the camera's distance
  HitAt(VERTEX3D(0, 0, 0), 1e6f);
  Send(WM_MOUSEWHEEL, Wheel(-1), MAKELPARAM(500, 400));
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, -1099, 0), 1e-2f);
}

TEST_F(TrackBallTest, WithTheParallelProjectionTheWheelZoomsTheProjection) {
  RenderingParam& param = scene.GetRenderingParam();
  param.ParallelProjection = true;
  Look(VERTEX3D(0, -100, 0), VERTEX3D(0, 0, 0));
  Send(WM_MOUSEWHEEL, Wheel(-1), MAKELPARAM(500, 400));
  camera->Update(0.1f);
  camera->Update(0.1f);
  EXPECT_FLOAT_EQ(param.ParallelZoom, 1.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(0, -100, 0), 1e-4f);
}

TEST_F(TrackBallTest, TheEyeStaysAboveTheGroundAndTheCentreRisesWithIt) {
  scene.GetRenderingParam().GroundHeight = 0.0f;
  Look(VERTEX3D(0, -10, -5), VERTEX3D(0, 0, 0));
  camera->Update(0.1f);
  EXPECT_NEAR(camera->GetEye().z, 1.0f, 1e-4f);  // 0.1 % of the radius above the ground
  EXPECT_NEAR(camera->GetCentre().z, 6.0f, 1e-4f);
}

TEST_F(TrackBallTest, ResetViewLooksHorizontallyAlongY) {
  Look(VERTEX3D(3, -4, 10), VERTEX3D(0, 0, 0));
  camera->Update(0.1f);
  camera->ResetView();
  camera->Update(0.1f);
  const VERTEX3D d = camera->GetCentre() - camera->GetEye();
  ExpectNear(d * (1.0f / d.length()), VERTEX3D(0, 1, 0), 1e-5f);
  ExpectNear(camera->GetCentre(), VERTEX3D(0, 0, 0));
  ExpectNear(camera->GetUp(), VERTEX3D(0, 0, 1), 1e-6f);
}

TEST_F(TrackBallTest, KeysCarryEyeAndCentreLevelAtTheWalkingPace) {
  // Move speed 2, 0.1 s: 10 x 2 x 0.1 = 2 units a step; looking along +y
  // from above (the level direction ignores the tilt), right is +x.
  scene.GetRenderingParam().MoveSpeed = 2.0f;
  const float k = 2.0f;
  const struct {
    UINT key;
    VERTEX3D moved;
  } cases[] = {{'W', {0, k, 0}},  {VK_UP, {0, k, 0}},    {'S', {0, -k, 0}}, {VK_DOWN, {0, -k, 0}},
               {'D', {k, 0, 0}},  {VK_RIGHT, {k, 0, 0}}, {'A', {-k, 0, 0}}, {VK_LEFT, {-k, 0, 0}},
               {'E', {0, 0, k}},  {'Q', {0, 0, -k}}};
  for (const auto& c : cases) {
    Look(VERTEX3D(0, -10, 100), VERTEX3D(0, 0, 90));
    camera->Update(0.1f);
    Send(WM_KEYDOWN, c.key);
    EXPECT_TRUE(camera->IsMoving()) << c.key;
    camera->Update(0.1f);
    ExpectNear(camera->GetEye(), VERTEX3D(0, -10, 100) + c.moved, 1e-3f);
    ExpectNear(camera->GetCentre(), VERTEX3D(0, 0, 90) + c.moved, 1e-3f);
    Send(WM_KEYUP, c.key);
    EXPECT_FALSE(camera->IsMoving()) << c.key;
  }
  // Looking straight down, forward is where the up vector points.
  Look(VERTEX3D(0, 0, 100), VERTEX3D(0, 0, 90), VERTEX3D(1, 0, 0));
  camera->Update(0.1f);
  Send(WM_KEYDOWN, 'W');
  camera->Update(0.1f);
  ExpectNear(camera->GetCentre(), VERTEX3D(2, 0, 90), 1e-4f);
  camera->ResetInput();
  // Without input the view is not recomputed.
  VERTEX3D eye(5, 5, 5), centre(5, 6, 5);
  camera->CCameraControler::SetView(&eye, &centre, nullptr);
  camera->Update(0.1f);
  EXPECT_EQ(camera->GetEye(), eye);
  EXPECT_FALSE(camera->IsWalkMode());
}

TEST_F(TrackBallTest, ALeftDragOrbitsAsTheMiddleOneAndARightDragPans) {
  Look(VERTEX3D(0, -10, 0), VERTEX3D(0, 50, 0));
  camera->Update(0.1f);
  HitAt(VERTEX3D(1, 0, 0), 10.0f);
  EXPECT_TRUE(Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300)));
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(620, 300));
  EXPECT_TRUE(camera->NeedsUpdate());
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(-5, -8.660254f, 0), 1e-4f);
  Send(WM_LBUTTONUP, 0, MAKELPARAM(620, 300));
  EXPECT_FALSE(camera->GetTurnTable().m_bDragging);
  // The right button pans like Shift and the middle one.
  Look(VERTEX3D(0, -10, 0), VERTEX3D(0, 0, 0));
  camera->Update(0.1f);
  HitAt(VERTEX3D(0, 40, 0), 40.0f);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 300));
  EXPECT_FALSE(camera->GetTurnTable().m_bDragging);
  windows.cursor = POINT{windows.cursor.x + 20, windows.cursor.y};
  Send(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(420, 300));
  EXPECT_TRUE(camera->IsMoving());
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(-0.4f, -10, 0), 1e-5f);
  ExpectNear(camera->GetCentre(), VERTEX3D(-0.4f, 0, 0), 1e-5f);
}

TEST_F(TrackBallTest, ASetViewAfterAPanWithoutItsReleaseShowsTheViewAsSet) {
  Look(VERTEX3D(0, -10, 0), VERTEX3D(0, 0, 0));
  camera->Update(0.1f);
  HitAt(VERTEX3D(0, 40, 0), 40.0f);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 300));
  windows.cursor = POINT{windows.cursor.x + 20, windows.cursor.y};
  Send(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(420, 300));
  camera->Update(0.1f);
  ASSERT_GT((camera->GetEye() - VERTEX3D(0, -10, 0)).length(), 0.1f) << "the drag panned";
  // The release went elsewhere; an animation sets the next view.
  Look(VERTEX3D(5, -20, 3), VERTEX3D(5, 0, 3));
  camera->Update(0.1f);
  ExpectNear(camera->GetEye(), VERTEX3D(5, -20, 3), 1e-5f);
  ExpectNear(camera->GetCentre(), VERTEX3D(5, 0, 3), 1e-5f);
  EXPECT_FALSE(camera->IsMoving());
}

// ---- orthographic ---------------------------------------------------------------

class OrthoTest : public ::testing::Test {
 protected:
  OrthoTest() {
    viewer.scene = &scene;
    camera = new CCamOrtho(&viewer);
    viewer.camera = camera.get();
    VERTEX3D eye(0, 0, 400), centre(0, 0, 0), up(0, 0, 1);
    camera->SetView(&eye, &centre, &up);
  }
  bool Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return camera->HandleMessage(&viewer.window, message, w, l); }

  ScriptedWindowSystem windows;
  PickScene scene;
  CameraTestViewer viewer;
  ref_pointer<CCamOrtho> camera;
};

TEST_F(OrthoTest, TheWheelChangesTheHeightByATenthWithinItsRange) {
  const struct {
    int notches;
    float height;
  } cases[] = {{1, 360.0f}, {-1, 440.0f}, {-2, 480.0f}, {11, 1.0f}, {30, 1.0f}};
  for (const auto& c : cases) {
    VERTEX3D eye(7, 8, 400), centre(7, 8, 0), up(0, 0, 1);
    camera->SetView(&eye, &centre, &up);
    Send(WM_MOUSEWHEEL, Wheel(c.notches), MAKELPARAM(500, 400));
    camera->Update(0.1f);
    EXPECT_FLOAT_EQ(camera->GetHeight(), c.height) << c.notches;
    ExpectNear(camera->GetEye(), VERTEX3D(7, 8, c.height), 1e-3f);
    ExpectNear(camera->GetUp(), VERTEX3D(0, 1, 0));
  }
}

TEST_F(OrthoTest, RightDragPansTheCentreByAtMostATenthOfTheHeight) {
  windows.cursor = POINT{500, 400};
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 350));
  windows.cursor = POINT{510, 400};
  camera->Update(0.01f);
  // Smoothed 5 px: (-5, 0, 0) * 0.01 * 400 * 0.3.
  ExpectNear(camera->GetCentre(), VERTEX3D(-6, 0, 0), 1e-4f);
  windows.cursor = POINT{5000, 400};
  camera->Update(0.1f);
  ExpectNear(camera->GetCentre(), VERTEX3D(-6 - 40, 0, 0), 1e-3f);
  Send(WM_RBUTTONUP, 0, MAKELPARAM(400, 350));
  camera->Update(0.1f);
  ExpectNear(camera->GetCentre(), VERTEX3D(-46, 0, 0), 1e-3f);
  ExpectNear(camera->GetEye(), VERTEX3D(-46, 0, 400), 1e-3f);
  EXPECT_FALSE(camera->OnSize(&viewer.window, WM_SIZE, 0, 0));
  EXPECT_FALSE(camera->IsMoving());
  // Wheeled out to the greatest height, a pan still moves a tenth of the
  // height at most, without overflowing into an undefined centre.
  VERTEX3D eye(0, 0, 400), ground(0, 0, 0), up(0, 0, 1);
  camera->SetView(&eye, &ground, &up);
  for (int i = 0; i < 40; ++i) {
    Send(WM_MOUSEWHEEL, Wheel(-273), MAKELPARAM(500, 400));
    camera->Update(0.1f);
  }
  ASSERT_EQ(camera->GetHeight(), FLT_MAX);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 350));
  windows.cursor = POINT{9000, 400};
  camera->Update(0.1f);
  EXPECT_NEAR(camera->GetCentre().x / FLT_MAX, -0.1f, 1e-5f);
  EXPECT_TRUE(std::isfinite(camera->GetEye().z));
}

}  // namespace
