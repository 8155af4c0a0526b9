#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "foundation/math/MathHelpers.h"
#include "foundation/math/SGBoundingBox.h"
#include "scenegraph/geometry/LineSegment.h"
#include "scenegraph/geometry/Similarity.h"
#include "scenegraph/geometry/ViewFrustum.h"

namespace {

using MATH_LIB::Matrixd;

TEST(LineSegment, ClipToBox) {
  const SGBoundingBox box({0, 0, 0}, {1, 1, 1});
  struct Case {
    VERTEX3D s, e;
    bool hit;
    VERTEX3D entry, exit;
  };
  const Case cases[] = {
      {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true, {0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},
      {{2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, true, {1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}},  // entry is on the start side
      {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 3}, true, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1}},  // starts inside
      {{-1, 2, 0.5f}, {2, 2, 0.5f}, false, {}, {}},                                    // passes beside
      {{-2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, false, {}, {}},                             // ends short
  };
  for (const auto& c : cases) {
    LineSegment seg(c.s, c.e);
    VERTEX3D entry, exit;
    ASSERT_EQ(seg.ClipToBox(box, entry, exit), c.hit);
    EXPECT_EQ(seg.IntersectBox(box), c.hit);
    if (!c.hit) continue;
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(exit, c.exit);
    VERTEX3D s = c.s, e = c.e;
    EXPECT_TRUE(LineSegment::ClipToBox(s, e, box));
    EXPECT_EQ(s, c.entry);
  }
  EXPECT_FALSE(LineSegment({0, 0, 0}, {1, 1, 1}).IntersectBox(SGBoundingBox()));
}

TEST(CViewFrustum, CullsBoxesOutsideTheView) {
  CViewFrustum frustum(0.0f);
  const Matrixd view = Matrixd::lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  frustum.Update(Matrixd::perspective(90.0f, 1.0f, 1.0f, 100.0f), view);
  EXPECT_FALSE(frustum.IsBoxCulled(SGBoundingBox({-1, -1, -11}, {1, 1, -9})));   // ahead
  EXPECT_TRUE(frustum.IsBoxCulled(SGBoundingBox({-1, -1, 9}, {1, 1, 11})));      // behind
  EXPECT_TRUE(frustum.IsBoxCulled(SGBoundingBox({50, -1, -11}, {52, 1, -9})));   // far to the side
  EXPECT_TRUE(frustum.IsBoxCulled(SGBoundingBox({-1, -1, -300}, {1, 1, -200})));  // beyond far
  EXPECT_EQ(frustum.GetCulledCount(), 3);
  CViewFrustum wide(100.0f);
  wide.Update(Matrixd::perspective(90.0f, 1.0f, 1.0f, 100.0f), view);
  EXPECT_FALSE(wide.IsBoxCulled(SGBoundingBox({50, -1, -11}, {52, 1, -9})));
}

TEST(IsSimilar, RatioRule) {
  struct Case {
    float a, b, ratio;
    bool similar;
  };
  const Case cases[] = {{0, 0, 0.9f, true}, {1, 0.95f, 0.9f, true}, {1, 0.9f, 0.9f, false}, {0.5f, 1, 0.4f, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsSimilar(c.a, c.b, c.ratio), c.similar) << c.a << " " << c.b;
    EXPECT_EQ(IsSimilar(c.b, c.a, c.ratio), c.similar);
  }
  EXPECT_TRUE(IsSimilar(int16_t(100), int16_t(95), 0.9f));
  EXPECT_FALSE(IsSimilar(PixelFloat(1, 1, 1, 1), PixelFloat(1, 1, 0.5f, 1), 0.9f));
  EXPECT_TRUE(IsSimilar4(1.0f, 0.95f, 0.97f, 0.99f, 0.9f));
  EXPECT_FALSE(IsSimilar4(1.0f, 0.95f, 0.97f, 0.5f, 0.9f));
  EXPECT_FALSE(IsSimilar4(int16_t(10), int16_t(10), int16_t(10), int16_t(1), 0.5f));
}

}  // namespace
