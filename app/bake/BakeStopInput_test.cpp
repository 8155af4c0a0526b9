// A long bake in the program, driven with real X input: paused, its still
// view is not drawn again by the clock; a click on "Close" of the progress
// window stops it at once, the window goes, the scene keeps the lightmaps it
// showed and the view walks again; the main window's close box during a
// bake asks to save and the program ends. A scene beyond the ray tree's
// budget is told once, in a box.
//
// The times from the click to the bake being stopped are printed beside a
// loop turn of the idle program (measurements, not checked). The scene is
// the sample unless TIRVANE_BAKE_STOP_SCENE names another (the generated
// model of a million triangles, for the figures).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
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
#include "bake/Pipeline.h"
#include "foundation/system/Settings.h"
#include "lightmap/input/RadLMGroup.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

using namespace std::chrono_literals;

// Seconds of the wall clock, which xdotool's commands read as well.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

struct BoxTimes : wxTimer {
  void Notify() override {
    if (OpenMessageBoxCount() == 0) return;
    last = Now();
    if (first == 0.0) first = last;
  }
  double first = 0.0, last = 0.0;
};

// Notes, while a message box is up, whether the bake ran meanwhile.
struct BakeWhileAsked : wxTimer {
  explicit BakeWhileAsked(TirvaneEngineAPI::IBakeEngine* engine) : bake(engine) {}
  void Notify() override {
    if (OpenMessageBoxCount() == 0) return;
    asked = true;
    if (bake->Running()) ran = true;
  }
  TirvaneEngineAPI::IBakeEngine* bake;
  bool asked = false, ran = false;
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
    return StartProgramBake(*app, *frame, 5, otherScene ? kAccuracyLow : kAccuracyHighest);
  }

  // Runs an xdotool chain and turns the loop until it ended and done()
  // holds; the end of the first turn after it in which done() held (0 when
  // it did not).
  double DriveTimed(const std::vector<std::string>& chain, const std::function<bool()>& done) {
    const pid_t pid = xdotool_input::Start(chain);
    if (pid <= 0) return 0.0;
    bool ended = false;
    double held = 0.0;
    Pump([&] {
      if (!ended) ended = waitpid(pid, nullptr, WNOHANG) == pid;
      if (!ended || !done()) return false;
      held = Now();
      return true;
    });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return held;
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

  wxButton* ProgressButton(const wxString& label) { return ProgressWindowButton(*frame, label); }

  double idleTurn = 0.0;
  bool otherScene = false;
  double progressHidden = 0.0;
};

// "Close" of the progress window during a long bake: the window is gone in
// the turn that takes the click, the engine has stopped, the partial
// lightmaps are put into the scene right after, and the view walks again.
// The budget set below the scene's triangles is told once, in a box.
// Paused before, the bake's still view is not drawn again by the clock.
TEST_F(BakeStopInputTest, CloseOfTheProgressWindowStopsALongBakeAndTheSceneKeepsWhatWasComputed) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  // Below the scene's triangles: the sample's some thousands, or a million
  // of a larger scene (whose rays then cost what they do in a real bake).
  const DWORD budget = otherScene ? 1000000 : 1000;
  CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, budget);
  BoxAnswerer notice(display);
  notice.Answer(wxID_OK, dir + "notice.ppm");
  ASSERT_TRUE(StartBake()) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  Pump([&] { return notice.answered; }, std::chrono::seconds(120));
  notice.Reap();
  ASSERT_TRUE(notice.answered) << "no box told what the ray tree left out";
  EXPECT_NE(notice.message.find("left out of the bake's shadows and rays"), std::string::npos) << notice.message;
  EXPECT_NE(notice.message.find("within a budget of " + std::to_string(budget) + "."), std::string::npos)
      << notice.message;
  EXPECT_GT(notice.colours, 1u) << dir << "notice.ppm";

  // The bake runs on; no second box comes.
  Pump([] { return false; }, std::chrono::seconds(2));
  EXPECT_EQ(OpenMessageBoxCount(), 0u) << "the notice came twice";
  ASSERT_TRUE(bake->Running()) << "the bake ended before it could be stopped";

  // "Pause": the still view is not drawn again while nothing changes; a
  // walk draws it, and "Continue" runs the bake on.
  wxButton* pause = ProgressButton("Pause");
  ASSERT_NE(pause, nullptr);
  const wxRect pauseRect = SettledScreenRect(pause);
  ASSERT_FALSE(pauseRect.IsEmpty());
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(pauseRect)), [&] { return bake->IsPaused(); }))
      << "Pause did not pause the bake";
  Pump([] { return false; }, std::chrono::seconds(1));
  const unsigned framesPaused = app->FramesDrawn();
  Pump([] { return false; }, std::chrono::seconds(3));
  EXPECT_EQ(app->FramesDrawn(), framesPaused) << "a paused bake's still view was drawn again";
  const wxPoint sky = At(0.5, 0.1);
  const std::vector<std::string> walk{"mousemove", "--sync", std::to_string(sky.x + 8), std::to_string(sky.y),
                                      "mousemove", "--sync", std::to_string(sky.x), std::to_string(sky.y),
                                      "sleep", "0.3", "click", "2", "sleep", "0.3",
                                      "keydown", "w", "sleep", "0.8", "keyup", "w"};
  ASSERT_TRUE(Drive(walk, [] { return true; }));
  EXPECT_GT(app->FramesDrawn(), framesPaused) << "a walk during the pause drew nothing";
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(pauseRect)), [&] { return bake->Running(); }))
      << "Continue did not resume the bake";
  const float stageProgress = bake->GetStageProgress();
  const int stage = bake->GetCurrentStageIndex() + 1, stages = static_cast<int>(bake->GetStageCount());
  const unsigned results = progress->Job().ResultsShown();
  wxButton* close = ProgressButton("Close");
  ASSERT_NE(close, nullptr);
  const wxRect rect = SettledScreenRect(close);
  ASSERT_FALSE(rect.IsEmpty()) << "the progress window's Close is not on the screen";
  ASSERT_TRUE(bake->Running());
  const int lightmapsBefore = GroupsWithLightmaps();

  // The moment the window is hidden (its unmapping is sent to the X server).
  progress->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (!event.IsShown() && progressHidden == 0.0) progressHidden = Now();
    event.Skip();
  });
  // The chain notes the time just before its click (an upper bound on the
  // time from the click on).
  const std::string clickTime = dir + "click-time.txt";
  std::vector<std::string> click = {"mousemove", "--sync", std::to_string(rect.x + rect.width / 2),
                                    std::to_string(rect.y + rect.height / 2), "sleep", "0.3",
                                    "exec", "--sync", "--args", "3", "/bin/sh", "-c", "date +%s.%N > " + clickTime, "click", "1"};
  const double stopped =
      DriveTimed(click, [&] { return !progress->IsShown() && !bake->Started() && frame->PanelsShown(); });
  double composed = 0.0;
  double sent = 0.0;
  std::ifstream(clickTime) >> sent;
  ASSERT_GT(sent, 0.0) << "the chain noted no time";
  ASSERT_GT(stopped, 0.0) << "the click did not stop the bake";
  Pump([&] {
    if (progress->Job().ResultsShown() == results) return false;
    composed = Now();
    return true;
  });
  EXPECT_FALSE(bake->Running());
  EXPECT_FALSE(progress->Job().Active());
  EXPECT_EQ(progress->Job().ResultsShown(), results + 1) << "the stop's partial result was not put into the scene";
  // The lightmaps the view showed stay (a stage that composes nothing, such
  // as the radiosity steps, leaves the groups it had not reached unbaked).
  const int lightmapsAfter = GroupsWithLightmaps();
  EXPECT_GE(lightmapsAfter, lightmapsBefore) << "the stop took lightmaps from the scene";
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(OpenMessageBoxCount(), 0u);
  testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + "stopped.ppm");

  // The view walks again.
  TirvaneEngineAPI::ICameraControl* camera = app->GetViewer()->GetCameraControl();
  VERTEX3D eye0, look, up, eye1;
  camera->GetView(&eye0, &look, &up);
  ASSERT_TRUE(Drive(walk, [] { return true; }));
  camera->GetView(&eye1, &look, &up);
  EXPECT_GT((eye1 - eye0).length(), 1e-4f) << "W after the stop walked nothing";

  EXPECT_GT(progressHidden, 0.0);
  if (auto* pipeline = dynamic_cast<RavelPipeline::CPipeline*>(bake))
    std::printf("longest step of the engine before the stop: %.3f s (the slice is %.3f s)\n", pipeline->LongestStep(),
                CBakeJob::SliceSeconds(progress->Balance()->GetValue()));
  std::printf("stop at %.0f%% of stage %d of %d: click to the window hidden %.3f s, to the end of the loop turn that "
              "stopped the bake %.3f s, to the partial result composed %.3f s; idle loop turn (reference) %.4f s, ratio %.1f; groups with lightmaps %d before, %d "
              "after\n",
              stageProgress * 100.0f, stage, stages, progressHidden - sent, stopped - sent, composed - sent, idleTurn,
              idleTurn > 0 ? (progressHidden - sent) / idleTurn : 0.0, lightmapsBefore, lightmapsAfter);
}

// A bake started again right after a click on "Close", before the stopped
// bake's partial result was put into the scene (a click on "Bake" that the
// loop takes first): the new bake builds its input with that result in the
// scene and runs, and the stopped bake's work goes before the groups it was
// done on.
TEST_F(BakeStopInputTest, ABakeStartedAgainBeforeTheStopsResultIsShownRuns) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  ASSERT_TRUE(StartBake()) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  Pump([&] { return bake->GetStageProgress() > 0.05f || bake->GetCurrentStageIndex() > 0; }, std::chrono::seconds(60));
  ASSERT_TRUE(bake->Running()) << "the bake ended before it could be stopped";
  const unsigned results = progress->Job().ResultsShown();
  // At the window's hiding the next bake is queued: it comes before the
  // stopped bake's result is composed, which the stop queues after it.
  struct Again {
    bool queued = false, started = false;
    unsigned resultsAtStart = 0;
  };
  auto again = std::make_shared<Again>();
  progress->Bind(wxEVT_SHOW, [this, again, progress](wxShowEvent& event) {
    if (!event.IsShown() && !again->queued) {
      again->queued = true;
      progress->CallAfter([this, again, progress] {
        again->resultsAtStart = progress->Job().ResultsShown();
        again->started = StartBake();
      });
    }
    event.Skip();
  });
  wxButton* close = ProgressButton("Close");
  ASSERT_NE(close, nullptr);
  const wxRect rect = SettledScreenRect(close);
  ASSERT_FALSE(rect.IsEmpty());
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(rect)), [&] { return again->started; }))
      << "the bake did not start again";
  EXPECT_EQ(again->resultsAtStart, results) << "the stop's result was shown first: not the order under test";
  Pump([] { return false; }, std::chrono::seconds(3));
  EXPECT_TRUE(bake->Running()) << "the second bake does not run";
  EXPECT_TRUE(progress->IsShown());
  testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + "again.ppm");
  close = ProgressButton("Close");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(SettledScreenRect(close))),
                    [&] { return !progress->IsShown() && !bake->Started(); }))
      << "the second bake did not stop";
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_FALSE(progress->Job().Active());
}

// The main window's close box during a bake: the save question is asked
// (the scene was changed) while the bake waits; Cancel, clicked, lets the
// bake go on; asked again and answered No with a click, the program ends.
TEST_F(BakeStopInputTest, TheWindowsCloseBoxDuringABakeAsksToSaveAndTheProgramEnds) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  ASSERT_TRUE(StartBake()) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  Pump([] { return false; }, std::chrono::seconds(3));
  ASSERT_TRUE(bake->Running()) << "the bake ended before the window was closed";
  app->GetDocument()->SetModifiedFlag(true);
  const unsigned long top = frame->GetEngineWindow()->window;

  // Cancel first: the bake waits while the question is up, and goes on
  // once it is answered.
  {
    BoxAnswerer cancel(display);
    cancel.Answer(wxID_CANCEL, dir + "save-question-cancel.ppm");
    BakeWhileAsked watch(bake);
    watch.Start(5);
    testing_support::CloseWindow(display, top);
    Pump([&] { return watch.asked && cancel.answered && OpenMessageBoxCount() == 0; }, std::chrono::seconds(30));
    watch.Stop();
    cancel.Reap();
    ASSERT_TRUE(watch.asked) << "no question to save the scene";
    EXPECT_TRUE(cancel.answered);
    EXPECT_FALSE(watch.ran) << "the bake went on while the question was up";
    ASSERT_NE(app->GetMainFrame(), nullptr) << "Cancel ended the program";
    Pump([&] { return bake->Running(); }, std::chrono::seconds(5));
    EXPECT_TRUE(bake->Running()) << "the bake did not go on after Cancel";
  }

  BoxAnswerer question(display);
  question.Answer(wxID_NO, dir + "save-question.ppm");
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
