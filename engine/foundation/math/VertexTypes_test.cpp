#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/VertexTypes.h"

TEST(VERTEX3D, CrossDotAndNormalize) {
  VERTEX3D x(1, 0, 0), y(0, 1, 0);
  EXPECT_EQ(x ^ y, VERTEX3D(0, 0, 1));
  EXPECT_EQ(y ^ x, VERTEX3D(0, 0, -1));
  EXPECT_FLOAT_EQ(VERTEX3D(1, 2, 3) * VERTEX3D(4, 5, 6), 32.0f);
  VERTEX3D v(3, 0, 4);
  EXPECT_FLOAT_EQ(v.normalize(), 5.0f);  // the length before normalising
  EXPECT_FLOAT_EQ(v.length(), 1.0f);
  VERTEX3D zero;
  EXPECT_EQ(zero.normalize(), 0.0f);
  EXPECT_TRUE(zero.isZero());
  EXPECT_FLOAT_EQ(VERTEX3D(1, 2, 2).length2(), 9.0f);
  EXPECT_EQ(VERTEX3D(1, 2, 3).ptr()[2], 3.0f);
}

TEST(VERTEX3D, ValidateNormal) {
  const struct {
    VERTEX3D v;
    bool valid;
  } cases[] = {{{0, 0, 0}, false},     {{1, 0, 0}, true},        {{0, 1.0099f, 0}, true},
               {{0, 0, 1.01f}, false}, {{0.001f, 0, 0}, true},   {{2, 0, 0}, false}};
  for (const auto& c : cases) EXPECT_EQ(c.v.bValidateNormal(), c.valid) << c.v.x << c.v.y << c.v.z;
}

TEST(VERTEX2D, InequalityTreatsNanAsDifferent) {
  EXPECT_FALSE(VERTEX2D(1, 2) != VERTEX2D(1, 2));
  EXPECT_TRUE(VERTEX2D(1, 2) != VERTEX2D(1, 3));
  EXPECT_TRUE(VERTEX2D(NAN, 2) != VERTEX2D(NAN, 2));
  VERTEX2D v(3, 4);
  EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  VERTEX2D w(2, 4);
  w /= 2.0f;
  EXPECT_EQ(w, VERTEX2D(1, 2));
  EXPECT_EQ(VERTEX2D(1, 2) * 2.0f + VERTEX2D(1, 1), VERTEX2D(3, 5));
}

TEST(VERTEX4D, LexicographicOrder) {
  EXPECT_TRUE(VERTEX4D(0, 9, 9, 9) < VERTEX4D(1, 0, 0, 0));
  EXPECT_TRUE(VERTEX4D(1, 0, 9, 9) < VERTEX4D(1, 1, 0, 0));
  EXPECT_TRUE(VERTEX4D(1, 1, 1, 0) < VERTEX4D(1, 1, 1, 1));
  EXPECT_FALSE(VERTEX4D(1, 1, 1, 1) < VERTEX4D(1, 1, 1, 1));
  EXPECT_FALSE(VERTEX4D(2, 0, 0, 0) < VERTEX4D(1, 5, 5, 5));
}

TEST(VERTEX3D_SignedChar, PacksTruncatedAndUnpacksUnit) {
  VERTEX3D_SignedChar n(VERTEX3D(0.6f, -0.8f, 0.0f));
  EXPECT_EQ(n.x, 76);   // 76.2 truncated
  EXPECT_EQ(n.y, -101); // -101.6 toward zero
  EXPECT_EQ(n.z, 0);
  VERTEX3D u = n * 2.0f;
  EXPECT_NEAR(u.length(), 2.0f, 1e-5f);
  EXPECT_NEAR(n * VERTEX3D(1, 0, 0), 76.0f / std::sqrt(76.0f * 76 + 101 * 101), 1e-6f);
  EXPECT_FALSE(n != VERTEX3D_SignedChar(VERTEX3D(0.6f, -0.8f, 0.0f)));
  EXPECT_TRUE(n != VERTEX3D_SignedChar(VERTEX3D(0.6f, -0.8f, 0.01f)));
  VERTEX3D_SignedChar big(VERTEX3D(5, -5, NAN));  // out of range stays defined
  EXPECT_EQ(big.x, 127);
  EXPECT_EQ(big.y, -127);
  EXPECT_EQ(big.z, 0);
  EXPECT_EQ(VERTEX3D_SignedChar().ToUnit(), VERTEX3D(0, 0, 0));
}
