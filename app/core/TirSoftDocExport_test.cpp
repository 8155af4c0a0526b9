// The program under a private X server, driven by real X input: the user
// opens the application menu on the sample, picks "Export", types a COLLADA
// name into the file dialog and presses Return; the document and its
// texture pictures are written and "Export Finished!" is told.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/AppStrings.h"
#include "exchange/collada/ColladaReader.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// Runs xdotool on the display; true when it succeeded.
bool XdoTool(const std::string& display, const std::string& arguments) {
  return std::system(("DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for a shown top-level window whose title contains the text.
unsigned long WaitForWindow(Display* display, const std::string& title, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (unsigned long w = testing_support::FindWindowByTitle(display, title)) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) return w;
    }
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

}  // namespace

TEST(ProgramExport, TheApplicationMenusExportWritesACollada) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_FAIL() << "xdotool is not installed";
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const std::string dir = testing_support::MakeTempSubdir("export-program");
  // Typed in capitals, as the dialog's filter offers them.
  const std::string target = dir + "house.DAE";
  {
    testing_support::ProgramRun run(server.DisplayName(), {TIRVANE_PROGRAM, TIRVANE_SAMPLE_SCENE});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitReady(180s, {"toplevel", "view"})) << run.Errors();
    const unsigned long top = run.ReadyValue("toplevel");
    const std::string& x = server.DisplayName();

    // The application button at the frame's top left opens the menu; the
    // seventh item is "Export".
    // A busy machine may show the menu late: the keys are tried again
    // after a longer wait.
    unsigned long dialog = 0;
    for (int attempt = 1; attempt <= 3 && !dialog; ++attempt) {
      ASSERT_TRUE(XdoTool(x, "mousemove --window " + std::to_string(top) + " 24 24 click 1"));
      std::this_thread::sleep_for(attempt * 1500ms);
      ASSERT_TRUE(XdoTool(x, "key Down Down Down Down Down Down Down Return"));
      dialog = WaitForWindow(display, "Select a file", 20s);
      if (!dialog) XdoTool(x, "key Escape");
    }
    ASSERT_NE(dialog, 0u) << "no file dialog: " << run.Errors();
    std::this_thread::sleep_for(500ms);  // drawn
    EXPECT_GT(testing_support::WindowColours(display, dialog, run.Dir() + "dialog.ppm"), 1u);
    // The name field has the focus: the typed name replaces "newfile.CPK".
    ASSERT_TRUE(XdoTool(x, "mousemove --window " + std::to_string(dialog) + " 200 20"));
    ASSERT_TRUE(XdoTool(x, "key ctrl+a"));
    ASSERT_TRUE(XdoTool(x, "type --delay 5 " + target));
    ASSERT_TRUE(XdoTool(x, "key Return"));
    EXPECT_TRUE(run.WaitForError(AppString(242), 60s)) << run.Errors();
    EXPECT_GT(testing_support::WindowColours(display, top, run.Dir() + "after-export.ppm"), 8u);
    testing_support::CloseWindow(display, top);
    EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
  }
  XCloseDisplay(display);

  Collada::Document doc;
  std::string error;
  ASSERT_TRUE(Collada::ReadFile(target, doc, error)) << error;
  EXPECT_EQ(doc.AuthoringTool(), "Tirvane");
  EXPECT_FALSE(doc.geometries.empty());
  ASSERT_FALSE(doc.images.empty());  // the sample's textured materials
  for (const Collada::Image& image : doc.images) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + image.initFrom)) << image.initFrom;
  }
}
