#include "scenegraph/animation/AnimationSet.h"

#include <gtest/gtest.h>

#include "foundation/params/RenderingParam.h"
#include "scenegraph/animation/AnimationTestDoubles.h"

using animation_testing::FakeViewer;

namespace {

ref_pointer<KeyFrameView> ViewKey(uint32_t ms, float eyeX) {
  ref_pointer<KeyFrameView> key = new KeyFrameView;
  key->m_Time = ms;
  key->m_Eye = VERTEX3D(eyeX, 0, 0);
  key->m_Center = VERTEX3D(eyeX, 10, 0);
  key->m_Up = VERTEX3D(0, 0, 1);
  return key;
}

// A sun key whose nine values are base+1 .. base+9 and whose colour is set.
ref_pointer<KeyFrameSunParam> SunKey(uint32_t ms, float base) {
  ref_pointer<KeyFrameSunParam> key = new KeyFrameSunParam;
  key->m_Time = ms;
  for (int i = 0; i < KeyFrameSunParam::kValueCount; ++i) key->m_Values[i] = base + i + 1;
  key->m_Color = PixelFloat(base, base, base, 1);
  return key;
}

}  // namespace

TEST(AnimationSet, AddedKeyIsACopyAndLengthIsTheLargestKeyTime) {
  CAnimationSet set;
  EXPECT_EQ(set.KeyMask(), 1u);
  EXPECT_EQ(set.GetLength(), 0u);
  ref_pointer<KeyFrameView> late = ViewKey(3000, 1);
  set.AddKeyFrame(late);
  set.AddKeyFrame(ViewKey(1000, 2));
  set.AddKeyFrame(nullptr);
  ASSERT_EQ(set.GetKeyFrames().size(), 2u);
  EXPECT_EQ(set.GetLength(), 3000u);  // not the last key's time
  EXPECT_NE(set.GetKeyFrames()[0].get(), late.get());
  late->m_Time = 9000;  // the caller's key stays its own
  EXPECT_EQ(set.GetKeyFrames()[0]->m_Time, 3000u);
  // The key track is in time order whatever the list order.
  const std::vector<const KeyFrame*> track = set.KeyTrack(KeyFrame::kView);
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track[0]->m_Time, 1000u);
}

TEST(AnimationSet, CameraAtKeysAndBetween) {
  CAnimationSet set;
  set.AddKeyFrame(ViewKey(2000, 20));
  set.AddKeyFrame(ViewKey(0, 0));
  set.AddKeyFrame(ViewKey(1000, 10));
  FakeViewer viewer;
  const struct {
    float seconds;
    float eyeX;
  } cases[] = {{0.0f, 0.0f}, {0.25f, 2.5f}, {1.0f, 10.0f}, {1.5f, 15.0f},
               {2.0f, 20.0f}, {5.0f, 20.0f}, {-1.0f, 0.0f}};
  for (const auto& c : cases) {
    set.SetTime(c.seconds, viewer);
    ASSERT_EQ(viewer.camera->views, &c - cases + 1);
    EXPECT_FLOAT_EQ(viewer.camera->eye.x, c.eyeX) << c.seconds;
    EXPECT_FLOAT_EQ(viewer.camera->centre.y, 10.0f) << c.seconds;
  }
  // Without the camera channel the camera is left alone.
  set.KeyMask() = 2;
  set.SetTime(0.5f, viewer);
  EXPECT_EQ(viewer.camera->views, 7);
}

TEST(AnimationSet, OnlyTheFivePlayedSunValuesReachTheParameters) {
  CAnimationSet set;
  set.KeyMask() = 2;
  set.AddKeyFrame(SunKey(0, 0));
  set.AddKeyFrame(SunKey(1000, 10));
  const RenderingParam defaults;
  RenderingParam param;
  ASSERT_TRUE(set.ApplySun(0.5f, param));
  // Values 1, 3, 7, 8, 9 half-way between (v+1 .. v+11).
  EXPECT_FLOAT_EQ(param.SunBrightness, 6.0f);
  EXPECT_FLOAT_EQ(param.SunAttenuation, 8.0f);
  EXPECT_FLOAT_EQ(param.SunTime, 12.0f);
  EXPECT_FLOAT_EQ(param.SunAngleH, 13.0f);
  EXPECT_FLOAT_EQ(param.FogDensity, 14.0f);
  // Value 5 (the recorded sunset), values 2, 4, 6 and the colour are kept only.
  EXPECT_EQ(param.DuskIntensity, defaults.DuskIntensity);
  // The neighbours of the played fields, which a wrong mapping would hit.
  EXPECT_EQ(param.SunPow1, defaults.SunPow1);
  EXPECT_EQ(param.SunGlow1, defaults.SunGlow1);
  EXPECT_EQ(param.AnimationSpeed, defaults.AnimationSpeed);
  EXPECT_EQ(param.GroundHeight, defaults.GroundHeight);
  EXPECT_EQ(param.FogColor.r, defaults.FogColor.r);
  EXPECT_EQ(param.CameraUp.z, defaults.CameraUp.z);

  // Exactly at the second key.
  ASSERT_TRUE(set.ApplySun(1.0f, param));
  EXPECT_EQ(param.SunBrightness, 11.0f);
  EXPECT_EQ(param.FogDensity, 19.0f);
  // An animation without sun keys leaves the parameters alone.
  CAnimationSet empty;
  RenderingParam untouched;
  EXPECT_FALSE(empty.ApplySun(0.5f, untouched));
  EXPECT_EQ(untouched.SunBrightness, defaults.SunBrightness);
}

TEST(AnimationSet, SetTimePlaysSunKeysIntoTheScene) {
  CAnimationSet set;
  set.KeyMask() = 3;
  set.AddKeyFrame(SunKey(0, 0));
  set.AddKeyFrame(ViewKey(0, 4));
  FakeViewer viewer;
  FakeScene scene;
  viewer.scene = &scene;
  set.SetTime(0.0f, viewer);
  EXPECT_EQ(scene.GetRenderingParam().SunBrightness, 1.0f);
  EXPECT_EQ(scene.GetRenderingParam().FogDensity, 9.0f);
  EXPECT_EQ(viewer.camera->eye.x, 4.0f);
  // Sun channel off: the parameters stay.
  set.KeyMask() = 1;
  scene.GetRenderingParam().SunBrightness = 0.25f;
  set.SetTime(0.0f, viewer);
  EXPECT_EQ(scene.GetRenderingParam().SunBrightness, 0.25f);
}

TEST(AnimationManager, NamesAreUniqueAndLookupsAreSafe) {
  CAnimationManager manager;
  ref_pointer<TirvaneEngineAPI::IAnimation> walk = manager.CreateAnimation("walk");
  ASSERT_TRUE(walk.valid());
  EXPECT_EQ(walk->GetName(), "walk");
  EXPECT_EQ(walk->KeyMask(), 1u);
  EXPECT_TRUE(walk->GetKeyFrames().empty());
  EXPECT_EQ(manager.GetAnimationCount(), 0);  // created, not listed

  EXPECT_TRUE(manager.AddAnimation(walk));
  EXPECT_FALSE(manager.AddAnimation(walk));
  EXPECT_FALSE(manager.AddAnimation(manager.CreateAnimation("walk")));
  EXPECT_FALSE(manager.AddAnimation(nullptr));
  EXPECT_TRUE(manager.AddAnimation(manager.CreateAnimation("fly")));
  EXPECT_EQ(manager.GetAnimationCount(), 2);

  EXPECT_EQ(manager.FindAnimation("walk"), walk.get());
  EXPECT_EQ(manager.FindAnimation("run"), nullptr);
  EXPECT_EQ(manager.FindAnimation(nullptr), nullptr);
  EXPECT_EQ(manager.GetAnimation(1)->GetName(), "fly");
  EXPECT_EQ(manager.GetAnimation(2), nullptr);
  EXPECT_EQ(manager.GetAnimation(-1), nullptr);

  EXPECT_FALSE(manager.RemoveAnimation("run"));
  EXPECT_TRUE(manager.RemoveAnimation("walk"));
  EXPECT_EQ(manager.GetAnimationCount(), 1);
  EXPECT_EQ(walk->GetRefCount(), 1);  // the manager let go of it

  // The file reader appends without the name check.
  manager.Animations().push_back(manager.CreateAnimation("fly"));
  EXPECT_EQ(manager.GetAnimationCount(), 2);
  manager.Clear();
  EXPECT_EQ(manager.GetAnimationCount(), 0);
}
