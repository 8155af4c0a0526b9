// The viewer in this process under a private X server, driven by scripted
// menu commands and wx input events: the standard views, projections,
// display modes and speeds, the cameras, the page switch, the page and
// animation items of the scenes it opens, and the progress box.

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/IAnimation.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/TirSoftView.h"
#include "document/pages/SceneTabs.h"
#include "platform/MessageBox.h"
#include "platform/WindowSystem.h"
#include "scenegraph/animation/AnimationControl.h"
#include "app/WxFullScreenWindows.h"
#include "app/WxMessageBoxes.h"
#include "app/XdotoolInput.h"
#include "lightmap/rays/SGIntersector.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "viewer/VantorApp.h"
#include "viewer/VantorCommands.h"

// Xlib last: its macros clash with other headers.
#include "app/MessageBoxTestSupport.h"
#include "app/ToolkitTestSupport.h"
#include <X11/Xlib.h>

namespace vantor {
namespace {

float Distance(const VERTEX3D& a, const VERTEX3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

VERTEX3D Direction(const VERTEX3D& from, const VERTEX3D& to) {
  const float d = Distance(from, to);
  return VERTEX3D((to.x - from.x) / d, (to.y - from.y) / d, (to.z - from.z) / d);
}

class VantorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = testing_support::WxTestSession::Claim();
    if (!why.empty()) GTEST_SKIP() << why;
    app = new CVantorApp();
    ASSERT_TRUE(session.Enter(app, Arguments(), [this] { app->RunTurn(); }));
    ASSERT_TRUE(app->CallOnInit());
    BeforeStart();
    Pump([this] { return app->IsStarted() && Scene() && (!WithScene() || Scene()->HasRenderables()); });
    ASSERT_TRUE(app->IsStarted());
    frame = app->Frame();
    view = frame->GetView();
  }
  void TearDown() override {
    SetMessageBoxHandler({});
    if (app && app->Frame()) app->Frame()->Close(true);
    session.Leave();
  }
  virtual bool WithScene() const { return true; }
  virtual std::vector<std::string> Arguments() {
    // Only the first argument is opened.
    if (WithScene()) return {"vantor", TIRVANE_SAMPLE_SCENE, "/no/such/second/scene.kqv"};
    return {"vantor"};
  }
  // After the window exists, before the engine starts and the command
  // line's scene is opened.
  virtual void BeforeStart() {}
  void Pump(const std::function<bool()>& done, int turns = 3000) { session.Pump(done, turns); }
  void Command(int command) {
    wxCommandEvent event(wxEVT_MENU, WxMenuId(command));
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
    Pump([] { return false; }, 2);
  }
  void Mouse(wxEventType type, int x, int y, bool middle, int wheel = 0) {
    session.Mouse(*view, type, x, y, middle, wheel);
  }
  void Key(wxEventType type, int code, bool control = false) { session.Key(*view, type, code, control); }
  void View(VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up = nullptr) {
    VERTEX3D ignored;
    Viewer()->GetCameraControl()->GetView(eye, target, up ? up : &ignored);
  }
  std::vector<std::string> Items(wxMenu* menu) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
      texts.push_back(menu->FindItemByPosition(i)->GetItemLabelText().ToStdString());
    }
    return texts;
  }
  TirvaneEngineAPI::IScene* Scene() { return app->Program()->Scene(); }
  TirvaneEngineAPI::ISceneViewer* Viewer() { return app->Program()->Viewer(); }

  testing_support::WxTestSession session;
  CVantorApp* app = nullptr;
  CViewerFrame* frame = nullptr;
  CTirSoftView* view = nullptr;
};

class VantorEmptyWindowTest : public VantorWindowTest {
 protected:
  bool WithScene() const override { return false; }
};

// Started on a file that cannot be opened, the viewer shows a box that
// names the file and why, answered with a real click; so does a damaged
// file opened later. The empty scene stays.
class VantorLoadFailureTest : public VantorEmptyWindowTest {
 protected:
  std::vector<std::string> Arguments() override {
    dir = testing_support::MakeTempSubdir("vantor-load-failure");
    return {"vantor", dir + "absent.kqv"};
  }
  void BeforeStart() override {
    display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // The boxes as a user sees them, not on standard error.
    SetMessageBoxHandler(ShowWxMessageBox);
    answerer = std::make_unique<BoxAnswerer>(display);
    answerer->Answer(wxID_OK, dir + "missing-box.ppm");
  }
  void TearDown() override {
    if (answerer) {
      answerer->Stop();
      answerer->Reap();
      answerer.reset();  // a timer of the toolkit, gone before it ends
    }
    VantorEmptyWindowTest::TearDown();
    if (display) XCloseDisplay(display);
  }
  void ExpectAnswered(const std::string& path, const std::string& why, const std::string& shot) {
    Pump([this] { return answerer->answered && !InnermostMessageBox(); });
    answerer->Reap();
    EXPECT_TRUE(answerer->answered) << "no box was shown for " << path;
    EXPECT_EQ(answerer->text, CViewerProgram::kLoadErrorCaption);
    EXPECT_EQ(answerer->message, CViewerProgram::LoadErrorText(path, why));
    EXPECT_NE(answerer->message.find(path), std::string::npos);
    EXPECT_GT(answerer->colours, 1u) << "the box looks blank: " << shot;
    EXPECT_EQ(InnermostMessageBox(), nullptr);
  }

  std::string dir;
  Display* display = nullptr;
  std::unique_ptr<BoxAnswerer> answerer;
};

TEST_F(VantorLoadFailureTest, TheBoxOfAFailedLoadNamesTheFileAndWhy) {
  if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
  ExpectAnswered(dir + "absent.kqv", "No such file or directory", dir + "missing-box.ppm");
  EXPECT_FALSE(Scene()->HasRenderables());
  EXPECT_TRUE(app->IsStarted());

  const std::string damaged = dir + "damaged.kqv";
  ASSERT_TRUE(testing_support::WriteFileBytes(damaged, "PK\x03\x04 not a scene"));
  answerer->Answer(wxID_OK, dir + "damaged-box.ppm");
  EXPECT_FALSE(app->Program()->OpenSceneFile(damaged));
  ExpectAnswered(damaged, "the file is damaged or holds no scene", dir + "damaged-box.ppm");
  EXPECT_FALSE(Scene()->HasRenderables());
  EXPECT_EQ(Items(frame->PagePopup()).size(), 0u);
}

TEST_F(VantorEmptyWindowTest, WithoutASceneTheMenusHoldTheirFixedItemsAndExitCloses) {
  EXPECT_FALSE(Scene()->HasRenderables());
  EXPECT_EQ(Items(frame->PagePopup()), std::vector<std::string>{"No pages"});
  EXPECT_EQ(Items(frame->AnimationMenu()).front(), "Stop");
  EXPECT_EQ(Items(frame->AnimationMenu()).size(), 6u);
  // Commands that need a scene's objects do nothing.
  Command(kCmdStopAnimation);
  Command(kCmdRestartTracks);
  Command(kPageCommandBase);
  Command(kCmdExit);
  Pump([this] { return app->Frame() == nullptr; }, 200);
  EXPECT_EQ(app->Frame(), nullptr);
}

TEST_F(VantorWindowTest, MenuCommandsSetViewsProjectionsDisplayModesAndSpeeds) {
  EXPECT_TRUE(frame->IsChecked(kCmdBirdsEye));
  EXPECT_TRUE(frame->IsChecked(kCmdDisplayModeFirst));

  // Each standard view keeps the centre looked at and puts the eye in its
  // direction from it; "Stanrand" goes to the scene's (1, 1, 1) corner.
  const float radius = Scene()->GetRadius();
  for (const StandardView& standard : kStandardViews) {
    SCOPED_TRACE(standard.text);
    VERTEX3D eye0, centre0, eye1, centre1;
    View(&eye0, &centre0);
    Command(standard.command);
    View(&eye1, &centre1);
    if (standard.fromSceneCentre) {
      const VERTEX3D c = Scene()->GetCenter();
      const VERTEX3D expected(c.x + radius, c.y + radius, c.z + radius);
      EXPECT_LT(Distance(eye1, expected), 1e-3f * radius);
    } else {
      const VERTEX3D direction = Direction(centre0, eye1);
      EXPECT_LT(Distance(direction, standard.direction), 1e-2f);
      EXPECT_NEAR(Distance(centre0, eye1), Distance(eye0, centre0), 1e-3f * radius);
    }
  }

  Command(kCmdParallel);
  EXPECT_TRUE(Scene()->GetRenderingParam().ParallelProjection);
  EXPECT_TRUE(frame->IsChecked(kCmdParallel));
  EXPECT_FALSE(frame->IsChecked(kCmdPerspective));
  Command(kCmdPerspective);
  EXPECT_FALSE(Scene()->GetRenderingParam().ParallelProjection);
  EXPECT_FALSE(frame->IsChecked(kCmdParallel));
  EXPECT_TRUE(frame->IsChecked(kCmdPerspective));

  // A second display mode moves the one check mark and is stored for full
  // screen.
  Command(32795);
  EXPECT_TRUE(frame->IsChecked(32795));
  EXPECT_FALSE(frame->IsChecked(kCmdDisplayModeFirst));
  int width = 0, height = 0;
  app->Program()->Engine()->GetFullScreenSetting(&width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);

  const int editMode = Scene()->GetRenderingParam().EditMode;
  Command(kCmdEditMode);
  EXPECT_EQ(Scene()->GetRenderingParam().EditMode, editMode == 0 ? 1 : 0);
  EXPECT_EQ(frame->IsChecked(kCmdEditMode), editMode == 0);

  const struct {
    int command;
    float speed;
  } speeds[] = {{kCmdSpeed2, 2}, {kCmdSpeed5, 5}, {kCmdSpeed10, 10}, {kCmdSpeed1, 1}};
  for (const auto& speed : speeds) {
    Command(speed.command);
    EXPECT_EQ(Scene()->GetRenderingParam().AnimationSpeed, speed.speed);
  }

  // The About box comes and the viewer goes on.
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&boxes](HWND, const std::string& text, const std::string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  Command(kCmdAbout);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(app->IsStarted());
}

TEST_F(VantorWindowTest, ScriptedInputDrivesTheCamerasAndFullScreen) {
  int popups = 0;
  frame->SetPopupHandler([&popups] { ++popups; });
  VERTEX3D eye0, target0, eye1, target1;
  View(&eye0, &target0);
  // A horizontal middle drag orbits the trackball about the vertical.
  Mouse(wxEVT_MIDDLE_DOWN, 300, 300, true);
  for (int x = 310; x <= 400; x += 10) Mouse(wxEVT_MOTION, x, 300, true);
  Mouse(wxEVT_MIDDLE_UP, 400, 300, false);
  Pump([] { return false; }, 40);
  View(&eye1, &target1);
  const float radius = Scene()->GetRadius();
  EXPECT_GT(Distance(eye0, eye1), 1e-3f * radius);
  EXPECT_NEAR(eye1.z, eye0.z, 1e-3f * radius);

  // A right release opens the page popup, also after a right drag; while
  // the scene has no page there is nothing to open.
  CSceneTabManager* pages = Scene()->GetSceneTabManager();
  ASSERT_NE(pages, nullptr);
  pages->CleanScene();
  app->Program()->BuildPageMenu();
  Mouse(wxEVT_RIGHT_DOWN, 400, 300, false);
  Mouse(wxEVT_RIGHT_UP, 400, 300, false);
  EXPECT_EQ(popups, 0);
  pages->AddScene("only", Scene()->GetRenderingParam());
  app->Program()->BuildPageMenu();
  Mouse(wxEVT_RIGHT_DOWN, 400, 300, false);
  Mouse(wxEVT_MOTION, 420, 310, false);
  Mouse(wxEVT_RIGHT_UP, 420, 310, false);
  EXPECT_EQ(popups, 1);

  // The walk camera walks level while the up key is held and stops after.
  Viewer()->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  Pump([] { return false; }, 10);
  VERTEX3D walk0, look0, walk1, look1;
  View(&walk0, &look0);
  Key(wxEVT_KEY_DOWN, WXK_UP);
  EXPECT_TRUE(app->Program()->KeepsMoving());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  Pump([&end] { return std::chrono::steady_clock::now() > end; });
  Key(wxEVT_KEY_UP, WXK_UP);
  // The loop goes on until the full frame due after the motion is drawn.
  Pump([this] { return !app->Program()->KeepsMoving(); });
  View(&walk1, &look1);
  EXPECT_GT(Distance(walk0, walk1), 1e-3f);
  EXPECT_NEAR(walk1.z, walk0.z, 1e-3f + 1e-3f * std::fabs(walk0.z));
  EXPECT_FALSE(app->Program()->KeepsMoving());

  // "Reset" goes back to the trackball at the start view.
  Command(kCmdResetView);
  VERTEX3D eye2, target2;
  View(&eye2, &target2);
  EXPECT_FALSE(Viewer()->GetCameraControl()->IsWalkMode());

  // Escape in a window does nothing; Ctrl+Enter goes to full screen and
  // Escape leaves it.
  HWND embedded = Viewer()->GetHWND();
  Key(wxEVT_KEY_DOWN, WXK_ESCAPE);
  Pump([] { return false; }, 5);
  EXPECT_FALSE(Viewer()->IsFullScreen());
  Key(wxEVT_KEY_DOWN, WXK_RETURN, true);
  Pump([this] { return Viewer()->IsFullScreen(); }, 100);
  ASSERT_TRUE(Viewer()->IsFullScreen());
  // The viewer draws on a window of its own as large as the screen.
  HWND screen = Viewer()->GetHWND();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(IsSameWindow(screen, embedded));
  RECT r{};
  ASSERT_TRUE(GetWindowRect(screen, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  RECT desktop{};
  ASSERT_TRUE(GetDesktopRect(&desktop));
  EXPECT_GE(r.right, desktop.right);
  EXPECT_GE(r.bottom, desktop.bottom);
  // Its keys reach the program: Escape there leaves full screen.
  wxWindow* screenView = nullptr;
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->GetLabel() == CWxFullScreenWindows::kTitle && !top->GetChildren().empty()) {
      screenView = top->GetChildren().front();
    }
  }
  ASSERT_NE(screenView, nullptr);
  session.Key(*screenView, wxEVT_KEY_DOWN, WXK_ESCAPE);
  Pump([this] { return !Viewer()->IsFullScreen(); }, 100);
  EXPECT_FALSE(Viewer()->IsFullScreen());
  EXPECT_TRUE(IsSameWindow(Viewer()->GetHWND(), embedded));
}

TEST_F(VantorWindowTest, PagesSwitchAndTheItemsFollowTheOpenScene) {
  CSceneTabManager* pages = Scene()->GetSceneTabManager();
  ASSERT_NE(pages, nullptr);
  pages->CleanScene();
  const float radius = Scene()->GetRadius();
  const VERTEX3D centre = Scene()->GetCenter();
  // Many pages and a few animations: their items never share an id.
  constexpr int kPages = 60;
  for (int i = 0; i < kPages; ++i) {
    RenderingParam page = Scene()->GetRenderingParam();
    const float angle = 0.1f * static_cast<float>(i);
    page.CameraEye = VERTEX3D(centre.x + 2 * radius * std::cos(angle), centre.y + 2 * radius * std::sin(angle),
                              centre.z + radius);
    page.CameraCenter = centre;
    page.CameraUp = VERTEX3D(0, 0, 1);
    pages->AddScene("page " + std::to_string(i), page);
  }
  TirvaneEngineAPI::IAnimationManager* animations = Scene()->GetAnimationManager();
  ASSERT_NE(animations, nullptr);
  const int earlier = animations->GetAnimationCount();
  for (const char* name : {"fly", "walk", "orbit"}) {
    ref_pointer<TirvaneEngineAPI::IAnimation> animation = animations->CreateAnimation(name);
    ASSERT_TRUE(animations->AddAnimation(animation.get()));
  }
  app->Program()->BuildPageMenu();
  app->Program()->BuildAnimationMenu();
  ASSERT_EQ(frame->PagePopup()->GetMenuItemCount(), static_cast<size_t>(kPages));
  EXPECT_EQ(Items(frame->AnimationMenu())[earlier], "fly");
  EXPECT_EQ(Items(frame->AnimationMenu()).size(), earlier + 3u + 6u);

  // The item of page 55 switches pages (it does not play an animation);
  // the view arrives at the page.
  const int page = 55;
  EXPECT_NE(frame->PagePopup()->FindItem(WxMenuId(kPageCommandBase + page)), nullptr);
  Command(kPageCommandBase + page);
  EXPECT_TRUE(frame->PageTimerRunning());
  EXPECT_FALSE(Viewer()->GetAnimationControl()->IsActive());
  Pump([this] { return !frame->PageTimerRunning(); }, 2000);
  EXPECT_FALSE(frame->PageTimerRunning());
  VERTEX3D eye, target;
  View(&eye, &target);
  EXPECT_LT(Distance(eye, pages->Scenes()[page]->m_Param.CameraEye), 1e-2f * radius);

  // An animation item plays its animation.
  Command(kAnimationCommandBase + earlier);
  EXPECT_TRUE(Viewer()->GetAnimationControl()->IsActive());
  Command(kCmdStopAnimation);
  EXPECT_FALSE(Viewer()->GetAnimationControl()->IsActive());

  // With one page, choosing it switches nothing.
  pages->CleanScene();
  pages->AddScene("only", Scene()->GetRenderingParam());
  app->Program()->BuildPageMenu();
  VERTEX3D eye1, target1;
  View(&eye1, &target1);
  Command(kPageCommandBase);
  EXPECT_FALSE(frame->PageTimerRunning());
  Pump([] { return false; }, 20);
  VERTEX3D eye2, target2;
  View(&eye2, &target2);
  EXPECT_LT(Distance(eye1, eye2), 1e-4f * radius);

  // Opening the next scene replaces every page and animation item; a failed
  // load says so and leaves the empty scene with none.
  ASSERT_TRUE(app->Program()->OpenSceneFile(TIRVANE_SAMPLE_SCENE));
  const int sampleAnimations = Scene()->GetAnimationManager()->GetAnimationCount();
  const std::vector<std::string> items = Items(frame->AnimationMenu());
  EXPECT_EQ(items.size(), static_cast<size_t>(sampleAnimations) + 6u);
  for (const char* stale : {"fly", "walk", "orbit"}) {
    EXPECT_EQ(std::count(items.begin(), items.end(), stale), 0) << stale;
  }
  EXPECT_EQ(items[sampleAnimations], "Stop");
  EXPECT_EQ(frame->PagePopup()->GetMenuItemCount(), Scene()->GetSceneTabManager()->Scenes().size());
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&boxes](HWND, const std::string& text, const std::string& caption, UINT) {
    boxes.push_back(caption + ": " + text);
    return IDOK;
  });
  ref_pointer<TirvaneEngineAPI::IAnimation> stale = Scene()->GetAnimationManager()->CreateAnimation("stale");
  Scene()->GetAnimationManager()->AddAnimation(stale.get());
  app->Program()->BuildAnimationMenu();
  EXPECT_FALSE(app->Program()->OpenSceneFile("/no/such/scene.kqv"));
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Error: File Load Error\n/no/such/scene.kqv\ncould not be opened: No such file or directory."});
  EXPECT_FALSE(Scene()->HasRenderables());
  EXPECT_EQ(Items(frame->AnimationMenu()).size(), 6u);
  EXPECT_EQ(frame->PagePopup()->GetMenuItemCount(), 0u);
  Command(kAnimationCommandBase);  // the stale item's id reaches nothing
  EXPECT_FALSE(Viewer()->GetAnimationControl()->IsActive());

  // More pages than the items' range holds: the fixed commands stay theirs.
  RenderingParam param = Scene()->GetRenderingParam();
  for (int i = 0; i <= kCmdParallel - kPageCommandBase; ++i) Scene()->GetSceneTabManager()->AddScene("p", param);
  Command(kCmdParallel);
  EXPECT_TRUE(Scene()->GetRenderingParam().ParallelProjection);
  EXPECT_FALSE(frame->PageTimerRunning());
}

// The sample saved with the grey level 0 and opened again: the viewer keeps
// the level and draws the scene at the lowest gamma, 0.1, darker than the
// sample as saved before at gamma 1, which shows its colours.
TEST_F(VantorWindowTest, ASceneSavedWithGreyLevelZeroIsDrawnDark) {
  Display* display = XOpenDisplay(testing_support::WxTestSession::Server().DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  // The share of pixels whose channels differ by more than a few levels.
  const auto coloured = [](const testing_support::WindowPicture& p) {
    size_t n = 0;
    for (uint32_t c : p.pixels) {
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      n += std::max({r, g, b}) - std::min({r, g, b}) > 12 ? 1 : 0;
    }
    return static_cast<double>(n) / static_cast<double>(std::max<size_t>(1, p.pixels.size()));
  };
  // The picture at rest: after the turns that draw the opened scene's
  // frames (on a slow machine fast ones come first), a few more full ones.
  const auto picture = [&] {
    int turns = 0, still = 0;
    Pump([this, &turns, &still] {
      still = app->RunTurn() ? 0 : still + 1;
      return (++turns > 20 && still > 3) || turns > 2000;
    });
    return testing_support::ReadWindowPicture(display, view->GetEngineWindow()->window);
  };
  const std::string dir = testing_support::MakeTempSubdir("vantor-gamma");
  Scene()->GetRenderingParam().AnimationSpeed = 0.0f;
  testing_support::WindowPicture drawn;
  for (float level : {1.0f, 0.0f}) {
    SCOPED_TRACE(level);
    Scene()->GetRenderingParam().GrayLevel = level;
    const std::string path = dir + (level == 0.0f ? "dark.kqv" : "colour.kqv");
    ASSERT_GE(Scene()->SaveFile(path, Viewer()), 0);
    ASSERT_TRUE(app->Program()->OpenSceneFile(path));
    EXPECT_EQ(Scene()->GetRenderingParam().GrayLevel, level);
    const testing_support::WindowPicture shown = picture();
    ASSERT_FALSE(shown.pixels.empty()) << "the view cannot be read";
    if (level == 1.0f) {
      EXPECT_GT(coloured(shown), 0.1) << "the sample shows no colours";
      drawn = shown;
    } else {
      // Each channel raised to the 10th power: all but the brightest pixels
      // fall to half or less.
      EXPECT_GT(testing_support::DarkenedShare(drawn, shown), 0.6) << "the scene is not drawn dark";
    }
  }
  XCloseDisplay(display);
}

// Fast frames while the view moves (each reading of the scripted clock is
// 0.15 s later, so full frames are slow); once the motion stops the loop
// keeps turning until the full frame 0.4 s later has been drawn, then waits.
TEST_F(VantorWindowTest, AfterFastFramesTheLoopTurnsUntilTheFullFrameIsDrawn) {
  double now = 100.0;
  app->Program()->SetFrameClock([&now] { return now += 0.15; });
  Scene()->GetRenderingParam().FastResponse = 1;
  EXPECT_FALSE(app->RunTurn());  // a full frame, found slow
  TirvaneEngineAPI::ICameraControl* camera = Viewer()->GetCameraControl();
  VERTEX3D eye, centre, up;
  View(&eye, &centre, &up);
  for (int i = 1; i <= 3; ++i) {
    VERTEX3D moved(eye.x + 0.5f * i, eye.y, eye.z);
    camera->SetView(&moved, &centre, &up);
    app->RunTurn();
  }
  EXPECT_TRUE(app->Program()->KeepsMoving());
  int turns = 0;
  while (app->RunTurn() && turns < 100) ++turns;
  EXPECT_GT(turns, 0);
  EXPECT_LT(turns, 100);
  EXPECT_FALSE(app->Program()->KeepsMoving());
}

TEST_F(VantorWindowTest, TheProgressBoxShowsTheFractionOnlyWhileOpen) {
  UICallBackImp* progress = app->Program()->SceneCallBack();
  ASSERT_NE(progress, nullptr);
  progress->SetProgress(0.5f);
  EXPECT_EQ(progress->Box(), nullptr);
  progress->StepProgress(0.1f);
  EXPECT_EQ(progress->Fraction(), 0.5f);

  const std::string caption(30, 'c');
  progress->BeginProgress(caption.c_str());
  ASSERT_NE(progress->Box(), nullptr);
  const wxSize client = frame->GetClientSize();
  EXPECT_EQ(progress->Box()->GetSize(), wxSize(300, 140));
  EXPECT_EQ(progress->Box()->GetPosition(), wxPoint((client.x - 300) / 2, (client.y - 140) / 2));
  EXPECT_EQ(progress->Caption()->GetSize().x, 240);
  EXPECT_EQ(progress->Caption()->GetLabel().ToStdString(), caption);
  EXPECT_EQ(progress->Bar()->GetValue(), 0);  // the fraction is the caller's to set
  // A load reports once per object: reports within one step of the bar draw
  // it once.
  const int repaints = progress->Repaints();
  for (int i = 0; i < 2000; ++i) progress->SetProgress(0.5f + 0.000004f * static_cast<float>(i));
  EXPECT_EQ(progress->Bar()->GetValue(), 50);
  EXPECT_EQ(progress->Repaints(), repaints + 1);
  progress->SetProgress(std::nanf(""));
  EXPECT_EQ(progress->Bar()->GetValue(), 0);
  progress->SetProgress(1.0f);
  EXPECT_EQ(progress->Bar()->GetValue(), 100);
  progress->StepProgress(-0.25f);
  EXPECT_EQ(progress->Bar()->GetValue(), 75);
  progress->EndProgress();
  EXPECT_EQ(progress->Box(), nullptr);

  float value = 3.0f;
  EXPECT_FALSE(progress->InputValue("how much?", value));
  EXPECT_EQ(value, 3.0f);
}


// "Put Eye", then a real click on the scene: the walking eye stands at eye
// height above the point clicked.
TEST_F(VantorWindowTest, PutEyePlacesTheWalkingEyeAboveTheClickedPoint) {
  if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
  const wxSize size = view->GetClientSize();
  const wxPoint at(size.x / 2, size.y * 3 / 4);
  SGHit hit;
  ASSERT_TRUE(Scene()->PickAtScreen(at.x, at.y, &hit, Viewer(), true, -1.0f));
  ASSERT_NE(hit.m_pInstance, nullptr);
  Command(kCmdPutEye);
  EXPECT_TRUE(app->Program()->IsPuttingEye());
  EXPECT_FALSE(Viewer()->GetCameraControl()->IsWalkMode());
  const pid_t click = xdotool_input::Start(xdotool_input::ClickAt(view->ClientToScreen(at)));
  ASSERT_GT(click, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  Pump([&] {
    if (!ended) ended = xdotool_input::Ended(click);
    return (ended && !app->Program()->IsPuttingEye()) || std::chrono::steady_clock::now() > end;
  });
  EXPECT_FALSE(app->Program()->IsPuttingEye());
  TirvaneEngineAPI::ICameraControl* camera = Viewer()->GetCameraControl();
  EXPECT_TRUE(camera->IsWalkMode());
  VERTEX3D eye, target;
  View(&eye, &target);
  EXPECT_NEAR(eye.x, hit.m_vPos.x, 1e-3f);
  EXPECT_NEAR(eye.y, hit.m_vPos.y, 1e-3f);
  EXPECT_NEAR(eye.z, hit.m_vPos.z + camera->HumanHeightDefault(), 1e-3f);
}

// The page popup under real X input: a right drag over a scene without
// pages opens no popup and the next key walks; with one page a right click
// opens the popup with the page's item, Escape closes it and the next key
// walks again. A popup left on the screen (it would hold the keyboard) is
// taken down after a while, and the test fails.
TEST_F(VantorWindowTest, ThePagePopupOpensOnlyWithItemsAndLeavesTheKeysToTheView) {
  if (!xdotool_input::Available()) GTEST_SKIP() << "xdotool is not installed";
  CSceneTabManager* pages = Scene()->GetSceneTabManager();
  ASSERT_NE(pages, nullptr);
  Scene()->GetRenderingParam().AnimationSpeed = 0.0f;
  Viewer()->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  // Counts the popup menus on the screen while any loop turns, the popup's
  // own included.
  struct MenuWatch : wxTimer {
    void Notify() override {
      int shown = 0;
      for (void* window : toolkit_windows::detail::TopLevels()) {
        void* child = toolkit_windows::detail::Find<void* (*)(void*)>("gtk_bin_get_child")(window);
        if (toolkit_windows::detail::Mapped(window) && toolkit_windows::detail::IsA(child, "gtk_menu_get_type")) ++shown;
      }
      now = shown;
      most = std::max(most, shown);
    }
    int now = 0, most = 0;
  };
  const wxPoint at = xdotool_input::Centre(view->GetScreenRect());
  const std::string x = std::to_string(at.x), y = std::to_string(at.y);
  const std::vector<std::string> walk{"sleep", "0.5", "keydown", "Up", "sleep", "0.6", "keyup", "Up", "sleep", "0.3"};
  const auto drive = [&](std::vector<std::string> commands) {
    commands.insert(commands.end(), walk.begin(), walk.end());
    MenuWatch menus;
    menus.Start(50);
    toolkit_windows::Watchdog watchdog(std::chrono::seconds(20));
    VERTEX3D eye0, target0, eye1, target1;
    View(&eye0, &target0);
    const pid_t input = xdotool_input::Start(commands);
    EXPECT_GT(input, 0);
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Pump([&] {
      if (!ended) ended = xdotool_input::Ended(input);
      return (ended && !app->Program()->KeepsMoving()) || std::chrono::steady_clock::now() > end;
    });
    menus.Notify();
    menus.Stop();
    View(&eye1, &target1);
    EXPECT_FALSE(watchdog.Fired()) << "a popup was left on the screen";
    EXPECT_EQ(menus.now, 0);
    EXPECT_GT(Distance(eye0, eye1), 1e-3f) << "the key after the popup did not walk";
    return menus.most;
  };

  pages->CleanScene();
  app->Program()->BuildPageMenu();
  ASSERT_EQ(frame->PagePopup()->GetMenuItemCount(), 0u);
  EXPECT_EQ(drive({"mousemove", "--sync", x, y, "mousedown", "3", "mousemove", x, std::to_string(at.y + 20),
                   "mouseup", "3"}),
            0);

  pages->AddScene("only", Scene()->GetRenderingParam());
  app->Program()->BuildPageMenu();
  ASSERT_EQ(Items(frame->PagePopup()), std::vector<std::string>{"only"});
  EXPECT_EQ(drive({"mousemove", "--sync", x, y, "click", "3", "sleep", "1", "key", "Escape"}), 1);
}

}  // namespace
}  // namespace vantor
