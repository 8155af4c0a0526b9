#include "scenegraph/animation/KeyFrame.h"

#include <gtest/gtest.h>

namespace {

ref_pointer<KeyFrameView> ViewKey(uint32_t ms, VERTEX3D eye, VERTEX3D up = {0, 0, 1}) {
  ref_pointer<KeyFrameView> key = new KeyFrameView;
  key->m_Time = ms;
  key->m_Eye = eye;
  key->m_Center = eye + VERTEX3D(0, 10, 0);
  key->m_Up = up;
  return key;
}

}  // namespace

TEST(KeyFrame, NewKeysAndClones) {
  KeyFrameView view;
  EXPECT_EQ(view.m_Kind, KeyFrame::kView);
  EXPECT_EQ(view.m_Mode, 2);
  EXPECT_EQ(view.m_Fov, 37.0f);
  EXPECT_EQ(view.m_Eye.x, 0.0f);
  KeyFrameSunParam sun;
  EXPECT_EQ(sun.m_Kind, KeyFrame::kSun);
  for (float v : sun.m_Values) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(sun.m_Color.r, 0.0f);

  sun.m_Time = 500;
  sun.m_Values[3] = 4.0f;
  sun.m_Color = PixelFloat(1, 2, 3, 4);
  ref_pointer<KeyFrame> copy = sun.Clone();
  ASSERT_NE(copy.get(), &sun);
  auto* sunCopy = dynamic_cast<KeyFrameSunParam*>(copy.get());
  ASSERT_NE(sunCopy, nullptr);
  EXPECT_EQ(sunCopy->m_Time, 500u);
  EXPECT_EQ(sunCopy->m_Values[3], 4.0f);
  EXPECT_EQ(sunCopy->m_Color.b, 3.0f);
  EXPECT_EQ(copy->GetRefCount(), 1);  // its own count, not the original's
  EXPECT_NE(dynamic_cast<KeyFrameView*>(view.Clone().get()), nullptr);
}

TEST(KeyFrame, BracketsAtKeysBetweenAndOutside) {
  const ref_pointer<KeyFrameView> k0 = ViewKey(1000, {0, 0, 0});
  const ref_pointer<KeyFrameView> k1 = ViewKey(2000, {10, 0, 0});
  const ref_pointer<KeyFrameView> k2 = ViewKey(4000, {10, 20, 0});
  const std::vector<const KeyFrame*> keys = {k0.get(), k1.get(), k2.get()};
  const struct {
    double ms;
    const KeyFrame* from;
    const KeyFrame* to;
    float fraction;
  } cases[] = {
      {0.0, k0.get(), k0.get(), 0.0f},     // before the first key
      {1000.0, k0.get(), k1.get(), 0.0f},  // exactly at a key
      {1500.0, k0.get(), k1.get(), 0.5f},
      {2000.0, k1.get(), k2.get(), 0.0f},
      {3500.0, k1.get(), k2.get(), 0.75f},
      {4000.0, k2.get(), k2.get(), 0.0f},  // exactly at the last key
      {9000.0, k2.get(), k2.get(), 0.0f},  // after the end
  };
  for (const auto& c : cases) {
    const KeyBracket b = FindKeyBracket(keys, c.ms);
    EXPECT_EQ(b.from, c.from) << c.ms;
    EXPECT_EQ(b.to, c.to) << c.ms;
    EXPECT_FLOAT_EQ(b.fraction, c.fraction) << c.ms;
  }
  EXPECT_EQ(FindKeyBracket({}, 10.0).from, nullptr);
}

TEST(KeyFrame, ViewSamplesAreExactAtKeysAndLinearBetween) {
  const ref_pointer<KeyFrameView> a = ViewKey(0, {0, 0, 0}, {0, 0, 2});
  const ref_pointer<KeyFrameView> b = ViewKey(1000, {10, -4, 2}, {0, 2, 0});
  b->m_Fov = 57.0f;
  const std::vector<const KeyFrame*> keys = {a.get(), b.get()};

  const ViewSample atA = SampleView(FindKeyBracket(keys, 0.0));
  EXPECT_EQ(atA.eye.x, 0.0f);
  EXPECT_EQ(atA.up.z, 2.0f);  // the key's own up, untouched
  EXPECT_EQ(atA.fov, 37.0f);
  const ViewSample atB = SampleView(FindKeyBracket(keys, 1000.0));
  EXPECT_EQ(atB.eye.x, 10.0f);
  EXPECT_EQ(atB.center.y, 6.0f);
  EXPECT_EQ(atB.fov, 57.0f);

  const ViewSample mid = SampleView(FindKeyBracket(keys, 250.0));
  EXPECT_FLOAT_EQ(mid.eye.x, 2.5f);
  EXPECT_FLOAT_EQ(mid.eye.y, -1.0f);
  EXPECT_FLOAT_EQ(mid.center.y, 9.0f);
  EXPECT_FLOAT_EQ(mid.fov, 42.0f);
  EXPECT_NEAR(mid.up.length(), 1.0f, 1e-6f);  // blended up is a direction
  EXPECT_FLOAT_EQ(mid.up.z / mid.up.y, 3.0f);
}
