// The program in this process under a private X server, driven by scripted wx
// events: mouse drags, the wheel and keys reach the active camera through the
// shared translation, and a long load moves the status bar's gauge.

#include <gtest/gtest.h>
#include <wx/gauge.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/frame/MainFrame.h"
#include "app/core/StatusBarMan.h"
#include "app/TirSoftApp.h"
#include "app/core/TirSoftView.h"
#include "app/frame/CommandIds.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace {

float Distance(const VERTEX3D& a, const VERTEX3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class WxProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    app = new CTirSoftApp();
    ASSERT_TRUE(session.Enter(app, {"tirvane", TIRVANE_SAMPLE_SCENE}, [this] { app->RunTurn(); }));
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
    session.Leave();
  }
  void Pump(const std::function<bool()>& done, int turns = 3000) { session.Pump(done, turns); }
  void Mouse(wxEventType type, int x, int y, bool middle, int wheel = 0) {
    session.Mouse(*view, type, x, y, middle, wheel);
  }
  void Key(wxEventType type, int code) { session.Key(*view, type, code); }
  void Eye(VERTEX3D* eye, VERTEX3D* target) {
    VERTEX3D up;
    app->GetViewer()->GetCameraControl()->GetView(eye, target, &up);
  }

  testing_support::WxTestSession session;
  CTirSoftApp* app = nullptr;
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

// Fast frames while the view moves (each reading of the scripted clock is
// 0.15 s later, so full frames are slow); once the motion stops the loop
// keeps turning until the full frame 0.4 s later has been drawn, then waits.
TEST_F(WxProgramTest, AfterFastFramesTheLoopTurnsUntilTheFullFrameIsDrawn) {
  double now = 100.0;
  app->SetFrameClock([&now] { return now += 0.15; });
  app->GetScene()->GetRenderingParam().FastResponse = 1;
  EXPECT_FALSE(app->RunTurn());  // a full frame, found slow
  TirvaneEngineAPI::ICameraControl* camera = app->GetViewer()->GetCameraControl();
  VERTEX3D eye, centre, up;
  camera->GetView(&eye, &centre, &up);
  bool polling = false;
  for (int i = 1; i <= 3; ++i) {
    VERTEX3D moved(eye.x + 0.5f * i, eye.y, eye.z);
    camera->SetView(&moved, &centre, &up);
    polling = app->RunTurn();
  }
  EXPECT_TRUE(polling);  // after a fast frame the full one is due
  int turns = 0;
  while (app->RunTurn() && turns < 100) ++turns;
  EXPECT_GT(turns, 0);
  EXPECT_LT(turns, 100);
  EXPECT_FALSE(app->RunTurn());
}

// "Always Update" keeps the loop drawing frame after frame until it is
// unticked; "Fast Respons" ticks and unticks its switch.
TEST_F(WxProgramTest, AlwaysUpdateKeepsTheLoopDrawingAndFastResponsTogglesItsSwitch) {
  Pump([this] { return !app->RunTurn(); }, 400);
  EXPECT_FALSE(app->RunTurn());  // nothing moves: the loop waits
  CMainFrame* frame = app->GetMainFrame();
  RenderingParam& param = app->GetScene()->GetRenderingParam();
  frame->OnCommand(Cmd::kAlwaysUpdate, 0);
  EXPECT_EQ(param.AlwaysUpdate, 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(app->RunTurn()) << i;
  frame->OnCommand(Cmd::kAlwaysUpdate, 0);
  EXPECT_EQ(param.AlwaysUpdate, 0);
  Pump([this] { return !app->RunTurn(); }, 400);
  EXPECT_FALSE(app->RunTurn());
  const int fast = param.FastResponse;
  frame->OnCommand(Cmd::kFastRespons, 0);
  EXPECT_EQ(param.FastResponse, fast == 0 ? 1 : 0);
  frame->OnCommand(Cmd::kFastRespons, 0);
  EXPECT_EQ(param.FastResponse, fast);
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
  // The gauge empties when the load is over.
  EXPECT_EQ(shown.back(), 0);
  EXPECT_EQ(bar->GetProgressElement()->GetValue(), 0);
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
  Display* display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const unsigned long top = app->GetMainFrame()->GetEngineWindow()->window;
  bool sent = false;
  CStatusBarMan::getSingletonPtr()->SetProgressShownHook([&](int) {
    if (sent) return;
    sent = true;
    testing_support::CloseWindow(display, top);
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
