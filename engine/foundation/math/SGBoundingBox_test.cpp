#include "foundation/math/SGBoundingBox.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "foundation/math/MathHelpers.h"

namespace {

using MATH_LIB::Matrixd;

TEST(SGBoundingBox, Validity) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    VERTEX3D mn, mx;
    bool valid;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 1, 1}, true},
      {{1, 1, 1}, {1, 1, 1}, true},  // a point
      {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, false},  // empty
      {{0, 0, 0}, {1, -1, 1}, false},
      {{0, 0, 0}, {inf, 1, 1}, false},
      {{nan, 0, 0}, {1, 1, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SGBoundingBox(c.mn, c.mx).IsValidate(), c.valid);
  EXPECT_FALSE(SGBoundingBox().IsValidate());
  EXPECT_EQ(SGBoundingBox().GetDiagonalLength(), 0.0f);
}

TEST(SGBoundingBox, GrowTransformAndDiagonal) {
  SGBoundingBox box;
  box.AddPoint({1, 2, 3});
  EXPECT_TRUE(box.IsValidate());
  box.ExpandBy(SGBoundingBox({-1, 0, 0}, {0, 0, 4}));
  EXPECT_EQ(box.Min(), VERTEX3D(-1, 0, 0));
  EXPECT_EQ(box.Max(), VERTEX3D(1, 2, 4));
  box.ExpandBy(SGBoundingBox());  // the empty box adds nothing
  EXPECT_EQ(box.Min(), VERTEX3D(-1, 0, 0));

  SGBoundingBox unit({0, 0, 0}, {1, 1, 1});
  unit.Transform(Matrixd::rotate(kPi, 0, 0, 1) * Matrixd::translate(10, 0, 0));
  EXPECT_NEAR(unit.Min().x, 9.0f, 1e-5f);
  EXPECT_NEAR(unit.Max().y, 0.0f, 1e-5f);
  EXPECT_NEAR(unit.Min().y, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(SGBoundingBox({0, 0, 0}, {3, 4, 0}).GetDiagonalLength(), 5.0f);
  SGBoundingBox empty;
  empty.Transform(Matrixd::translate(1, 1, 1));
  EXPECT_FALSE(empty.IsValidate());
}

}  // namespace
