// The deferred frame on the headless driver at 1280 x 720 (flag word 0:
// G-buffer, sun with cascaded shadows, sky, lights, transparency, plain
// output), beside the fast forward frame of the same scene in the same run
// (glFinish after each frame: the driver drops frames nobody waits for).
//
// Scenes: the test scene (a floor, a box, one point and one spot light), a
// 1,000,000-triangle grid, and the test scene with 1024 small point lights
// (beside the test scene's deferred frame).

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "api/EngineRoot.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/lights/LightSources.h"
#include "platform/Paths.h"
#include "render/DefferedEng/DeferredBenchSupport.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

using deferred_bench::Grid;
using deferred_bench::TheEngine;

// The test scene with a grid of kManyLights small point lights over the floor.
constexpr int kManyLights = 1024;

ref_pointer<SceneData> SceneOf(bool large, bool manyLights = false) {
  ref_pointer<SceneData> scene = new SceneData(TheEngine().root, nullptr);
  scene->GetRoot()->ClearChildren();
  RenderingParam& p = scene->GetRenderingParam();
  p.CameraEye = VERTEX3D(0, -12, 8);
  p.CameraCenter = VERTEX3D(0, 0, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_Color[0] = 0.7f;
  // 707 x 707 cells: 999,698 triangles.
  scene->GetRoot()->AddChild(new SGRenderable(Grid(6, 0, large ? 707 : 8).get(), m.get()));
  // The box: its top face raised above the floor.
  scene->GetRoot()->AddChild(new SGRenderable(Grid(1, 1, 2).get(), m.get()));
  scene->GetRoot()->Attatch(new LightSource_Point(VERTEX3D(2, 0, 0.5f), PixelFloat(1, 1, 1, 1), 3, 0, 0, 1),
                            scene.get());
  scene->GetRoot()->Attatch(new LightSource_Spot(), scene.get());
  for (int i = 0; manyLights && i < kManyLights; ++i) {
    const float x = -6.0f + 12.0f * (static_cast<float>(i % 32) + 0.5f) / 32.0f;
    const float y = -6.0f + 12.0f * (static_cast<float>(i / 32) + 0.5f) / 32.0f;
    scene->GetRoot()->Attatch(
        new LightSource_Point(VERTEX3D(x, y, 0.3f), PixelFloat(0.2f, 0.2f, 0.2f, 1), 0.6f, 0, 0, 1), scene.get());
  }
  scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
  scene->GetStateGraph()->DoUpdateFlush();
  return scene;
}

void Frame(benchmark::State& run, bool large, bool deferred, bool manyLights = false) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    run.SkipWithError("no off-screen rendering context");
    return;
  }
  ref_pointer<SceneData> scene = SceneOf(large, manyLights);
  scene->GetShaderManager()->SetEffectsOn(deferred);
  scene->GetShaderManager()->SetScene(scene.get());
  CDeferredRenderer renderer(TheEngine().context, 0);
  deferred_bench::FrameTarget out(kWidth, kHeight);
  out.fbo.Begin(out.target);
  TirvaneEngineAPI::IShaderState state(*scene);
  state.SetViewport(0, 0, kWidth, kHeight);
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (deferred) {
      renderer.BeginFrame(state, *scene);
      renderer.Render(state, *scene);
      renderer.EndFrame();
    } else {
      renderer.RenderFast(state, *scene);
    }
    glFinish();
  };
  frame();  // effect variants and targets are made by the first frame
  for (auto _ : run) frame();
  out.fbo.End();
  scene->GetShaderManager()->SetEffectsOn(false);
}

void BM_DeferredTestScene(benchmark::State& s) { Frame(s, false, true); }
void BM_FastTestScene(benchmark::State& s) { Frame(s, false, false); }
void BM_DeferredMillion(benchmark::State& s) { Frame(s, true, true); }
void BM_FastMillion(benchmark::State& s) { Frame(s, true, false); }
void BM_DeferredManyLights(benchmark::State& s) { Frame(s, false, true, true); }

BENCHMARK(BM_DeferredTestScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastTestScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeferredMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeferredManyLights)->Unit(benchmark::kMillisecond);

// Prints the time of run a over that of run b; a run filtered out or skipped
// (no context) gives no ratio, and the line says so instead of printing 0.
void PrintRatio(const bench_support::TimesReporter& r, const char* what, const char* a, const char* b,
                const char* reference) {
  const double ratio = r.Ratio(a, b);
  if (ratio > 0.0) {
    std::printf("%s: %.2f x %s\n", what, ratio, reference);
  } else {
    std::printf("%s: no ratio (%s or %s did not run)\n", what, a, b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  PrintRatio(r, "deferred frame at 1280 x 720, test scene", "BM_DeferredTestScene", "BM_FastTestScene",
             "the fast frame");
  PrintRatio(r, "deferred frame at 1280 x 720, 1,000,000 triangles", "BM_DeferredMillion", "BM_FastMillion",
             "the fast frame");
  PrintRatio(r, "deferred frame at 1280 x 720, test scene with 1024 point lights", "BM_DeferredManyLights",
             "BM_DeferredTestScene", "the test scene's deferred frame");
  return 0;
}
