// The default state's gizmo geometry: its size against the eye distance and
// the side its arms take.

#include "viewer/editing/OperaStateDef.h"

#include <gtest/gtest.h>

namespace {

using OperaStateMachine::OperaStateDef;

TEST(OperaStateDefTest, TheGizmoStaysBetweenATenthAndAFifthOfTheEyeDistance) {
  const VERTEX3D eye(0, 0, 0);
  // A large object far away: a fifth of the distance.
  EXPECT_FLOAT_EQ(OperaStateDef::GetGizmoSize(eye, VERTEX3D(100, 0, 0), 500.0f), 20.0f);
  // A tiny one near the eye: a tenth.
  EXPECT_FLOAT_EQ(OperaStateDef::GetGizmoSize(eye, VERTEX3D(0, 10, 0), 0.01f), 1.0f);
  // Between the two: one and a half radii.
  EXPECT_FLOAT_EQ(OperaStateDef::GetGizmoSize(eye, VERTEX3D(0, 0, 100), 10.0f), 15.0f);
}

TEST(OperaStateDefTest, AnArmPointsBackWhereTheEyeLiesOnItsNegativeSide) {
  const VERTEX3D object(0, 0, 0);
  EXPECT_TRUE(OperaStateDef::IsAxisFlipped(VERTEX3D(-5, 1, 1), object, 0));
  EXPECT_FALSE(OperaStateDef::IsAxisFlipped(VERTEX3D(-5, 1, 1), object, 1));
  EXPECT_FALSE(OperaStateDef::IsAxisFlipped(VERTEX3D(-5, 1, 1), object, 2));
  EXPECT_TRUE(OperaStateDef::IsAxisFlipped(VERTEX3D(0, 0, -3), object, 2));
  EXPECT_FALSE(OperaStateDef::IsAxisFlipped(VERTEX3D(-5, 1, 1), object, 3));
}

}  // namespace
