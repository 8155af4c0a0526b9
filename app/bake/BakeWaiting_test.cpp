// The program while a bake waits for the user, driven with real X input: a
// paused bake and the box that tells the bake's end leave the UI thread
// asleep (its processor time beside a busy loop's of the same length), and
// "Continue" still answers at once; the notice of objects the ray tree left
// out and the completion box come one after the other, each on its own.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <algorithm>
#include <string>

#include "api/IBakeEngine.h"
#include "app/MessageBoxTestSupport.h"
#include "app/ProgramTestFixture.h"
#include "app/WxMessageBoxes.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "foundation/system/Settings.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The share of a second of wall time this thread computes when it never
// waits (under load below 1): the reference of the measurements.
double BusyShare(double seconds) {
  const double wall = WallSeconds(), cpu = ThreadCpuSeconds();
  volatile unsigned spin = 0;
  while (WallSeconds() - wall < seconds) spin = spin + 1;
  return (ThreadCpuSeconds() - cpu) / (WallSeconds() - wall);
}

// The toolkit's own loop, as the program runs it (it waits for events),
// for a while: the share of the wall time this thread computed meanwhile.
double LoopShare(double seconds) {
  wxEventLoop loop;
  wxTimer end;
  end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
  end.StartOnce(static_cast<int>(seconds * 1000));
  const double wall = WallSeconds(), cpu = ThreadCpuSeconds();
  loop.Run();
  return (ThreadCpuSeconds() - cpu) / (WallSeconds() - wall);
}

// Answers the next box once it has been up for a while and ready() holds
// (the box's own loop runs meanwhile), having measured the share of the
// wall time the UI thread computed while the box stood: for `wait` seconds
// from `settle` seconds after it was first seen (its own first layout and
// drawing, and the view's last frame of the ended bake, are a fixed cost,
// not a loop that keeps the thread busy). The measurement is one tick of
// its own: every wake of the thread passes the idle and update events
// over the whole window tree, so polling meanwhile would measure itself.
struct TimedAnswer : BoxAnswerer {
  TimedAnswer(Display* display, double seconds, std::function<bool()> when = {}, double settled = 0.0)
      : BoxAnswerer(display), wait(seconds), settle(settled), ready(std::move(when)) {}
  void Notify() override {
    // After the measurement's single tick, the polling goes on whatever
    // this tick finds.
    if (measuring) {
      measuring = false;
      Start(100);
    }
    if (OpenMessageBoxCount() == 0 || (skip && skip())) return;
    const double now = WallSeconds();
    if (seen == 0.0) seen = now;
    mostBoxes = std::max(mostBoxes, OpenMessageBoxCount());
    if (from == 0.0) {
      if (now - seen < settle) return;
      from = now;
      cpu = ThreadCpuSeconds();
      measuring = true;
      Start(static_cast<int>(wait * 1000), wxTIMER_ONE_SHOT);
      return;
    }
    if (share < 0.0) {
      if (now - from < wait) return;
      share = (ThreadCpuSeconds() - cpu) / (now - from);
      boxesWhenAnswered = OpenMessageBoxCount();
    }
    if (ready && !ready()) return;
    BoxAnswerer::Notify();
  }
  double wait, settle, seen = 0.0, from = 0.0, cpu = 0.0, share = -1.0;
  bool measuring = false;  // the single tick of the measurement is set
  std::function<bool()> ready;
  std::function<bool()> skip;  // the box up is not this one's
  size_t mostBoxes = 0, boxesWhenAnswered = 0;
};

class BakeWaitingTest : public ProgramTestFixture {
 protected:
  BakeWaitingTest() : ProgramTestFixture("bake-waiting", std::chrono::seconds(300)) {}

  void SetUp() override {
    ProgramTestFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    SetMessageBoxHandler(ShowWxMessageBox);
  }
  void TearDown() override {
    SetMessageBoxHandler({});
    CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 0);
    ProgramTestFixture::TearDown();
  }

  bool StartBake(UINT accuracy) { return StartProgramBake(*app, *frame, 5, accuracy); }

  wxButton* ProgressButton(const wxString& label) { return ProgressWindowButton(*frame, label); }
};

// Paused, the bake's window and the view wait for events: the UI thread
// computes a small part of what a busy loop does; "Continue", clicked,
// runs the bake on, and the running bake keeps the thread busy again.
TEST_F(BakeWaitingTest, APausedBakeLeavesTheUIThreadAsleepAndContinueAnswers) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  ASSERT_TRUE(StartBake(kAccuracyHighest)) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  Pump([] { return false; }, std::chrono::seconds(2));
  ASSERT_TRUE(bake->Running()) << "the bake ended before it could be paused";
  wxButton* pause = ProgressButton("Pause");
  ASSERT_NE(pause, nullptr);
  const wxRect rect = SettledScreenRect(pause);
  ASSERT_FALSE(rect.IsEmpty());
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(rect)), [&] { return bake->IsPaused(); }))
      << "Pause did not pause the bake";
  const double busy = BusyShare(0.5);
  const double paused = LoopShare(3.0);
  const double running = [&] {
    bake->Running() = true;  // measured running, the reference of a working loop
    const double share = LoopShare(1.0);
    bake->Running() = false;
    return share;
  }();
  std::printf("UI thread's share of the wall time: paused %.4f, running %.4f, busy loop (reference) %.4f; paused / "
              "busy %.4f\n",
              paused, running, busy, busy > 0 ? paused / busy : 0.0);
  EXPECT_LT(paused, 0.03 * busy) << "a paused bake kept the UI thread computing";
  // The control: a working loop lies well above the bound of a paused one
  // (on a loaded machine the workers take processors from the UI thread, so
  // its share while running is no fixed part of a busy loop's).
  EXPECT_GT(running, 0.1 * busy) << "the measurement does not see a running bake's work";

  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(rect)), [&] { return bake->Running(); }))
      << "Continue did not resume the bake";
  EXPECT_EQ(pause->GetLabel(), "Pause");
}

// A scene beyond the ray tree's budget in a short bake: the notice of what
// was left out comes first and alone; the box that tells the bake's end
// comes once it is answered, alone, and while it is up the UI thread
// sleeps.
TEST_F(BakeWaitingTest, TheRayTreeNoticeAndTheCompletionBoxComeOneAfterTheOther) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  CSettingsStore::Instance().SetRegDword(SettingNames::kRayTreeTriangles, 1000);
  TirvaneEngineAPI::IBakeEngine* bake = nullptr;
  // The notice is left up until the bake has ended behind it.
  bool endedBehind = false;
  TimedAnswer notice(display, 1.0, [&] {
    const double up = WallSeconds() - notice.seen;
    endedBehind = bake && !bake->Started();
    return endedBehind || up > 240.0;
  });
  notice.Answer(wxID_OK, dir + "notice.ppm");
  // The completion box may come in the turn that closed the notice; it is
  // measured for two seconds once it has stood for one.
  TimedAnswer done(display, 2.0, {}, 1.0);
  done.skip = [&] {
    wxDialog* box = InnermostMessageBox();
    auto* shown = dynamic_cast<wxMessageDialogBase*>(box);
    return !notice.answered || !shown || shown->GetMessage().Find("left out") != wxNOT_FOUND;
  };
  done.Answer(wxID_OK, dir + "completed.ppm");
  ASSERT_TRUE(StartBake(kAccuracyLow)) << "the bake did not start";
  bake = app->GetBakeEngine();
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  Pump([&] { return notice.answered; }, std::chrono::seconds(300));
  notice.Reap();
  ASSERT_TRUE(notice.answered) << "no notice of what the ray tree left out";
  EXPECT_TRUE(endedBehind) << "the bake did not end while the notice was up";
  EXPECT_EQ(notice.mostBoxes, 1u) << "a second box came over the notice";
  EXPECT_NE(notice.message.find("left out of the bake's shadows and rays"), std::string::npos) << notice.message;
  EXPECT_GT(notice.colours, 1u) << dir << "notice.ppm";

  // The completion box, alone, photographed whole.
  Pump([&] { return done.answered && OpenMessageBoxCount() == 0; }, std::chrono::seconds(60));
  done.Reap();
  ASSERT_TRUE(done.answered) << "no box told the bake's end";
  EXPECT_NE(done.message.find(progress->Job().Message()), std::string::npos) << done.message;
  EXPECT_GT(done.colours, 1u) << dir << "completed.ppm";
  EXPECT_EQ(done.mostBoxes, 1u) << "two boxes were up at once";
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(OpenMessageBoxCount(), 0u) << "a further box came";
  const double busy = BusyShare(0.5);
  std::printf("UI thread's share of the wall time under the completion box %.4f, busy loop (reference) %.4f, "
              "ratio %.4f\n",
              done.share, busy, busy > 0 ? done.share / busy : 0.0);
  EXPECT_LT(done.share, 0.03 * busy) << "the completion box kept the UI thread computing";
}

}  // namespace
