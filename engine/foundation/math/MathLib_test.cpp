#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/math/MathHelpers.h"
#include "foundation/math/MathLib.h"

using MATH_LIB::Matrixd;
using MATH_LIB::Plane;
using MATH_LIB::Quat;

namespace {

void ExpectNear(const VERTEX3D& a, const VERTEX3D& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const Matrixd& a, const Matrixd& b, float tol = 1e-4f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

const float kHalfPi = 1.57079632679f;

}  // namespace

TEST(Matrixd, NewMatrixIsIdentityAndSixtyFourBytes) {
  Matrixd m;
  EXPECT_TRUE(m.isIdentity());
  EXPECT_EQ(sizeof(Matrixd), 64u);
}

TEST(Matrixd, PointTransformIsRowVectorWithTranslationInTwelveToFourteen) {
  Matrixd t = Matrixd::translate(1, 2, 3);
  EXPECT_EQ(t[12], 1.0f);
  EXPECT_EQ(t[13], 2.0f);
  EXPECT_EQ(t[14], 3.0f);
  ExpectNear(t.preMult(VERTEX3D(1, 1, 1)), VERTEX3D(2, 3, 4));
  ExpectNear(VERTEX3D(1, 1, 1) * t, VERTEX3D(2, 3, 4));
}

TEST(Matrixd, ProjectiveDivideByW) {
  Matrixd m;
  m[3] = 1.0f;  // w = x + 1
  ExpectNear(m.preMult(VERTEX3D(1, 4, 6)), VERTEX3D(0.5f, 2, 3));
  VERTEX4D v = m.preMult(VERTEX4D(1, 4, 6, 1));
  EXPECT_FLOAT_EQ(v.w, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 4.0f);  // no divide on the four-component form
}

TEST(Matrixd, ProductAppliesLeftOperandFirst) {
  Matrixd t = Matrixd::translate(1, 0, 0);
  Matrixd r = Matrixd::rotate(kHalfPi, VERTEX3D(0, 0, 1));
  // Translate then rotate: (1,0,0) -> (2,0,0) -> (0,2,0).
  ExpectNear((t * r).preMult(VERTEX3D(1, 0, 0)), VERTEX3D(0, 2, 0));
  // Rotate then translate: (1,0,0) -> (0,1,0) -> (1,1,0).
  ExpectNear((r * t).preMult(VERTEX3D(1, 0, 0)), VERTEX3D(1, 1, 0));
  Matrixd p = t;
  p.postMult(r);
  ExpectNear(p, t * r);
  p = t;
  p *= r;
  ExpectNear(p, t * r);
}

TEST(Matrixd, HandComputedProduct) {
  Matrixd a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  Matrixd b(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1);
  Matrixd expect(6, 10, 16, 4, 18, 26, 36, 8, 30, 42, 56, 12, 42, 58, 76, 16);
  ExpectNear(a * b, expect, 0.0f);
}

TEST(Matrixd, RotationIsCounterClockwiseSeenFromTheAxisTip) {
  ExpectNear(Matrixd::rotate(kHalfPi, VERTEX3D(0, 0, 1)).preMult(VERTEX3D(1, 0, 0)), VERTEX3D(0, 1, 0));
  ExpectNear(Matrixd::rotate(kHalfPi, VERTEX3D(1, 0, 0)).preMult(VERTEX3D(0, 1, 0)), VERTEX3D(0, 0, 1));
  ExpectNear(Matrixd::rotate(kHalfPi, 0, 1, 0).preMult(VERTEX3D(0, 0, 1)), VERTEX3D(1, 0, 0));
  // An unnormalised axis rotates the same way.
  ExpectNear(Matrixd::rotate(kHalfPi, VERTEX3D(0, 0, 5)).preMult(VERTEX3D(1, 0, 0)), VERTEX3D(0, 1, 0));
  EXPECT_TRUE(Matrixd::rotate(1.0f, VERTEX3D(0, 0, 1e-8f)).isIdentity());
}

TEST(Matrixd, RotateFromOntoTo) {
  const VERTEX3D cases[][2] = {
      {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {1, 1, 0}}, {{1, 2, 3}, {-3, 1, 0.5f}},
      {{1, 0, 0}, {2, 0, 0}},  // parallel
      {{0, 0, 1}, {0, 0, -1}}, {{1, 1, 0}, {-1, -1, 0}},  // antiparallel
  };
  for (const auto& c : cases) {
    VERTEX3D from = c[0], to = c[1];
    VERTEX3D out = Matrixd::rotate(from, to).preMult(from);
    out.normalize();
    to.normalize();
    ExpectNear(out, to, 1e-5f);
  }
}

TEST(Matrixd, InverseOfRandomMatrices) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-2.0f, 2.0f);
  for (int n = 0; n < 50; ++n) {
    Matrixd m = Matrixd::rotate(d(rng), VERTEX3D(d(rng), d(rng), d(rng))) *
                Matrixd::scale(1.0f + std::fabs(d(rng)), 0.5f + std::fabs(d(rng)), 1.0f) *
                Matrixd::translate(d(rng), d(rng), d(rng));
    m[3] = 0.1f * d(rng);  // a little projective part as well
    ExpectNear(Matrixd::inverse(m) * m, Matrixd(), 1e-4f);
  }
  Matrixd singular;
  singular[0] = 0.0f;
  EXPECT_FALSE(singular.invert());
}

TEST(Matrixd, LookAtMapsEyeToOriginAndTargetOntoMinusZ) {
  VERTEX3D eye(3, -4, 2), target(1, 1, 1), up(0, 0, 1);
  Matrixd v = Matrixd::lookAt(eye, target, up);
  ExpectNear(v.preMult(eye), VERTEX3D(0, 0, 0), 1e-5f);
  VERTEX3D t = v.preMult(target);
  EXPECT_NEAR(t.x, 0.0f, 1e-5f);
  EXPECT_NEAR(t.y, 0.0f, 1e-5f);
  EXPECT_NEAR(t.z, -(target - eye).length(), 1e-5f);
  // Up projects onto +y.
  VERTEX3D u = v.preMult(eye + up) - v.preMult(eye);
  EXPECT_GT(u.y, 0.0f);
  EXPECT_NEAR(u.x, 0.0f, 1e-5f);

  VERTEX3D e2, c2, u2;
  v.getLookAt(e2, c2, u2, (target - eye).length());
  ExpectNear(e2, eye, 1e-4f);
  ExpectNear(c2, target, 1e-4f);
  EXPECT_NEAR(u2 * (target - eye), 0.0f, 1e-4f);
  EXPECT_GT(u2.z, 0.0f);
}

TEST(Matrixd, ProjectionsAgainstHandComputedElements) {
  // fov 90 degrees, aspect 2, near 1, far 3.
  Matrixd p = Matrixd::perspective(90.0f, 2.0f, 1.0f, 3.0f);
  Matrixd pe(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0);
  ExpectNear(p, pe, 1e-5f);
  Matrixd o = Matrixd::ortho(-2, 2, -1, 1, 1, 3);
  Matrixd oe(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -2, 1);
  ExpectNear(o, oe, 1e-6f);
  Matrixd f = Matrixd::frustum(-1, 3, -2, 2, 1, 3);
  Matrixd fe(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -2, -1, 0, 0, -3, 0);
  ExpectNear(f, fe, 1e-6f);
  // A point on the near plane at the centre lands at depth -1.
  VERTEX3D ndc = p.preMult(VERTEX3D(0, 0, -1));
  EXPECT_NEAR(ndc.z, -1.0f, 1e-6f);
}

TEST(Matrixd, ScaleRotateAndQuaternionRoundTrip) {
  Matrixd m = Matrixd::scale(2, 3, 4);
  ExpectNear(m.getScale(), VERTEX3D(2, 3, 4));
  Quat q(0.7f, VERTEX3D(1, 2, 3));
  Matrixd r = Matrixd::rotate(q);
  Quat back = r.getRotate();
  ExpectNear(r.preMult(VERTEX3D(1, 0, 0)), back * VERTEX3D(1, 0, 0));
  ExpectNear(q * VERTEX3D(0, 1, 0), r.preMult(VERTEX3D(0, 1, 0)));
  Matrixd t = Matrixd::transposed(r);
  ExpectNear(t * r, Matrixd(), 1e-5f);
}

TEST(Quat, CompositionFollowsMatrixOrderAndSlerpEnds) {
  Quat a(kHalfPi, VERTEX3D(0, 0, 1)), b(kHalfPi, VERTEX3D(1, 0, 0));
  Matrixd ma = Matrixd::rotate(a), mb = Matrixd::rotate(b);
  ExpectNear((a * b) * VERTEX3D(1, 0, 0), (ma * mb).preMult(VERTEX3D(1, 0, 0)));
  Quat h = Quat::slerp(0.5f, Quat(), a);
  ExpectNear(h * VERTEX3D(1, 0, 0), VERTEX3D(std::sqrt(0.5f), std::sqrt(0.5f), 0));
  ExpectNear(Quat::slerp(1.0f, Quat(), a) * VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0));
}

TEST(Plane, CornerIndicesForAllEightSignPatterns) {
  for (int s = 0; s < 8; ++s) {
    float a = (s & 1) ? 1.0f : -1.0f, b = (s & 2) ? 1.0f : -1.0f, c = (s & 4) ? 1.0f : -1.0f;
    Plane p(a, b, c, 0.0f);
    EXPECT_EQ(p.upperBBCorner, s);
    EXPECT_EQ(p.lowerBBCorner, 7 - s);
  }
  Plane zero(0, 0, 0, 0);  // zero counts as non-negative
  EXPECT_EQ(zero.upperBBCorner, 7);
  EXPECT_EQ(zero.lowerBBCorner, 0);
  Plane copy;
  copy = Plane(-1, 1, -1, 2);
  EXPECT_EQ(copy.upperBBCorner, 2);
  EXPECT_EQ(copy.lowerBBCorner, 5);
}

TEST(Plane, FromNormalAndPointAndSides) {
  Plane p(VERTEX3D(0, 0, 1), VERTEX3D(5, 5, 2));
  EXPECT_FLOAT_EQ(p.d, -2.0f);
  EXPECT_LT(p.distance(VERTEX3D(0, 0, 1)), 0.0f);
  EXPECT_GT(p.distance(VERTEX3D(0, 0, 3)), 0.0f);
  EXPECT_EQ(p.ptr()[3], p.d);
}

TEST(Plane, IntersectPoint) {
  Plane p(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1));
  VERTEX3D hit;
  ASSERT_TRUE(p.intersectPoint(VERTEX3D(1, 2, 0), VERTEX3D(1, 2, 4), hit));
  ExpectNear(hit, VERTEX3D(1, 2, 1));
  ASSERT_TRUE(p.intersectPoint(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 5), hit));  // t = 0
  ExpectNear(hit, VERTEX3D(0, 0, 1));
  ASSERT_TRUE(p.intersectPoint(VERTEX3D(0, 0, 3), VERTEX3D(3, 0, 1), hit));  // t = 1
  ExpectNear(hit, VERTEX3D(3, 0, 1));
  EXPECT_FALSE(p.intersectPoint(VERTEX3D(0, 0, 2), VERTEX3D(0, 0, 5), hit));
  EXPECT_FALSE(p.intersectPoint(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), hit));
}

TEST(Plane, TransformCarriesThePlaneWithThePoints) {
  Plane p(VERTEX3D(0, 0, 2), VERTEX3D(0, 0, 1));  // z = 1, unnormalised normal
  Matrixd t = Matrixd::translate(0, 0, 3);
  p.transform(t);
  EXPECT_NEAR(p.c, 1.0f, 1e-6f);
  EXPECT_NEAR(p.distance(VERTEX3D(7, -2, 4)), 0.0f, 1e-5f);  // z = 4 now
  Plane q(VERTEX3D(1, 0, 0), VERTEX3D(1, 0, 0));
  q.transform(Matrixd::rotate(kHalfPi, VERTEX3D(0, 0, 1)));
  EXPECT_NEAR(q.distance(VERTEX3D(0, 1, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(q.b, 1.0f, 1e-5f);
  EXPECT_EQ(q.upperBBCorner & 2, 2);
}

TEST(MathHelpers, ComputeRightUp) {
  VERTEX3D right, up;
  ComputeRightUp(VERTEX3D(0, 1, 0), right, up, 0.0f);
  ExpectNear(right, VERTEX3D(1, 0, 0));
  ExpectNear(up, VERTEX3D(0, 0, 1));
  // Looking straight down: up0 becomes +y.
  ComputeRightUp(VERTEX3D(0, 0, -1), right, up, 0.0f);
  ExpectNear(right, VERTEX3D(1, 0, 0));
  ExpectNear(up, VERTEX3D(0, 1, 0));
  // Roll turns both about the direction by -roll.
  ComputeRightUp(VERTEX3D(0, 1, 0), right, up, kHalfPi);
  ExpectNear(right, VERTEX3D(0, 0, 1));
  ExpectNear(up, VERTEX3D(-1, 0, 0));
}

TEST(MathHelpers, ScalarHelpers) {
  EXPECT_FLOAT_EQ(Illumin(PixelFloat(1, 1, 1, 0)), 1.0f);
  EXPECT_FLOAT_EQ(Illumin(PixelFloat(1, 0, 0, 1)), 0.27f);
  EXPECT_FLOAT_EQ(ComputeAreaForTriangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), 2.0f);
  EXPECT_EQ(ComputeAreaForTriangle({0, 0, 0}, {0, 0, 0}, {0, 2, 0}), 0.0f);
  EXPECT_EQ(ComputeAreaForTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0.0f);  // collinear
  EXPECT_EQ(ComputeAreaForTriangle({0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}), 0.0f);
  EXPECT_TRUE(IsNumber(1.0f));
  EXPECT_FALSE(IsNumber(NAN));
  EXPECT_FALSE(IsNumber(INFINITY));
  EXPECT_FALSE(IsFiniteNumber(-INFINITY));
  EXPECT_TRUE(IsFiniteNumber(NAN));
  EXPECT_FLOAT_EQ(ComputeFogScale(4.0f), 0.5f);
}
