// The object painter: copies spaced along a path, scattered in a circle,
// instances of the selected object, one undo step; its path-point handles.

#include "viewer/editing/ObjectPainting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/GroundSkyDom.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;

struct PainterScene {
  PainterScene() {
    s.Select({"A"});
    painter = s.scene->GetObjectPainter();
    painter->Params().bDropToSurface = false;
    painter->Params().bRandomRotation = 0;
    painter->Params().bRandomScale = false;
  }
  // A copy's matrix in the root's frame.
  MATH_LIB::Matrixd World(SGNode* copy) { return copy->GetCompondMatrix() * Painted()->GetCompondMatrix(); }
  SGNode* Painted() {
    for (auto& c : s.scene->GetRoot()->Children())
      if (c->m_Name == "PaintedNode") return c.get();
    return nullptr;
  }
  EditingScene s{{"A"}};
  CObjectPainter* painter = nullptr;
};

TEST(ObjectPainterTest, EvenSpacingOnOneSegmentMeasuresBackFromItsEnd) {
  PainterScene p;
  p.painter->StartPaintLine();
  *p.painter->AddLinePoint() = VERTEX3D(0, 5, 0);
  *p.painter->AddLinePoint() = VERTEX3D(10, 5, 0);
  p.painter->Params().count = 5;
  p.painter->Params().bRandomAlongLine = false;
  SGNode* a = p.s.Find("A");
  p.painter->DoPaint(&p.s.Engine(), *p.s.viewer);
  SGNode* group = p.Painted();
  ASSERT_NE(group, nullptr);
  std::vector<float> xs;
  for (auto& copy : group->Children()) {
    EXPECT_EQ(copy->GetOriNode(), a);  // an instance of the selected object
    xs.push_back(std::round(p.World(copy.get()).getTrans().x * 1000.0f) / 1000.0f);
  }
  EXPECT_EQ(xs, (std::vector<float>{10, 8, 6, 4, 2}));
  EXPECT_EQ(p.s.DescribeHistory(), "1/1");
  ASSERT_TRUE(p.s.Engine().Undo());
  EXPECT_EQ(p.Painted(), nullptr);
}

TEST(ObjectPainterTest, ACircleKeepsItsCopiesInsideAtItsHeightAndACountOfZeroPaintsNothing) {
  PainterScene p;
  p.painter->StartPaintCircle();
  p.painter->SetCriclePoint(VERTEX3D(20, 20, 3), 4.0f);
  p.painter->Params().count = 0;
  p.painter->DoPaint(&p.s.Engine(), *p.s.viewer);
  EXPECT_EQ(p.Painted(), nullptr);
  p.painter->Params().count = 200;
  p.painter->Params().bRandomScale = true;
  p.painter->DoPaint(&p.s.Engine(), *p.s.viewer);
  SGNode* group = p.Painted();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Children().size(), 200u);
  for (auto& copy : group->Children()) {
    const MATH_LIB::Matrixd m = p.World(copy.get());
    const VERTEX3D t = m.getTrans();
    EXPECT_LE((VERTEX3D(t.x, t.y, 3) - VERTEX3D(20, 20, 3)).length(), 4.0f + 1e-4f);
    EXPECT_NEAR(t.z, 3.0f, 1e-5f);
    const float scale = m.getScale().x;
    EXPECT_GE(scale, 0.8f - 1e-5f);
    EXPECT_LE(scale, 1.0f + 1e-5f);
  }
}

TEST(ObjectPainterTest, APathPointThatDropsToASurfaceLandsOnItAndOneOverNothingKeepsItsHeight) {
  PainterScene p;
  p.painter->Params().bDropToSurface = true;
  p.painter->Params().count = 2;
  p.painter->Params().bRandomAlongLine = false;
  p.s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
  p.painter->StartPaintLine();
  // From above box A (x 0..1) to far beside it.
  *p.painter->AddLinePoint() = VERTEX3D(0.5f - 40.0f, 0.5f, 9);
  *p.painter->AddLinePoint() = VERTEX3D(0.5f + 40.0f, 0.5f, 9);
  p.painter->DoPaint(&p.s.Engine(), *p.s.viewer);
  SGNode* group = p.Painted();
  ASSERT_NE(group, nullptr);
  std::vector<float> zs;
  for (auto& copy : group->Children()) zs.push_back(p.World(copy.get()).getTrans().z);
  // Distances 0 and 40: the points 80 and 40 from the start, over nothing
  // and over the box's top.
  ASSERT_EQ(zs.size(), 2u);
  EXPECT_NEAR(zs[0], 9.0f, 1e-5f);
  EXPECT_NEAR(zs[1], 1.0f, 1e-4f);
}

TEST(ObjectPainterTest, HandlesEditTheirPointsAndDoNothingOnceThePointIsGone) {
  PainterScene p;
  p.painter->StartPaintLine();
  VERTEX3D* first = p.painter->AddLinePoint();
  VERTEX3D* second = p.painter->AddLinePoint();
  *second = VERTEX3D(3, 0, 0);
  COperaPaintPathPoint handle(first, -1.0f, PaintLine, p.painter, p.s.scene.get());
  handle.SetPostion(VERTEX3D(1, 2, 3));
  EXPECT_EQ(first->y, 2.0f);
  VERTEX3D* third = p.painter->AddLinePoint();
  EXPECT_EQ(third, &p.painter->PathPoints().back());
  EXPECT_EQ(second->x, 3.0f);  // earlier addresses stay valid
  handle.OnDelete(nullptr);
  EXPECT_EQ(p.painter->PathPoints().size(), 2u);
  handle.SetPostion(VERTEX3D(7, 7, 7));  // its point is gone: nothing
  EXPECT_EQ(handle.GetOriObject(), nullptr);

  // The picker finds a point under the ray, and the circle's centre.
  ref_pointer<TirvaneEngineAPI::OperateableObject> picked;
  CPaintMarkPicker picker;
  picker.Pick(picked, VERTEX3D(3, 0, 10), VERTEX3D(3, 0, -10), nullptr, p.s.scene.get());
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->GetOriObject(), second);
  p.painter->StartPaintCircle();
  p.painter->SetCriclePoint(VERTEX3D(5, 5, 0), 10.0f);
  picker.Pick(picked, VERTEX3D(5, 5, 10), VERTEX3D(5, 5, -10), nullptr, p.s.scene.get());
  ASSERT_NE(picked, nullptr);
  picked->OnDelete(nullptr);
  EXPECT_EQ(p.painter->GetMode(), PaintNone);
}

}  // namespace
