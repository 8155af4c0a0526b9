// The viewer as a program under a private X server. A package of the sample
// scene, written by the package writer from the built programs: the launcher
// unpacks it and starts the viewer, which opens the scene from the package
// and draws it; closing the window ends the viewer with status 0. A scene
// named by bytes that are no text of the locale opens as well.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ViewerPackage.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// Ends this process's remaining children (a viewer left running by a failed
// check) when the test ends.
struct ChildReaper {
  ~ChildReaper() {
    std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/children");
    pid_t pid = 0;
    while (in >> pid) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(VantorPackageRunTest, ThePackagedSampleUnpacksStartsTheViewerAndIsDrawn) {
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  // The viewer outlives the launcher that starts it: it becomes this
  // process's child, so that its end can be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ChildReaper reaper;

  const std::string dir = testing_support::MakeTempSubdir("package");
  std::filesystem::copy_file(TIRVANE_SAMPLE_SCENE, dir + "house.kqv");
  const std::string package = dir + "house-tour";
  std::string message;
  ASSERT_TRUE(ViewerPackage::WritePackage(ViewerPackage::ViewerPackageSources(TIRVANE_PROGRAM_FOLDER, dir, "house"),
                                          package, message))
      << message;

  testing_support::ProgramRun launcher(server.DisplayName(), {package},
                                      {"XDG_CACHE_HOME=" + dir + "cache", "ALSOFT_DRIVERS=null"});
  ASSERT_TRUE(launcher.Started());
  ASSERT_EQ(launcher.WaitExit(60s), 0) << launcher.Errors();
  // Each package unpacks into a folder of its own below TirvanePlay.
  size_t unpacked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "cache/TirvanePlay")) {
    if (std::filesystem::exists(entry.path() / "vantor")) ++unpacked;
  }
  EXPECT_EQ(unpacked, 1u);

  ASSERT_TRUE(launcher.WaitReady(180s, {"view"})) << launcher.Errors();
  const std::string shot = dir + "view.ppm";
  const size_t colours = testing_support::WindowColours(display, launcher.ReadyValue("view"), shot);
  EXPECT_GT(colours, 8u) << "the view shows no scene: " << shot;
  std::printf("screenshot of the packaged sample: %s (%zu colours)\n", shot.c_str(), colours);
  EXPECT_NE(launcher.Output().find("OnNewDocument\n"), std::string::npos);

  const unsigned long top = testing_support::FindWindowByTitle(display, "Vantor");
  ASSERT_NE(top, 0u);
  testing_support::CloseWindow(display, top);
  EXPECT_EQ(testing_support::WaitChildExit(-1, 120s), 0) << launcher.Errors();
  XCloseDisplay(display);
}

// Runs the viewer on the sample under a private X server with the test input
// extension, hands its view to `use` (the display, the view, the run's
// folder), then closes the window: the program ends well.
void WithTheViewerOnTheSample(const std::function<void(Display*, unsigned long, const std::string&)>& use) {
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  if (!testing_support::HasTestInput(display)) GTEST_SKIP() << "the X server has no test input extension";
  testing_support::ProgramRun run(server.DisplayName(), {TIRVANE_VANTOR, TIRVANE_SAMPLE_SCENE},
                                  {"ALSOFT_DRIVERS=null"});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitReady(180s, {"view"})) << run.Errors();
  use(display, run.ReadyValue("view"), run.Dir());
  const unsigned long top = testing_support::FindWindowByTitle(display, "Vantor");
  ASSERT_NE(top, 0u);
  testing_support::CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  XCloseDisplay(display);
}

// A user's keyboard and mouse through the X server: a left drag turns the
// view, holding W walks.
TEST(VantorProgramTest, HoldingWAndALeftDragMadeThroughTheXServerMoveTheView) {
  WithTheViewerOnTheSample([](Display* display, unsigned long view, const std::string& dir) {
    const testing_support::ViewMotion motion = testing_support::WalkAndTurnInView(display, view, dir);
    EXPECT_GT(motion.afterDrag, 2.0) << "see " << dir << "walk-0.ppm, walk-1.ppm";
    EXPECT_GT(motion.afterKey, 2.0) << "see " << dir << "walk-1.ppm, walk-2.ppm";
  });
}

// Each walking key held in the view through the X server moves it, the
// arrows first: a key that took the focus out of the view would leave the
// keys after it walking nothing.
TEST(VantorProgramTest, EachWalkingKeyHeldThroughTheXServerMovesTheView) {
  WithTheViewerOnTheSample([](Display* display, unsigned long view, const std::string& dir) {
    const std::vector<unsigned long> keys{XK_Up, XK_Down, XK_Left, XK_Right, XK_w, XK_s, XK_a, XK_d};
    const std::vector<double> moved = testing_support::HoldKeysInView(display, view, keys, 300ms, dir);
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_GT(moved[i], 1.0) << XKeysymToString(keys[i]) << " moved nothing: see " << dir << "hold-" << i
                               << ".ppm, hold-" << i + 1 << ".ppm";
    }
  });
}

// F3 in the view shows the frame time in its top-left corner; a second
// press hides it.
TEST(VantorProgramTest, F3MadeThroughTheXServerShowsAndHidesTheFrameTime) {
  WithTheViewerOnTheSample([](Display* display, unsigned long view, const std::string& dir) {
    const testing_support::KeyToggle toggle = testing_support::PressKeyTwiceInView(display, view, XK_F3, 140, 48, dir);
    EXPECT_GT(toggle.afterFirst, 20.0) << "see " << dir << "key-0.ppm, key-1.ppm";
    EXPECT_LT(toggle.afterSecond, 3.0) << "see " << dir << "key-0.ppm, key-2.ppm";
  });
}

// Ctrl+Enter in the view shows the scene in a window covering the screen;
// Escape there gives the view back to the main window.
TEST(VantorProgramTest, CtrlEnterMadeThroughTheXServerShowsTheSceneFullScreenAndEscapeEndsIt) {
  WithTheViewerOnTheSample([](Display* display, unsigned long view, const std::string& dir) {
    const testing_support::FullScreenRound round =
        testing_support::ToggleFullScreenInView(display, view, "Full Screen", dir, 60s);
    ASSERT_TRUE(round.shown) << "no full-screen window";
    EXPECT_TRUE(round.coversScreen);
    EXPECT_GT(round.screenColours, 8u) << "see " << dir << "full-screen.ppm";
    EXPECT_TRUE(round.gone) << "Escape did not end full screen";
    EXPECT_GT(round.viewColours, 8u) << "see " << dir << "after-full-screen.ppm";
  });
}

TEST(VantorProgramTest, AFileNameIsTakenAsItsBytesWhateverTheLocale) {
  // The launcher hands over the package's own path, which may hold any
  // bytes: a letter outside ASCII and bytes that are no text in any
  // character set, under the plain C locale.
  testing_support::XvfbServer server(640, 480);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  const std::string dir = testing_support::MakeTempSubdir("names");
  const std::string name = dir + "my house \xC3\xA9 \xFF\xFE#1.kqv";
  std::filesystem::copy_file(TIRVANE_SAMPLE_SCENE, name);
  testing_support::ProgramRun run(server.DisplayName(), {TIRVANE_VANTOR, name},
                                  {"LC_ALL=C", "LANG=C", "ALSOFT_DRIVERS=null"});
  ASSERT_TRUE(run.Started());
  EXPECT_TRUE(run.WaitReady(120s, {"view"})) << run.Errors();
  EXPECT_EQ(run.Errors().find("File Load Error"), std::string::npos) << run.Errors();
}

}  // namespace
