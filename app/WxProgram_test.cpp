// The program in this process under a private X server, driven by scripted wx
// events: mouse drags, the wheel and keys reach the active camera through the
// shared translation, and a long load moves the status bar's gauge.

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/MainFrame.h"
#include "app/StatusBarMan.h"
#include "app/TirSoftApp.h"
#include "app/TirSoftView.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

#ifdef TIRVANE_SANITIZED
#include "app/ToolkitLeaks.h"
extern "C" const char* __lsan_default_suppressions() { return ToolkitLeakSuppressions(); }
#endif

namespace {

float Distance(const VERTEX3D& a, const VERTEX3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class WxProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::XvfbServer& server = Server();
    if (!server.Running()) GTEST_SKIP() << server.Error();
    // GTK starts once per process; CTest runs every test in a process of
    // its own.
    static bool s_bUsed = false;
    if (s_bUsed) GTEST_SKIP() << "the toolkit ran in this process already";
    s_bUsed = true;
#ifdef TIRVANE_SANITIZED
    KeepGLDriverLoaded();
#endif
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("TIRVANE_MESSAGE_BOXES", "stderr", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    app = new CTirSoftApp();
    wxApp::SetInstance(app);
    static char name[] = "tirvane";
    static char scene[] = TIRVANE_SAMPLE_SCENE;
    static char* argv[] = {name, scene, nullptr};
    int argc = 2;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    entered = true;
    loop = new wxEventLoop();
    activator = new wxEventLoopActivator(loop);
    ASSERT_TRUE(app->CallOnInit());
    Pump([this] {
      TirvaneEngineAPI::IScene* s = app->GetScene();
      return app->IsStarted() && s && s->HasRenderables();
    });
    ASSERT_TRUE(app->IsStarted());
    view = app->GetMainFrame()->GetView();
  }
  void TearDown() override {
    if (app && app->GetMainFrame()) app->GetMainFrame()->Close(true);
    if (loop) Pump([] { return false; }, 20);
    delete activator;
    delete loop;
    if (entered) {
      app->OnExit();
      wxEntryCleanup();
    }
  }
  // Runs the loop's work until done() or the turns are used up.
  template <class Done>
  void Pump(Done done, int turns = 3000) {
    for (int i = 0; i < turns && !done(); ++i) {
      loop->YieldFor(wxEVT_CATEGORY_ALL);
      app->ProcessPendingEvents();
      app->RunTurn();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A mouse event on the view at a client point, the pointer moved there
  // first (the cameras read the pointer's position).
  void Mouse(wxEventType type, int x, int y, bool middle, int wheel = 0) {
    view->WarpPointer(x, y);
    Pump([] { return false; }, 3);
    wxMouseEvent event(type);
    event.SetEventObject(view);
    event.SetPosition(wxPoint(x, y));
    event.SetMiddleDown(middle);
    if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP) event.m_clickCount = 1;
    if (wheel != 0) {
      event.m_wheelRotation = wheel;
      event.m_wheelDelta = 120;
      event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    }
    view->GetEventHandler()->ProcessEvent(event);
    Pump([] { return false; }, 3);
  }
  void Key(wxEventType type, int code) {
    wxKeyEvent event(type);
    event.SetEventObject(view);
    event.m_keyCode = code;
    event.m_isRepeat = false;  // the toolkit sets it for its own events
    event.m_x = 100;
    event.m_y = 100;
    view->GetEventHandler()->ProcessEvent(event);
  }
  void Eye(VERTEX3D* eye, VERTEX3D* target) {
    VERTEX3D up;
    app->GetViewer()->GetCameraControl()->GetView(eye, target, &up);
  }

  // The X server outlives the engine (made later, so gone earlier at exit)
  // and the toolkit's connection to it.
  static testing_support::XvfbServer& Server() {
    static testing_support::XvfbServer server{1280, 900};
    return server;
  }
  CTirSoftApp* app = nullptr;
  bool entered = false;
  wxEventLoop* loop = nullptr;
  wxEventLoopActivator* activator = nullptr;
  CTirSoftView* view = nullptr;
};

TEST_F(WxProgramTest, ScriptedDragsWheelAndKeysMoveTheCameraAsItsOwnInputDoes) {
  VERTEX3D eye0, target0, eye1, target1, eye2, target2;
  Eye(&eye0, &target0);
  // A horizontal middle drag orbits the trackball about the vertical: the
  // eye's height and its distance to the target stay.
  Mouse(wxEVT_MIDDLE_DOWN, 300, 300, true);
  for (int x = 310; x <= 400; x += 10) Mouse(wxEVT_MOTION, x, 300, true);
  Mouse(wxEVT_MIDDLE_UP, 400, 300, false);
  Pump([] { return false; }, 40);
  Eye(&eye1, &target1);
  const float radius = app->GetScene()->GetRadius();
  EXPECT_GT(Distance(eye0, eye1), 1e-3f * radius);
  EXPECT_NEAR(eye1.z, eye0.z, 1e-3f * radius);
  // A wheel notch forward moves the eye along its view.
  Mouse(wxEVT_MOUSEWHEEL, 400, 300, false, 120);
  Pump([] { return false; }, 40);
  Eye(&eye2, &target2);
  const VERTEX3D moved(eye2.x - eye1.x, eye2.y - eye1.y, eye2.z - eye1.z);
  const VERTEX3D ahead(target1.x - eye1.x, target1.y - eye1.y, target1.z - eye1.z);
  EXPECT_GT(Distance(eye1, eye2), 1e-4f * radius);
  EXPECT_GT(moved.x * ahead.x + moved.y * ahead.y + moved.z * ahead.z, 0.0f);

  // The walk camera walks forward while the up-arrow key is held, level.
  app->GetViewer()->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  Pump([] { return false; }, 10);
  VERTEX3D walk0, look0, walk1, look1;
  Eye(&walk0, &look0);
  Key(wxEVT_KEY_DOWN, WXK_UP);
  EXPECT_TRUE(app->GetViewer()->GetCameraControl()->IsMoving());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  Pump([&end] { return std::chrono::steady_clock::now() > end; });
  Key(wxEVT_KEY_UP, WXK_UP);
  Pump([] { return false; }, 10);
  Eye(&walk1, &look1);
  EXPECT_GT(Distance(walk0, walk1), 1e-3f);
  EXPECT_NEAR(walk1.z, walk0.z, 1e-3f + 1e-3f * std::fabs(walk0.z));
  EXPECT_FALSE(app->GetViewer()->GetCameraControl()->IsMoving());
}

TEST_F(WxProgramTest, DuringALongLoadTheStatusBarGaugeAdvances) {
  CStatusBarMan* bar = CStatusBarMan::getSingletonPtr();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetProgressElement(), nullptr);
  std::vector<int> shown;
  bar->SetProgressShownHook([&shown, bar](int) { shown.push_back(bar->GetProgressElement()->GetValue()); });
  ASSERT_TRUE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
  bar->SetProgressShownHook({});
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.back(), 100);
  int highest = 0;
  for (int value : shown) highest = std::max(highest, value);
  EXPECT_EQ(highest, 100);
  EXPECT_LT(*std::min_element(shown.begin(), shown.end()), 50);
}

TEST_F(WxProgramTest, TheFramesTimerWritesTheBackupOfAModifiedScene) {
  TirvaneEngineAPI::iTirvaneEngine* engine = app->GetEngine();
  CMainFrame* frame = app->GetMainFrame();
  engine->SetRegDword("AutoSaveTimeMins", 0);
  app->ArmAutoSaveTimer();
  EXPECT_TRUE(frame->IsAutoSaveArmed());
  EXPECT_EQ(frame->GetAutoSaveInterval(), 5 * 60000);
  const std::string dir = testing_support::MakeTempSubdir("timer");
  app->GetScene()->SetFilePath(dir + "house.kqv");
  engine->SetRegInt("AutoSave", 1);
  frame->OnAutoSaveTimer();  // not modified yet
  EXPECT_FALSE(std::filesystem::exists(dir + "house.kqv.Back"));
  app->GetDocument()->SetModifiedFlag(true);
  frame->OnAutoSaveTimer();
  EXPECT_TRUE(std::filesystem::exists(dir + "house.kqv.Back"));
  EXPECT_TRUE(app->GetDocument()->IsModified());
}

TEST_F(WxProgramTest, ClosingTheWindowDuringALoadLetsTheLoadFinishThenCloses) {
  // The desktop's close request reaches the program while the load reports
  // progress (and so lets window events through).
  Display* display = XOpenDisplay(Server().DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const unsigned long top = app->GetMainFrame()->GetEngineWindow()->window;
  bool sent = false;
  CStatusBarMan::getSingletonPtr()->SetProgressShownHook([&](int) {
    if (sent) return;
    sent = true;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = top;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, top, False, NoEventMask, &event);
    XSync(display, False);
  });
  EXPECT_TRUE(app->GetDocument()->OnOpenDocument(TIRVANE_SAMPLE_SCENE));
  CStatusBarMan::getSingletonPtr()->SetProgressShownHook({});
  XCloseDisplay(display);
  ASSERT_TRUE(sent);
  // The loaded scene and the viewer were not taken away under the load.
  EXPECT_TRUE(app->IsStarted());
  EXPECT_NE(app->GetViewer(), nullptr);
  ASSERT_NE(app->GetScene(), nullptr);
  EXPECT_TRUE(app->GetScene()->HasRenderables());
  // Once the load is over, the window closes.
  Pump([this] { return app->GetMainFrame() == nullptr; }, 400);
  EXPECT_EQ(app->GetMainFrame(), nullptr);
  EXPECT_FALSE(app->IsStarted());
}

}  // namespace
