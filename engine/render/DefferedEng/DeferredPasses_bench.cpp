// Where the deferred frame's time goes, on the headless driver at 1280 x 720:
// the frame of the test scene (a floor, a box, a small glass pane, one point
// and one spot light) with flag word 0 and with every post effect on (HDR,
// ambient occlusion, depth of field, star, edge enhancement), beside the fast
// forward frame of the same scene and the fill floor (one full-screen quad)
// in the same run. After the table: each frame over the fast frame and over
// the floor, and the mean time of every pass of the chain (glFinish after
// each pass: the driver drops work nobody waits for).

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api/EngineRoot.h"
#include "document/SceneData.h"
#include "objects/lights/LightSources.h"
#include "render/DefferedEng/DeferredBenchSupport.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr uint32_t kEveryEffect = RenderingParam::kFlagHDR | RenderingParam::kFlagSSAO | RenderingParam::kFlagDOF |
                                  RenderingParam::kFlagSTAR | RenderingParam::kFlagEnhanceEdge;

using deferred_bench::Grid;
using deferred_bench::TheEngine;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ref_pointer<SceneData> TestScene(uint32_t flags) {
  ref_pointer<SceneData> scene = new SceneData(TheEngine().root, nullptr);
  scene->GetRoot()->ClearChildren();
  RenderingParam& p = scene->GetRenderingParam();
  p.CameraEye = VERTEX3D(0, -12, 8);
  p.CameraCenter = VERTEX3D(0, 0, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  p.RenderFlags = flags;
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_Color[0] = 0.7f;
  ref_pointer<SGAdvanceMaterial> glass = new SGAdvanceMaterial();
  glass->m_Color[2] = 0.9f;
  glass->m_Color[3] = 0.5f;
  glass->m_FeatureMask |= MaterialFeature::kTransparent;
  scene->GetRoot()->AddChild(new SGRenderable(Grid(6, 0, 8).get(), m.get()));
  scene->GetRoot()->AddChild(new SGRenderable(Grid(1, 1, 2).get(), m.get()));
  scene->GetRoot()->AddChild(new SGRenderable(Grid(0.5f, 2, 1).get(), glass.get()));
  scene->GetRoot()->Attatch(new LightSource_Point(VERTEX3D(2, 0, 0.5f), PixelFloat(1, 1, 1, 1), 3, 0, 0, 1),
                            scene.get());
  scene->GetRoot()->Attatch(new LightSource_Spot(), scene.get());
  scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
  scene->GetStateGraph()->DoUpdateFlush();
  return scene;
}

// Mean seconds of each pass (by its description) over the timed frames.
std::map<std::string, std::map<std::string, double>>& PassTimes() {
  static std::map<std::string, std::map<std::string, double>> times;
  return times;
}

enum class Kind { kFloor, kFast, kFull };

void Frame(benchmark::State& run, Kind kind, uint32_t flags, const char* name) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    run.SkipWithError("no off-screen rendering context");
    return;
  }
  ref_pointer<SceneData> scene = TestScene(flags);
  scene->GetShaderManager()->SetEffectsOn(kind == Kind::kFull);
  scene->GetShaderManager()->SetScene(scene.get());
  CDeferredRenderer renderer(TheEngine().context, 0);
  deferred_bench::FrameTarget out(kWidth, kHeight);
  out.fbo.Begin(out.target);
  TirvaneEngineAPI::IShaderState state(*scene);
  state.SetViewport(0, 0, kWidth, kHeight);
  std::map<std::string, double> passes;
  double mark = 0.0;
  int frames = 0, index = 0;
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (kind == Kind::kFloor) {
      glDisable(GL_DEPTH_TEST);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glColor4f(0.5f, 0.6f, 0.7f, 1.0f);
      glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glEnable(GL_DEPTH_TEST);
    } else if (kind == Kind::kFull) {
      renderer.BeginFrame(state, *scene);
      glFinish();
      mark = Seconds();
      index = 0;
      renderer.Render(state, *scene);
      renderer.EndFrame();
    } else {
      renderer.RenderFast(state, *scene);
    }
    glFinish();
  };
  frame();  // effect variants and targets are made by the first frame
  if (kind == Kind::kFull) {
    renderer.GetEffectsProcessor()->SetPassObserver([&](const CSubProcessor& pass) {
      glFinish();
      const double now = Seconds();
      char order[16];
      std::snprintf(order, sizeof order, "%2d ", ++index);
      passes[order + pass.Describe()] += now - mark;
      mark = now;
    });
  }
  for (auto _ : run) {
    frame();
    ++frames;
  }
  if (kind == Kind::kFull) {
    renderer.GetEffectsProcessor()->SetPassObserver(nullptr);
    for (auto& [pass, seconds] : passes) PassTimes()[name][pass] = seconds / std::max(frames, 1);
  }
  out.fbo.End();
  scene->GetShaderManager()->SetEffectsOn(false);
}

void BM_FillFloor(benchmark::State& s) { Frame(s, Kind::kFloor, 0, "floor"); }
void BM_FastFrame(benchmark::State& s) { Frame(s, Kind::kFast, 0, "fast"); }
void BM_FullFrame(benchmark::State& s) { Frame(s, Kind::kFull, 0, "flag word 0"); }
void BM_FullFrameEveryEffect(benchmark::State& s) { Frame(s, Kind::kFull, kEveryEffect, "every post effect"); }

BENCHMARK(BM_FillFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameEveryEffect)->Unit(benchmark::kMillisecond);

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
  PrintRatio(r, "full frame (flag word 0)", "BM_FullFrame", "BM_FastFrame", "the fast frame");
  PrintRatio(r, "full frame (flag word 0)", "BM_FullFrame", "BM_FillFloor", "the fill floor");
  PrintRatio(r, "full frame (every post effect)", "BM_FullFrameEveryEffect", "BM_FastFrame", "the fast frame");
  PrintRatio(r, "full frame (every post effect)", "BM_FullFrameEveryEffect", "BM_FillFloor", "the fill floor");
  PrintRatio(r, "fast frame", "BM_FastFrame", "BM_FillFloor", "the fill floor");
  for (const auto& [frame, passes] : PassTimes()) {
    std::printf("passes of the full frame, %s (ms each):\n", frame.c_str());
    for (const auto& [pass, seconds] : passes) std::printf("  %8.2f  %s\n", seconds * 1000.0, pass.c_str());
  }
  return 0;
}
