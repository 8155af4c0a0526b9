#include "viewer/cameras/PickedPos.h"

#include <gtest/gtest.h>

#include "viewer/ViewerTestSupport.h"
#include "viewer/cameras/CamTrackBall.h"

namespace {

using namespace viewer_testing;

class PickedPosTest : public ::testing::Test {
 protected:
  PickedPosTest() {
    viewer.scene = &scene;
    camera = new CCamTrackBall(&viewer);
    viewer.camera = camera.get();
    VERTEX3D eye(0, -5, 0), centre(0, 0, 0), up(0, 0, 1);
    camera->SetView(&eye, &centre, &up);
    viewer.rayNear = VERTEX3D(0, 0, 0);
    viewer.rayFar = VERTEX3D(0, 100, 0);
  }

  ScriptedWindowSystem windows;
  PickScene scene;
  CameraTestViewer viewer;
  ref_pointer<CCamTrackBall> camera;
};

TEST_F(PickedPosTest, APressPicksWithinHalfTheRadiusOrTheCamerasDistance) {
  // bound = max(radius / 2, |scene camera eye - scene centre|)
  const struct {
    float radius;
    VERTEX3D sceneEye;
    float bound;
    float missDistance;  // min(bound, |middle of the ray - eye|) = min(bound, 55)
  } cases[] = {
      {100.0f, {0, 30, 40}, 50.0f, 50.0f},
      {100.0f, {0, 1000, 0}, 1000.0f, 55.0f},
      {4000.0f, {0, 1000, 0}, 2000.0f, 55.0f},
      {20.0f, {0, 0, 0}, 10.0f, 10.0f},
  };
  for (const auto& c : cases) {
    scene.radius = c.radius;
    scene.GetRenderingParam().CameraEye = c.sceneEye;
    scene.hit = false;
    PickedPos miss = GetMsgPickedPos(scene, viewer, MAKELPARAM(12, -3));
    EXPECT_FLOAT_EQ(scene.bounds.back(), c.bound);
    EXPECT_EQ(scene.picks.back().x, 12);
    EXPECT_EQ(scene.picks.back().y, -3);
    EXPECT_FLOAT_EQ(miss.distance, c.missDistance);
    ExpectNear(miss.point, VERTEX3D(0, c.missDistance, 0));
    scene.hit = true;
    scene.hitPos = VERTEX3D(1, 2, 3);
    scene.hitDistance = 7.0f;
    PickedPos hit = GetMsgPickedPos(scene, viewer, MAKELPARAM(12, -3));
    EXPECT_EQ(hit.point, VERTEX3D(1, 2, 3));
    EXPECT_FLOAT_EQ(hit.distance, 7.0f);
  }
}

TEST_F(PickedPosTest, AWheelNotchPicksAtTheWindowPointWithinTheCamerasDistance) {
  scene.GetRenderingParam().CameraEye = VERTEX3D(0, 0, 30);
  scene.center = VERTEX3D(0, 0, 0);
  scene.hit = true;
  scene.hitPos = VERTEX3D(4, 5, 6);
  scene.hitDistance = 70.0f;
  // Screen (150, 80) on a window at (100, 50).
  PickedPos hit = GetMsgPickedPosWheel(scene, viewer, MAKELPARAM(150, 80));
  EXPECT_EQ(scene.picks.back().x, 50);
  EXPECT_EQ(scene.picks.back().y, 30);
  EXPECT_FLOAT_EQ(scene.bounds.back(), -1.0f);
  EXPECT_EQ(hit.point, VERTEX3D(4, 5, 6));
  EXPECT_FLOAT_EQ(hit.distance, 30.0f);
  scene.hit = false;
  PickedPos miss = GetMsgPickedPosWheel(scene, viewer, MAKELPARAM(150, 80));
  EXPECT_FLOAT_EQ(miss.distance, 30.0f);
  ExpectNear(miss.point, VERTEX3D(0, 30, 0));
  scene.GetRenderingParam().CameraEye = VERTEX3D(0, 0, 3000);
  miss = GetMsgPickedPosWheel(scene, viewer, MAKELPARAM(150, 80));
  EXPECT_FLOAT_EQ(miss.distance, 100.0f);
}

}  // namespace
