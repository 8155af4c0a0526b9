// The box that opens before a bake ("Bake Prepare", with the estimate of
// the bake's memory) answered "Cancel" through the X server: a bake that is
// not started changes nothing, not even a mesh the bake would cut into
// pieces, and the edits before it can still be undone.

#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"
#include "app/ProgramTestFixture.h"
#include "app/bake/BakeCommand.h"
#include "bake/BakeTestSupport.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

// Clicks a button of the shown dialog of that title, once, when it has
// been on the screen for a few ticks.
struct DialogAnswerer : wxTimer {
  DialogAnswerer(std::string title, int button) : title(std::move(title)), button(button) { Start(100); }
  ~DialogAnswerer() override {
    Stop();
    if (child > 0) waitpid(child, nullptr, 0);
  }
  void Notify() override {
    if (child > 0) return;
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (!dialog || !dialog->IsShownOnScreen() || dialog->GetTitle() != title) continue;
      if (++ticks < 4) return;
      wxWindow* target = dialog->FindWindow(button);
      if (!target) return;
      shown = true;
      child = xdotool_input::Start(xdotool_input::ClickAt(xdotool_input::Centre(target->GetScreenRect())));
      return;
    }
  }
  std::string title;
  int button;
  int ticks = 0;
  bool shown = false;
  pid_t child = -1;
};

class BakePrepareInputTest : public ProgramTestFixture {
 protected:
  BakePrepareInputTest() : ProgramTestFixture("bake-prepare") {}
  TirvaneEngineAPI::IOperaEngine* Opera() { return app->GetOperaEngine(); }
  SGNode* Selected() { return Opera() ? Opera()->GetSelectedNode() : nullptr; }
};

TEST_F(BakePrepareInputTest, CancelBeforeABakeLeavesALargeMeshWholeAndTheEditsUndoable) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  ASSERT_NE(scene, nullptr);
  // A ground of 300 × 300 m in 115,200 triangles, far beside the house:
  // at "Highest" its texels need more than one largest lightmap, so the
  // bake would cut it.
  ref_pointer<SGNode> ground = bake_test::Sheet(VERTEX3D(1000, 0, -1), VERTEX3D(300, 0, 0), VERTEX3D(0, 300, 0), 240, 240);
  SGNode* root = scene->GetRoot();
  root->AddChild(ground);
  scene->Notify(SceneChange::kGeometry);
  auto* renderable = static_cast<SGRenderable*>(ground.get());
  const ref_pointer<SGGeometry> whole = renderable->Geometry();
  ASSERT_TRUE(dynamic_cast<SGGeometryTri*>(whole.get()));

  // An edit to undo: the object in the middle of the view, deleted.
  ASSERT_TRUE(Drive(Click(At(0.5, 0.5)), [this] { return Selected() != nullptr; })) << "the click selected nothing";
  ref_pointer<SGNode> deleted = Selected();
  ASSERT_TRUE(KeysInView({"Delete"}, [&] { return deleted->Parent() == nullptr; })) << "Delete";
  const size_t children = root->Children().size();

  app->FastProcessMode = 1;
  {
    DialogAnswerer cancel("Bake Prepare", wxID_CANCEL);
    RunBakeCommand(*frame, kAccuracyHighest);
    EXPECT_TRUE(cancel.shown) << "the box before the bake was not shown";
  }
  EXPECT_FALSE(app->GetBakeEngine() && app->GetBakeEngine()->Running()) << "a cancelled bake started";
  EXPECT_EQ(renderable->Geometry().get(), whole.get()) << "the ground was cut";
  EXPECT_EQ(root->Children().size(), children) << "nodes were added";
  EXPECT_TRUE(KeysInView({"ctrl+z"}, [&] { return deleted->Parent() != nullptr; })) << "Ctrl+Z after the cancelled bake";
  testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + "undone.ppm");
}

}  // namespace
