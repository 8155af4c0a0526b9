// A scripted walk at 1280 x 720 on the process's GL driver (llvmpipe on a
// machine without a GPU): the camera moves along a fixed path through the
// sample scene, drawing fast frames, adaptive frames (the program's own
// adaptive step, as both programs take it on a software driver) and full
// frames, beside the fill floor of the same run (one full-screen quad a
// frame). glFinish ends every frame: the driver drops frames nobody waits
// for. After the table: frames per second of each mode, each mode's frame
// time over the floor's, the full frame over the fast one, how long after
// the walk stops the adaptive step shows its full frame, how long after
// the scene is loaded its first full frame is drawn, and what one plane
// probe on the house's floor adds to the full frame (its mirror image is
// drawn again at every step, the view having moved).

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "api/EngineRoot.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "app/core/MainLoop.h"
#include "api/OperateableObject.h"
#include "objects/probe/IRefProbe.h"
#include "foundation/core/MemManager.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "testing/BenchmarkTimes.h"
#include "viewer/SceneViewer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPathSteps = 48;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Walk {
  std::unique_ptr<CMemManager> memory;
  std::unique_ptr<CTirvaneEngine> root;
  ref_pointer<CSceneViewer> viewer;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  std::unique_ptr<CRenderTarget> target;
  ref_pointer<SGTextureImage> colour;
  CFrameBufferObject fbo;
  VERTEX3D eye, centre, up;
  int step = 0;
  bool ready = false;
  // The load (file, viewer, the frame's preparation), the preparation alone
  // and the first full frame after the load.
  double loadSeconds = 0.0, prepareSeconds = 0.0, firstFrameSeconds = 0.0;

  Walk() {
    const std::string pages = std::filesystem::temp_directory_path().string() + "/tirvane-walk-bench-pages/";
    std::filesystem::create_directories(pages);
    memory = std::make_unique<CMemManager>(pages);
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.makeMemManager = false;
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    root = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(root.get());
    if (FAILED(viewer->BindOffscreen())) return;
    scene = root->CreateScene(nullptr);
    bool noView = false;
    const double loadStart = Seconds();
    if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return;
    viewer->SetScene(scene.get());
    viewer->ResetView(noView);
    viewer->UpdateFrame(kWidth, kHeight, false);
    const double prepareStart = Seconds();
    viewer->PrepareFrame();  // as both programs do once a scene is loaded
    loadSeconds = Seconds() - loadStart;
    prepareSeconds = Seconds() - prepareStart;
    viewer->GetCameraControl()->GetView(&eye, &centre, &up);
    target = std::make_unique<CRenderTarget>(kWidth, kHeight);
    colour = CreateFrameBufferTexture(RenderTargetFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, kWidth, kHeight);
    target->SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
    target->SetDepthBuffer(new CDepthBuffer(false));
    ready = fbo.Begin(*target);
    if (!ready) return;
    const double frameStart = Seconds();
    viewer->Render(false);
    glFinish();
    firstFrameSeconds = Seconds() - frameStart;
  }
  ~Walk() {
    if (ready) fbo.End();
    viewer = nullptr;
    scene = nullptr;
    root.reset();
  }

  // The next view of the path: forward and back along the start view's
  // direction, turning a little.
  void Advance() {
    const float t = static_cast<float>(step++ % kPathSteps) / kPathSteps;
    const float swing = std::sin(t * 6.2831853f);
    VERTEX3D d = centre - eye;
    const float radius = scene->GetRadius();
    VERTEX3D at = eye + d * (0.02f * swing * radius / std::max(d.length(), 1e-6f));
    VERTEX3D look = at + VERTEX3D(d.x * std::cos(0.3f * swing) - d.y * std::sin(0.3f * swing),
                                  d.x * std::sin(0.3f * swing) + d.y * std::cos(0.3f * swing), d.z);
    VERTEX3D u = up;
    viewer->GetCameraControl()->SetView(&at, &look, &u);
  }
};

Walk& TheWalk() {
  static Walk walk;
  return walk;
}

void Frame(benchmark::State& state, const std::function<void()>& draw) {
  Walk& walk = TheWalk();
  if (!walk.ready) {
    state.SkipWithError("the sample could not be drawn off-screen");
    return;
  }
  for (auto _ : state) {
    const double start = Seconds();
    walk.Advance();
    draw();
    glFinish();
    state.SetIterationTime(Seconds() - start);
  }
}

void BM_FillFloor(benchmark::State& state) {
  Frame(state, [] {
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(0.5f, 0.6f, 0.7f, 1.0f);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
  });
}

void BM_FastFrame(benchmark::State& state) {
  Frame(state, [] {
    TheWalk().viewer->FrameMove(true);
    TheWalk().viewer->Render(true);
  });
}

void BM_FullFrame(benchmark::State& state) {
  Frame(state, [] {
    TheWalk().viewer->FrameMove(false);
    TheWalk().viewer->Render(false);
  });
}

// The full frame with one plane probe (the default detail) at the height of
// the house's floor, placed through its handle and taken away afterwards.
void BM_FullFrameWithPlaneProbe(benchmark::State& state) {
  Walk& walk = TheWalk();
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle;
  if (walk.ready) {
    TirvaneEngineAPI::IRefProbeManager* probes = walk.scene->GetRefProbeManager();
    ref_pointer<TirvaneEngineAPI::IRefProbe> probe =
        probes ? probes->CreateProbe(TirvaneEngineAPI::REF_PROBE_PLANE, nullptr) : nullptr;
    handle = probe ? probe->CreateOpera(*walk.scene) : nullptr;
  }
  if (handle) {
    const SGBoundingBox box = walk.scene->GetBoundBox();
    handle->SetPostion(VERTEX3D(box.Center().x, box.Center().y, box.Min().z + 0.01f));
    handle->SetDirection(VERTEX3D(0, 0, 1));
    handle->OnAdd(walk.scene->GetRoot());
  }
  Frame(state, [] {
    TheWalk().viewer->FrameMove(false);
    TheWalk().viewer->Render(false);
  });
  if (handle) handle->OnDelete(walk.scene->GetRoot());
}

CAdaptiveRenderer& TheAdaptive() {
  static CAdaptiveRenderer adaptive([] { return Seconds(); });
  return adaptive;
}

void BM_AdaptiveFrame(benchmark::State& state) {
  Frame(state, [] { TheAdaptive().Step(*TheWalk().viewer, false); });
}

BENCHMARK(BM_FillFloor)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameWithPlaneProbe)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);

// After the walk: turns of the adaptive step until its full frame is drawn.
double SecondsToFullFrameAfterStop() {
  Walk& walk = TheWalk();
  if (!walk.ready || !TheAdaptive().FastFramePending()) return 0.0;
  const double stop = Seconds();
  while (TheAdaptive().FastFramePending() && Seconds() - stop < 10.0) {
    TheAdaptive().Step(*walk.viewer, false);
    glFinish();
  }
  return Seconds() - stop;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&reporter](const char* name, int iterations) {
    return reporter.Time(std::string(name) + "/iterations:" + std::to_string(iterations) + "/manual_time");
  };
  const double fill = time("BM_FillFloor", kPathSteps), fast = time("BM_FastFrame", kPathSteps);
  const double full = time("BM_FullFrame", 8), adaptive = time("BM_AdaptiveFrame", kPathSteps);
  auto fps = [](double ms) { return ms > 0 ? 1000.0 / ms : 0.0; };
  auto over = [fill](double ms) { return fill > 0 ? ms / fill : 0.0; };
  std::printf("frames per second at %d x %d: fill floor %.1f, fast %.1f, adaptive while moving %.1f, full %.2f\n",
              kWidth, kHeight, fps(fill), fps(fast), fps(adaptive), fps(full));
  std::printf("frame time over the fill floor: fast %.1f, adaptive %.1f, full %.1f; full over fast %.1f\n",
              over(fast), over(adaptive), over(full), fast > 0 ? full / fast : 0.0);
  const double probed = time("BM_FullFrameWithPlaneProbe", 8);
  std::printf("one plane probe on the floor: full frame %.1f ms beside %.1f ms without it, %.2f times\n", probed,
              full, full > 0 ? probed / full : 0.0);
  std::printf("full frame shown %.2f s after the walk stopped\n", SecondsToFullFrameAfterStop());
  const Walk& walk = TheWalk();
  std::printf("scene loaded in %.2f s (%.2f s of it preparing the first frame); first full frame %.2f s after it\n",
              walk.loadSeconds, walk.prepareSeconds, walk.firstFrameSeconds);
  std::fflush(stdout);
  return 0;
}
