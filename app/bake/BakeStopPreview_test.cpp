// A bake of one mesh of a million triangles in the program, driven with real
// X input. A full frame of such a mesh takes a large part of a second on a
// software driver; a click on "Close" of the progress window that came
// during one would wait for it. While the bake computes, its still preview
// is drawn in the walk's fast frames; a paused or ended bake gets its full
// frame.
//
// With TIRVANE_BAKE_STOP_TIMES=n, n stops at random moments of an
// "Exterior Bright(AO)" and of an "Exterior(GI)" bake are timed from the
// click to the progress window being unmapped on the X server (as another
// client sees it) and printed beside an idle loop turn: measurements, not
// checked.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/button.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "app/ProgramTestFixture.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/core/TirSoftDoc.h"

namespace {

// Seconds of the wall clock, which the chains' "date" reads as well.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// A wavy height field of n x n quads (2 n² triangles) in one mesh.
void WriteGrid(const std::string& path, int n) {
  std::ofstream out(path);
  const int v = n + 1;
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<asset><unit meter=\"0.0254\" name=\"inch\"/><up_axis>Z_UP</up_axis></asset>\n"
         "<library_geometries><geometry id=\"g\" name=\"terrain\"><mesh>\n"
         "<source id=\"p\"><float_array id=\"pa\" count=\""
      << v * v * 3 << "\">";
  char number[64];
  for (int j = 0; j < v; ++j) {
    for (int i = 0; i < v; ++i) {
      std::snprintf(number, sizeof number, "%.2f %.2f %.2f ", i * 10.0, j * 10.0,
                    30.0 * std::sin(i * 0.05) * std::cos(j * 0.07));
      out << number;
    }
  }
  out << "</float_array>\n<technique_common><accessor source=\"#pa\" count=\"" << v * v
      << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
         "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
         "<triangles count=\""
      << 2 * n * n << "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>";
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = j * v + i, b = a + 1, c = a + v, d = c + 1;
      out << a << ' ' << b << ' ' << d << ' ' << a << ' ' << d << ' ' << c << ' ';
    }
  }
  out << "</p></triangles>\n</mesh></geometry></library_geometries>\n"
         "<library_visual_scenes><visual_scene id=\"s\"><node name=\"terrain\"><instance_geometry url=\"#g\"/>"
         "</node></visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

class BakeStopPreviewTest : public ProgramTestFixture {
 protected:
  BakeStopPreviewTest() : ProgramTestFixture("bake-stop-preview", std::chrono::seconds(600)) {}

  // The stop times are taken when TIRVANE_BAKE_STOP_TIMES asks for them.
  static int StopsAsked() {
    const char* count = std::getenv("TIRVANE_BAKE_STOP_TIMES");
    return count ? std::atoi(count) : 0;
  }

  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test == "StopTimesAtRandomMoments" && StopsAsked() <= 0) GTEST_SKIP() << "TIRVANE_BAKE_STOP_TIMES is not set";
    ProgramTestFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // 708 x 708 quads: a million triangles.
    const std::string grid = dir + "grid.dae";
    WriteGrid(grid, 708);
    testing_support::MessageBoxRecorder replace(IDYES);
    ASSERT_TRUE(app->GetDocument()->ImportFile(grid)) << grid;
    // The grid's first full frames.
    Pump([] { return false; }, std::chrono::seconds(5));
    int turns = 0;
    const double start = Now();
    Pump([&] { return ++turns > 50; });
    idleTurn = (Now() - start) / turns;
  }

  // The frame's "Bake" in a mode (1: "Exterior Bright(AO)", 4:
  // "Exterior(GI)") at an accuracy.
  bool StartBake(int mode, UINT accuracy = kAccuracyLow) { return StartProgramBake(*app, *frame, mode, accuracy); }

  wxButton* ProgressButton(const wxString& label) { return ProgressWindowButton(*frame, label); }

  // A click on "Close" of the progress window; the chain notes the time
  // before the click in clicked and, once no window of the progress
  // window's title is mapped on the X server any more, the time in gone.
  std::vector<std::string> TimedClose(const wxRect& rect, const std::string& clicked, const std::string& gone) {
    return {"mousemove", "--sync", std::to_string(rect.x + rect.width / 2), std::to_string(rect.y + rect.height / 2),
            "sleep", "0.2", "exec", "--sync", "--args", "3", "/bin/sh", "-c", "date +%s.%N > " + clicked,
            "click", "1", "exec", "--sync", "--args", "3", "/bin/sh", "-c",
            "while xdotool search --onlyvisible --name 'Bake Process' >/dev/null; do :; done; date +%s.%N > " + gone};
  }

  double idleTurn = 0.0;
};

// While the bake computes its still view is drawn in fast frames: no full
// frame comes from its start to the click on "Close", nor from the click
// to the window's end; the full frame comes once the bake is paused, and
// once it has stopped.
TEST_F(BakeStopPreviewTest, ARunningBakeOfAMillionTrianglesDrawsFastFramesAndItsStopWaitsForNoFullFrame) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  ASSERT_GT(app->LastFullFrameSeconds(), CAdaptiveRenderer::kSlowFullFrame)
      << "a full frame of a million triangles is quick here: the fast preview is not used";
  // At "Highest": at "Low" the bake of the grid ends within seconds.
  ASSERT_TRUE(StartBake(4, kAccuracyHighest)) << "the bake did not start";
  TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
  CComputeProcessCtrl* progress = frame->GetComputeProcess();
  const unsigned full0 = app->FullFramesDrawn(), frames0 = app->FramesDrawn();
  Pump([] { return false; }, std::chrono::seconds(3));
  // (A slow build on a busy machine draws fewer frames in that time.)
  Pump([&] { return app->FramesDrawn() >= frames0 + 2; }, std::chrono::seconds(30));
  ASSERT_TRUE(bake->Running()) << "the bake ended before it could be stopped";
  EXPECT_EQ(app->FullFramesDrawn(), full0) << "a full frame was drawn while the bake computed";
  EXPECT_GE(app->FramesDrawn(), frames0 + 2) << "the running bake's preview was not drawn";

  // Paused, the still view gets its full frame.
  wxButton* pause = ProgressButton("Pause");
  ASSERT_NE(pause, nullptr);
  const wxRect pauseRect = SettledScreenRect(pause);
  ASSERT_FALSE(pauseRect.IsEmpty());
  // (The computing bake drew none: a full frame from the click on is the
  // paused one's.)
  const unsigned fullPaused = app->FullFramesDrawn();
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(pauseRect)), [&] { return bake->IsPaused(); }));
  Pump([&] { return app->FullFramesDrawn() > fullPaused; }, std::chrono::seconds(10));
  EXPECT_GT(app->FullFramesDrawn(), fullPaused) << "the paused bake's view got no full frame";
  ASSERT_TRUE(Drive(xdotool_input::ClickAt(xdotool_input::Centre(pauseRect)), [&] { return bake->Running(); }));
  Pump([] { return false; }, std::chrono::seconds(2));

  wxButton* close = ProgressButton("Close");
  ASSERT_NE(close, nullptr);
  const wxRect rect = SettledScreenRect(close);
  ASSERT_FALSE(rect.IsEmpty());
  ASSERT_TRUE(bake->Running());
  const unsigned fullBefore = app->FullFramesDrawn();
  unsigned fullAtHide = 0;
  bool hidden = false;
  progress->Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
    if (!event.IsShown() && !hidden) {
      hidden = true;
      fullAtHide = app->FullFramesDrawn();
    }
    event.Skip();
  });
  const std::string clicked = dir + "clicked.txt", gone = dir + "gone.txt";
  ASSERT_TRUE(Drive(TimedClose(rect, clicked, gone), [&] { return !progress->IsShown() && !bake->Started(); }))
      << "the click did not stop the bake";
  ASSERT_TRUE(hidden);
  EXPECT_EQ(fullAtHide, fullBefore) << "a full frame was drawn between the click and the window's end";
  // Then the stopped bake's view gets its full frame.
  Pump([&] { return app->FullFramesDrawn() > fullAtHide; }, std::chrono::seconds(10));
  EXPECT_GT(app->FullFramesDrawn(), fullAtHide) << "the stopped bake's view got no full frame";
  EXPECT_FALSE(progress->Job().Active());
  Pump([] { return false; }, std::chrono::seconds(1));
  EXPECT_GT(testing_support::WindowColours(display, frame->GetView()->GetEngineWindow()->window, dir + "stopped.ppm"),
            1u)
      << dir << "stopped.ppm";
  double sent = 0.0, unmapped = 0.0;
  std::ifstream(clicked) >> sent;
  std::ifstream(gone) >> unmapped;
  std::printf("click to the progress window unmapped %.3f s; idle loop turn (reference) %.4f s\n", unmapped - sent,
              idleTurn);
}

// The distribution of the time from a click on "Close" to the progress
// window unmapped, over stops at random moments of two bakes.
TEST_F(BakeStopPreviewTest, StopTimesAtRandomMoments) {
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  const int stops = StopsAsked();
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> wait(0.2, 1.5);
  // At "Low" (the input of a higher accuracy takes a minute or more): its
  // bakes of the grid end within seconds, the stops come in the first 1.5 s.
  const struct {
    int mode;
    const char* name;
  } modes[] = {{1, "Exterior Bright(AO)"}, {4, "Exterior(GI)"}};
  for (const auto& m : modes) {
    std::vector<double> times;
    int ended = 0;  // bakes that ended before the click
    std::string each;  // every stop's time, with the full frames drawn in it
    int fullFramesDuring = 0;
    for (int i = 0; i < stops; ++i) {
      ASSERT_TRUE(StartBake(m.mode)) << m.name;
      TirvaneEngineAPI::IBakeEngine* bake = app->GetBakeEngine();
      CComputeProcessCtrl* progress = frame->GetComputeProcess();
      const wxRect rect = SettledScreenRect(ProgressButton("Close"));
      const double until = Now() + wait(random);
      Pump([&] { return Now() > until; });
      if (!bake->Running()) {
        ++ended;
        continue;
      }
      const std::string clicked = dir + "clicked.txt", gone = dir + "gone.txt";
      std::remove(gone.c_str());
      const unsigned full = app->FullFramesDrawn(), frames = app->FramesDrawn();
      const double generate = progress->Job().GenerateSeconds();
      ASSERT_TRUE(Drive(TimedClose(rect, clicked, gone), [&] { return !progress->IsShown() && !bake->Started(); }));
      const int fullFrames = static_cast<int>(app->FullFramesDrawn() - full);
      const int fastFrames = static_cast<int>(app->FramesDrawn() - frames) - fullFrames;
      const double inEngine = progress->Job().GenerateSeconds() - generate;
      fullFramesDuring += fullFrames;
      double sent = 0.0, unmapped = 0.0;
      std::ifstream(clicked) >> sent;
      std::ifstream(gone) >> unmapped;
      if (sent <= 0 || unmapped <= 0) continue;
      times.push_back(unmapped - sent);
      char text[96];
      std::snprintf(text, sizeof text, " %.3f(%d/%d/%.2f)", unmapped - sent, fullFrames, fastFrames, inEngine);
      each += text;
      Pump([] { return false; }, std::chrono::seconds(1));
    }
    std::sort(times.begin(), times.end());
    ASSERT_FALSE(times.empty()) << m.name;
    const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
    std::printf("%s: %zu stops (%d bakes ended before the click), click to the window unmapped: median %.3f s, 90%% %.3f s, max %.3f s; full frames "
                "in the stops %d; idle loop turn (reference) %.4f s, median / idle turn %.1f\n",
                m.name, times.size(), ended, at(0.5), at(0.9), times.back(), fullFramesDuring, idleTurn,
                idleTurn > 0 ? at(0.5) / idleTurn : 0.0);
    std::printf("  each stop in s (full frames / fast frames / seconds in the engine's slices from the chain's start to "
                "the stop):%s\n", each.c_str());
  }
}

}  // namespace
