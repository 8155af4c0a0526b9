// The placing states with a scripted top-down view (window point (x, y) =
// world (x, y) / 100): an object follows the surface and is added by a
// press (one undo step) or taken out by a right click; an area light is
// spanned between two corners; the viewpoint flies to eye height above a
// clicked point.

#include "viewer/editing/PlacingStates.h"

#include <gtest/gtest.h>

#include "api/ICameraControl.h"
#include "render/GroundSkyDom.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/OperateableLightSource.h"
#include "platform/Messages.h"
#include "viewer/editing/EditingTestSupport.h"

// From foundation/math/MathHelpers.h, whose DegToRad the ground header
// declares differently.
void ComputeRightUp(VERTEX3D dir, VERTEX3D& right, VERTEX3D& up, float roll);

namespace {

using namespace editing_test;

LPARAM Point(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF));
}

struct PlacingScene {
  PlacingScene() { s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true); }
  bool InScene(SGNode* node) {
    for (auto& c : s.scene->GetRoot()->Children())
      if (c.get() == node) return true;
    return false;
  }
  EditingScene s{{"A"}, new ScriptedViewer(TopDownRay)};
};

TEST(PlacingStatesTest, ANewObjectSitsOnTheSurfaceAndAPressAddsItAsOneUndoStep) {
  PlacingScene p;
  auto& e = p.s.Engine();
  ref_pointer<SGNode> d = NamedBox("D", VERTEX3D(10, 0, 0), VERTEX3D(11, 1, 1));
  e.AddObject(TirvaneEngineAPI::MakeNodeHandle(d.get(), p.s.scene.get()));
  ASSERT_TRUE(e.IsAdding());
  // Over the top of A (z = 1): 0.1 above it along the normal, lifted by
  // half its own height.
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(50, 50)));
  SGBoundingBox box = d->GetBoundingBox();
  EXPECT_NEAR(box.Center().x, 0.5f, 1e-5f);
  EXPECT_NEAR(box.Min().z, 1.1f, 1e-5f);
  // Over empty ground the object follows the ground plane and the camera
  // may take the move too.
  EXPECT_FALSE(e.HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(500, 300)));
  box = d->GetBoundingBox();
  EXPECT_NEAR(box.Center().y, 3.0f, 1e-5f);
  EXPECT_NEAR(box.Min().z, p.s.scene->GetRenderingParam().GroundHeight, 1e-5f);
  EXPECT_FALSE(p.InScene(d.get()));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(500, 300)));
  EXPECT_FALSE(e.IsAdding());
  EXPECT_TRUE(p.InScene(d.get()));
  EXPECT_EQ(p.s.DescribeHistory(), "1/1");
  ASSERT_TRUE(e.Undo());
  EXPECT_FALSE(p.InScene(d.get()));
}

TEST(PlacingStatesTest, ARightClickTakesThePastedCopyOutAndRecordsNothing) {
  PlacingScene p;
  auto& e = p.s.Engine();
  e.Copy(p.s.Handle("A"));
  ASSERT_EQ(e.Paste(), 0);
  EXPECT_EQ(p.s.scene->GetRoot()->Children().size(), 2u);
  e.HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(300, 300));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_RBUTTONUP, 0, Point(300, 300)));
  EXPECT_EQ(p.s.scene->GetRoot()->Children().size(), 1u);
  EXPECT_EQ(e.GetSelection(), nullptr);
  EXPECT_FALSE(e.IsInOperation());
  EXPECT_EQ(p.s.DescribeHistory(), "0/0");
}

TEST(PlacingStatesTest, APasteLeftWithEscapeIsStillOneUndoStepAndAnAddedObjectIsNotAdded) {
  PlacingScene p;
  auto& e = p.s.Engine();
  e.Copy(p.s.Handle("A"));
  ASSERT_EQ(e.Paste(), 0);
  e.HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(300, 300));
  e.HandleMessages(nullptr, WM_KEYUP, VK_ESCAPE, 0);
  EXPECT_FALSE(e.IsAdding());
  EXPECT_EQ(p.s.scene->GetRoot()->Children().size(), 2u);
  EXPECT_EQ(p.s.DescribeHistory(), "1/1");
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(p.s.scene->GetRoot()->Children().size(), 1u);

  ref_pointer<SGNode> d = NamedBox("D", VERTEX3D(10, 0, 0), VERTEX3D(11, 1, 1));
  e.AddObject(TirvaneEngineAPI::MakeNodeHandle(d.get(), p.s.scene.get()));
  e.CancelAdd();
  EXPECT_FALSE(p.InScene(d.get()));
  EXPECT_EQ(p.s.DescribeHistory(), "0/1");
}

TEST(PlacingStatesTest, AnAreaLightIsSpannedBetweenItsCornersWithSignedSides) {
  PlacingScene p;
  auto& e = p.s.Engine();
  ref_pointer<LightSource_Area> light = new LightSource_Area();
  e.SetSelection(new OperaStateMachine::OperateableLightSource(light.get(), p.s.scene.get()));
  e.SetState(new OperaStateMachine::OperaStateAddAreaLight(*p.s.viewer));
  e.HandleMessages(nullptr, WM_MOUSEMOVE, 0, Point(80, 60));
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(80, 60)));
  e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(20, 20));
  // On A's top, facing up; the sides along the light's right and up
  // vectors, signed.
  VERTEX3D right, up;
  ComputeRightUp(light->GetDirection(), right, up, 0.0f);
  const VERTEX3D span(-0.6f, -0.4f, 0.0f);
  EXPECT_NEAR(light->GetDirection().z, 1.0f, 1e-5f);
  EXPECT_NEAR(light->m_fWidth, span * right, 1e-5f);
  EXPECT_NEAR(light->m_fHeight, span * up, 1e-5f);
  EXPECT_NEAR(light->GetPos().x, 0.5f, 1e-5f);
  EXPECT_NEAR(light->GetPos().z, 1.0f, 1e-5f);
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(20, 20)));
  EXPECT_FALSE(e.IsInOperation());
  EXPECT_TRUE(light->IsParent(p.s.scene->GetRoot()));
  EXPECT_EQ(p.s.DescribeHistory(), "1/1");
}

// The viewpoint tool made current, "Always Update" off, and the flight's
// clock in the test's hands.
struct FlightScene : PlacingScene {
  FlightScene() {
    param.AlwaysUpdate = 0;
    s.scene->GetSceneTabManager()->SetClock([this] { return now; });
    e.SetState(state.get());
  }
  OperaStateMachine::COperationEngine& e = s.Engine();
  RenderingParam& param = s.scene->GetRenderingParam();
  double now = 0.0;
  ref_pointer<OperaStateMachine::COperaStatePutView> state = new OperaStateMachine::COperaStatePutView(*s.viewer);
};

TEST(PlacingStatesTest, TheViewpointFliesToEyeHeightAboveTheClickedPoint) {
  FlightScene f;
  auto& e = f.e;
  RenderingParam& param = f.param;
  double& now = f.now;
  auto& state = f.state;
  PlacingScene& p = f;
  // The sky: nothing happens.
  EXPECT_FALSE(e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(900, 900)));
  EXPECT_FALSE(state->IsFlying());
  VERTEX3D eye, centre, up;
  p.s.viewer->GetCameraControl()->GetView(&eye, &centre, &up);
  const VERTEX3D look = centre - eye;
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50)));
  ASSERT_TRUE(state->IsFlying());
  EXPECT_EQ(param.AlwaysUpdate, 1);
  const float height = p.s.viewer->GetCameraControl()->HumanHeightDefault();
  for (int frame = 0; frame < 20 && e.IsInOperation(); ++frame) {
    now += 0.1;
    e.DrawInfo();
  }
  EXPECT_FALSE(e.IsInOperation());
  EXPECT_EQ(param.AlwaysUpdate, 0);
  p.s.viewer->GetCameraControl()->GetView(&eye, &centre, &up);
  EXPECT_NEAR(eye.x, 0.5f, 1e-3f);
  EXPECT_NEAR(eye.z, 1.0f + height, 1e-3f);
  EXPECT_NEAR(((centre - eye) - look).length(), 0.0f, 1e-3f);
}

TEST(PlacingStatesTest, AFlightCutShortByAnotherToolGivesBackTheAlwaysUpdateSwitch) {
  FlightScene f;
  auto& e = f.e;
  RenderingParam& param = f.param;
  double& now = f.now;
  auto& state = f.state;
  EXPECT_TRUE(e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 50)));
  ASSERT_TRUE(state->IsFlying());
  ASSERT_EQ(param.AlwaysUpdate, 1);
  // Half way, the tool is replaced (another tool chosen, a scene opened).
  now += 0.05;
  e.DrawInfo();
  ASSERT_TRUE(state->IsFlying());
  e.ResetState();
  EXPECT_FALSE(state->IsFlying());
  EXPECT_EQ(param.AlwaysUpdate, 0);
}

}  // namespace
