#include "viewer/SceneViewer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/EngineFactories.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/system/Timer.h"
#include "foundation/system/UICallBack.h"
#include "lightmap/rays/SGIntersectorC.h"
#include "objects/probe/ReflectProbes.h"
#include "platform/FullScreenWindow.h"
#include "platform/Messages.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "scenegraph/animation/AnimationControl.h"
#include "scenegraph/animation/AnimationTestDoubles.h"
#include "testing/RgbaTarget.h"
#include "testing/TestSupport.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;

// ---- without a GL context -----------------------------------------------------------

class ViewerTest : public ::testing::Test {
 protected:
  ScriptedWindowSystem windows;
  ref_pointer<PickScene> scene{new PickScene};  // the viewer holds a reference
  ref_pointer<CSceneViewer> viewer{new CSceneViewer(nullptr)};
};

TEST_F(ViewerTest, ANewViewerOrbitsWithTheTrackballAndKnowsItsCameras) {
  EXPECT_EQ(viewer->GetCameraControl(), viewer->GetTrackBallCamera());
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetEye(), VERTEX3D(0, 1000, 0));
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetCentre(), VERTEX3D(0, 0, 0));
  EXPECT_EQ(viewer->GetOrthoCamera()->GetHeight(), 1000.0f);
  EXPECT_EQ(viewer->GetFirstPersonCamera()->GetEye(), VERTEX3D(0, 0, 50));
  EXPECT_EQ(viewer->GetFirstPersonCamera()->GetCentre(), VERTEX3D(0, 50, 50));
  EXPECT_EQ(viewer->GetFirstPersonCamera()->GetLookButtonMask(), kButtonMiddle | kButtonRight);
  EXPECT_FALSE(viewer->GetCompatibilitySwitch());
  EXPECT_NE(viewer->GetAnimationControl(), nullptr);
  EXPECT_NE(viewer->GetOperaEngine(), nullptr);
  EXPECT_FALSE(viewer->IsFullScreen());
}

TEST_F(ViewerTest, WithoutASceneNothingAdvancesAndTheStateIsTheDefault) {
  const TirvaneEngineAPI::IShaderState state = viewer->GetShaderState();
  const TirvaneEngineAPI::IShaderState defaults;
  EXPECT_EQ(state.m_Eye, defaults.m_Eye);
  EXPECT_EQ(state.m_ViewportWidth, defaults.m_ViewportWidth);
  CTimerObject::sTimer.SetStartTime(0);
  CTimerObject::sTimer.SetSystemTime(12.5);
  EXPECT_FLOAT_EQ(viewer->GetElapsedTime(), 12.5f);
  viewer->SetScene(scene.get());
  scene->GetRenderingParam().AnimationSpeed = 2.0f;
  EXPECT_FLOAT_EQ(viewer->GetElapsedTime(), 25.0f);
  // Without a GL context, frames neither advance nor draw.
  const VERTEX3D eye = viewer->GetTrackBallCamera()->GetEye();
  viewer->UpdateFrame(100, 100, false);
  viewer->Render(false);
  EXPECT_EQ(scene->GetRenderingParam().CameraEye, RenderingParam().CameraEye);
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetEye(), eye);
}

TEST_F(ViewerTest, BindingRefusesNullsAndChangesNothing) {
  EXPECT_EQ(viewer->SetWindow(nullptr), E_FAIL);
  EXPECT_EQ(viewer->GetHWND(), nullptr);
  EXPECT_FALSE(viewer->SetScene(nullptr));
  EXPECT_EQ(viewer->GetScene(), nullptr);
  NativeWindow window{nullptr, 3};
  EXPECT_EQ(viewer->SetWindow(&window), S_OK);  // no engine: no context, still bound
  EXPECT_EQ(viewer->GetHWND(), &window);
  EXPECT_FALSE(viewer->HasGLContext());
  EXPECT_EQ(viewer->SwapBuffers(), 0);
}

// Records the full-screen windows asked for; refuses them when told to.
class RecordingFullScreenWindows : public IFullScreenWindows {
 public:
  RecordingFullScreenWindows() : m_previous(SetFullScreenWindows(this)) {}
  ~RecordingFullScreenWindows() override { SetFullScreenWindows(m_previous); }
  HWND CreateFullScreenWindow(HWND embedded, int width, int height) override {
    asked.push_back({embedded, width, height});
    return refuse ? nullptr : &window;
  }
  void DestroyFullScreenWindow(HWND w) override { destroyed.push_back(w); }

  struct Ask {
    HWND embedded;
    int width, height;
  };
  std::vector<Ask> asked;
  std::vector<HWND> destroyed;
  bool refuse = false;
  NativeWindow window{nullptr, 77};

 private:
  IFullScreenWindows* m_previous;
};

TEST_F(ViewerTest, FullScreenMovesTheViewToAWindowOfTheScreensSizeAndASecondToggleBack) {
  RecordingFullScreenWindows windows2;
  NativeWindow embedded{nullptr, 3};
  viewer->SetWindow(&embedded);
  windows.desktop = RECT{0, 0, 1024, 768};
  viewer->ToggleFullScreen();
  ASSERT_TRUE(viewer->IsFullScreen());
  EXPECT_EQ(viewer->GetHWND(), &windows2.window);
  ASSERT_EQ(windows2.asked.size(), 1u);
  EXPECT_EQ(windows2.asked[0].embedded, &embedded);
  EXPECT_EQ(windows2.asked[0].width, 1024);
  EXPECT_EQ(windows2.asked[0].height, 768);
  viewer->ToggleFullScreen();
  EXPECT_FALSE(viewer->IsFullScreen());
  EXPECT_EQ(viewer->GetHWND(), &embedded);
  ASSERT_EQ(windows2.destroyed.size(), 1u);
  EXPECT_EQ(windows2.destroyed[0], &windows2.window);
  // A third toggle makes a fresh window again.
  viewer->ToggleFullScreen();
  EXPECT_TRUE(viewer->IsFullScreen());
  EXPECT_EQ(windows2.asked.size(), 2u);
  // A viewer that goes while in full screen leaves its window behind it.
  viewer = nullptr;
  EXPECT_EQ(windows2.destroyed.size(), 2u);
}

TEST_F(ViewerTest, AFullScreenWindowThatCannotBeMadeKeepsTheEmbeddedViewAndSaysSo) {
  RecordingFullScreenWindows windows2;
  windows2.refuse = true;
  testing_support::MessageBoxRecorder boxes;
  NativeWindow embedded{nullptr, 3};
  viewer->SetWindow(&embedded);
  viewer->ToggleFullScreen();
  EXPECT_FALSE(viewer->IsFullScreen());
  EXPECT_EQ(viewer->GetHWND(), &embedded);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "ERROR");
  // Without an embedded window there is nothing to leave.
  ref_pointer<CSceneViewer> unbound{new CSceneViewer(nullptr)};
  unbound->ToggleFullScreen();
  EXPECT_FALSE(unbound->IsFullScreen());
  EXPECT_EQ(windows2.asked.size(), 1u);
}

TEST_F(ViewerTest, TheViewerObservesOneSceneAtATimeAndLeavesItsListWhenItGoes) {
  ref_pointer<PickScene> other{new PickScene};
  EXPECT_TRUE(viewer->SetScene(scene.get()));
  EXPECT_TRUE(viewer->SetScene(scene.get()));
  EXPECT_EQ(std::count(scene->GetObservers().begin(), scene->GetObservers().end(), viewer.get()), 1);
  EXPECT_EQ(viewer->GetSubject(), scene.get());
  EXPECT_TRUE(viewer->SetScene(other.get()));
  EXPECT_FALSE(scene->HasObserver(viewer.get()));
  EXPECT_TRUE(other->HasObserver(viewer.get()));
  viewer = nullptr;
  EXPECT_TRUE(other->GetObservers().empty());
  other->Notify(static_cast<DWORD>(-1));  // nobody left to tell
}

TEST_F(ViewerTest, SwitchingCamerasHandsOverTheViewAndResetsTheZoom) {
  EXPECT_NO_FATAL_FAILURE(viewer->SwitchCamera(1));  // no scene: nothing happens
  EXPECT_EQ(viewer->GetCameraControl(), viewer->GetTrackBallCamera());
  viewer->SetScene(scene.get());
  RenderingParam& param = scene->GetRenderingParam();
  CCamTrackBall* ball = viewer->GetTrackBallCamera();
  VERTEX3D eye(30, -40, 20), centre(1, 2, 3), up(0, 0, 1);
  ball->SetView(&eye, &centre, &up);
  param.ParallelProjection = true;
  param.ParallelZoom = 3.0f;
  viewer->SwitchCamera(5);
  EXPECT_EQ(viewer->GetCameraControl(), ball);
  EXPECT_FLOAT_EQ(param.ParallelZoom, 1.0f);
  EXPECT_TRUE(param.ParallelProjection);
  param.ParallelZoom = 3.0f;
  viewer->SwitchCamera(1);
  CCamConFirPer* walk = viewer->GetFirstPersonCamera();
  EXPECT_EQ(viewer->GetCameraControl(), walk);
  EXPECT_EQ(walk->GetEye(), eye);
  EXPECT_EQ(walk->GetCentre(), centre);
  EXPECT_FALSE(param.ParallelProjection);
  EXPECT_FLOAT_EQ(param.ParallelZoom, 1.0f);
  EXPECT_NEAR(walk->GetEyeHeight(), 1.6f, 1e-6f);
  viewer->SwitchCamera(3);
  EXPECT_EQ(viewer->GetCameraControl(), viewer->GetOrthoCamera());
  EXPECT_NEAR(viewer->GetOrthoCamera()->GetHeight(), (centre - eye).length(), 1e-3f);
}

TEST_F(ViewerTest, ResetViewGivesTheActiveCameraTheStartView) {
  viewer->ResetView(true);  // no scene
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetEye(), VERTEX3D(0, 1000, 0));
  viewer->SetScene(scene.get());
  scene->startEye = VERTEX3D(5, 6, 7);
  scene->startTarget = VERTEX3D(5, 16, 7);
  scene->startUp = VERTEX3D(0, 0, 1);
  viewer->ResetView(false);
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetEye(), scene->startEye);
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetCentre(), scene->startTarget);
}

// Records how far the tracks were advanced.
class AdvanceRecorder : public animation_testing::RecordingTrackMan {
 public:
  void AdvanceTrackAni(float delta, std::string name) override { advanced.emplace_back(delta, name); }
  std::vector<std::pair<float, std::string>> advanced;
};

TEST_F(ViewerTest, ATimeStepCopiesTheCameraAndAdvancesTracksOutsideEditMode) {
  AdvanceRecorder tracks;
  scene->trackMan = &tracks;
  viewer->SetScene(scene.get());
  viewer->SwitchCamera(1);
  NativeWindow window{nullptr, 3};
  viewer->SetWindow(&window);
  viewer->GetCameraControl()->HandleMessage(&window, WM_KEYDOWN, 'W', 0);
  RenderingParam& param = scene->GetRenderingParam();
  param.EditMode = 0;
  viewer->TimeStep(10.0f, 0.0f);  // the camera moves by at most 2 s
  CCamConFirPer* walk = viewer->GetFirstPersonCamera();
  ExpectNear(walk->GetEye(), VERTEX3D(0, 1000 - 20, 0), 1e-3f);
  EXPECT_EQ(param.CameraEye, walk->GetEye());
  EXPECT_EQ(param.CameraCenter, walk->GetCentre());
  EXPECT_EQ(param.CameraUp, walk->GetUp());
  ASSERT_EQ(tracks.advanced.size(), 1u);
  EXPECT_FLOAT_EQ(tracks.advanced[0].first, 2.0f);
  EXPECT_EQ(tracks.advanced[0].second, "");
  param.EditMode = 1;
  viewer->TimeStep(0.5f, 0.0f);
  EXPECT_EQ(tracks.advanced.size(), 1u);
  param.EditMode = 0;
  viewer->GetAnimationControl()->SetPlayMode(1);
  viewer->TimeStep(0.5f, 0.0f);
  EXPECT_EQ(tracks.advanced.size(), 1u);
}

// A scene with a probe manager of its own.
class ProbeScene : public PickScene {
 public:
  TirvaneEngineAPI::IRefProbeManager* GetRefProbeManager() override { return probes.get(); }
  ref_pointer<ReflectProbeManager> probes{new ReflectProbeManager(*this)};
};

TEST(ViewerSunTest, OnlyASunCrossingTheHorizonRedrawsTheEnvironmentMaps) {
  ScriptedWindowSystem windows;
  ref_pointer<ProbeScene> scene{new ProbeScene};
  ref_pointer<CSceneViewer> viewer{new CSceneViewer(nullptr)};
  viewer->SetScene(scene.get());
  RenderingParam& param = scene->GetRenderingParam();
  const struct {
    float hour;
    bool dirty;
  } steps[] = {{10.0f, false}, {14.0f, false}, {20.0f, true}, {23.0f, false}, {7.0f, true}};
  for (const auto& step : steps) {
    param.SunTime = step.hour;
    EnvMapsDirty() = false;
    viewer->TimeStep(0.1f, 0.0f);
    EXPECT_EQ(EnvMapsDirty(), step.dirty) << "at " << step.hour << " h";
  }
}

TEST(ViewerFactory, TheEngineRootMakesViewersBoundToTheirWindow) {
  CTirvaneEngine::Parts parts;
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
  parts.factories.createSceneViewer = TirvaneEngineAPI::RegisteredEngineFactories().createSceneViewer;
  ASSERT_TRUE(parts.factories.createSceneViewer);
  CTirvaneEngine root(nullptr, parts);
  NativeWindow window{nullptr, 9};
  UICallBack ui;
  ref_pointer<TirvaneEngineAPI::ISceneViewer> made = root.CreateSceneViewer(&window, &ui);
  ASSERT_TRUE(made.valid());
  EXPECT_EQ(made->GetHWND(), &window);
  EXPECT_EQ(made->GetUICallBack(), &ui);
}

// ---- on the off-screen context -----------------------------------------------------------

class ViewerFrameTest : public OffscreenViewerTest {
 protected:
  // Counts the frames it is asked for.
  class CountingRenderer : public CViewerFrameRenderer {
   public:
    using CViewerFrameRenderer::CViewerFrameRenderer;
    void RenderFrame(TirvaneEngineAPI::IShaderState& state, TirvaneEngineAPI::IScene&) override {
      ++full;
      width = state.m_ViewportWidth;
      height = state.m_ViewportHeight;
    }
    void RenderFast(TirvaneEngineAPI::IShaderState&, TirvaneEngineAPI::IScene&) override { ++fast; }
    int full = 0, fast = 0;
    int width = 0, height = 0;  // of the last full frame
  };

  void SetUp() override {
    OffscreenViewerTest::SetUp();
    renderer = new CountingRenderer(viewer->GetGLContext());
    viewer->SetFrameRenderer(renderer);
    // The frames go into a target, as a program's into its window: the
    // off-screen context has no framebuffer of its own.
    target = std::make_unique<testing_support::RgbaTarget>(640, 360);
    ASSERT_TRUE(target->Begin());
  }
  void TearDown() override {
    if (target) target->End();
    target.reset();
    OffscreenViewerTest::TearDown();
  }

  ScriptedWindowSystem windows;
  ref_pointer<CountingRenderer> renderer;
  std::unique_ptr<testing_support::RgbaTarget> target;
};

TEST_F(ViewerFrameTest, FramesAreFullUnlessFastOrCompatibleAndNoneWithoutARoot) {
  ref_pointer<PickScene> scene{new PickScene};
  viewer->SetScene(scene.get());
  viewer->Render(false);
  EXPECT_EQ(renderer->full + renderer->fast, 0);  // no root: only cleared
  ref_pointer<SGNode> root = new SGNode();
  scene->root = root.get();
  viewer->Render(false);
  viewer->Render(true);
  EXPECT_EQ(renderer->full, 1);
  EXPECT_EQ(renderer->fast, 1);
  CSceneViewer::SetCompatibilitySwitch(true);
  viewer->Render(false);
  EXPECT_EQ(renderer->fast, 2);
  CSceneViewer::SetCompatibilitySwitch(false);
  scene->GetRenderingParam().LightmapCoverage = 1;
  viewer->Render(false);
  EXPECT_EQ(scene->coverageFrames, 1);
  EXPECT_EQ(renderer->full, 1);
}

// A program prepares the frame of a scene it has just loaded before any
// time step has read the window's size: the frame is drawn at that size
// all the same, as the frame shown next (a frame at another size leaves the
// driver code to make for the shown one), and the time does not step.
TEST_F(ViewerFrameTest, TheFramePreparedAfterALoadIsDrawnAtTheWindowsSize) {
  ref_pointer<PickScene> scene{new PickScene};
  ref_pointer<SGNode> root = new SGNode();
  scene->root = root.get();
  viewer->SetScene(scene.get());
  // The scripted window system answers for the window (the context keeps
  // drawing off-screen); the window outlives the viewer.
  static NativeWindow window{nullptr, 3};
  viewer->SetWindow(&window);
  windows.client = RECT{0, 0, 640, 360};
  const VERTEX3D eye = viewer->GetTrackBallCamera()->GetEye();
  viewer->PrepareFrame();
  EXPECT_EQ(renderer->full, 1);
  EXPECT_EQ(renderer->fast, 0);
  EXPECT_EQ(renderer->width, 640);
  EXPECT_EQ(renderer->height, 360);
  EXPECT_EQ(viewer->GetRenderWidth(), 640);
  EXPECT_EQ(viewer->GetRenderHeight(), 360);
  EXPECT_EQ(viewer->GetTrackBallCamera()->GetEye(), eye);
  // A window without extent keeps the size the viewer had.
  windows.client = RECT{0, 0, 0, 0};
  viewer->PrepareFrame();
  EXPECT_EQ(renderer->width, 640);
  EXPECT_EQ(renderer->height, 360);
}

TEST_F(ViewerFrameTest, AFullResetReadsTheCompatibilitySetting) {
  ref_pointer<PickScene> scene{new PickScene};
  viewer->SetScene(scene.get());
  engine->SetCompabilityMode(true);
  scene->Notify(static_cast<DWORD>(-1));
  EXPECT_TRUE(CSceneViewer::GetCompatibilitySwitch());
  engine->SetCompabilityMode(false);
  scene->Notify(128);
  EXPECT_TRUE(CSceneViewer::GetCompatibilitySwitch());  // only a full reset reads it
  scene->Notify(static_cast<DWORD>(-1));
  EXPECT_FALSE(CSceneViewer::GetCompatibilitySwitch());
}

TEST_F(ViewerFrameTest, UpdateFrameStepsAtLeastAHundredthAndTheCameraAtMostTwoSeconds) {
  ref_pointer<PickScene> scene{new PickScene};
  viewer->SetScene(scene.get());
  viewer->SwitchCamera(1);
  NativeWindow window{nullptr, 3};
  viewer->SetWindow(&window);
  viewer->GetCameraControl()->HandleMessage(&window, WM_KEYDOWN, 'W', 0);
  CCamConFirPer* walk = viewer->GetFirstPersonCamera();
  CTimerObject::sTimer.SetStartTime(0);
  CTimerObject::sTimer.SetSystemTime(100);
  viewer->UpdateFrame(64, 48, false);
  const float y0 = walk->GetEye().y;
  viewer->UpdateFrame(64, 48, false);  // same clock: 0.01 s (walking toward -y)
  EXPECT_NEAR(y0 - walk->GetEye().y, 10 * 0.01f, 1e-4f);
  CTimerObject::sTimer.SetSystemTime(110);  // a 10 s stall
  viewer->UpdateFrame(64, 48, false);
  EXPECT_NEAR(y0 - walk->GetEye().y, 10 * 0.01f + 10 * 2.0f, 1e-3f);
  EXPECT_EQ(viewer->GetRenderWidth(), 64);
  // A window without extent keeps the last rectangle.
  viewer->UpdateFrame(0, 0, false);
  EXPECT_EQ(viewer->GetClientRect().right, 64);
  EXPECT_EQ(viewer->GetClientRect().bottom, 48);
  EXPECT_EQ(viewer->GetShaderState().m_ViewportWidth, 64);
}

// The walk camera marks where a left-button walk started with a cross over
// the frame.
TEST_F(ViewerFrameTest, WalkingByDragShowsACrossAtTheStart) {
  ref_pointer<PickScene> scene{new PickScene};
  ref_pointer<SGNode> root = new SGNode();
  scene->root = root.get();
  viewer->SetScene(scene.get());
  NativeWindow window{nullptr, 3};
  viewer->SetWindow(&window);
  viewer->SwitchCamera(1);
  windows.cursor = POINT{130, 70};  // client (30, 20) of the window at (100, 50)
  viewer->GetCameraControl()->HandleMessage(&window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
  viewer->UpdateFrame(64, 48, false);
  testing_support::RgbaTarget target(64, 48);
  const std::vector<uint8_t> rgba = target.Draw([this] { viewer->Render(false); });
  ASSERT_FALSE(rgba.empty()) << "the target cannot be bound";
  auto red = [&](int x, int y) { return static_cast<int>(rgba[(static_cast<size_t>(y) * 64 + x) * 4]); };
  // Lines 20 long through (30, 48 - 20) in GL's rows; elsewhere the background.
  for (POINT p : {POINT{21, 28}, POINT{39, 28}, POINT{30, 19}, POINT{30, 37}, POINT{30, 28}})
    EXPECT_NEAR(red(p.x, p.y), 179, 2) << p.x << "," << p.y;
  for (POINT p : {POINT{5, 5}, POINT{45, 28}, POINT{30, 42}, POINT{36, 34}})
    EXPECT_NEAR(red(p.x, p.y), 128, 2) << p.x << "," << p.y;
  viewer->GetCameraControl()->HandleMessage(&window, WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
}

// The pick ray of a pixel of a perspective view, against a wall of the scene.
TEST_F(ViewerFrameTest, APickRayThroughAPixelHitsTheSceneWhereThePixelShowsIt) {
  ref_pointer<SceneData> scene =
      QuadScene({Quad(VERTEX3D(-100, 0, -100), VERTEX3D(0, 0, 200), VERTEX3D(200, 0, 0))});
  viewer->SetScene(scene.get());
  RenderingParam& param = scene->GetRenderingParam();
  param.FieldOfView = 90.0f;
  param.CameraEye = VERTEX3D(0, -10, 0);
  param.CameraCenter = VERTEX3D(0, 0, 0);
  param.CameraUp = VERTEX3D(0, 0, 1);
  VERTEX3D eye = param.CameraEye, centre = param.CameraCenter, up = param.CameraUp;
  viewer->GetTrackBallCamera()->SetView(&eye, &centre, &up);
  viewer->UpdateFrame(200, 100, false);
  // With a vertical field of 90 degrees the wall 10 away shows 10 up at the
  // top edge and 20 across at the side edges of a 2:1 view.
  const struct {
    int x, y;
    VERTEX3D point;
  } cases[] = {{100, 50, {0, 0, 0}}, {200, 50, {20, 0, 0}}, {0, 0, {-20, 0, 10}}, {150, 75, {10, 0, -5}}};
  SGIntersectorCImp* picker = scene->GetIntersector();
  for (const auto& c : cases) {
    VERTEX3D n, f;
    viewer->GetPickRay(c.x, c.y, &n, &f);
    VERTEX3D d = f - n;
    d.normalize();
    picker->Intersect(n, n + d * 1000.0f, d, true, true, true);
    picker->Query(true);
    ASSERT_NE(picker->GetFirstHit(), nullptr) << c.x << "," << c.y;
    ExpectNear(picker->GetFirstHit()->m_vPos, c.point, 2e-3f);
    MATH_LIB::Plane wall(VERTEX3D(0, 1, 0), VERTEX3D(0, 0, 0));
    VERTEX3D onPlane;
    ASSERT_TRUE(viewer->PickOnPlane(c.x, c.y, &wall, &onPlane));
    ExpectNear(onPlane, c.point, 2e-3f);
  }
  // A plane along the ray or beyond its far point is not hit.
  MATH_LIB::Plane along(VERTEX3D(1, 0, 0), VERTEX3D(5, 0, 0));
  MATH_LIB::Plane beyond(VERTEX3D(0, 1, 0), VERTEX3D(0, 1e7f, 0));
  VERTEX3D out;
  EXPECT_FALSE(viewer->PickOnPlane(100, 50, &along, &out));
  EXPECT_FALSE(viewer->PickOnPlane(100, 50, &beyond, &out));
}

TEST_F(ViewerFrameTest, AParallelViewPicksAlongTheViewDirection) {
  ref_pointer<PickScene> scene{new PickScene};
  viewer->SetScene(scene.get());
  RenderingParam& param = scene->GetRenderingParam();
  param.ParallelProjection = true;
  param.CameraEye = VERTEX3D(0, 0, 100);
  param.CameraCenter = VERTEX3D(0, 0, 0);
  param.CameraUp = VERTEX3D(0, 1, 0);
  VERTEX3D eye = param.CameraEye, centre = param.CameraCenter, up = param.CameraUp;
  viewer->SwitchCamera(3);
  viewer->GetCameraControl()->SetView(&eye, &centre, &up);
  viewer->UpdateFrame(100, 100, false);
  const TirvaneEngineAPI::IShaderState state = viewer->GetShaderState();
  ASSERT_TRUE(state.m_bOrtho);
  float left, right, top, bottom;
  state.GetFrustumExtents(left, right, top, bottom);
  VERTEX3D n, f;
  viewer->GetPickRay(50, 50, &n, &f);
  EXPECT_NEAR(n.x, 0.0f, 1e-3f);
  EXPECT_NEAR(n.y, 0.0f, 1e-3f);
  EXPECT_NEAR(f.x, 0.0f, 1e-3f);
  EXPECT_LT(f.z, n.z);
  viewer->GetPickRay(100, 50, &n, &f);  // the right edge
  EXPECT_NEAR(n.x, (right - left) / 2, 1e-3f);  // right = view direction x up
  EXPECT_NEAR(f.x, n.x, 1e-3f);
}

// ---- drawn by the scene renderer --------------------------------------------------------

// A viewer on a real scene of one quad: the fast frame (one forward pass),
// the full frame and a tiled image (the deferred frame) all show the quad
// lit by the sun and the sky, and round it the scene's green ground.
// The quad's orange (0.8, 0.4, 0.2) lit: brighter than the fixed-function
// half, red above green above blue; the ground: green above red and blue.
void ExpectGround(const stategraph_test::RGBA& ground) {
  EXPECT_GT(ground[1], ground[0] + 20) << "the ground";
  EXPECT_GT(ground[1], ground[2] + 20) << "the ground";
}

void ExpectLitQuadOverGround(const stategraph_test::RGBA& quad, const stategraph_test::RGBA& ground) {
  EXPECT_GT(quad[0], stategraph_test::Byte(0.4f) + 30) << "the lit quad";
  EXPECT_GT(quad[0], quad[1] + 40);
  EXPECT_GT(quad[1], quad[2] + 20);
  ExpectGround(ground);
}

// An orange quad at the origin, looked at from 5 units above, in a frame
// of width by height.
ref_pointer<SceneData> ShowQuad(CTirvaneEngine& engine, CSceneViewer& viewer, int width, int height) {
  ref_pointer<SceneData> scene = new SceneData(&engine, nullptr);
  scene->GetRoot()->ClearChildren();
  ref_pointer<SGAdvanceMaterial> material = stategraph_test::Material(0.8f, 0.4f, 0.2f);
  ref_pointer<SGRenderable> quad = stategraph_test::Renderable(stategraph_test::Quad(-1, -1, 1, 1).get(), material.get());
  scene->AddChildNode(scene->GetRoot(), quad.get());
  scene->Notify(SceneChange::kAll);  // a full reset files the tree, as after loading
  viewer.SetScene(scene.get());
  VERTEX3D eye(0, 0, 5), centre(0, 0, 0), up(0, 1, 0);
  viewer.GetTrackBallCamera()->SetView(&eye, &centre, &up);
  viewer.UpdateFrame(width, height, false);
  return scene;
}

TEST_F(OffscreenViewerTest, TheSceneRendererDrawsTheViewersFramesAndImages) {
  constexpr int kWidth = 64, kHeight = 48;
  ref_pointer<SceneData> scene = ShowQuad(*engine, *viewer, kWidth, kHeight);

  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast frame" : "full frame");
    testing_support::RgbaTarget target(kWidth, kHeight);
    const std::vector<uint8_t> rgba = target.Draw([this, fast] { viewer->Render(fast); });
    ASSERT_FALSE(rgba.empty()) << "the target cannot be bound";
    auto at = [&](int x, int y) {
      const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
      return stategraph_test::RGBA{p[0], p[1], p[2], 0};
    };
    // The fast frame is lit as the full one (sun and ambient light, no
    // shadows) and has the ground as well.
    ExpectLitQuadOverGround(at(kWidth / 2, kHeight / 2), at(1, 1));
  }

  std::vector<uint8_t> bgr(kWidth * kHeight * 3);
  ASSERT_EQ(viewer->RenderToImage(bgr.data(), kWidth, kHeight, 2, false, false), S_OK);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = bgr.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
    return stategraph_test::RGBA{p[2], p[1], p[0], 0};
  };
  ExpectLitQuadOverGround(pixel(kWidth / 2, kHeight / 2), pixel(1, 1));
}

// The off-screen context has no framebuffer of its own: with no target
// bound, a frame (prepared, full, fast, with the frame-time display) is not
// drawn and raises no GL error; bound again, the target gets the frame.
TEST_F(OffscreenViewerTest, WithoutATargetBoundTheFrameIsNotDrawnAndRaisesNoGLError) {
  constexpr int kWidth = 64, kHeight = 48;
  ref_pointer<SceneData> scene = ShowQuad(*engine, *viewer, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const bool hasOwnFramebuffer = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  while (glGetError() != GL_NO_ERROR) {
  }
  testing::internal::CaptureStdout();
  viewer->PrepareFrame();
  viewer->Render(false);
  viewer->Render(true);
  viewer->ShowFrameTime(true);
  viewer->Render(false);
  viewer->ShowFrameTime(false);
  const GLenum error = glGetError();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << std::hex << error;
  EXPECT_EQ(printed.find("GL error"), std::string::npos) << printed;
  if (hasOwnFramebuffer) std::printf("(this context has a framebuffer of its own: nothing was skipped)\n");

  testing_support::RgbaTarget target(kWidth, kHeight);
  const std::vector<uint8_t> rgba = target.Draw([this] { viewer->Render(false); });
  ASSERT_FALSE(rgba.empty());
  const uint8_t* p = rgba.data() + (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
  const uint8_t* g = rgba.data() + (static_cast<size_t>(1) * kWidth + 1) * 4;
  ExpectLitQuadOverGround(stategraph_test::RGBA{p[0], p[1], p[2], 0}, stategraph_test::RGBA{g[0], g[1], g[2], 0});
}

}  // namespace
