#include "scenegraph/animation/AnimationControl.h"

#include <gtest/gtest.h>

#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/AnimationTestDoubles.h"

using animation_testing::FakeViewer;

namespace {

// A manager holding "pan": the camera eye moves from x 0 to x 10 in 1 s.
struct AnimationControlTest : ::testing::Test {
  AnimationControlTest() : control(&viewer, [this] { return now; }) {
    ref_pointer<TirvaneEngineAPI::IAnimation> pan = manager.CreateAnimation("pan");
    for (uint32_t ms : {0u, 1000u}) {
      KeyFrameView key;
      key.m_Time = ms;
      key.m_Eye = VERTEX3D(ms * 0.01f, 0, 0);
      key.m_Center = VERTEX3D(0, 10, 0);
      pan->AddKeyFrame(&key);
    }
    manager.AddAnimation(pan);
  }
  void Tick(bool loop, DWORD ms) {
    now += ms;
    control.Update(loop, &manager);
  }

  DWORD now = 5000;
  FakeViewer viewer;
  CAnimationManager manager;
  CAnimationControl control;
};

}  // namespace

TEST_F(AnimationControlTest, PlaysByTheClockFromTheStartTime) {
  EXPECT_FALSE(control.IsActive());
  control.PlayByName("pan", 0.25f, &manager);
  ASSERT_TRUE(control.IsActive());
  Tick(true, 250);
  EXPECT_FLOAT_EQ(control.GetTime(), 0.5f);
  EXPECT_FLOAT_EQ(viewer.camera->eye.x, 5.0f);
  Tick(true, 100);
  EXPECT_FLOAT_EQ(control.GetTime(), 0.6f);
  control.SetTime(0.1f);
  EXPECT_FLOAT_EQ(viewer.camera->eye.x, 1.0f);
}

TEST_F(AnimationControlTest, EndWrapsWhenLoopingAndStopsOtherwise) {
  control.PlayByIndex(0, &manager);
  Tick(true, 1250);
  EXPECT_TRUE(control.IsActive());
  EXPECT_NEAR(control.GetTime(), 0.25f, 1e-5f);
  Tick(true, 3500);  // a stall of several lengths still lands inside
  EXPECT_NEAR(control.GetTime(), 0.75f, 1e-5f);

  Tick(false, 500);
  EXPECT_FALSE(control.IsActive());
  EXPECT_EQ(control.GetTime(), 0.0f);
}

TEST_F(AnimationControlTest, PauseHoldsTheTimeWithoutAJumpLater) {
  control.PlayByName("pan", 0.0f, &manager);
  Tick(true, 200);
  control.Pause();
  EXPECT_TRUE(control.IsPaused());
  const int shown = viewer.camera->views;
  Tick(true, 500);
  EXPECT_FLOAT_EQ(control.GetTime(), 0.2f);
  EXPECT_EQ(viewer.camera->views, shown);  // nothing shown while paused
  control.Stop();
  EXPECT_FALSE(control.IsPaused());
  EXPECT_FALSE(control.IsActive());
}

TEST_F(AnimationControlTest, MissingManagerOrAnimationChangesNothing) {
  control.PlayByName("pan", 0.5f, nullptr);
  EXPECT_FALSE(control.IsActive());
  control.PlayByName("nothing", 0.5f, &manager);
  EXPECT_FALSE(control.IsActive());
  control.PlayByIndex(7, &manager);
  EXPECT_FALSE(control.IsActive());

  control.PlayByName("pan", 0.5f, &manager);
  Tick(true, 100);
  control.Update(true, nullptr);  // no manager: no time passes
  EXPECT_FLOAT_EQ(control.GetTime(), 0.6f);
  control.SetPlayMode(3);
  EXPECT_EQ(control.GetPlayMode(), 3);
}

TEST_F(AnimationControlTest, TracksFollowThePlayTimeUnderTheAnimationsName) {
  FakeScene scene;
  animation_testing::RecordingTrackMan tracks;
  scene.trackMan = &tracks;
  viewer.scene = &scene;
  control.PlayByName("pan", 0.0f, &manager);
  Tick(true, 300);
  ASSERT_EQ(tracks.calls.size(), 1u);
  EXPECT_FLOAT_EQ(tracks.calls[0].first, 0.3f);
  EXPECT_EQ(tracks.calls[0].second, "pan");
  control.Pause();
  Tick(true, 300);  // paused: the tracks still hold the play time
  ASSERT_EQ(tracks.calls.size(), 2u);
  EXPECT_FLOAT_EQ(tracks.calls[1].first, 0.3f);
}
