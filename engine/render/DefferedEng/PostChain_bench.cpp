// The deferred frame with every post effect on (HDR with bloom, star, depth
// of field, edges, anti-aliasing) beside the frame with flag word 0 in the
// same run, at 1280 x 720 on the headless driver; and a tiled image of
// 4096 x 4096 at supersampling factor 2 beside one whole 2048 x 2048 frame.
// glFinish after each frame: the driver drops frames nobody waits for.

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

constexpr uint32_t kEveryEffect = RenderingParam::kFlagHDR | RenderingParam::kFlagSTAR | RenderingParam::kFlagDOF |
                                  RenderingParam::kFlagEnhanceEdge;

using deferred_bench::Grid;
using deferred_bench::TheEngine;

// The test scene: a floor, a raised box top, a point and a spot light.
ref_pointer<SceneData> TestScene(uint32_t flags) {
  ref_pointer<SceneData> scene = new SceneData(TheEngine().root, nullptr);
  scene->GetRoot()->ClearChildren();
  RenderingParam& p = scene->GetRenderingParam();
  p.CameraEye = VERTEX3D(0, -12, 8);
  p.CameraCenter = VERTEX3D(0, 0, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  p.RenderFlags = flags;
  p.FSAA = flags != 0;
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_Color[0] = 0.7f;
  scene->GetRoot()->AddChild(new SGRenderable(Grid(6, 0, 8).get(), m.get()));
  scene->GetRoot()->AddChild(new SGRenderable(Grid(1, 1, 2).get(), m.get()));
  scene->GetRoot()->Attatch(new LightSource_Point(VERTEX3D(2, 0, 0.5f), PixelFloat(1, 1, 1, 1), 3, 0, 0, 1),
                            scene.get());
  scene->GetRoot()->Attatch(new LightSource_Spot(), scene.get());
  scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
  scene->GetStateGraph()->DoUpdateFlush();
  scene->GetShaderManager()->SetEffectsOn(true);
  scene->GetShaderManager()->SetScene(scene.get());
  return scene;
}

bool HaveContext(benchmark::State& run) {
  if (TheEngine().context && TheEngine().context->IsCreated()) return true;
  run.SkipWithError("no off-screen rendering context");
  return false;
}

void Frame(benchmark::State& run, uint32_t flags, int width, int height) {
  if (!HaveContext(run)) return;
  ref_pointer<SceneData> scene = TestScene(flags);
  CDeferredRenderer renderer(TheEngine().context, 0);
  deferred_bench::FrameTarget out(width, height);
  out.fbo.Begin(out.target);
  TirvaneEngineAPI::IShaderState state(*scene);
  state.SetViewport(0, 0, width, height);
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.BeginFrame(state, *scene);
    renderer.Render(state, *scene);
    renderer.EndFrame();
    glFinish();
  };
  frame();  // effect variants and targets are made by the first frame
  for (auto _ : run) frame();
  out.fbo.End();
  scene->GetShaderManager()->SetEffectsOn(false);
}

void BM_EveryEffect720p(benchmark::State& s) { Frame(s, kEveryEffect, 1280, 720); }
void BM_FlagWord0720p(benchmark::State& s) { Frame(s, 0, 1280, 720); }
void BM_Whole2048(benchmark::State& s) { Frame(s, 0, 2048, 2048); }

void BM_Tiled4096Factor2(benchmark::State& run) {
  if (!HaveContext(run)) return;
  constexpr unsigned kSide = 4096;
  ref_pointer<SceneData> scene = TestScene(0);
  CDeferredRenderer renderer(TheEngine().context, 0);
  TirvaneEngineAPI::IShaderState state(*scene);
  state.SetViewport(0, 0, 1024, 1024);
  std::vector<uint8_t> image(static_cast<size_t>(kSide) * kSide * 3);
  for (auto _ : run) {
    renderer.RenderTiledImage(image.data(), nullptr, kSide, kSide, 2, *scene, state);
    glFinish();
  }
  scene->GetShaderManager()->SetEffectsOn(false);
}

BENCHMARK(BM_EveryEffect720p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlagWord0720p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tiled4096Factor2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Whole2048)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("every post effect at 1280 x 720: %.2f x the frame with flag word 0\n",
              r.Ratio("BM_EveryEffect720p", "BM_FlagWord0720p"));
  std::printf("tiled 4096 x 4096 at factor 2: %.2f x one whole 2048 x 2048 frame\n",
              r.Ratio("BM_Tiled4096Factor2/iterations:1", "BM_Whole2048"));
  return 0;
}
