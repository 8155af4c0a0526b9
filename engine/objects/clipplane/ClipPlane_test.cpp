// Clip planes: the plane derived from normal and point, the square that
// stands for it, the clip test along a node path, track playback, the
// manager's list and sizing.
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/SceneObjectManagers.h"
#include "objects/lights/LightTestSupport.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

void ExpectNear(VERTEX3D got, VERTEX3D want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(ClipPlaneTest, APlaneCutsTheSideItsNormalPointsToAlongTheNodePath) {
  ref_pointer<CClipPlane> plane = new CClipPlane(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 2), 1.0f);
  EXPECT_FALSE(plane->Cuts(VERTEX3D(5, 5, 1)));
  EXPECT_TRUE(plane->Cuts(VERTEX3D(5, 5, 3)));
  EXPECT_FALSE(plane->Cuts(VERTEX3D(5, 5, 2))) << "a point on the plane is kept";

  // The plane hangs on a node lifted by 10: it cuts above 12 in the world.
  ref_pointer<SGNode> root = new SGNode(), lifted = new SGNode();
  MATH_LIB::Matrixd up;
  up.makeTranslate(0, 0, 10);
  lifted->GetOrCreateTransform() = up;
  root->AddChild(lifted.get());
  lifted->Attatch(plane.get(), nullptr);
  const std::vector<SGNode*> path{root.get(), lifted.get()};
  EXPECT_FALSE(IsClippedByClipPlanes(VERTEX3D(0, 0, 11), path));
  EXPECT_TRUE(IsClippedByClipPlanes(VERTEX3D(0, 0, 13), path));
  EXPECT_FALSE(IsClippedByClipPlanes(VERTEX3D(0, 0, 13), {root.get()})) << "planes below the path cut nothing";

  // In the world frame the transformed plane has the same answers.
  const MATH_LIB::Plane world = plane->GetTransformedPlane(up);
  EXPECT_GT(world.distance(VERTEX3D(0, 0, 11)), 0.0f);
  EXPECT_LT(world.distance(VERTEX3D(0, 0, 13)), 0.0f);
  EXPECT_NEAR(world.distance(VERTEX3D(0, 0, 12)), 0.0f, 1e-5f);
}

TEST(ClipPlaneTest, TheSquareBoxFollowsTheNormalAndAgreesForBothZDirections) {
  ref_pointer<CClipPlane> up = new CClipPlane(VERTEX3D(0, 0, 1), VERTEX3D(1, 2, 3), 2.0f);
  ref_pointer<CClipPlane> down = new CClipPlane(VERTEX3D(0, 0, -1), VERTEX3D(1, 2, 3), 2.0f);
  ExpectNear(up->m_SquareBox.Min(), VERTEX3D(-1, 0, 3), "horizontal square, min");
  ExpectNear(up->m_SquareBox.Max(), VERTEX3D(3, 4, 3), "horizontal square, max");
  ExpectNear(down->m_SquareBox.Min(), up->m_SquareBox.Min(), "-z like +z");
  ExpectNear(down->m_SquareBox.Max(), up->m_SquareBox.Max(), "-z like +z");
  EXPECT_EQ(up->upperBBCorner, 3);  // (a, b, c) = (0, 0, -1)
  EXPECT_EQ(up->lowerBBCorner, 4);

  // A wall along x: the square stands in the xz plane.
  ref_pointer<CClipPlane> wall = new CClipPlane(VERTEX3D(0, 1, 0), VERTEX3D(0, 0, 0), 1.0f);
  ExpectNear(wall->m_SquareBox.Min(), VERTEX3D(-1, 0, -1), "wall square, min");
  ExpectNear(wall->m_SquareBox.Max(), VERTEX3D(1, 0, 1), "wall square, max");
}

TEST(ClipPlaneTest, TransformTurnsTheNormalWhileTrackPlaybackMovesOnlyThePoint) {
  ref_pointer<CClipPlane> plane = new CClipPlane(VERTEX3D(1, 0, 0), VERTEX3D(1, 0, 0), 1.0f);
  MATH_LIB::Matrixd turn;
  turn.makeRotate(static_cast<float>(M_PI / 2), VERTEX3D(0, 0, 1));
  plane->Transform(turn);
  ExpectNear(plane->GetNormal(), VERTEX3D(0, 1, 0), "turned normal");
  ExpectNear(plane->GetPos(), VERTEX3D(0, 1, 0), "turned point");
  EXPECT_TRUE(plane->Cuts(VERTEX3D(0, 2, 0)));

  MATH_LIB::Matrixd played;
  played.makeRotate(1.0f, VERTEX3D(1, 0, 0));
  played[12] = 4, played[13] = 5, played[14] = 6;
  plane->SetCompondMatrix(played, nullptr);
  ExpectNear(plane->GetNormal(), VERTEX3D(0, 1, 0), "the track keeps the normal");
  ExpectNear(plane->GetPos(), VERTEX3D(4, 5, 6), "the point follows");
  EXPECT_NEAR(plane->distance(VERTEX3D(4, 5, 6)), 0.0f, 1e-5f) << "the plane follows its point";
}

TEST(ClipPlaneTest, TheManagerSizesListsOnceAndAnswersOutOfRangeWithNull) {
  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->ClearChildren();
  auto* manager = dynamic_cast<CClipPlaneManager*>(scene->GetClipPlaneManager());
  ASSERT_NE(manager, nullptr);

  ref_pointer<SGNode> tall = new SGNode();
  tall->AddChild(lights_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(100, 200, 200)).get());
  scene->GetRoot()->AddChild(tall.get());
  const float diagonal = tall->GetBoundingBox().GetDiagonalLength();
  ref_pointer<TirvaneEngineAPI::IClipPlane> byNode = manager->CreateClipPlane({}, VERTEX3D(0, 0, 1), tall.get());
  EXPECT_FLOAT_EQ(dynamic_cast<CClipPlane*>(byNode.get())->m_fSize, 0.05f * diagonal);
  ref_pointer<TirvaneEngineAPI::IClipPlane> byScene = manager->CreateClipPlane({}, VERTEX3D(0, 0, 1), nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<CClipPlane*>(byScene.get())->m_fSize, 0.05f * scene->GetRadius());
  ref_pointer<SGNode> small = new SGNode();
  small->AddChild(lights_test::Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 1)).get());
  ref_pointer<TirvaneEngineAPI::IClipPlane> tiny = manager->CreateClipPlane({}, VERTEX3D(0, 0, 1), small.get());
  EXPECT_FLOAT_EQ(dynamic_cast<CClipPlane*>(tiny.get())->m_fSize, 1.0f) << "at least 1";
  EXPECT_EQ(manager->Size(), 0) << "created planes are not listed";

  manager->Add(byNode.get());
  manager->Add(byNode.get());
  manager->Add(byScene.get());
  EXPECT_EQ(manager->Size(), 2);
  EXPECT_EQ(manager->Get(0), byNode.get());
  EXPECT_EQ(manager->Get(-1), nullptr);
  EXPECT_EQ(manager->Get(2), nullptr);
  manager->Remove(byNode.get());
  EXPECT_EQ(manager->Get(0), byScene.get());

  // Planes on nodes join the list before a save.
  tall->Attatch(tiny.get(), scene.get());
  manager->CollectClipPlanes();
  EXPECT_EQ(manager->Size(), 2);
  EXPECT_EQ(manager->Get(1), tiny.get());
}

}  // namespace
