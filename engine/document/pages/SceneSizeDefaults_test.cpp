#include "document/pages/SceneSizeDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SGBoundingBox Box(float dx, float dy, float dz, float minZ = 0.0f) {
  return SGBoundingBox({0, 0, minZ}, {dx, dy, minZ + dz});
}

float HalfDiagonal(const SGBoundingBox& b) { return b.GetDiagonalLength() * 0.5f; }

TEST(ApplySizeDefaults, TenByTwentyByThreeScene) {
  const SGBoundingBox box = Box(10, 20, 3);
  BakingParam b;
  RenderingParam r;
  ApplySizeDefaults(box, HalfDiagonal(box), true, b, r);
  EXPECT_NEAR(b.PathReach, std::sqrt(509.0), 1e-4);       // 1134
  EXPECT_NEAR(b.Reserved1142, std::sqrt(509.0) / 20, 1e-5);
  EXPECT_FLOAT_EQ(b.AORange, 0.15f);                      // 1147
  EXPECT_FLOAT_EQ(b.SurfaceOffset, 0.0003f);              // 1136
  EXPECT_FLOAT_EQ(b.SecondOffset, 1.0f);                  // 1137: 0.003 raised
  // The fixed values, in table order.
  EXPECT_FLOAT_EQ(b.Reserved1145, 1.0f);
  EXPECT_EQ(b.Reserved1141, 4);
  EXPECT_EQ(b.Reserved1140, 40000);
  EXPECT_EQ(b.Reserved1143, 10);
  EXPECT_EQ(b.Reserved1144, 1500);
  EXPECT_EQ(b.OcclusionRays, 64);
  EXPECT_FLOAT_EQ(b.ShadowThickness, 1.0f);
  EXPECT_EQ(b.EarlyOutRays, 32);
  EXPECT_FLOAT_EQ(b.EarlyOutThreshold, 0.1f);
  EXPECT_EQ(b.PathSamples, 32);
  EXPECT_EQ(b.PathDepth, 1);
  EXPECT_EQ(b.QualityCountD, 128);
  EXPECT_EQ(b.Reserved1135, 1);
  EXPECT_EQ(b.QualityCount, 512);
  EXPECT_EQ(b.Reserved1128, 0);
  EXPECT_EQ(b.Reserved1130, 0);
  EXPECT_EQ(b.Reserved1119, 1);
  EXPECT_EQ(b.Reserved1113, 0);
  EXPECT_EQ(b.EdgeFilterOn, 1);
  EXPECT_FLOAT_EQ(b.EdgeThreshold, 0.5f);
  EXPECT_EQ(b.FetchStep, 4);
  EXPECT_EQ(b.OutputMask, 8u);
  EXPECT_EQ(b.AreaLightSamples, 128);
  EXPECT_EQ(b.ExposureOn, 0);
  EXPECT_FLOAT_EQ(r.MoveSpeed, 0.5f);  // unit size 1
}

TEST(ApplySizeDefaults, OffsetsAreClampedAndDeviceDecidesQuality) {
  struct Case {
    float smallest;
    bool advancedGpu;
    float surface, second;
    int quality, reserved1135;
  };
  const Case cases[] = {
      {3, false, 0.0003f, 1.0f, 32, 0},
      {10000, true, 1.0f, 5.0f, 512, 1},
      {0, true, 0.0001f, 1.0f, 512, 1},  // flat scene
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smallest);
    const SGBoundingBox box = Box(20000, 20000, c.smallest);
    BakingParam b;
    RenderingParam r;
    ApplySizeDefaults(box, HalfDiagonal(box), c.advancedGpu, b, r);
    EXPECT_FLOAT_EQ(b.SurfaceOffset, c.surface);
    EXPECT_FLOAT_EQ(b.SecondOffset, c.second);
    EXPECT_EQ(b.QualityCount, c.quality);
    EXPECT_EQ(b.Reserved1135, c.reserved1135);
    if (c.smallest == 0) {
      EXPECT_FLOAT_EQ(b.AORange, 0.0f);
    }
  }
}

TEST(ApplySizeDefaults, RenderingValuesFollowTheRadius) {
  struct Case {
    float radius;
    float stereo, fog, groundBelow;
  };
  const Case cases[] = {
      {1000, 0.1f, 0.00002f, 3.0f},
      {100, 0.1f, 0.0002f, 0.4f},
      {20, 0.1f, 0.001f, 0.08f},
      {2e8f, 2.0f, 1e-10f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    BakingParam b;
    RenderingParam r;
    ApplySizeDefaults(Box(10, 10, 10, -5.0f), c.radius, false, b, r);
    EXPECT_FLOAT_EQ(r.StereoEyeDist, c.stereo);
    EXPECT_FLOAT_EQ(r.FogDensity, c.fog);
    EXPECT_FLOAT_EQ(r.GroundHeight, -5.0f - c.groundBelow);
  }
}

// A flat scene or a single point must not poison the records with
// infinities; a box that holds nothing writes nothing.
TEST(ApplySizeDefaults, DegenerateScenesStayFinite) {
  for (const SGBoundingBox& box : {Box(10, 20, 0), Box(0, 0, 0)}) {
    BakingParam b;
    RenderingParam r;
    r.UnitSize = 0.0f;
    ApplySizeDefaults(box, HalfDiagonal(box), false, b, r);
    for (float v : {b.PathReach, b.Reserved1142, b.AORange, b.SurfaceOffset, b.SecondOffset, r.StereoEyeDist,
                    r.FogDensity, r.GroundHeight, r.MoveSpeed}) {
      EXPECT_TRUE(std::isfinite(v)) << v;
    }
  }
  BakingParam b, untouched;
  RenderingParam r;
  ApplySizeDefaults(SGBoundingBox(), 1.0f, true, b, r);
  EXPECT_EQ(b.PathReach, untouched.PathReach);
  EXPECT_EQ(r.GroundHeight, RenderingParam().GroundHeight);
}

}  // namespace
