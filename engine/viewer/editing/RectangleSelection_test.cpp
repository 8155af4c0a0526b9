// Rectangle selection driven through the default state with a scripted
// top-down view (window point (x, y) = world (x, y) / 100): the drag's
// direction chooses inside or touching, Ctrl merges with a multi-selection,
// one object selects itself, and a rectangle without area selects nothing.

#include "viewer/editing/RectangleSelection.h"

#include <gtest/gtest.h>

#include "render/GroundSkyDom.h"
#include "platform/Messages.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;

LPARAM Point(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF));
}

struct RectCase {
  const char* name;
  std::vector<std::string> before;  // selected before the drag
  bool control;
  int x0, y0, x1, y1;
  std::string selection;  // afterwards
  bool multi;             // more than one entry
};

void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

// A is x 0..1, B 2..3, C 4..5 (y and z 0..1).
const RectCase kCases[] = {
    {"RightTakesWhatIsWhollyInside", {}, false, -50, -50, 350, 150, "A B", true},
    {"RightOverHalfOfBTakesOnlyA", {}, false, -50, -50, 250, 150, "A", false},
    {"LeftAlsoTakesWhatReachesIn", {}, false, 250, 150, -50, -50, "A B", true},
    {"TouchingNeedsACornerInside", {}, false, 250, 60, 240, 40, "", false},
    {"NothingInsideLeavesTheSelectionEmpty", {}, false, 600, -50, 900, 150, "", false},
    {"ControlAddsToSeveral", {"A", "B"}, true, 350, -50, 550, 150, "C A B", true},
    {"ControlReplacesOne", {"A"}, true, 350, -50, 550, 150, "C", false},
    {"ControlKeepsOneWhenEmpty", {"A"}, true, 600, -50, 900, 150, "A", false},
    {"ControlTakesEachObjectOnce", {"A", "B"}, true, -50, -50, 350, 150, "A B", true},
    {"NoAreaSelectsNothing", {}, false, 150, -50, 150, 400, "", false},
};

class RectangleSelectionTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectangleSelectionTest, TheDragSelectsTheExpectedObjects) {
  const RectCase& c = GetParam();
  EditingScene s({"A", "B", "C"}, new ScriptedViewer(TopDownRay));
  // The ground would be picked under an empty press.
  s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
  s.Select(c.before);
  auto& e = s.Engine();
  const WPARAM keys = MK_LBUTTON | (c.control ? MK_CONTROL : 0);
  // Ctrl+press on empty space adds nothing and keeps the selection.
  e.HandleMessages(nullptr, WM_LBUTTONDOWN, keys, Point(c.x0, c.y0));
  // Exactly ten pixels starts nothing yet.
  e.HandleMessages(nullptr, WM_MOUSEMOVE, keys, Point(c.x0 + 6, c.y0 + 8));
  EXPECT_FALSE(e.IsInOperation());
  e.HandleMessages(nullptr, WM_MOUSEMOVE, keys, Point((c.x0 + c.x1) / 2 + 11, c.y0 + 11));
  ASSERT_TRUE(e.IsInOperation());
  e.HandleMessages(nullptr, WM_MOUSEMOVE, keys, Point(c.x1, c.y1));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONUP, c.control ? MK_CONTROL : 0, Point(c.x1, c.y1)));
  EXPECT_FALSE(e.IsInOperation());
  EXPECT_EQ(s.DescribeSelection(), c.selection);
  EXPECT_EQ(s.Selection().GetSelectionList().size() > 1, c.multi);
  EXPECT_EQ(s.DescribeHistory(), "0/0");
}

INSTANTIATE_TEST_SUITE_P(Rectangles, RectangleSelectionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RectangleSelectionVolumeTest, SidesFaceInwardAndTheFarPlaneDoesNotLimit) {
  ref_pointer<ScriptedViewer> v = new ScriptedViewer(TopDownRay);
  OperaStateMachine::SelectionVolume volume;
  ASSERT_TRUE(volume.Build(*v, VERTEX2D(0, 0), VERTEX2D(100, 100)));
  // Inside: the column over (0..1, 0..1) between the near plane (z = 50)
  // and below the far plane.
  EXPECT_TRUE(volume.Test(SGBoundingBox(VERTEX3D(0.2f, 0.2f, -80), VERTEX3D(0.8f, 0.8f, -60)), true));
  // Above the near plane: out.
  EXPECT_FALSE(volume.Test(SGBoundingBox(VERTEX3D(0.2f, 0.2f, 60), VERTEX3D(0.8f, 0.8f, 70)), false));
  // A box spanning the whole rectangle with no corner inside is not touched.
  EXPECT_FALSE(volume.Test(SGBoundingBox(VERTEX3D(-5, -5, 0), VERTEX3D(5, 5, 1)), false));
  EXPECT_FALSE(volume.Build(*v, VERTEX2D(0, 0), VERTEX2D(0, 100)));
}

TEST(RectangleSelectionVolumeTest, ThePlaneThroughThreePointsHasAUnitNormalOrNone) {
  const MATH_LIB::Plane p = OperaStateMachine::PlaneThrough(VERTEX3D(0, 0, 2), VERTEX3D(1, 0, 2), VERTEX3D(1, 1, 2));
  EXPECT_NEAR(p.c, 1.0f, 1e-6f);
  EXPECT_NEAR(p.d, -2.0f, 1e-6f);
  const MATH_LIB::Plane none = OperaStateMachine::PlaneThrough(VERTEX3D(1, 1, 1), VERTEX3D(1, 1, 1), VERTEX3D(2, 2, 2));
  EXPECT_EQ(none.a, 0.0f);
  EXPECT_EQ(none.b, 0.0f);
  EXPECT_EQ(none.c, 0.0f);
}

TEST(RectangleSelectionDirectTest, InDirectSelectModeTheInstancesAreSelected) {
  EditingScene s({"A", "B", "C"}, new ScriptedViewer(TopDownRay));
  s.scene->GetRenderingParam().DirectSelect = 1;
  TirvaneEngineAPI::RenIncList all;
  s.scene->CollectAllRenIncs(all, false);
  ASSERT_EQ(all.size(), 3u);
  auto& e = s.Engine();
  s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
  e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(-50, -50));
  e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(300, 100));  // starts the rectangle
  e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(350, 150));
  e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(350, 150));
  EXPECT_EQ(s.DescribeSelection(), "#2");
}

}  // namespace

namespace {

TEST(RectangleSelectionMergedTest, AReleaseFarFromThePressWithNoMoveBetweenIsARectangleToo) {
  editing_test::EditingScene s({"A", "B", "C"}, new editing_test::ScriptedViewer(editing_test::TopDownRay));
  s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
  auto& e = s.Engine();
  e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(-50, -50));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(350, 150)));
  EXPECT_EQ(s.DescribeSelection(), "A B");
  EXPECT_FALSE(e.IsInOperation());
}

}  // namespace
