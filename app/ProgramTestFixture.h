#pragma once
// The main program inside the test process, for tests that drive it with
// real X input (xdotool) on the test session's X server: the sample scene is
// copied into a folder of the test's own and opened from the command line,
// and the fixture waits until it is drawn. Pump turns the program's loop;
// Drive runs one xdotool chain and turns the loop until it ended and the
// condition holds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/IScene.h"
#include "app/TirSoftApp.h"
#include "app/ToolkitTestSupport.h"
#include "app/XdotoolInput.h"
#include "app/frame/CommandIds.h"
#include "app/core/TirSoftView.h"
#include "app/frame/MainFrame.h"
#include "platform/MessageBox.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

class ProgramTestFixture : public ::testing::Test {
 protected:
  // folder: the test's own folder below the tests' temporary one; pumpLimit:
  // how long Pump and Drive wait by default.
  explicit ProgramTestFixture(std::string folder, std::chrono::seconds pumpLimit = std::chrono::seconds(40))
      : m_Folder(std::move(folder)), m_PumpLimit(pumpLimit) {}

  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
    dir = testing_support::MakeTempSubdir(m_Folder);
    const std::string scene = dir + "house.kqv";
    std::filesystem::copy_file(TIRVANE_SAMPLE_SCENE, scene, std::filesystem::copy_options::overwrite_existing);
    app = new CTirSoftApp();
    ASSERT_TRUE(session.Enter(app, {"tirvane", scene}, [] {}));
    ASSERT_TRUE(app->CallOnInit());
    Pump([this] {
      TirvaneEngineAPI::IScene* s = app->GetScene();
      return app->IsStarted() && s && s->HasRenderables();
    }, std::chrono::seconds(180));
    ASSERT_TRUE(app->IsStarted());
    frame = app->GetMainFrame();
    display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Pump([] { return false; }, std::chrono::seconds(2));
  }
  void TearDown() override {
    if (app && app->GetMainFrame()) {
      testing_support::MessageBoxRecorder no(IDNO);
      app->GetMainFrame()->Close(true);
    }
    session.Leave();
    if (display) XCloseDisplay(display);
  }
  // Turns the loop until done() holds or the limit (0: the fixture's) passes.
  void Pump(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(0)) {
    const auto end = std::chrono::steady_clock::now() + (limit.count() > 0 ? limit : m_PumpLimit);
    session.Pump([&] { return done() || std::chrono::steady_clock::now() > end; }, 1000000);
  }
  // A chain that does not end in time is killed. A dialog or a popup menu
  // the chain left on the screen (its keys came before the window took
  // them) is taken down after a few minutes, so that the test fails
  // instead of waiting in the window's own loop. each, when given, runs at
  // every turn of the loop meanwhile.
  bool Drive(const std::vector<std::string>& commands, const std::function<bool()>& done,
             const std::function<void()>& each = {}) {
    const pid_t pid = xdotool_input::Start(commands);
    if (pid <= 0) return false;
    toolkit_windows::Watchdog watchdog(std::chrono::seconds(180));
    bool ended = false;
    Pump([&] {
      if (each) each();
      if (!ended) ended = waitpid(pid, nullptr, WNOHANG) == pid;
      return ended && done();
    });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    Pump([] { return false; }, std::chrono::seconds(1));
    EXPECT_FALSE(watchdog.Fired()) << "a dialog or a menu was left on the screen";
    return done();
  }

  // xdotool's commands for a click of the left button at a point of the
  // screen.
  static std::vector<std::string> Click(wxPoint p) {
    return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "sleep", "0.4", "click", "1"};
  }
  // A point of the view on the screen, as fractions of its width and height.
  wxPoint At(double fx, double fy) const {
    const wxRect view = frame->GetView()->GetScreenRect();
    return {view.x + static_cast<int>(fx * view.width), view.y + static_cast<int>(fy * view.height)};
  }

  // Keys pressed in the view: a middle click into the sky gives it the
  // keyboard without changing the selection or the camera, then the keys.
  bool KeysInView(const std::vector<std::string>& keys, const std::function<bool()>& done) {
    // A synced move waits for the pointer to move: it goes beside the point
    // first, in case it stands there already.
    const wxPoint sky = At(0.5, 0.06);
    std::vector<std::string> chain{"mousemove", "--sync", std::to_string(sky.x + 8), std::to_string(sky.y),
                                   "mousemove", "--sync", std::to_string(sky.x), std::to_string(sky.y),
                                   "sleep", "0.3", "click", "2"};
    chain.insert(chain.end(), {"sleep", "0.3", "key", "--delay", "150"});
    chain.insert(chain.end(), keys.begin(), keys.end());
    return Drive(chain, done);
  }

  // Where a window stands on the screen once the frame's layout has
  // settled: shown, with a size, and in the same place for a second of
  // turns of the loop. Right after the start the frame lays itself out
  // again (the ribbon takes its height and the panels below it move down),
  // and a click at a place read before then reaches whatever is there
  // afterwards. An empty rectangle when the window does not settle in time.
  wxRect SettledScreenRect(wxWindow* window, std::chrono::seconds limit = std::chrono::seconds(30)) {
    if (!window) return {};
    wxRect last = window->GetScreenRect();
    auto since = std::chrono::steady_clock::now();
    bool settled = false;
    Pump([&] {
      const wxRect now = window->GetScreenRect();
      if (now != last || !window->IsShownOnScreen() || now.width <= 0 || now.height <= 0) {
        last = now;
        since = std::chrono::steady_clock::now();
        return false;
      }
      return settled = std::chrono::steady_clock::now() - since >= std::chrono::seconds(1);
    }, limit);
    return settled ? last : wxRect();
  }

  // The screen point of a ribbon button of the category in front, or
  // (-1, -1) while it is not on the screen.
  wxPoint RibbonButton(UINT command) {
    const int id = WxIdOfCommand(command);
    std::function<wxRibbonButtonBar*(wxWindow*)> find = [&](wxWindow* window) -> wxRibbonButtonBar* {
      if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(window); bar && bar->GetItemById(id)) return bar;
      for (wxWindow* child : window->GetChildren())
        if (wxRibbonButtonBar* bar = find(child)) return bar;
      return nullptr;
    };
    wxRibbonButtonBar* bar = find(frame->GetTopArea());
    if (!bar || !bar->IsShownOnScreen()) return {-1, -1};
    wxRect rect = bar->GetItemRect(id);
    rect.SetPosition(bar->ClientToScreen(rect.GetPosition()));
    return xdotool_input::Centre(rect);
  }
  // A click on a ribbon button, once the ribbon shows it, turning the loop
  // until done() holds.
  bool ClickRibbonButton(UINT command, const std::function<bool()>& done) {
    wxPoint button{-1, -1};
    Pump([&] { return (button = RibbonButton(command)).x >= 0; }, std::chrono::seconds(60));
    if (button.x < 0) {
      ADD_FAILURE() << "the ribbon button " << command << " is not on the screen";
      return false;
    }
    return Drive(xdotool_input::ClickAt(button), done);
  }

  // A window's picture once two reads a second apart agree closely (the
  // last read when they do not in time).
  testing_support::WindowPicture SettledPicture(unsigned long window) {
    testing_support::WindowPicture last = testing_support::ReadWindowPicture(display, window);
    for (int i = 0; i < 40; ++i) {
      Pump([] { return false; }, std::chrono::seconds(1));
      testing_support::WindowPicture next = testing_support::ReadWindowPicture(display, window);
      const double d = testing_support::MeanPictureDifference(last, next);
      last = std::move(next);
      if (d >= 0.0 && d < 0.5) break;
    }
    return last;
  }

  // The ribbon's category of the title, or null.
  wxRibbonPage* Category(const wxString& title) {
    wxRibbonBar* bar = frame->GetRibbonBar();
    for (size_t i = 0; i < bar->GetPageCount(); ++i) {
      if (bar->GetPage(i)->GetLabel() == title) return bar->GetPage(i);
    }
    return nullptr;
  }
  // Where the notebook shows the tab of the index, in screen coordinates.
  static wxPoint TabAt(wxNotebook& tabs, int index) {
    const wxSize size = tabs.GetSize();
    for (int y = 4; y < std::min(size.y, 60); y += 4)
      for (int x = 4; x < size.x; x += 4)
        if (tabs.HitTest(wxPoint(x, y)) == index) return tabs.ClientToScreen(wxPoint(x + 6, y + 4));
    return wxDefaultPosition;
  }

  // The title of the toolkit's file dialogs the program opens.
  static constexpr const char* kFileDialog = "Select a file";
  // The keys of a file or folder dialog (for toolkit_windows::DialogAnswer):
  // a path typed into its location field (over what a try before may have
  // left there), then the keys after.
  static std::vector<std::string> FileDialogKeys(const std::string& path, const std::vector<std::string>& after) {
    std::vector<std::string> keys{"key", "ctrl+l", "sleep", "1.0", "key", "ctrl+a", "sleep", "0.3"};
    const std::vector<std::string> typed = xdotool_input::TypeKeys(path);
    keys.insert(keys.end(), typed.begin(), typed.end());
    keys.insert(keys.end(), {"sleep", "0.5"});
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
  }

  testing_support::WxTestSession session;
  CTirSoftApp* app = nullptr;
  CMainFrame* frame = nullptr;
  Display* display = nullptr;
  std::string dir;

 private:
  std::string m_Folder;
  std::chrono::seconds m_PumpLimit;
};
