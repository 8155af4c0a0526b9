// The adaptive frames and the routing of the view's messages, on stand-ins of
// the viewer and the camera and a scripted clock.

#include "app/core/MainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/IScene.h"
#include "api/SceneViewerStub.h"
#include "api/iTirvaneEngine.h"
#include "app/bake/FakeBakeEngine.h"
#include "document/pages/SceneTabs.h"
#include "platform/Messages.h"
#include "testing/OperaEngineStub.h"

namespace {

// A viewer whose full frames take a set time on the scripted clock and whose
// camera view can be moved by the test.
class TimedViewer : public SceneViewerStub {
 public:
  explicit TimedViewer(double* clock) : m_pClock(clock) {}
  void Render(bool fast) override {
    frames += fast ? 'f' : 'F';
    if (!fast) *m_pClock += fullFrameSeconds;
  }
  MATH_LIB::Matrixd GetCameraViewMatrix() override { return view; }
  std::string frames;
  double fullFrameSeconds = 0.0;
  MATH_LIB::Matrixd view;

 private:
  double* m_pClock;
};

void MoveView(TimedViewer& viewer) { viewer.view(3, 0) += 1.0f; }

TEST(AdaptiveFramesTest, QuickFullFramesAreDrawnEveryStepSlowOnesGiveWayToFastFramesWhileMoving) {
  struct Case {
    double fullFrame;
    std::string moves;     // per step: 'm' the view moved before the step, '.' still
    double stepSeconds;    // clock advance between steps
    std::string expected;  // 'F' full, 'f' fast, '-' nothing
  };
  const Case cases[] = {
      {0.05, "mmmm..", 0.02, "FFFFFF"},
      // Slow full frames: the first step learns the cost; moving draws fast
      // frames; still steps wait 0.4 s after the last fast frame.
      {0.25, "mmm....", 0.125, "Fff---F"},
      {0.25, "mm.m..", 0.25, "Ff-f-F"},
  };
  for (const Case& c : cases) {
    double clock = 10.0;
    TimedViewer viewer(&clock);
    viewer.fullFrameSeconds = c.fullFrame;
    CAdaptiveRenderer renderer([&clock] { return clock; }, [] {});
    std::string drawn;
    for (char move : c.moves) {
      if (move == 'm') MoveView(viewer);
      const size_t before = viewer.frames.size();
      renderer.Step(viewer, false);
      drawn += viewer.frames.size() == before ? '-' : viewer.frames.back();
      clock += c.stepSeconds;
    }
    EXPECT_EQ(drawn, c.expected) << "full frame " << c.fullFrame << " moves " << c.moves;
  }
}

// A software driver: a full frame's calls return after a small part of its
// cost and the driver draws the rest until it is waited for, by the swap
// after the step or, with the frame-time display on, inside the frame. The
// step's own wait takes that rest into the full frame's cost either way, so
// the first step of a motion after a still slow frame is already fast.
TEST(AdaptiveFramesTest, AFullFrameCostsTheTimeUntilTheDriverHasFinishedIt) {
  class DeferringViewer : public TimedViewer {
   public:
    using TimedViewer::TimedViewer;
    void Render(bool fast) override {
      TimedViewer::Render(fast);
      if (fast) return;
      queued += 0.28;
      if (waitsInFrame) Finish();
    }
    void Finish() {
      *clock += queued;
      queued = 0.0;
    }
    double* clock = nullptr;
    double queued = 0.0;  // drawn by the driver after the calls returned
    bool waitsInFrame = false;
  };
  for (const bool waitsInFrame : {false, true}) {
    double clock = 10.0;
    DeferringViewer viewer(&clock);
    viewer.clock = &clock;
    viewer.fullFrameSeconds = 0.02;
    viewer.waitsInFrame = waitsInFrame;
    CAdaptiveRenderer renderer([&clock] { return clock; }, [&viewer] { viewer.Finish(); });
    std::string drawn;
    for (char move : std::string(".mm")) {
      if (move == 'm') MoveView(viewer);
      const size_t before = viewer.frames.size();
      renderer.Step(viewer, false);
      viewer.Finish();  // the swap
      drawn += viewer.frames.size() == before ? '-' : viewer.frames.back();
      clock += 0.05;
    }
    EXPECT_EQ(drawn, "Fff") << (waitsInFrame ? "waited for in the frame" : "waited for by the swap");
    EXPECT_NEAR(renderer.LastFullFrameSeconds(), 0.3, 1e-9);
  }
}

// A camera that is moving (a key just pressed) draws a fast frame although
// its first time step left the view where it was.
TEST(AdaptiveFramesTest, AMovingCameraCountsAsMotionBeforeTheViewChanges) {
  class MovingCamera : public CameraControlStub {
   public:
    bool IsMoving() override { return moving; }
    bool moving = false;
  };
  class CameraTimedViewer : public TimedViewer {
   public:
    using TimedViewer::TimedViewer;
    TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return &camera; }
    MovingCamera camera;
  };
  double clock = 0.0;
  CameraTimedViewer viewer(&clock);
  viewer.fullFrameSeconds = 0.2;
  CAdaptiveRenderer renderer([&clock] { return clock; }, [] {});
  renderer.Step(viewer, false);
  viewer.camera.moving = true;
  clock += 0.05;
  renderer.Step(viewer, false);
  EXPECT_EQ(viewer.frames, "Ff");
}

TEST(AdaptiveFramesTest, AnEditingOperationKeepsFastFramesWithoutMovement) {
  double clock = 0.0;
  TimedViewer viewer(&clock);
  viewer.fullFrameSeconds = 0.2;
  CAdaptiveRenderer renderer([&clock] { return clock; }, [] {});
  renderer.Step(viewer, false);
  clock += 0.05;
  renderer.Step(viewer, true);
  clock += 0.05;
  renderer.Step(viewer, true);
  EXPECT_EQ(viewer.frames, "Fff");
  EXPECT_TRUE(renderer.FastFramePending());
}

// The loops' step reads the operation from the viewer: a running one (an
// object dragged) draws fast frames while the camera stands still.
TEST(AdaptiveFramesTest, TheViewersRunningOperationCountsAsMotion) {
  class Operating : public testing_support::OperaEngineStub {
   public:
    bool IsInOperation() override { return running; }
    bool running = false;
  };
  class OperatingViewer : public TimedViewer {
   public:
    using TimedViewer::TimedViewer;
    TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return &opera; }
    Operating opera;
  };
  double clock = 0.0;
  OperatingViewer viewer(&clock);
  viewer.fullFrameSeconds = 0.2;
  CAdaptiveRenderer renderer([&clock] { return clock; }, [] {});
  renderer.Step(viewer);
  viewer.opera.running = true;
  clock += 0.05;
  renderer.Step(viewer);
  viewer.opera.running = false;
  clock += 0.05;
  renderer.Step(viewer);  // stopped less than 0.4 s ago: nothing
  clock += 0.5;
  renderer.Step(viewer);
  EXPECT_EQ(viewer.frames, "FfF");
}

// As in the viewer, the camera moves in its own step and the frame's view
// matrix takes the camera's view only at the frame's time step: the first
// step of a walk still draws a fast frame, and once the walk stops the full
// frame comes 0.4 s after the last fast one.
TEST(AdaptiveFramesTest, AWalkThatStartsInTheStepsOwnCameraStepIsDrawnFastFromItsFirstFrame) {
  class WalkingCamera : public CameraControlStub {
   public:
    void Update(float) override {
      if (walking) eye.y += 1.0f;
    }
    void GetView(VERTEX3D* e, VERTEX3D* target, VERTEX3D* up) override {
      *e = eye;
      *target = VERTEX3D(eye.x, eye.y + 1.0f, eye.z);
      *up = VERTEX3D(0, 0, 1);
    }
    bool walking = false;
    VERTEX3D eye;
  };
  class WalkViewer : public TimedViewer {
   public:
    using TimedViewer::TimedViewer;
    TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return &camera; }
    void FrameMove(bool) override { view(3, 1) = -camera.eye.y; }
    WalkingCamera camera;
  };
  double clock = 0.0;
  WalkViewer viewer(&clock);
  viewer.fullFrameSeconds = 0.2;
  CAdaptiveRenderer renderer([&clock] { return clock; }, [] {});
  renderer.Step(viewer, false);
  viewer.camera.walking = true;
  for (int i = 0; i < 3; ++i) {
    clock += 0.05;
    renderer.Step(viewer, false);
  }
  viewer.camera.walking = false;
  // One more fast frame shows the view the last step moved to.
  for (int i = 0; i < 3; ++i) {
    clock += 0.05;
    renderer.Step(viewer, false);
  }
  clock += 0.5;
  renderer.Step(viewer, false);
  EXPECT_EQ(viewer.frames, "FffffF");
}

// ---- routing --------------------------------------------------------------------------

class RecordingCamera : public CameraControlStub {
 public:
  bool HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
    messages.push_back(message);
    return consume;
  }
  int ResetInput() override {
    ++resets;
    return 0;
  }
  std::vector<UINT> messages;
  int resets = 0;
  bool consume = false;
};

class CameraViewer : public SceneViewerStub {
 public:
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return &camera; }
  bool IsFullScreen() override { return fullScreen; }
  void ToggleFullScreen() override {
    fullScreen = !fullScreen;
    ++toggles;
  }
  RecordingCamera camera;
  bool fullScreen = false;
  int toggles = 0;
};

class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() {
    view.window = 11;
    other.window = 12;
    routing.viewer = &viewer;
    routing.view = &view;
    routing.viewScreenRect = RECT{100, 100, 500, 400};
    scene = InitGlobalEngineObject(nullptr)->CreateScene(nullptr);
  }
  MSG Message(UINT message, HWND window, POINT screen, WPARAM wParam = 0) {
    MSG msg;
    msg.message = message;
    msg.hwnd = window;
    msg.pt = screen;
    msg.wParam = wParam;
    msg.lParam = message == WM_MOUSEWHEEL ? MAKELPARAM(screen.x, screen.y) : MAKELPARAM(10, 10);
    return msg;
  }
  NativeWindow view, other;
  CameraViewer viewer;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  ViewRouting routing;
};

TEST_F(RoutingTest, WithoutASceneNothingIsRouted) {
  EXPECT_FALSE(RouteViewMessage(routing, Message(WM_LBUTTONDOWN, &view, POINT{200, 200})));
  EXPECT_TRUE(viewer.camera.messages.empty());
}

TEST_F(RoutingTest, TheCameraGetsViewMessagesWheelsOverTheViewAndReleasesAnywhere) {
  // The scene is only tested for presence here.
  routing.scene = scene.get();
  const POINT inside{200, 200}, outside{50, 50};
  RouteViewMessage(routing, Message(WM_LBUTTONDOWN, &view, inside));
  RouteViewMessage(routing, Message(WM_MOUSEMOVE, &view, outside));            // pointer left the view
  RouteViewMessage(routing, Message(WM_MOUSEWHEEL, &other, inside, 120u << 16));  // another window's wheel
  RouteViewMessage(routing, Message(WM_MOUSEWHEEL, &other, outside, 120u << 16));
  RouteViewMessage(routing, Message(WM_LBUTTONUP, &view, outside));             // a drag ends outside
  RouteViewMessage(routing, Message(WM_LBUTTONDOWN, &other, inside));           // another window's press
  EXPECT_EQ(viewer.camera.messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEWHEEL, WM_LBUTTONUP}));
  EXPECT_EQ(viewer.camera.resets, 1);
}

// A key held in the view and let go with the pointer over a panel beside it:
// the release still reaches the camera (else it walks on), while presses
// and their repeats with the pointer outside do not.
TEST_F(RoutingTest, AKeyReleaseReachesTheCameraWhereverThePointerIs) {
  routing.scene = scene.get();
  const POINT inside{200, 200}, outside{50, 250};
  RouteViewMessage(routing, Message(WM_KEYDOWN, &view, inside, 'S'));
  RouteViewMessage(routing, Message(WM_KEYDOWN, &view, outside, 'S'));
  RouteViewMessage(routing, Message(WM_KEYUP, &view, outside, 'S'));
  RouteViewMessage(routing, Message(WM_KEYDOWN, &view, outside, 'W'));
  EXPECT_EQ(viewer.camera.messages, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(viewer.camera.resets, 0);
}

TEST_F(RoutingTest, TheCameraConsumesWhatItHandlesAndGetsNothingWhileAPageSwitchRuns) {
  routing.scene = scene.get();
  const POINT inside{200, 200};
  viewer.camera.consume = true;
  EXPECT_TRUE(RouteViewMessage(routing, Message(WM_MOUSEMOVE, &view, inside)));
  // An animated page switch moves the camera: the view's input waits, and a
  // release still ends what the camera had started.
  RenderingParam page;
  page.CameraEye = VERTEX3D(100.0f, 0.0f, 0.0f);
  CSceneTabManager* tabs = scene->GetSceneTabManager();
  tabs->UpdateSceneToggle(CSceneParam(page), viewer);
  ASSERT_TRUE(tabs->IsToggling());
  EXPECT_FALSE(RouteViewMessage(routing, Message(WM_LBUTTONDOWN, &view, inside)));
  EXPECT_FALSE(RouteViewMessage(routing, Message(WM_LBUTTONUP, &view, inside)));
  EXPECT_EQ(viewer.camera.messages, std::vector<UINT>{WM_MOUSEMOVE});
  EXPECT_EQ(viewer.camera.resets, 1);
}

TEST_F(RoutingTest, ALeftPressWhileEditingIsOffShowsTheEditModeHint) {
  routing.scene = scene.get();
  int hints = 0;
  routing.showEditModeHint = [&hints] { ++hints; };
  scene->GetRenderingParam().EditMode = 1;
  RouteViewMessage(routing, Message(WM_LBUTTONDOWN, &view, POINT{200, 200}));
  scene->GetRenderingParam().EditMode = 0;
  RouteViewMessage(routing, Message(WM_LBUTTONDOWN, &view, POINT{200, 200}));
  RouteViewMessage(routing, Message(WM_RBUTTONDOWN, &view, POINT{200, 200}));
  EXPECT_EQ(hints, 1);
  EXPECT_EQ(viewer.camera.messages.size(), 3u);
}

TEST_F(RoutingTest, EnterWithCtrlTogglesFullScreenEscOnlyLeavesItDigitsPickPagesInFullScreen) {
  routing.scene = scene.get();
  std::vector<int> pages;
  auto select = [&pages](int tab) { pages.push_back(tab); };
  EXPECT_FALSE(HandleKeys(routing, Message(WM_KEYDOWN, &view, POINT{}, VK_ESCAPE), false, select));
  EXPECT_FALSE(HandleKeys(routing, Message(WM_KEYDOWN, &view, POINT{}, '3'), false, select));
  EXPECT_FALSE(HandleKeys(routing, Message(WM_KEYDOWN, &view, POINT{}, VK_RETURN), false, select));
  EXPECT_TRUE(HandleKeys(routing, Message(WM_KEYDOWN, &view, POINT{}, VK_RETURN), true, select));
  EXPECT_TRUE(viewer.fullScreen);
  EXPECT_FALSE(HandleKeys(routing, Message(WM_KEYDOWN, &other, POINT{}, '3'), false, select));
  EXPECT_FALSE(HandleKeys(routing, Message(WM_KEYUP, &view, POINT{}, VK_ESCAPE), false, select));
  EXPECT_TRUE(HandleKeys(routing, Message(WM_KEYDOWN, &view, POINT{}, VK_ESCAPE), false, select));
  EXPECT_FALSE(viewer.fullScreen);
  EXPECT_EQ(viewer.toggles, 2);
  EXPECT_EQ(pages, std::vector<int>{2});
}

}  // namespace

namespace {

class CStepStub : public IBakeLoopStep {
 public:
  bool JobActive() const override { return active; }
  bool PreviewEnabled() const override { return preview; }
  void PollJob() override {}
  void RefreshPreview() override {}
  unsigned ResultsShown() const override { return 0; }
  bool active = false;
  bool preview = false;
};

}  // namespace

TEST(RenderAllowed, AStartedBakeIsDrawnOnlyThroughAnActiveJobWithItsPreviewOn) {
  const struct {
    const char* what;
    bool engine, started, window, active, preview, allowed;
  } cases[] = {
      {"no bake engine", false, false, false, false, false, true},
      {"a bake engine that has not started", true, false, false, false, false, true},
      {"started, no progress window (an input run)", true, true, false, false, false, false},
      {"started, the window's job not active", true, true, true, false, true, false},
      {"baking with the preview off", true, true, true, true, false, false},
      {"baking with the preview on", true, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    CFakeBakeEngine engine;
    engine.started = c.started;
    CStepStub step;
    step.active = c.active;
    step.preview = c.preview;
    EXPECT_EQ(IsRenderAllowed(c.engine ? &engine : nullptr, c.window ? &step : nullptr), c.allowed) << c.what;
  }
}

// A still view during a bake is drawn once a second or when a partial
// result came in; a moving view in every turn. Paused, the clock draws
// nothing: only a result, a motion or a paint of the window does.
TEST(BakePreviewPace, AStillViewIsDrawnWhenAResultCameOrASecondPassedAMovingOneInEveryTurn) {
  double now = 10.0;
  CBakePreviewPace pace([&] { return now; });
  const struct {
    double at;
    bool moving;
    unsigned results;
    bool computing;
    bool painted;
    bool due;
    const char* what;
  } turns[] = {
      {10.00, false, 0, true, false, true, "the first turn of a bake"},
      {10.05, false, 0, true, false, false, "still, nothing new"},
      {10.50, false, 0, true, false, false, "still, half a second on"},
      {10.60, false, 1, true, false, true, "a partial result came in"},
      {10.70, false, 1, true, false, false, "still again"},
      {10.72, true, 1, true, false, true, "the camera moves"},
      {10.74, true, 1, true, false, true, "and moves on"},
      {10.80, false, 1, true, false, false, "stopped"},
      {11.74, false, 1, true, false, true, "a second after the last frame"},
      {11.00, false, 1, true, false, true, "the clock went back"},
      {11.10, false, 1, false, false, false, "paused"},
      {12.50, false, 1, false, false, false, "paused, more than a second after the last frame"},
      {15.00, false, 1, false, false, false, "paused, seconds later"},
      {15.10, false, 1, false, true, true, "paused, the window was painted"},
      {15.20, false, 1, false, false, false, "paused, painted once only"},
      {15.30, true, 1, false, false, true, "paused, the camera moves"},
      {15.40, false, 2, false, false, true, "paused, a result came in"},
      {14.00, false, 2, false, false, false, "paused, the clock went back"},
      {16.50, false, 2, true, false, true, "resumed, more than a second after the last frame"},
      {16.60, false, 2, true, true, true, "running, the window was painted"},
  };
  for (const auto& t : turns) {
    now = t.at;
    if (t.painted) pace.Invalidate();
    EXPECT_EQ(pace.Due(t.moving, t.results, t.computing), t.due) << t.what;
  }
}
