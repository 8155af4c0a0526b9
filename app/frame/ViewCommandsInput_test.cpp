// The view rows in the program, with input sent through the X server
// (xdotool): a click on the ribbon's "Reset" menu button opens its menu, the
// keyboard picks "Reset Camera", and the view shows the scene from its
// corner in perspective (the picture changes, is not blank, and the camera
// stands where the row puts it); "Render Param" from the same menu gives the
// rendering parameters their defaults again, and the view shows the default
// field of view.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/TirSoftApp.h"
#include "app/XdotoolInput.h"
#include "app/frame/CommandIds.h"
#include "app/frame/MainFrame.h"
#include "app/frame/ViewCommands.h"
#include "foundation/params/RenderingParam.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using testing_support::WindowPicture;
using testing_support::WxTestSession;

class ViewCommandsInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
    dir = testing_support::MakeTempSubdir("viewcommands");
    const std::string scene = dir + "house.kqv";
    std::filesystem::copy_file(TIRVANE_SAMPLE_SCENE, scene);
    app = new CTirSoftApp();
    ASSERT_TRUE(session.Enter(app, {"tirvane", scene}, [] {}));
    ASSERT_TRUE(app->CallOnInit());
    Pump([this] {
      TirvaneEngineAPI::IScene* s = app->GetScene();
      return app->IsStarted() && s && s->HasRenderables();
    }, 180s);
    ASSERT_TRUE(app->IsStarted());
    frame = app->GetMainFrame();
    display = XOpenDisplay(WxTestSession::Server().DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    view = app->GetViewer()->GetHWND()->window;
    Pump([] { return false; }, 2s);
  }
  void TearDown() override {
    if (app && app->GetMainFrame()) {
      testing_support::MessageBoxRecorder no(IDNO);
      app->GetMainFrame()->Close(true);
    }
    session.Leave();
    if (display) XCloseDisplay(display);
  }
  void Pump(const std::function<bool()>& done, std::chrono::seconds limit = 40s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    session.Pump([&] { return done() || std::chrono::steady_clock::now() > end; }, 1000000);
  }
  // Runs one xdotool chain and turns the loop until it ended and done()
  // holds (or the time is up); a chain that does not end is killed.
  bool Drive(const std::vector<std::string>& commands, const std::function<bool()>& done) {
    const pid_t pid = xdotool_input::Start(commands);
    if (pid <= 0) return false;
    bool ended = false;
    Pump([&] {
      if (!ended) ended = waitpid(pid, nullptr, WNOHANG) == pid;
      return ended && done();
    }, 120s);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return done();
  }
  // The screen point of the first ribbon button of the command.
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
  // A click on the menu button, the pointer moved off the menu, then the
  // keys through the menu.
  std::vector<std::string> MenuKeys(wxPoint button, const std::vector<std::string>& keys) {
    std::vector<std::string> chain = xdotool_input::ClickAt(button);
    chain.insert(chain.end(), {"sleep", "1.5", "mousemove_relative", "--", "-30", "-30", "sleep", "0.5", "key",
                               "--delay", "150"});
    chain.insert(chain.end(), keys.begin(), keys.end());
    return chain;
  }
  // The view's picture once two reads a second apart agree closely.
  WindowPicture SettledView() {
    WindowPicture last = testing_support::ReadWindowPicture(display, view);
    for (int i = 0; i < 40; ++i) {
      Pump([] { return false; }, 1s);
      WindowPicture next = testing_support::ReadWindowPicture(display, view);
      const double d = testing_support::MeanPictureDifference(last, next);
      last = std::move(next);
      if (d >= 0.0 && d < 0.5) break;
    }
    return last;
  }
  VERTEX3D Eye() {
    VERTEX3D eye, centre, up;
    app->GetViewer()->GetCameraControl()->GetView(&eye, &centre, &up);
    return eye;
  }

  WxTestSession session;
  CTirSoftApp* app = nullptr;
  CMainFrame* frame = nullptr;
  Display* display = nullptr;
  unsigned long view = 0;
  std::string dir;
};

TEST_F(ViewCommandsInputTest, ResetCameraAndRenderParamFromTheResetMenuChangeTheView) {
  wxPoint button{-1, -1};
  Pump([&] { return (button = RibbonButton(Cmd::kResetMenu)).x >= 0; }, 60s);
  ASSERT_GE(button.x, 0) << "the Reset menu button is not on the screen";
  TirvaneEngineAPI::IScene* scene = app->GetScene();
  RenderingParam& param = scene->GetRenderingParam();
  const VERTEX3D want = ResetCameraEye(scene->GetCenter(), scene->GetRadius());
  ASSERT_GT((Eye() - want).length(), scene->GetRadius() * 0.1f) << "the sample starts where the reset puts the eye";

  const WindowPicture before = SettledView();
  ASSERT_GT(before.width, 200);
  testing_support::WindowColours(display, view, dir + "before.ppm");
  // "Reset Camera", the menu's first row.
  ASSERT_TRUE(Drive(MenuKeys(button, {"Down", "Return"}), [&] { return (Eye() - want).length() < 1e-2f; }))
      << "Reset Camera did not move the eye: " << dir;
  EXPECT_FALSE(param.ParallelProjection);
  EXPECT_FLOAT_EQ(param.FieldOfView, 37.0f);
  const WindowPicture reset = SettledView();
  const size_t colours = testing_support::WindowColours(display, view, dir + "after-reset-camera.ppm");
  EXPECT_GT(colours, 50u) << "the view is blank: " << dir << "after-reset-camera.ppm";
  EXPECT_GT(testing_support::MeanPictureDifference(before, reset), 5.0)
      << "the view did not change: " << dir << "before.ppm and after-reset-camera.ppm";

  // A wide field of view, then "Render Param" (the second row) gives the
  // default back.
  param.FieldOfView = 90.0f;
  param.ShadowRes = 2;
  scene->Notify(0x80);
  const WindowPicture wide = SettledView();
  testing_support::WindowColours(display, view, dir + "wide.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(reset, wide), 2.0) << dir << "wide.ppm";
  ASSERT_TRUE(Drive(MenuKeys(button, {"Down", "Down", "Return"}),
                    [&] { return scene->GetRenderingParam().FieldOfView == 37.0f; }))
      << "Render Param did not reset the rendering parameters: " << dir;
  EXPECT_EQ(scene->GetRenderingParam().ShadowRes, 8);
  const WindowPicture defaults = SettledView();
  testing_support::WindowColours(display, view, dir + "after-render-param.ppm");
  EXPECT_GT(testing_support::MeanPictureDifference(wide, defaults), 2.0)
      << "the view kept the wide field of view: " << dir << "after-render-param.ppm";
}

}  // namespace
