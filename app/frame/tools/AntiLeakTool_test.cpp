// The light-leak fixer on a scene seen from above through a scripted pick
// ray: the blocker a click adds for a known quad and a known triangle
// (pushed back by 1 % of the scene's radius, enlarged about its centroid),
// the highlight under the mouse, the ways the tool ends, and the list's
// history (each click and "Reset" one undoable step).

#include "app/frame/tools/AntiLeakTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/frame/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "app/frame/EditCommands.h"
#include "platform/Messages.h"
#include "render/GroundSkyDom.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using editing_test::EditingScene;
using editing_test::ScriptedViewer;
using editing_test::TopDownRay;

// A flat mesh in z = 0 (object space) under a node placed by the matrix.
ref_pointer<SGNode> FlatMesh(const std::vector<VERTEX3D>& vertices, const std::vector<uint32_t>& indices,
                             const MATH_LIB::Matrixd& place) {
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->Vertices() = vertices;
  geometry->Indices() = indices;
  geometry->Normals().assign(vertices.size(), VERTEX3D(0, 0, 1));
  geometry->ReBuildBoundBox();
  ref_pointer<SGNode> placed = new SGNode();
  placed->GetOrCreateTransform() = place;
  placed->AddChild(new SGRenderable(geometry.get(), nullptr));
  return placed;
}

ref_pointer<SGNode> FlatMesh(const std::vector<VERTEX3D>& vertices, const std::vector<uint32_t>& indices,
                             VERTEX3D offset) {
  return FlatMesh(vertices, indices, MATH_LIB::Matrixd::translate(offset));
}

// Seen from above, the window point (x, y) is the world point (x, y) / 100.
// A quad of two triangles, (-1, -1) .. (1, 1) moved by (1, 1, 0), covers the
// world square (0, 0) .. (2, 2); a triangle (0, 0), (2, 0), (0, 2) moved by
// (4, 6, 0) has the world corners (4, 6), (6, 6), (4, 8). The scene's box is
// (0, 0, 0) .. (6, 8, 0): its diagonal is 10, its radius 5, and a blocker
// lies 0.05 below its face.
class AntiLeakTest : public ::testing::Test {
 protected:
  AntiLeakTest() {
    s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
    s.scene->AddChildNode(s.scene->GetRoot(),
                          FlatMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 1, 2, 0, 2, 3}, {1, 1, 0}).get());
    s.scene->AddChildNode(s.scene->GetRoot(), FlatMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2}, {4, 6, 0}).get());
  }
  static LPARAM At(float x, float y) { return MAKELPARAM(static_cast<int>(x * 100), static_cast<int>(y * 100)); }
  COperaStateAnitiLeak* Start(int mode) {
    auto* tool = new COperaStateAnitiLeak(*s.viewer, mode);
    s.Engine().SetState(tool);
    return tool;
  }
  const std::vector<VERTEX3D>& List() { return s.scene->GetLinePoints(); }
  // The frame's editing rows on this scene.
  void AddRows(CCommandRouter& router) {
    EditCommandHost host;
    host.targets = [this] {
      EditTargets t;
      t.scene = s.scene.get();
      t.viewer = s.viewer.get();
      t.opera = &s.Engine();
      return t;
    };
    AddEditCommands(router, host);
  }

  EditingScene s{{}, new ScriptedViewer(TopDownRay)};
};

void ExpectCorners(const std::vector<VERTEX3D>& got, const std::vector<VERTEX3D>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << what << " corner " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << what << " corner " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << what << " corner " << i;
  }
}

TEST_F(AntiLeakTest, AClickAddsThePickedFacePushedBackAndEnlargedAboutItsCentroid) {
  ASSERT_NEAR(s.scene->GetRadius(), 5.0f, 1e-5f) << "the fixture's scene box";
  const float z = -0.05f;
  const float third = 1.0f / 3.0f;
  const struct {
    const char* name;
    int mode;
    float x, y;  // the clicked world point
    std::vector<VERTEX3D> blocker;
  } cases[] = {
      // Both triangles of the quad; their six corners (the shared ones
      // twice) have the centroid (1, 1): 1 +- 1.03.
      {"polygon mode on the quad", 0, 0.5f, 1.5f,
       {{-0.03f, -0.03f, z}, {2.03f, -0.03f, z}, {2.03f, 2.03f, z}, {-0.03f, -0.03f, z}, {2.03f, 2.03f, z},
        {-0.03f, 2.03f, z}}},
      // The triangle alone, centroid (14/3, 20/3), scaled by 1.2.
      {"triangle mode on the triangle", 1, 4.5f, 6.5f,
       {{14 * third - 0.8f, 20 * third - 0.8f, z}, {14 * third + 1.6f, 20 * third - 0.8f, z},
        {14 * third - 0.8f, 20 * third + 1.6f, z}}},
      // The quad's upper-left triangle (0, 0), (2, 2), (0, 2), centroid
      // (2/3, 4/3), scaled by 1.2.
      {"triangle mode on the quad", 1, 0.5f, 1.5f,
       {{2 * third - 0.8f, 4 * third - 1.6f, z}, {2 * third + 1.6f, 4 * third + 0.8f, z},
        {2 * third - 0.8f, 4 * third + 0.8f, z}}},
      // Any other mode picks single triangles but enlarges by 1.03.
      {"mode 2 on the quad", 2, 0.5f, 1.5f,
       {{-0.02f, -0.04f, z}, {2.04f, 2.02f, z}, {-0.02f, 2.02f, z}}},
      // The triangle is the only one of its geometry in its plane.
      {"polygon mode on the triangle", 0, 4.5f, 6.5f,
       {{14 * third - 1.03f * 2 * third, 20 * third - 1.03f * 2 * third, z},
        {14 * third + 1.03f * 4 * third, 20 * third - 1.03f * 2 * third, z},
        {14 * third - 1.03f * 2 * third, 20 * third + 1.03f * 4 * third, z}}},
  };
  for (const auto& c : cases) {
    s.scene->ClearLinePoints();
    COperaStateAnitiLeak* tool = Start(c.mode);
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(c.x, c.y)), 1) << c.name;
    ExpectCorners(List(), c.blocker, c.name);
    EXPECT_EQ(s.Engine().GetState(), tool) << c.name << ": the tool stays for the next face";
  }
}

// A node that turns, scales or mirrors its mesh: the blocker is made of the
// world corners, pushed below the face the pick met (a mirrored mesh is
// wound the other way round in its own space so that its world face looks
// up, as picks take the side from the world winding) and enlarged about
// their centroid.
TEST_F(AntiLeakTest, ABlockerOfATurnedScaledOrMirroredNodeLiesBelowItsWorldFace) {
  const std::vector<VERTEX3D> square{{-0.25f, -0.25f, 0}, {0.25f, -0.25f, 0}, {0.25f, 0.25f, 0}, {-0.25f, 0.25f, 0}};
  using MATH_LIB::Matrixd;
  // Inside the fixture's scene box, so its radius stays 5.
  Matrixd turned = Matrixd::rotate(static_cast<float>(M_PI / 2), 0, 0, 1);
  turned *= Matrixd::scale(2, 2, 2);
  turned *= Matrixd::translate(3, 4, 0);
  Matrixd mirrored = Matrixd::scale(-2, 2, 2);
  mirrored *= Matrixd::translate(3, 1, 0);
  const struct {
    const char* name;
    Matrixd place;
    std::vector<uint32_t> indices;
    float x, y;
  } cases[] = {{"turned and scaled", turned, {0, 1, 2, 0, 2, 3}, 3.2f, 4.3f},
               {"mirrored and scaled", mirrored, {0, 2, 1, 0, 3, 2}, 2.8f, 1.3f}};
  for (const auto& c : cases) s.scene->AddChildNode(s.scene->GetRoot(), FlatMesh(square, c.indices, c.place).get());
  ASSERT_NEAR(s.scene->GetRadius(), 5.0f, 1e-5f);
  for (const auto& c : cases) {
    s.scene->ClearLinePoints();
    COperaStateAnitiLeak* tool = Start(0);
    EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(c.x, c.y)), 1) << c.name;
    std::vector<VERTEX3D> want;
    VERTEX3D centre(0, 0, 0);
    for (const uint32_t i : c.indices) {
      want.push_back(square[i] * c.place);
      centre = centre + want.back();
    }
    centre = centre * (1.0f / static_cast<float>(want.size()));
    for (VERTEX3D& v : want) v = centre + (v - centre) * 1.03f + VERTEX3D(0, 0, -0.05f);
    ExpectCorners(List(), want, c.name);
  }
}

TEST(AntiLeakTool, TheBlockerOfNoCornersIsEmptyNotACloudOfNaNs) {
  EXPECT_TRUE(COperaStateAnitiLeak::Blocker({}, MATH_LIB::Matrixd(), VERTEX3D(0, 0, 1), 0.05f, 0).empty());
}

TEST_F(AntiLeakTest, ClicksOnEmptySpaceAreTakenAndAddNothing) {
  COperaStateAnitiLeak* tool = Start(0);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(3.0f, 4.0f)), 1);
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(s.Engine().GetDoneCount(), 0u) << "nothing to undo";
}

TEST_F(AntiLeakTest, TheHighlightFollowsTheMouseInWorldCorners) {
  COperaStateAnitiLeak* tool = Start(0);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, At(1.5f, 0.5f)), 0) << "the camera sees the move too";
  ExpectCorners(tool->Highlight(), {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 0, 0}, {2, 2, 0}, {0, 2, 0}}, "quad");
  tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, At(4.5f, 6.5f));
  ExpectCorners(tool->Highlight(), {{4, 6, 0}, {6, 6, 0}, {4, 8, 0}}, "triangle");
  tool->HandleMessages(nullptr, WM_MOUSEMOVE, 0, At(3.0f, 4.0f));
  EXPECT_TRUE(tool->Highlight().empty()) << "over empty space";

  COperaStateAnitiLeak* single = Start(1);
  single->HandleMessages(nullptr, WM_MOUSEMOVE, 0, At(1.5f, 0.5f));
  ExpectCorners(single->Highlight(), {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, "one triangle of the quad");
}

TEST_F(AntiLeakTest, EscapeAndARightButtonReleaseEndTheToolAndAreTaken) {
  const struct {
    const char* name;
    UINT message;
    WPARAM key;
  } ends[] = {{"Escape", WM_KEYDOWN, 27}, {"right button release", WM_RBUTTONUP, 0}};
  for (const auto& e : ends) {
    COperaStateAnitiLeak* tool = Start(0);
    ASSERT_TRUE(s.Engine().IsInOperation());
    ref_pointer<TirvaneEngineAPI::OperaState> keep = tool;
    EXPECT_EQ(tool->HandleMessages(nullptr, e.message, e.key, At(0.5f, 0.5f)), 1) << e.name;
    EXPECT_FALSE(s.Engine().IsInOperation()) << e.name;
  }
  COperaStateAnitiLeak* tool = Start(0);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_KEYDOWN, 'A', 0), 0) << "other keys pass";
  EXPECT_EQ(s.Engine().GetState(), tool);
}

TEST_F(AntiLeakTest, EachClickAndResetIsOneUndoableStep) {
  COperaStateAnitiLeak* tool = Start(1);
  tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(0.5f, 1.5f));
  tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(4.5f, 6.5f));
  ASSERT_EQ(List().size(), 6u);
  const std::vector<VERTEX3D> both = List();

  // "Reset" of the menu through the command road.
  CCommandRouter router;
  AddRows(router);
  CCmdUI reset(Cmd::kAntiLeakReset);
  router.OnCmdMsg(Cmd::kAntiLeakReset, CN_UPDATE_COMMAND_UI, &reset, nullptr);
  EXPECT_EQ(reset.enabled, 1);
  router.OnCommand(Cmd::kAntiLeakReset, 0);
  EXPECT_TRUE(List().empty());
  const size_t steps = s.Engine().GetDoneCount();
  router.OnCommand(Cmd::kAntiLeakReset, 0);
  EXPECT_EQ(s.Engine().GetDoneCount(), steps) << "emptying an empty list is no step";

  ASSERT_TRUE(s.Engine().Undo());
  ExpectCorners(List(), both, "undo of Reset");
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_EQ(List().size(), 3u) << "undo of the second click";
  ASSERT_TRUE(s.Engine().Undo());
  EXPECT_TRUE(List().empty()) << "undo of the first click";
  ASSERT_TRUE(s.Engine().Redo());
  ASSERT_TRUE(s.Engine().Redo());
  ExpectCorners(List(), both, "redo of both clicks");
  ASSERT_TRUE(s.Engine().Redo());
  EXPECT_TRUE(List().empty()) << "redo of Reset";
}

TEST_F(AntiLeakTest, TheMenuRowsStartTheToolInTheirModes) {
  CCommandRouter router;
  AddRows(router);
  for (const auto& [command, mode] : {std::pair{Cmd::kAntiLeakPolygons, 0}, std::pair{Cmd::kAntiLeakTriangles, 1}}) {
    CCmdUI ui(command);
    router.OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_EQ(ui.enabled, 1) << command;
    router.OnCommand(command, 0);
    auto* tool = dynamic_cast<COperaStateAnitiLeak*>(s.Engine().GetState());
    ASSERT_NE(tool, nullptr) << command;
    EXPECT_EQ(tool->Mode(), mode);
  }
}

TEST(AntiLeakTool, WithoutASceneMessagesPassAndDrawingFails) {
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(nullptr);
  ref_pointer<COperaStateAnitiLeak> tool = new COperaStateAnitiLeak(*viewer, 0);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
  EXPECT_EQ(tool->HandleMessages(nullptr, WM_KEYDOWN, 27, 0), 0);
  EXPECT_EQ(tool->DrawInfo(), E_FAIL);
}

}  // namespace
