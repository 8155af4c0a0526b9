// The transform states driven by scripted drags: each drag gives the
// expected world position (within 1e-5), undo brings back the exact
// matrices and redo the moved ones; degenerate drags (along the view axis,
// onto the object's centre) change nothing and still leave one undo step.

#include "viewer/editing/TransformStates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/Messages.h"
#include "render/GroundSkyDom.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/EditingTestSupport.h"
#include "viewer/editing/OperaStateDef.h"

namespace {

using namespace editing_test;
using OperaStateMachine::GizmoHandle;

constexpr float kPi = 3.14159265f;

LPARAM Point(int x, int y) { return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF)); }

bool SameMatrix(const MATH_LIB::Matrixd& a, const MATH_LIB::Matrixd& b) {
  return std::memcmp(a.ptr(), b.ptr(), sizeof(float) * 16) == 0;
}

struct Drag {
  int x, y;
};

enum class Kind { Move, Rotate, RotateBack, Heading, Scale };

struct TransformCase {
  const char* name;
  Kind kind;
  int handle;                 // the move handle
  ScriptedViewer::Ray ray;
  Drag grab;                  // where the handle is grabbed
  std::vector<Drag> moves;    // with the left button held
  VERTEX3D centre;            // the world box centre of "A" afterwards
  float heading;              // the x axis of A's matrix afterwards, radians
  float scale;                // A's scale afterwards
};

void PrintTo(const TransformCase& c, std::ostream* out) { *out << c.name; }

// "A" is the unit box at the origin: its centre is (0.5, 0.5, 0.5) and its
// pivot the bottom centre.
const TransformCase kCases[] = {
    {"AlongX", Kind::Move, OperaStateMachine::AxisX, TopDownRay, {50, 50}, {{120, 70}, {250, 80}}, {2.5f, 0.5f, 0.5f}, 0, 1},
    {"AlongY", Kind::Move, OperaStateMachine::AxisY, TopDownRay, {40, 50}, {{90, 350}}, {0.5f, 3.5f, 0.5f}, 0, 1},
    {"AlongZSeenFromTheFront", Kind::Move, OperaStateMachine::AxisZ, FrontRay, {50, -50}, {{70, -250}}, {0.5f, 0.5f, 2.5f}, 0, 1},
    // The eye at the object's height: the horizontal plane is missed and
    // the X-Z plane through the object takes the drag.
    {"AlongXAtEyeHeight", Kind::Move, OperaStateMachine::AxisX, FrontRay, {50, -50}, {{250, -50}}, {2.5f, 0.5f, 0.5f}, 0, 1},
    {"InXY", Kind::Move, OperaStateMachine::PlaneXY, TopDownRay, {60, 60}, {{160, 260}}, {1.5f, 2.5f, 0.5f}, 0, 1},
    {"InXZ", Kind::Move, OperaStateMachine::PlaneXZ, FrontRay, {50, -50}, {{150, -350}}, {1.5f, 0.5f, 3.5f}, 0, 1},
    // Looking straight down the Z axis, or along the Y-Z plane: both planes
    // are edge-on to the ray, so nothing moves.
    {"AlongZLookingDownIt", Kind::Move, OperaStateMachine::AxisZ, TopDownRay, {50, 50}, {{50, 400}, {300, 20}}, {0.5f, 0.5f, 0.5f}, 0, 1},
    {"InYZEdgeOn", Kind::Move, OperaStateMachine::PlaneYZ, TopDownRay, {50, 50}, {{150, 250}}, {0.5f, 0.5f, 0.5f}, 0, 1},
    {"HeadingTowardY", Kind::Heading, 0, TopDownRay, {50, 50}, {{50, 150}}, {0.5f, 0.5f, 0.5f}, kPi / 2, 1},
    {"HeadingOnTheCentreKeepsIt", Kind::Heading, 0, TopDownRay, {50, 50}, {{50, 50}}, {0.5f, 0.5f, 0.5f}, 0, 1},
    {"AimAwayFromThePoint", Kind::RotateBack, 0, TopDownRay, {50, 50}, {{50, 150}}, {0.5f, 0.5f, 0.5f}, -kPi / 2, 1},
    {"AimAtThePoint", Kind::Rotate, 0, TopDownRay, {50, 50}, {{50, 150}}, {0.5f, 0.5f, 0.5f}, kPi / 2, 1},
    // Twice the grab distance from the centre doubles the scale about the
    // pivot (the bottom centre).
    {"ScaleTwice", Kind::Scale, 0, TopDownRay, {150, 50}, {{250, 50}}, {0.5f, 0.5f, 1.0f}, 0, 2},
    {"ScaleOntoTheCentreKeepsIt", Kind::Scale, 0, TopDownRay, {150, 50}, {{50, 50}}, {0.5f, 0.5f, 0.5f}, 0, 1},
};

class TransformStatesTest : public ::testing::TestWithParam<TransformCase> {};

ref_pointer<TirvaneEngineAPI::OperaState> MakeState(EditingScene& s, const TransformCase& c) {
  CSceneViewer& v = *s.viewer;
  ref_pointer<OperateableObject> a = s.Engine().GetSelection();
  VERTEX3D from, to;
  v.GetPickRay(c.grab.x, c.grab.y, &from, &to);
  const VERTEX3D p = a->GetPostion();
  switch (c.kind) {
    case Kind::Move: {
      // The grab point on the first plane the handle crosses through P.
      VERTEX3D grab = p;
      const bool down = std::fabs(to.z - from.z) > std::fabs(to.y - from.y);
      const VERTEX3D n = down ? VERTEX3D(0, 0, 1) : VERTEX3D(0, 1, 0);
      MATH_LIB::Plane(n, p).intersectPoint(from, to, grab);
      return new OperaStateMachine::OperaStateMove(v, c.handle, grab - p);
    }
    case Kind::Rotate:
    case Kind::RotateBack:
      return new OperaStateMachine::OperaStateRotate(v, c.kind == Kind::Rotate ? 1 : 0);
    case Kind::Heading:
      return new OperaStateMachine::OperaStateRotateXOY(VERTEX3D(0, 1, 0), v);
    case Kind::Scale: {
      VERTEX3D grab;
      MATH_LIB::Plane(VERTEX3D(0, 0, 1), p).intersectPoint(from, to, grab);
      return new OperaStateMachine::OperaStateScale(v, grab);
    }
  }
  return nullptr;
}

TEST_P(TransformStatesTest, TheDragGivesTheTransformAndUndoTheExactMatrices) {
  const TransformCase& c = GetParam();
  EditingScene s({"A", "B"}, new ScriptedViewer(c.ray));
  s.scene->GetRenderingParam().CameraEye = VERTEX3D(0.5f, 0.5f, 50.0f);
  s.Engine().SetEditFlag();
  s.Select({"A"});
  SGNode* a = s.Find("A");
  const MATH_LIB::Matrixd before = a->GetOrCreateTransform();

  ref_pointer<TirvaneEngineAPI::OperaState> state = MakeState(s, c);
  s.Engine().SetState(state.get());
  EXPECT_TRUE(s.Engine().IsInOperation());
  for (const Drag& d : c.moves) s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(d.x, d.y));
  EXPECT_TRUE(s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(c.moves.back().x, c.moves.back().y)));
  EXPECT_FALSE(s.Engine().IsInOperation());

  const SGBoundingBox box = a->GetBoundingBox();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(box.Center()[k], c.centre[k], 1e-5f) << "axis " << k;
  const float* m = a->GetOrCreateTransform().ptr();
  const float heading = std::atan2(m[1], m[0]);
  EXPECT_NEAR(heading, c.heading, 1e-5f);
  EXPECT_NEAR(VERTEX3D(m[0], m[1], m[2]).length(), c.scale, 1e-5f);
  EXPECT_EQ(s.DescribeHistory(), "1/1");

  const MATH_LIB::Matrixd after = a->GetOrCreateTransform();
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), before));
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), after));
}

INSTANTIATE_TEST_SUITE_P(Drags, TransformStatesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the mends ------------------------------------------------------------------------------

TEST(TransformStatesMendsTest, MovingOneInstanceOfAComponentLeavesTheOtherWhereItIs) {
  EditingScene s({"B"}, new ScriptedViewer(TopDownRay));
  ref_pointer<SGNode> component = new SGNode();
  component->m_Name = "Comp";
  component->AddChild(NamedBox("Comp.box", VERTEX3D(4, 0, 0), VERTEX3D(5, 1, 1)));
  ref_pointer<SGNode> first = component->CreateRefNode(), second = component->CreateRefNode();
  first->m_Name = "First";
  second->m_Name = "Second";
  s.scene->AddChildNode(s.scene->GetRoot(), first.get());
  s.scene->AddChildNode(s.scene->GetRoot(), second.get());
  s.Engine().SetEditFlag();
  s.Select({"First"});
  const SGBoundingBox secondBefore = second->GetBoundingBox();
  const SGBoundingBox contentBefore = component->GetLocalBox();

  ref_pointer<TirvaneEngineAPI::OperaState> move =
      new OperaStateMachine::OperaStateMove(*s.viewer, OperaStateMachine::AxisX, VERTEX3D(0, 0, 0));
  s.Engine().SetState(move.get());
  s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(750, 50));
  s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(750, 50));

  EXPECT_NEAR(first->GetBoundingBox().Center().x, 7.5f, 1e-5f);
  const SGBoundingBox secondAfter = second->GetBoundingBox();
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(secondAfter.Min()[k], secondBefore.Min()[k], 1e-5f);
    EXPECT_NEAR(secondAfter.Max()[k], secondBefore.Max()[k], 1e-5f);
  }
  // The shared content has only its pivot moved, the same as before the move.
  EXPECT_NEAR(component->GetLocalBox().GetDiagonalLength(), contentBefore.GetDiagonalLength(), 1e-5f);
}

TEST(TransformStatesMendsTest, AMultiSelectionMovesAsOneAndUndoRestoresEveryMatrix) {
  EditingScene s({"A", "B"}, new ScriptedViewer(TopDownRay));
  s.Select({"A", "B"});
  SGNode* a = s.Find("A");
  SGNode* b = s.Find("B");
  const MATH_LIB::Matrixd ma = a->GetOrCreateTransform(), mb = b->GetOrCreateTransform();
  // The mean centre of the two is (1.5, 0.5, 0.5).
  ref_pointer<TirvaneEngineAPI::OperaState> move =
      new OperaStateMachine::OperaStateMove(*s.viewer, OperaStateMachine::PlaneXY, VERTEX3D(0, 0, 0));
  s.Engine().SetState(move.get());
  s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(150, 350));
  s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(150, 350));
  EXPECT_NEAR(a->GetBoundingBox().Center().y, 3.5f, 1e-5f);
  EXPECT_NEAR(b->GetBoundingBox().Center().x, 2.5f, 1e-5f);
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), ma));
  EXPECT_TRUE(SameMatrix(b->GetOrCreateTransform(), mb));
}

TEST(TransformStatesMendsTest, ThePlaneTestRefusesARayRunningWithinThePlane) {
  ref_pointer<ScriptedViewer> v = new ScriptedViewer(TopDownRay);
  VERTEX3D out(7, 7, 7);
  // A vertical ray in a vertical plane, and one a hair off it.
  EXPECT_FALSE(OperaStateMachine::OperaStateTransform::CrossPlane(*v, 0, 0, MATH_LIB::Plane(VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 0)), &out));
  v->ray = [](int, int, VERTEX3D* f, VERTEX3D* t) {
    *f = VERTEX3D(-0.05f, 0, 50);
    *t = VERTEX3D(0.05f, 0, -50);
  };
  EXPECT_FALSE(OperaStateMachine::OperaStateTransform::CrossPlane(*v, 0, 0, MATH_LIB::Plane(VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 0)), &out));
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_TRUE(OperaStateMachine::OperaStateTransform::CrossPlane(*v, 0, 0, MATH_LIB::Plane(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 0)), &out));
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
}

TEST(TransformStatesMendsTest, ReleasingWithoutMovingLeavesTheObjectAndOneUndoStep) {
  EditingScene s({"A"}, new ScriptedViewer(TopDownRay));
  s.Select({"A"});
  SGNode* a = s.Find("A");
  const MATH_LIB::Matrixd before = a->GetOrCreateTransform();
  ref_pointer<TirvaneEngineAPI::OperaState> move =
      new OperaStateMachine::OperaStateMove(*s.viewer, OperaStateMachine::AxisX, VERTEX3D(0, 0, 0));
  s.Engine().SetState(move.get());
  // The move state ends only on the left button; released where it was
  // grabbed (over the centre), the object stays.
  EXPECT_FALSE(s.Engine().HandleMessages(nullptr, WM_RBUTTONUP, 0, Point(50, 50)));
  EXPECT_TRUE(s.Engine().IsInOperation());
  s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(50, 50));
  EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), before));
  EXPECT_EQ(s.DescribeHistory(), "1/1");
}

}  // namespace

namespace {

using namespace editing_test;

// Through the default state: a press on the X arrow of the gizmo starts the
// move; with Ctrl it moves a copy, which is one undo step and the move
// another.
TEST(GizmoDragTest, APressOnTheXArrowMovesTheObjectAndWithCtrlACopyOfIt) {
  for (bool copy : {false, true}) {
    EditingScene s({"A"}, new ScriptedViewer(TopDownRay));
    s.scene->GetRenderingParam().CameraEye = VERTEX3D(0.5f, 0.5f, 50.0f);
    auto& e = s.Engine();
    e.SetEditFlag();
    s.Select({"A"});
    SGNode* a = s.Find("A");
    const MATH_LIB::Matrixd before = a->GetOrCreateTransform();
    // The X arrow reaches from x = 2 to 5.4 over the box's centre.
    const WPARAM keys = MK_LBUTTON | (copy ? MK_CONTROL : 0);
    e.HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(350, 50));
    ASSERT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONDOWN, keys, Point(350, 50)));
    ASSERT_TRUE(e.IsInOperation()) << copy;
    e.HandleMessages(nullptr, WM_MOUSEMOVE, keys, Point(550, 90));
    e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(550, 90));
    EXPECT_FALSE(e.IsInOperation());
    SGNode* moved = a;
    if (copy) {
      ASSERT_EQ(s.Selection().GetSelectionList().size(), 1u);
      auto* handle = dynamic_cast<OperaStateMachine::OperatableSGNode*>(s.Selection().GetSelectionList().front().get());
      ASSERT_NE(handle, nullptr);
      moved = handle->GetNode();
      EXPECT_NE(moved, a);
    }
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->GetBoundingBox().Center().x, 2.5f, 1e-5f);
    EXPECT_NEAR(moved->GetBoundingBox().Center().y, 0.5f, 1e-5f);
    EXPECT_EQ(s.DescribeHistory(), copy ? "2/2" : "1/1");
    if (copy) {
      EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), before));
    }
    while (e.Undo()) {
    }
    EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), before));
    EXPECT_EQ(s.Describe(), "A@0.00,0.00,0.00");
  }
}

}  // namespace

namespace {

using namespace editing_test;

// The free move over the scene: onto B's top (0.1 above it, lifted by half
// its height), never onto itself, and over empty ground onto the ground
// plane; undo brings back the exact matrix.
TEST(FreeMoveTest, TheObjectFollowsTheSurfaceThenTheGroundPlane) {
  EditingScene s({"A", "B"}, new ScriptedViewer(TopDownRay));
  s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
  s.Select({"A"});
  SGNode* a = s.Find("A");
  const MATH_LIB::Matrixd before = a->GetOrCreateTransform();
  ref_pointer<OperateableObject> handle = s.Engine().GetSelection();
  ref_pointer<TirvaneEngineAPI::OperaState> move = new OperaStateMachine::OperaStateMove(
      *s.viewer, OperaStateMachine::FreeMove, VERTEX3D(0, 0, handle->GetZDeltaWhenPutToScene()));
  s.Engine().SetState(move.get());
  // Over A itself: A is skipped, so it lands on the ground plane below.
  s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(50, 50));
  const float ground = s.scene->GetRenderingParam().GroundHeight;
  EXPECT_NEAR(a->GetBoundingBox().Min().z, ground, 1e-5f);
  s.Engine().HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(250, 50));
  EXPECT_NEAR(a->GetBoundingBox().Center().x, 2.5f, 1e-5f);
  EXPECT_NEAR(a->GetBoundingBox().Min().z, 1.1f, 1e-5f);
  s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(250, 50));
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_TRUE(SameMatrix(a->GetOrCreateTransform(), before));
}

}  // namespace
