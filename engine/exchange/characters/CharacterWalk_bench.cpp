// The walk through the sample scene at 1280 x 720 with 100 walking
// characters in view, fast frames and full frames, beside the same walk
// without characters in the same run. glFinish ends every frame (the driver
// drops frames nobody waits for). Prints frames per second of each and the
// ratio of the frame times with and without characters; the goal is a fast
// frame above 30 frames per second with the characters.

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "api/EngineRoot.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "exchange/characters/CallodaMesh.h"
#include "exchange/characters/CharacterTestFixture.h"
#include "exchange/characters/ColladaCharacterLoader.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/MemManager.h"
#include "render/GLContext.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/BenchmarkTimes.h"
#include "testing/RgbaTarget.h"
#include "viewer/SceneViewer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSteps = 32;
constexpr int kCharacters = 100;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Walk {
  std::unique_ptr<CMemManager> memory;
  std::unique_ptr<CTirvaneEngine> root;
  ref_pointer<CSceneViewer> viewer;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  ref_pointer<SGNode> crowd;
  ref_pointer<CCallodaMesh> walker;
  std::unique_ptr<testing_support::RgbaTarget> target;
  VERTEX3D eye, centre, up;
  int step = 0;
  bool bound = false;  // the target, from the frame's preparation on
  bool ready = false;

  Walk() {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/tirvane-character-bench/";
    std::filesystem::create_directories(dir + "pages/");
    memory = std::make_unique<CMemManager>(dir + "pages/");
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.makeMemManager = false;
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    root = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(root.get());
    if (FAILED(viewer->BindOffscreen())) return;
    scene = root->CreateScene(nullptr);
    bool noView = false;
    if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return;
    viewer->SetScene(scene.get());
    viewer->ResetView(noView);
    viewer->UpdateFrame(kWidth, kHeight, false);
    // The off-screen context has no framebuffer of its own: the frame's
    // preparation draws into the target too, as a program's into its window.
    target = std::make_unique<testing_support::RgbaTarget>(kWidth, kHeight);
    bound = target->Begin();
    if (!bound) return;
    viewer->PrepareFrame();
    viewer->GetCameraControl()->GetView(&eye, &centre, &up);
    ready = MakeCrowd(dir + "walker.dae");
  }
  ~Walk() {
    if (bound) target->End();
    target.reset();
    viewer = nullptr;
    scene = nullptr;
    root.reset();
  }

  bool MakeCrowd(const std::string& file) {
    if (!CharacterFixture::WriteDaeFile(CharacterFixture::WalkingCharacter(), file)) return false;
    ref_pointer<COLLADALoader> loader = new COLLADALoader(root.get());
    walker = loader->Load(file);
    return loader->GetError().empty();
  }

  // Ten rows of ten walkers on the ground ahead of the eye, each playing
  // from its own phase; hung once, before the first run that shows them
  // (the runs without them come first).
  void ShowCrowd() {
    if (crowd) return;
    crowd = new SGNode();
    scene->GetRoot()->AddChild(crowd.get());
    const float ground = scene->GetMinHeight();
    // The view's direction on the ground (the camera's centre may lie close
    // to its eye).
    VERTEX3D ahead(centre.x - eye.x, centre.y - eye.y, 0.0f);
    ahead = ahead * (1.0f / std::max(ahead.length(), 1e-6f));
    const VERTEX3D across(ahead.y, -ahead.x, 0.0f);
    for (int i = 0; i < kCharacters; ++i) {
      ref_pointer<Attatchment> copy = walker->Clone();
      auto* c = static_cast<CCallodaMesh*>(copy.get());
      const float row = 6.0f + 1.5f * static_cast<float>(i / 10), side = static_cast<float>(i % 10 - 5) * 0.9f;
      c->position = {eye.x + ahead.x * row + across.x * side, eye.y + ahead.y * row + across.y * side, ground};
      c->direction = {std::cos(0.6f * static_cast<float>(i)), std::sin(0.6f * static_cast<float>(i)), 0.0f};
      crowd->Attatch(copy, scene.get());
    }
    scene->Notify(SceneChange::kAll);
  }

  // The next view of the path: forward and back, turning a little.
  void Advance() {
    const float t = static_cast<float>(step++ % kSteps) / kSteps;
    const float swing = std::sin(t * 6.2831853f);
    const VERTEX3D d = centre - eye;
    const VERTEX3D look = eye + VERTEX3D(d.x * std::cos(0.2f * swing) - d.y * std::sin(0.2f * swing),
                                         d.x * std::sin(0.2f * swing) + d.y * std::cos(0.2f * swing), d.z);
    VERTEX3D at = eye, u = up, l = look;
    viewer->GetCameraControl()->SetView(&at, &l, &u);
  }
};

Walk& TheWalk() {
  static Walk walk;
  return walk;
}

void Frames(benchmark::State& state, bool crowd, bool fast) {
  Walk& walk = TheWalk();
  if (!walk.ready) {
    state.SkipWithError("the sample or the character could not be drawn off-screen");
    return;
  }
  if (crowd) walk.ShowCrowd();
  for (auto _ : state) {
    const double start = Seconds();
    walk.Advance();
    walk.viewer->FrameMove(fast);
    walk.viewer->Render(fast);
    glFinish();
    state.SetIterationTime(Seconds() - start);
  }
}

void BM_FastFrame(benchmark::State& state) { Frames(state, false, true); }
void BM_FastFrameWithCrowd(benchmark::State& state) { Frames(state, true, true); }
void BM_FullFrame(benchmark::State& state) { Frames(state, false, false); }
void BM_FullFrameWithCrowd(benchmark::State& state) { Frames(state, true, false); }

BENCHMARK(BM_FastFrame)->UseManualTime()->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastFrameWithCrowd)->UseManualTime()->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameWithCrowd)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&reporter](const char* name, int iterations) {
    return reporter.Time(std::string(name) + "/iterations:" + std::to_string(iterations) + "/manual_time");
  };
  const double fast = time("BM_FastFrame", kSteps), fastCrowd = time("BM_FastFrameWithCrowd", kSteps);
  const double full = time("BM_FullFrame", 6), fullCrowd = time("BM_FullFrameWithCrowd", 6);
  auto fps = [](double ms) { return ms > 0 ? 1000.0 / ms : 0.0; };
  std::printf("frames per second at %d x %d with %d walking characters: fast %.1f (without them %.1f, ratio %.2f), "
              "full %.2f (without them %.2f, ratio %.2f)\n",
              kWidth, kHeight, kCharacters, fps(fastCrowd), fps(fast), fast > 0 ? fastCrowd / fast : 0.0,
              fps(fullCrowd), fps(full), full > 0 ? fullCrowd / full : 0.0);
  std::printf("goal: the fast frame with the characters above 30 frames per second: %s\n",
              fps(fastCrowd) > 30.0 ? "met" : "not met");
  return 0;
}
