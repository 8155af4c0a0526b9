// The program itself under a private X server: a crash signal ends it and
// leaves the report and the marker; the next start offers the crash report
// dialog (a real window, closed by a key through the X server) with the
// scene's last auto-save, and the marker is gone after the offer.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/online/CrashReport.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ProgramRun;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(CrashProgramTest, ACrashLeavesTheMarkerAndTheNextStartOffersTheReportAndTheBackup) {
  testing_support::XvfbServer server{1280, 900};
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const std::string home = testing_support::MakeTempSubdir("crash-program");
  const std::string data = home + "data/NorvikSoft/Tirvane4/";
  const CrashFiles files = CrashFilesIn(data);
  const std::string scene = home + "house.kqv";
  fs::copy_file(TIRVANE_SAMPLE_SCENE, scene);
  // The scene's last auto-save.
  fs::copy_file(TIRVANE_SAMPLE_SCENE, scene + ".Back");
  const std::vector<std::string> env{"XDG_DATA_HOME=" + home + "data"};
  {
    ProgramRun run(server.DisplayName(), {TIRVANE_PROGRAM, scene}, env);
    ASSERT_TRUE(run.WaitReady(180s, {"toplevel", "view"})) << run.Errors() << run.Output();
    EXPECT_FALSE(fs::exists(files.marker));
    ASSERT_EQ(kill(run.Pid(), SIGSEGV), 0);
    EXPECT_EQ(run.WaitExit(60s), -1) << "the program ends by the signal";
  }
  ASSERT_TRUE(fs::exists(files.marker));
  const std::string report = testing_support::ReadFileBytes(files.report);
  EXPECT_EQ(report.find("Tirvane crash report\nsignal 11 (SIGSEGV)"), 0u) << report.substr(0, 200);
  EXPECT_NE(report.find("libCorvex.so"), std::string::npos) << "the loaded modules are listed";

  // Someone answers the program's boxes in this run.
  std::vector<std::string> answered = env;
  answered.push_back("TIRVANE_MESSAGE_BOXES=");
  ProgramRun run(server.DisplayName(), {TIRVANE_PROGRAM, scene}, answered);
  ASSERT_TRUE(run.WaitForError("the last run ended by a crash", 180s)) << run.Errors() << run.Output();
  EXPECT_NE(run.Errors().find("backup " + scene + ".Back"), std::string::npos) << run.Errors();
  unsigned long dialog = 0;
  ASSERT_TRUE(WaitFor([&] { return (dialog = testing_support::FindWindowByTitle(display, "Opps!")) != 0; }, 60s));
  EXPECT_FALSE(fs::exists(files.marker)) << "the crash is offered once";
  EXPECT_TRUE(fs::exists(files.report));
  const std::string shot = run.Dir() + "crash-dialog.ppm";
  // Mapped first, drawn a moment later.
  EXPECT_TRUE(WaitFor([&] { return testing_support::WindowColours(display, dialog, shot) > 2u; }, 30s)) << shot;
  // Escape, as a user presses it in the dialog, closes it; the program goes on.
  ASSERT_TRUE(testing_support::HasTestInput(display));
  XWindowAttributes at{};
  XGetWindowAttributes(display, dialog, &at);
  testing_support::MovePointerTo(display, dialog, at.width / 2, 8);
  XSetInputFocus(display, dialog, RevertToParent, CurrentTime);
  XSync(display, False);
  testing_support::TypeKeys(display, {XK_Escape});
  EXPECT_TRUE(WaitFor([&] { return testing_support::FindWindowByTitle(display, "Opps!") == 0; }, 60s))
      << "the dialog closes";
  ASSERT_TRUE(run.WaitReady(120s, {"toplevel", "view"})) << run.Errors();
  testing_support::CloseWindow(display, run.ReadyValue("toplevel"));
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  XCloseDisplay(display);
}

}  // namespace
