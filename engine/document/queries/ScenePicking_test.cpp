// Node picking and ray queries on small hand-built scenes. The viewer's pick
// ray at window point (x, y) runs straight down from (x, y, 10) to (x, y, -10).

#include <gtest/gtest.h>

#include "api/SceneViewerStub.h"
#include "document/SceneTestFixtures.h"
#include "foundation/core/ChangeFlags.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace scene_test;

namespace {

class DownRayViewer : public SceneViewerStub {
 public:
  void GetPickRay(int x, int y, VERTEX3D* from, VERTEX3D* to) override {
    *from = VERTEX3D(float(x), float(y), 10.0f);
    *to = VERTEX3D(float(x), float(y), -10.0f);
  }
};

// A face-up triangle at height z covering the square -4..4 around the z axis.
ref_pointer<SGNode> SheetAt(float z) {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->Vertices() = {{-10, -10, z}, {10, -10, z}, {0, 10, z}};
  geometry->Normals().assign(3, VERTEX3D(0, 0, 1));
  return ref_pointer<SGNode>(new SGRenderable(geometry.get(), nullptr));
}

// root -> upper (sheet at z 2) ; root -> lower (sheet at z 0)
struct TwoSheets {
  TwoSheets() : scene(NewScene()) {
    upper = scene->GetRoot()->AddChild(new SGNode());
    upperSheet = upper->AddChild(SheetAt(2.0f));
    lower = scene->GetRoot()->AddChild(new SGNode());
    lowerSheet = lower->AddChild(SheetAt(0.0f));
  }
  ref_pointer<SceneData> scene;
  SGNode* upper;
  SGNode* upperSheet;
  SGNode* lower;
  SGNode* lowerSheet;
  DownRayViewer viewer;
};

}  // namespace

TEST(ScenePicking, PickNodeTakesTheGroupsChildAndPassesLockedOver) {
  TwoSheets t;
  SceneData& s = *t.scene;
  EXPECT_EQ(s.PickNode(0, 0, &t.viewer, false, {}), t.upper);
  // Inside a group: the group's child that holds the hit.
  EXPECT_EQ(s.PickNode(0, 0, &t.viewer, false, {s.GetRoot(), t.lower}), t.lowerSheet);
  // The group being the renderable itself gives the group.
  EXPECT_EQ(s.PickNode(0, 0, &t.viewer, false, {s.GetRoot(), t.lower, t.lowerSheet}), t.lowerSheet);

  t.upper->Flags() |= NodeFlag::kLocked;
  s.Notify(SceneChange::kGeometry);
  EXPECT_EQ(s.PickNode(0, 0, &t.viewer, false, {}), t.lower);
}

// The scene keeps one intersector for both queries; a ray query's
// exclusions must not follow it into the next click.
TEST(ScenePicking, PickNodeIgnoresTheExclusionsOfAnEarlierRayQuery) {
  TwoSheets t;
  SceneData& s = *t.scene;
  SGHit hit;
  ASSERT_TRUE(s.IntersectRay({0, 0, 10}, {0, 0, -10}, nullptr, {t.upper}, 0.0f, false, &hit));
  EXPECT_EQ(dynamic_cast<SGRenderableInstance*>(hit.m_pInstance)->GetNodePath().back(), t.lowerSheet);
  SGIntersectorCImp* kept = s.GetIntersector();
  EXPECT_EQ(s.PickNode(0, 0, &t.viewer, false, {}), t.upper);
  EXPECT_EQ(s.GetIntersector(), kept);
}

TEST(ScenePicking, PickNodeFallsBackToTheGroundOnlyAtTheTopLevel) {
  TwoSheets t;
  SceneData& s = *t.scene;
  // (50, 50) misses both sheets; the ray crosses the ground (z -1) at 11/20.
  EXPECT_EQ(s.PickNode(50, 50, &t.viewer, false, {}), s.GetGround());
  EXPECT_EQ(s.PickNode(50, 50, &t.viewer, false, {s.GetRoot(), t.lower}), nullptr);
  s.GetRenderingParam().GroundHeight = -20.0f;  // beyond the ray's end
  EXPECT_EQ(s.PickNode(50, 50, &t.viewer, false, {}), nullptr);
}

TEST(ScenePicking, IntersectRayFirstHitGroundAndMaximum) {
  TwoSheets t;
  SceneData& s = *t.scene;
  SGHit hit;
  ASSERT_TRUE(s.IntersectRay({0, 0, 10}, {0, 0, -10}, nullptr, {}, 0.0f, false, &hit));
  auto* instance = dynamic_cast<SGRenderableInstance*>(hit.m_pInstance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetNodePath().back(), t.upperSheet);
  EXPECT_NEAR(hit.m_fDistance, 8.0f, 1e-4f);
  ExpectNear(hit.m_vPos, 0, 0, 2);

  // A maximum of 5 with the hit at 8: distance 5, point 5 along the ray.
  ASSERT_TRUE(s.IntersectRay({0, 0, 10}, {0, 0, -10}, nullptr, {}, 5.0f, false, &hit));
  EXPECT_FLOAT_EQ(hit.m_fDistance, 5.0f);
  ExpectNear(hit.m_vPos, 0, 0, 5);

  // Excluded sheets leave the ground plane.
  ASSERT_TRUE(s.IntersectRay({0, 0, 10}, {0, 0, -10}, nullptr, {t.upper, t.lower}, 0.0f, false, &hit));
  instance = dynamic_cast<SGRenderableInstance*>(hit.m_pInstance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetNodePath(), std::vector<SGNode*>{s.GetGround()});
  ExpectNear(hit.m_vPos, 0, 0, -1);
  ExpectNear(hit.m_vNormal, 0, 0, 1);
  EXPECT_NEAR(hit.m_fDistance, 11.0f, 1e-4f);

  // With the ground excluded too, nothing; out is cleared.
  EXPECT_FALSE(s.IntersectRay({0, 0, 10}, {0, 0, -10}, nullptr, {t.upper, t.lower, s.GetGround()}, 0.0f, false,
                              &hit));
  EXPECT_EQ(hit.m_pInstance, nullptr);
  EXPECT_EQ(hit.m_fDistance, 0.0f);
}

TEST(ScenePicking, PickAtScreenHitsAndFallsBackOnAMiss) {
  TwoSheets t;
  SceneData& s = *t.scene;
  s.GetGround()->Flags() |= NodeFlag::kHidden;
  SGHit hit;
  ASSERT_TRUE(s.PickAtScreen(0, 0, &hit, &t.viewer, false, -1.0f));
  EXPECT_EQ(dynamic_cast<SGRenderableInstance*>(hit.m_pInstance)->GetNodePath().back(), t.upperSheet);

  // A miss: half the ray's length (10), or the maximum when smaller.
  EXPECT_FALSE(s.PickAtScreen(50, 50, &hit, &t.viewer, false, -1.0f));
  EXPECT_EQ(hit.m_pInstance, nullptr);
  EXPECT_FLOAT_EQ(hit.m_fDistance, 10.0f);
  ExpectNear(hit.m_vPos, 50, 50, 0);
  EXPECT_FALSE(s.PickAtScreenEx(50, 50, &hit, &t.viewer, false, {}, 4.0f));
  ExpectNear(hit.m_vPos, 50, 50, 6);
}
