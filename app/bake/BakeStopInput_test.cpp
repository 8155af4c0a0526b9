// A long bake in the program, ended with real X input: a click on "Close"
// of the progress window stops it at once, the window goes, the scene keeps
// the lightmaps the bake had computed and the view walks again; the main
// window's close box during a bake asks to save and the program ends. A
// scene beyond the ray tree's budget is told once, in a box.
//
// The times from the click to the bake being stopped are printed beside a
// loop turn of the idle program (measurements, not checked). The scene is
// the sample unless TIRVANE_BAKE_STOP_SCENE names another (the generated
// model of a million triangles, for the figures).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/IBakeEngine.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/MessageBoxTestSupport.h"
#include "app/ProgramTestFixture.h"
#include "app/WxMessageBoxes.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/core/TirSoftDoc.h"
#include "foundation/system/Settings.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

using namespace std::chrono_literals;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct BoxTimes : wxTimer {
  void Notify() override {
    if (OpenMessageBoxCount() == 0) return;
    last = Now();
    if (first == 0.0) first = last;
  }
  double first = 0.0, last = 0.0;
};

class BakeStopInputTest : public ProgramTestFixture {
 protected:
  BakeStopInputTest() : ProgramTestFixture("bake-stop", std::chrono::seconds(600)) {}

  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (const char* other = std::getenv("TIRVANE_BAKE_STOP_SCENE"); other && *other) {
      testing_support::MessageBoxRecorder replace(IDYES);
      ASSERT_TRUE(app->GetDocument()->OnOpenDocument(other)) << other;
      otherScene = true;
      Pump([] { return false; }, std::chrono::seconds(5));
    }
    // A loop turn of the idle program, the figures' reference.
    int turns = 0;
    const double start = Now();
    Pump([&] { return ++turns > 50; });
    idleTurn = (Now() - start) / turns;
    // The boxes as a user sees them, not on standard error.
    SetMessageBoxHandler(ShowWxMessageBox);
  }
  void TearDown() override {
    SetMessageBoxHandler({});
    CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 0);
    ProgramTestFixture::TearDown();
  }

  // The bake the frame's "Bake" command starts: "Interior(GI)" at "Highest"
  // on the sample, which lasts long enough to be stopped; at "Low" on
  // another scene (a large one bakes long at any accuracy).
  bool StartBake() {
    app->FastProcessMode = 5;
    CScriptedBakeHost host;
    const UINT accuracy = otherScene ? kAccuracyLow : kAccuracyHighest;
    if (RunBakeSequence(CurrentBakeContext(), host, accuracy) != BakeCommandResult::kStarted) return false;
    CComputeProcessCtrl* progress = frame->GetComputeProcess();
    return progress && progress->IsShown() && progress->Job().Active();
  }

  // Runs an xdotool chain and turns the loop until it ended and done()
  // holds; *sent is when the chain ended (its last event sent), *held the
  // end of the first turn after it in which done() held (0 when it did not).
  void DriveTimed(const std::vector<std::string>& chain, const std::function<bool()>& done, double* sent,
                  double* held) {
    *sent = 0.0;
    *held = 0.0;
    const pid_t pid = xdotool_input::Start(chain);
    ASSERT_GT(pid, 0);
    std::atomic<double> ended{0.0};
    std::thread reaper([&] {
      waitpid(pid, nullptr, 0);
      ended = Now();
    });
    Pump([&] {
      if (ended.load() == 0.0 || !done()) return false;
      *held = Now();
      return true;
    });
    reaper.join();
    *sent = ended.load();
  }

  // Lightmap groups of the bake engine that hold a lightmap texture.
  int GroupsWithLightmaps() {
    int count = 0;
    TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
    for (int i = 0; auto* g = bake->GetBakeGroup(i); ++i) {
      auto* group = dynamic_cast<RavelPipeline::RadLMGroup*>(g);
      count += group && group->GetLightMapTexture();
    }
    return count;
  }

  wxButton* ProgressButton(const wxString& label) {
    for (wxWindow* child : frame->GetComputeProcess()->GetChildren()) {
      auto* button = dynamic_cast<wxButton*>(child);
      if (button && button->GetLabel() == label) return button;
    }
    return nullptr;
  }

  double idleTurn = 0.0;
  bool otherScene = false;
};

// "Close" of the progress window during a long bake: the window is gone in
// the turn that takes the click, the engine has stopped, the partial
// lightmaps are put into the scene right after, and the view walks again.
// The budget set below the scene's triangles is told once, in a box.
TEST_F(BakeStopInputTest, CloseOfTheProgressWindowStopsALongBakeAndTheSceneKeepsWhatWasComputed) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 1000);
  BoxAnswerer notice(display);
  notice.Answer(wxID_OK, dir + "notice.ppm");
  ASSERT_TRUE(StartBake()) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  Pump([&] { return notice.answered; }, std::chrono::seconds(120));
  notice.Reap();
  ASSERT_TRUE(notice.answered) << "no box told what the ray tree left out";
  EXPECT_NE(notice.message.find("left out of the bake's shadows and rays"), std::string::npos) << notice.message;
  EXPECT_NE(notice.message.find("within a budget of 1000"), std::string::npos) << notice.message;
  EXPECT_GT(notice.colours, 1u) << dir << "notice.ppm";

  // The bake runs on; no second box comes.
  const int lightmapsBefore = GroupsWithLightmaps();
  Pump([] { return false; }, std::chrono::seconds(3));
  EXPECT_EQ(OpenMessageBoxCount(), 0u) << "the notice came twice";
  ASSERT_TRUE(bake->Running()) << "the bake ended before it could be stopped";
  const float stageProgress = bake->GetStageProgress();
  const int stage = bake->GetCurrentStageIndex() + 1, stages = static_cast<int>(bake->GetStageCount());
  const unsigned results = progress->Job().ResultsShown();
  wxButton* close = ProgressButton("Close");
  ASSERT_NE(close, nullptr);
  const wxRect rect = SettledScreenRect(close);
  ASSERT_FALSE(rect.IsEmpty()) << "the progress window's Close is not on the screen";
  ASSERT_TRUE(bake->Running());

  double sent = 0.0, stopped = 0.0, composed = 0.0;
  DriveTimed(xdotool_input::ClickAt(xdotool_input::Centre(rect)),
             [&] { return !progress->IsShown() && !bake->Started() && frame->PanelsShown(); }, &sent, &stopped);
  ASSERT_GT(stopped, 0.0) << "the click did not stop the bake";
  Pump([&] {
    if (progress->Job().ResultsShown() == results) return false;
    composed = Now();
    return true;
  });
  EXPECT_FALSE(bake->Running());
  EXPECT_FALSE(progress->Job().Active());
  EXPECT_EQ(progress->Job().ResultsShown(), results + 1) << "the stop's partial result was not put into the scene";
  EXPECT_GT(GroupsWithLightmaps(), 0) << "the scene lost its lightmaps (" << lightmapsBefore << " before the stop)";
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(OpenMessageBoxCount(), 0u);
  testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + "stopped.ppm");

  // The view walks again.
  TirvaneEngineAPI::ICameraControl* camera = app->GetViewer()->GetCameraControl();
  VERTEX3D eye0, look, up, eye1;
  camera->GetView(&eye0, &look, &up);
  const wxPoint sky = At(0.5, 0.1);
  ASSERT_TRUE(Drive({"mousemove", "--sync", std::to_string(sky.x + 8), std::to_string(sky.y), "mousemove", "--sync",
                     std::to_string(sky.x), std::to_string(sky.y), "sleep", "0.3", "click", "2", "sleep", "0.3",
                     "keydown", "w", "sleep", "0.8", "keyup", "w"},
                    [] { return true; }));
  camera->GetView(&eye1, &look, &up);
  EXPECT_GT((eye1 - eye0).length(), 1e-4f) << "W after the stop walked nothing";

  std::printf("stop at %.0f%% of stage %d of %d: click to the window gone and the bake stopped %.3f s, to the partial "
              "result composed %.3f s; idle loop turn (reference) %.4f s, ratio %.1f\n",
              stageProgress * 100.0f, stage, stages, stopped - sent, composed - sent, idleTurn,
              idleTurn > 0 ? (stopped - sent) / idleTurn : 0.0);
}

// The main window's close box during a bake: the save question is asked
// (the scene was changed) and answered No with a click; the program ends.
TEST_F(BakeStopInputTest, TheWindowsCloseBoxDuringABakeAsksToSaveAndTheProgramEnds) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  ASSERT_TRUE(StartBake()) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  Pump([] { return false; }, std::chrono::seconds(3));
  ASSERT_TRUE(bake->Running()) << "the bake ended before the window was closed";
  app->GetDocument()->SetModifiedFlag(true);

  BoxAnswerer question(display);
  question.Answer(wxID_NO, dir + "save-question.ppm");
  const unsigned long top = frame->GetEngineWindow()->window;
  const double asked = Now();
  testing_support::CloseWindow(display, top);
  // The box's own loop turns while it is up: a timer notes when it was on
  // the screen first and last (the click came after the last time).
  BoxTimes box;
  box.Start(5);
  double ended = 0.0;
  Pump([&] {
    if (app->GetMainFrame() != nullptr) return false;
    ended = Now();
    return true;
  });
  box.Stop();
  const double shown = box.first, answered = box.last;
  question.Reap();
  EXPECT_TRUE(question.answered) << "no question to save the scene";
  EXPECT_NE(question.message.find("Save"), std::string::npos) << question.message;
  ASSERT_GT(ended, 0.0) << "the program did not end";
  EXPECT_EQ(app->GetMainFrame(), nullptr);
  EXPECT_FALSE(app->IsStarted());
  frame = nullptr;
  ASSERT_GT(answered, 0.0);
  std::printf("close box during a bake: the question shown %.3f s after the close request, the program ended "
              "%.3f s after the No; idle loop turn (reference) %.4f s, ratio %.1f\n",
              shown - asked, ended - answered, idleTurn, idleTurn > 0 ? (ended - answered) / idleTurn : 0.0);
}

}  // namespace
