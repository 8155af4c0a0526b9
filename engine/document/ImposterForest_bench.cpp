// A walk through a forest of 1,000 trees in the fast frame at 1280 x 720 on
// the headless driver: the trees drawn as imposters (one billboard each,
// all sharing the views of one tree), beside the same forest of the trees
// themselves (400 leaf triangles and a trunk each) and the frame without
// trees (the fast frame's sky and ground alone) in the same run. Every
// frame moves the eye a step along the walk (eye height 1.7, looking along
// the path); glFinish after each frame. Prints the frames per second of the
// imposter walk and its time over those of the two others.

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "document/ImposterTestTrees.h"
#include "document/SceneData.h"
#include "render/DefferedEng/DeferredBenchSupport.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/IShaderState.h"
#include "render/imposter/ImposterTexAniDriver.h"
#include "render/stategraph/SGStateGraph.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kColumns = 40, kRows = 25;  // 1,000 trees
constexpr float kSpacing = 6.0f;

using deferred_bench::TheEngine;

ref_pointer<SceneData> EmptyScene() {
  ref_pointer<SceneData> scene = new SceneData(TheEngine().root, nullptr);
  scene->GetRoot()->ClearChildren();
  return scene;
}

VERTEX3D Spot(int i) {
  return VERTEX3D(kSpacing * static_cast<float>(i % kColumns), kSpacing * static_cast<float>(i / kColumns), 0);
}

// The forest of the trees themselves.
ref_pointer<SceneData> TreeForest() {
  ref_pointer<SceneData> scene = EmptyScene();
  for (int i = 0; i < kColumns * kRows; ++i) {
    const VERTEX3D at = Spot(i);
    scene->GetRoot()->AddChild(imposter_test::Tree("tree" + std::to_string(i), at.x, at.y));
  }
  return scene;
}

// The forest of imposters: one tree's imposter made by the scene, then a
// billboard of the same material (the same views) at every spot.
ref_pointer<SceneData> ImposterForest() {
  ref_pointer<SceneData> scene = EmptyScene();
  ref_pointer<SGNode> tree = imposter_test::Tree("tree");
  scene->GetRoot()->AddChild(tree);
  ImposterGenParam options;
  options.ConvertSelector = false;
  TirvaneEngineAPI::NodeList built = scene->CreateImposters({tree}, options);
  auto* first = built.empty() ? nullptr : dynamic_cast<SGRenderable*>(built[0].get());
  if (first == nullptr) return nullptr;
  SGGeometryTri* shape = AsGeometryTri(first->Geometry().get());
  for (int i = 1; i < kColumns * kRows; ++i) {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri(*shape);
    const VERTEX3D at = Spot(i);
    for (VERTEX3D& v : g->Vertices()) v = v + at;
    g->BoundBox() = SGBoundingBox(shape->BoundBox().Min() + at, shape->BoundBox().Max() + at);
    ref_pointer<SGRenderable> billboard = new SGRenderable(g.get(), first->Material().get());
    billboard->m_Name = "ImposterRen_tree" + std::to_string(i);
    billboard->SetFlag(NodeFlag::kImposter, true);
    scene->GetRoot()->AddChild(billboard.get());
  }
  return scene;
}

enum class Forest { kImposters, kTrees, kNone };

void Walk(benchmark::State& run, Forest forest) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    run.SkipWithError("no off-screen rendering context");
    return;
  }
  deferred_bench::FrameTarget out(kWidth, kHeight);
  ref_pointer<SceneData> scene = forest == Forest::kImposters ? ImposterForest()
                                 : forest == Forest::kTrees   ? TreeForest()
                                                              : EmptyScene();
  if (!scene) {
    run.SkipWithError("no imposter was built");
    return;
  }
  scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
  scene->GetStateGraph()->DoUpdateFlush();
  CDeferredRenderer renderer(TheEngine().context, 0);
  out.fbo.Begin(out.target);
  RenderingParam& p = scene->GetRenderingParam();
  p.CameraUp = VERTEX3D(0, 0, 1);
  // Along the forest's long side between two rows, looking over it.
  float step = 0.0f;
  auto frame = [&] {
    const float x = -10.0f + std::fmod(step, kSpacing * kColumns);
    step += 0.25f;
    p.CameraEye = VERTEX3D(x, kSpacing * (kRows / 2) + 0.5f * kSpacing, 1.7f);
    p.CameraCenter = p.CameraEye + VERTEX3D(1, 0.3f, 0);
    TirvaneEngineAPI::IShaderState state(*scene);
    state.SetViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.RenderFast(state, *scene);
    glFinish();
  };
  frame();
  for (auto _ : run) frame();
  out.fbo.End();
}

void BM_WalkImposterForest(benchmark::State& s) { Walk(s, Forest::kImposters); }
void BM_WalkTreeForest(benchmark::State& s) { Walk(s, Forest::kTrees); }
void BM_WalkNoForest(benchmark::State& s) { Walk(s, Forest::kNone); }

BENCHMARK(BM_WalkImposterForest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkTreeForest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNoForest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const double ms = r.Time("BM_WalkImposterForest");
  const double ratio = r.Ratio("BM_WalkImposterForest", "BM_WalkTreeForest");
  if (ms > 0.0) {
    std::printf("walk through 1,000 imposter trees, fast frame at 1280 x 720: %.1f frames per second\n",
                1000.0 / ms);
  } else {
    std::printf("walk through 1,000 imposter trees: no figure (BM_WalkImposterForest did not run)\n");
  }
  if (ratio > 0.0) {
    std::printf("walk through 1,000 imposter trees: %.3f x the time of the 1,000 trees themselves\n", ratio);
  } else {
    std::printf("walk through 1,000 imposter trees: no ratio (BM_WalkImposterForest or BM_WalkTreeForest did "
                "not run)\n");
  }
  const double floor = r.Ratio("BM_WalkImposterForest", "BM_WalkNoForest");
  if (floor > 0.0) {
    std::printf("walk through 1,000 imposter trees: %.3f x the time of the frame without trees (sky and ground)\n",
                floor);
  } else {
    std::printf("walk through 1,000 imposter trees: no ratio to the empty frame (a run did not run)\n");
  }
  return 0;
}
