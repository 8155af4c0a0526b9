// The cameras of the main program driven by mouse drags sent through the X
// server (xdotool): with the orbiting camera a right drag pans the view, and
// a left drag turns it once the editing mode is off (while it is on, a left
// drag over empty space selects with a rectangle); with the walking camera
// ("First Persion") a left drag turns it. The viewer program, run beside
// it, turns with a left drag too. Each step is read back from the view's
// picture.

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/slider.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/ProgramTestFixture.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "app/pages/FunctionView.h"
#include "foundation/params/RenderingParam.h"
#include "testing/DesktopTestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::WindowPicture;

// The view direction of a camera.
VERTEX3D ViewDirection(TirvaneEngineAPI::ICameraControl& camera) {
  VERTEX3D eye, look, up;
  camera.GetView(&eye, &look, &up);
  return look - eye;
}

// How far the view turned about the vertical from d0 to d1: the sine of the
// angle between their level parts, positive to the left (counter-clockwise
// seen from above).
float LevelTurn(const VERTEX3D& d0, const VERTEX3D& d1) {
  return (d0.x * d1.y - d0.y * d1.x) / (d0.length() * d1.length());
}

class WalkInputTest : public ProgramTestFixture {
 protected:
  WalkInputTest() : ProgramTestFixture("walk-input") {}
  unsigned long ViewWindow() { return frame->GetView()->GetEngineWindow()->window; }
  // The view's picture once the frames after the last input are drawn.
  WindowPicture ViewPicture(const std::string& name) {
    Pump([] { return false; }, std::chrono::seconds(2));
    testing_support::WindowColours(display, ViewWindow(), dir + name);
    return testing_support::ReadWindowPicture(display, ViewWindow());
  }
  // A drag with a button over the sky, dx pixels to the right (to the left
  // when negative) across the middle of the view, held a moment at its end.
  // each, when given, runs at every turn of the loop meanwhile.
  bool DragOverTheSky(int button, int dx = 200, const std::function<void()>& each = {}) {
    const wxRect rect = frame->GetView()->GetScreenRect();
    const int x = rect.x + rect.width / 2 - dx / 2, y = rect.y + rect.height / 10;
    std::vector<std::string> chain{"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.3",
                                   "mousedown", std::to_string(button)};
    for (int step = 1; step <= 10; ++step) {
      chain.insert(chain.end(), {"mousemove", "--sync", std::to_string(x + dx * step / 10), std::to_string(y),
                                 "sleep", "0.05"});
    }
    chain.insert(chain.end(), {"sleep", "0.5", "mouseup", std::to_string(button)});
    return Drive(chain, [] { return true; }, each);
  }
};

// One program run: the orbiting camera first (the program starts with it),
// then the walking one.
TEST_F(WalkInputTest, ARightDragPansTheOrbitingCameraAndALeftDragTurnsTheWalkingOne) {
  TirvaneEngineAPI::ICameraControl* orbit = app->GetViewer()->GetCameraControl();
  ASSERT_TRUE(orbit && !orbit->IsWalkMode());
  const WindowPicture unpanned = ViewPicture("pan-0.ppm");
  ASSERT_TRUE(DragOverTheSky(3));
  const WindowPicture panned = ViewPicture("pan-1.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(unpanned, panned), 2.0) << "see " << dir << "pan-0.ppm, pan-1.ppm";

  frame->OnCommand(Cmd::kFirstPerson, 0);
  TirvaneEngineAPI::ICameraControl* camera = app->GetViewer()->GetCameraControl();
  ASSERT_TRUE(camera && camera->IsWalkMode());
  const VERTEX3D d0 = ViewDirection(*camera);
  const WindowPicture before = ViewPicture("walk-0.ppm");
  ASSERT_TRUE(DragOverTheSky(1));
  const WindowPicture after = ViewPicture("walk-1.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(before, after), 2.0) << "see " << dir << "walk-0.ppm, walk-1.ppm";
  // The view turned about the vertical: the direction's level part changed.
  EXPECT_GT(std::fabs(LevelTurn(d0, ViewDirection(*camera))), 0.01);
  EXPECT_FALSE(camera->IsMoving()) << "the walk goes on after the release";
}

// The program starts in the editing mode: a left drag over the sky draws a
// selection rectangle and leaves the camera where it is. The user unticks
// "Edit mode" on the ribbon; then a left drag to the right turns the
// orbiting camera one way and a drag to the left turns it back. The viewer
// program, started on the same screen, turns with a left drag as well.
TEST_F(WalkInputTest, ALeftDragSelectsWhileEditingAndTurnsTheViewOnceTheEditModeIsOffAndInTheViewer) {
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  TirvaneEngineAPI::IOperaEngine* opera = app->GetViewer()->GetOperaEngine();
  TirvaneEngineAPI::ICameraControl* orbit = app->GetViewer()->GetCameraControl();
  ASSERT_TRUE(scene && opera && orbit && !orbit->IsWalkMode());
  ASSERT_NE(scene->GetRenderingParam().EditMode, 0);
  VERTEX3D eye0, look0, up;
  orbit->GetView(&eye0, &look0, &up);
  bool selecting = false;
  ASSERT_TRUE(DragOverTheSky(1, 200, [&] { selecting = selecting || opera->IsInOperation(); }));
  EXPECT_TRUE(selecting) << "no selection rectangle while the left button was held";
  EXPECT_FALSE(opera->IsInOperation()) << "the rectangle outlived the release";
  VERTEX3D eye1, look1;
  orbit->GetView(&eye1, &look1, &up);
  EXPECT_LT((eye1 - eye0).length(), 1e-4f * (1.0f + eye0.length()));
  EXPECT_LT((look1 - look0).length(), 1e-4f * (1.0f + look0.length()));

  wxWindow* box = wxWindow::FindWindowById(WxIdOfCommand(Cmd::kEditMode), frame);
  ASSERT_NE(box, nullptr);
  const wxRect boxRect = SettledScreenRect(box);
  ASSERT_FALSE(boxRect.IsEmpty()) << "the \"Edit mode\" box is not on the screen";
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(boxRect)),
                    [&] { return scene->GetRenderingParam().EditMode == 0; }))
      << "a click on the \"Edit mode\" box left the editing mode on";
  const WindowPicture still = ViewPicture("edit-off-0.ppm");
  const VERTEX3D d0 = ViewDirection(*orbit);
  ASSERT_TRUE(DragOverTheSky(1, 200));
  const WindowPicture turned = ViewPicture("edit-off-1.ppm");
  const VERTEX3D d1 = ViewDirection(*orbit);
  ASSERT_TRUE(DragOverTheSky(1, -200));
  const WindowPicture back = ViewPicture("edit-off-2.ppm");
  const VERTEX3D d2 = ViewDirection(*orbit);
  EXPECT_GT(testing_support::MeanPictureDifference(still, turned), 2.0)
      << "see " << dir << "edit-off-0.ppm, edit-off-1.ppm";
  EXPECT_GT(testing_support::MeanPictureDifference(turned, back), 2.0)
      << "see " << dir << "edit-off-1.ppm, edit-off-2.ppm";
  const float there = LevelTurn(d0, d1), again = LevelTurn(d1, d2);
  EXPECT_GT(std::fabs(there), 0.05f);
  EXPECT_LT(there * again, 0.0f) << "the drag back turned the view the same way: " << there << ", " << again;

  testing_support::ProgramRun viewer(testing_support::WxTestSession::Server().DisplayName(),
                                     {TIRVANE_VANTOR, TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(viewer.Started());
  ASSERT_TRUE(viewer.WaitReady(180s, {"view"})) << viewer.Errors() << viewer.Output();
  const testing_support::ViewMotion motion =
      testing_support::WalkAndTurnInView(display, viewer.ReadyValue("view"), viewer.Dir(), 1);
  EXPECT_GT(motion.afterDrag, 2.0) << "see " << viewer.Dir() << "walk-0.ppm, walk-1.ppm";
  const unsigned long top = testing_support::FindWindowByTitle(display, "Vantor");
  ASSERT_NE(top, 0u);
  testing_support::CloseWindow(display, top);
  EXPECT_EQ(viewer.WaitExit(120s), 0) << viewer.Errors();
}

// A user who never clicked into the view walks with W as soon as the scene
// shows, with the pointer over the view; and a click on a box of the ribbon
// ("Edit mode", ticked off and on again) leaves the walking keys with the
// view.
TEST_F(WalkInputTest, TheWalkingKeysReachTheViewWithoutAClickIntoItAndAfterAClickOnTheRibbon) {
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  ASSERT_TRUE(scene);
  const wxRect view = frame->GetView()->GetScreenRect();
  const std::string overSky[] = {std::to_string(view.x + view.width / 2), std::to_string(view.y + view.height / 10)};
  const std::vector<std::string> holdW{"mousemove", "--sync", overSky[0], overSky[1], "sleep", "0.3",
                                       "keydown", "w", "sleep", "1.0", "keyup", "w"};
  const WindowPicture start = ViewPicture("keys-0.ppm");
  ASSERT_TRUE(Drive(holdW, [] { return true; }));
  const WindowPicture walked = ViewPicture("keys-1.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(start, walked), 2.0)
      << "W without a click into the view walked nothing: see " << dir << "keys-0.ppm, keys-1.ppm";

  wxWindow* box = wxWindow::FindWindowById(WxIdOfCommand(Cmd::kEditMode), frame);
  ASSERT_NE(box, nullptr);
  const wxRect boxRect = SettledScreenRect(box);
  ASSERT_FALSE(boxRect.IsEmpty()) << "the \"Edit mode\" box is not on the screen";
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(boxRect)),
                    [&] { return scene->GetRenderingParam().EditMode == 0; }));
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(boxRect)),
                    [&] { return scene->GetRenderingParam().EditMode != 0; }));
  const WindowPicture ticked = ViewPicture("keys-2.ppm");
  ASSERT_TRUE(Drive(holdW, [] { return true; }));
  const WindowPicture walkedAgain = ViewPicture("keys-3.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(ticked, walkedAgain), 2.0)
      << "W after a click on the ribbon walked nothing: see " << dir << "keys-2.ppm, keys-3.ppm";
}

// The walking keys stay with the view while the pointer rests on it, after
// a click on a tab of the function pane and after a drag of a ribbon slider
// ("Time"): W walks, and Up walks instead of moving the slider. A key held
// while a dialog opens (S walking, Ctrl+O pressed) and let go in the dialog
// leaves the camera standing once the dialog is gone. The bake's progress
// window leaves the keys with the view.
TEST_F(WalkInputTest, TheWalkingKeysWalkAfterATabOrASliderAndStopWhenADialogTakesTheirRelease) {
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  TirvaneEngineAPI::ICameraControl* camera = app->GetViewer()->GetCameraControl();
  ASSERT_TRUE(scene && camera);
  const wxPoint sky = At(0.5, 0.1);
  const std::vector<std::string> overSky{"mousemove", "--sync", std::to_string(sky.x + 8), std::to_string(sky.y),
                                         "mousemove", "--sync", std::to_string(sky.x), std::to_string(sky.y),
                                         "sleep", "0.3"};
  const auto hold = [&](const std::string& key, const char* seconds) {
    std::vector<std::string> chain = overSky;
    chain.insert(chain.end(), {"keydown", key, "sleep", seconds, "keyup", key});
    return chain;
  };
  const auto eye = [&] {
    VERTEX3D e, l, u;
    camera->GetView(&e, &l, &u);
    return e;
  };

  // S walks; Ctrl+O opens the file dialog (the scene is unchanged: no
  // question first); S is let go in it and the dialog closed with Escape.
  std::vector<std::string> chain = overSky;
  chain.insert(chain.end(), {"keydown", "s", "sleep", "0.5", "key", "ctrl+o", "sleep", "2.0", "keyup", "s",
                             "sleep", "0.5", "key", "Escape"});
  const VERTEX3D beforeDialog = eye();
  ASSERT_TRUE(Drive(chain, [] { return true; }));
  Pump([] { return false; }, std::chrono::seconds(1));
  const VERTEX3D afterDialog = eye();
  EXPECT_GT((afterDialog - beforeDialog).length(), 1e-3f) << "S walked nothing";
  Pump([] { return false; }, std::chrono::seconds(2));
  EXPECT_LT((eye() - afterDialog).length(), 1e-4f * (1.0f + afterDialog.length()))
      << "the camera walks on after S was let go in the dialog";
  EXPECT_FALSE(camera->IsMoving());

  // A click on the "Actions" tab of the function pane.
  auto* tabs = dynamic_cast<wxNotebook*>(frame->GetFunctionView()->ActionsTab()->GetParent());
  ASSERT_NE(tabs, nullptr);
  ASSERT_FALSE(SettledScreenRect(tabs).IsEmpty());
  const wxPoint actions = TabAt(*tabs, 1);
  ASSERT_NE(actions, wxDefaultPosition) << "no Actions tab on the screen";
  ASSERT_TRUE(Drive(Click(actions), [&] { return frame->GetFunctionView()->SelectedTab() == 1; }));
  const WindowPicture tabbed = ViewPicture("tab-0.ppm");
  ASSERT_TRUE(Drive(hold("w", "1.0"), [] { return true; }));
  EXPECT_GT(testing_support::MeanPictureDifference(tabbed, ViewPicture("tab-1.ppm")), 2.0)
      << "W after a click on a tab walked nothing: see " << dir << "tab-0.ppm, tab-1.ppm";

  // A drag of the sun's "Time" slider on the ribbon.
  wxRibbonPage* environment = Category("Basic Environment");
  ASSERT_NE(environment, nullptr);
  frame->GetRibbonBar()->SetActivePage(environment);
  auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider60801", environment));
  ASSERT_NE(slider, nullptr);
  const wxRect rect = SettledScreenRect(slider);
  ASSERT_FALSE(rect.IsEmpty()) << "the slider is not on the screen";
  const float time0 = scene->GetRenderingParam().SunTime;
  const int y = rect.y + rect.height / 2;
  const std::vector<std::string> drag{"mousemove", "--sync", std::to_string(rect.x + rect.width / 2), std::to_string(y),
                                      "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                      "mousemove", "--sync", std::to_string(rect.x + rect.width / 3), std::to_string(y),
                                      "sleep", "0.3", "mouseup", "1"};
  ASSERT_TRUE(Drive(drag, [&] { return scene->GetRenderingParam().SunTime != time0; })) << "the drag set no time";
  const float time1 = scene->GetRenderingParam().SunTime;
  const WindowPicture slid = ViewPicture("slider-0.ppm");
  ASSERT_TRUE(Drive(hold("w", "1.0"), [] { return true; }));
  const WindowPicture walked = ViewPicture("slider-1.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(slid, walked), 2.0)
      << "W after a slider drag walked nothing: see " << dir << "slider-0.ppm, slider-1.ppm";
  const VERTEX3D beforeUp = eye();
  ASSERT_TRUE(Drive(hold("Up", "0.5"), [] { return true; }));
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(scene->GetRenderingParam().SunTime, time1) << "Up over the view moved the slider";
  EXPECT_GT((eye() - beforeUp).length(), 1e-3f) << "Up over the view walked nothing";

  // A bake started (and paused, so that it lasts): its progress window
  // shows beside the view and W walks through the preview.
  CScriptedBakeHost host;
  ASSERT_EQ(RunBakeSequence(CurrentBakeContext(), host, frame->bakeAccuracyCommand), BakeCommandResult::kStarted);
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  ASSERT_TRUE(progress->IsShown() && progress->Job().Active()) << "the bake did not start";
  progress->OnBnClickedPause();
  ASSERT_TRUE(app->GetBakeEngine()->IsPaused());
  Pump([] { return false; }, std::chrono::seconds(1));
  const VERTEX3D baking = eye();
  ASSERT_TRUE(Drive(hold("w", "1.0"), [] { return true; }));
  EXPECT_GT((eye() - baking).length(), 1e-3f) << "W during the bake walked nothing";
  testing_support::MessageBoxRecorder drop(IDYES);
  progress->OnBnClickedClose();
  Pump([&] { return !progress->Job().Active(); }, std::chrono::seconds(10));
}

}  // namespace
