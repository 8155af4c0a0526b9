// The render state graph at scale, on the headless driver.
//
// Build and flush: BuildStateGraph followed by DoUpdateFlush (filing every
// instance, pruning, building the vertex and merged buffers) at 10,000 and
// 100,000 instances, beside the reference: collecting the same instances
// from the tree. After the runs the program prints the growth ratio (linear
// is x10) and the time over the reference at the same size.
//
// Fast frame: one RenderFast of a 1,000,000-triangle scene at 1280 x 720
// (glFinish after each frame: the driver drops frames nobody waits for),
// beside the reference: the same triangles drawn from one buffer by one
// glDrawElements.
//
// Single edit: in a filed scene of 10,000 and of 100,000 instances, one
// instance unfiled and filed again, each followed by a flush (what deleting
// or adding one object costs the next frame). The program prints the growth
// ratio (x1 would be independent of the scene; the prune walks the graph's
// nodes, which grow far slower than its instances).
//
// The scenes: instances of 40 geometries (half of 12 triangles, merged;
// half of 600, drawn per instance) in 16 materials, scattered in a box.

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "document/SceneData.h"
#include "platform/Random.h"
#include "render/DefferedEng/DeferredBenchSupport.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "testing/BenchmarkTimes.h"

namespace {

using deferred_bench::TheEngine;

float Random01() { return static_cast<float>(NextRand()) / 32767.0f; }

// A patch of cells x cells squares (2 cells^2 triangles).
ref_pointer<SGGeometryTri> Patch(int cells, float size) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
      g->Vertices().push_back({u * size, v * size, 0.1f * size * u * v});
      g->Normals().push_back({0, 0, 1});
    }
  deferred_bench::AddGridTriangles(*g, cells);
  g->ReBuildBoundBox();
  return g;
}

// n instances; small (12-triangle) and large geometry in the given share.
ref_pointer<SceneData> SceneOf(int n, int largeCells, float largeShare) {
  SeedRand(7);
  ref_pointer<SceneData> scene = new SceneData(TheEngine().root, nullptr);
  scene->GetRoot()->ClearChildren();
  std::vector<ref_pointer<SGGeometryTri>> small, large;
  for (int i = 0; i < 20; ++i) {
    small.push_back(Patch(2, 1.0f + 0.1f * i));
    small.back()->Indices().resize(12 * 3);  // 12 triangles
    large.push_back(Patch(largeCells, 2.0f + 0.1f * i));
  }
  std::vector<ref_pointer<SGAdvanceMaterial>> materials;
  for (int i = 0; i < 16; ++i) {
    materials.push_back(new SGAdvanceMaterial());
    materials.back()->m_Color[0] = i / 16.0f;
  }
  const float side = 10.0f * std::sqrt(static_cast<float>(n));
  for (int i = 0; i < n; ++i) {
    const bool big = Random01() < largeShare;
    SGGeometryTri* g = (big ? large : small)[i % 20].get();
    ref_pointer<SGRenderable> r = new SGRenderable(g, materials[i % 16].get());
    r->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(Random01() * side, Random01() * side, Random01() * 10.0f);
    scene->GetRoot()->AddChild(r.get());
  }
  return scene;
}

void BM_CollectReference(benchmark::State& state) {
  ref_pointer<SceneData> scene = SceneOf(static_cast<int>(state.range(0)), 10, 0.5f);
  for (auto _ : state) {
    SGRenIncCollector collector(1);
    scene->GetRoot()->accept(collector);
    benchmark::DoNotOptimize(collector.m_Instances.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildAndFlush(benchmark::State& state) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    state.SkipWithError("no off-screen rendering context");
    return;
  }
  ref_pointer<SceneData> scene = SceneOf(static_cast<int>(state.range(0)), 10, 0.5f);
  RavelStateGraph::SGStateGraph& graph = *scene->GetStateGraph();
  for (auto _ : state) {
    graph.BuildStateGraph(scene->GetRoot());
    graph.DoUpdateFlush();
    glFinish();
  }
  if (graph.InstanceCount() != static_cast<size_t>(state.range(0))) state.SkipWithError("instances lost");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SingleEdit(benchmark::State& state) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    state.SkipWithError("no off-screen rendering context");
    return;
  }
  ref_pointer<SceneData> scene = SceneOf(static_cast<int>(state.range(0)), 10, 0.5f);
  RavelStateGraph::SGStateGraph& graph = *scene->GetStateGraph();
  graph.BuildStateGraph(scene->GetRoot());
  graph.DoUpdateFlush();
  SGRenIncCollector collector(1);
  scene->GetRoot()->accept(collector);
  size_t next = 0;
  for (auto _ : state) {
    TirvaneEngineAPI::RenIncList one;
    one.emplace_back(collector.m_Instances[next++ % collector.m_Instances.size()].get());
    graph.AddUpdateRequest(RavelStateGraph::kRequestRemove, one);
    graph.DoUpdateFlush();
    graph.AddUpdateRequest(RavelStateGraph::kRequestAdd, one);
    graph.DoUpdateFlush();
  }
  glFinish();
  if (graph.InstanceCount() != static_cast<size_t>(state.range(0))) state.SkipWithError("instances lost");
}

// About 1,000,000 triangles: 6,500 instances, 95% of 162 triangles (9 x 9
// cells, drawn per instance) and the rest of 12 (merged).
constexpr int kFrameInstances = 6500;
constexpr int kFrameCells = 9;
constexpr int kWidth = 1280, kHeight = 720;

// The frame's target: no stencil is needed here.
struct FrameTarget : deferred_bench::FrameTarget {
  FrameTarget() : deferred_bench::FrameTarget(kWidth, kHeight, false) {}
};

int CountTriangles(SceneData& scene) {
  SGRenIncCollector collector(1);
  scene.GetRoot()->accept(collector);
  return collector.m_iTotalTriangles;
}

void BM_FastFrame(benchmark::State& state) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    state.SkipWithError("no off-screen rendering context");
    return;
  }
  ref_pointer<SceneData> scene = SceneOf(kFrameInstances, kFrameCells, 0.95f);
  RenderingParam& p = scene->GetRenderingParam();
  const float side = 10.0f * std::sqrt(static_cast<float>(kFrameInstances));
  p.CameraEye = VERTEX3D(side * 0.5f, -side * 0.2f, side * 0.9f);
  p.CameraCenter = VERTEX3D(side * 0.5f, side * 0.5f, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
  scene->GetStateGraph()->DoUpdateFlush();
  FrameTarget frame;
  frame.fbo.Begin(frame.target);
  TirvaneEngineAPI::IShaderState shaderState(*scene);
  shaderState.SetViewport(0, 0, kWidth, kHeight);
  CDeferredRenderer renderer(TheEngine().context, 0);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.RenderFast(shaderState, *scene);
    glFinish();
  }
  frame.fbo.End();
  state.counters["triangles"] = CountTriangles(*scene);
}

// The same number of triangles from one buffer, one draw call.
void BM_RawDrawReference(benchmark::State& state) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    state.SkipWithError("no off-screen rendering context");
    return;
  }
  ref_pointer<SceneData> scene = SceneOf(kFrameInstances, kFrameCells, 0.95f);
  const int triangles = CountTriangles(*scene);
  const int cells = static_cast<int>(std::sqrt(triangles / 2.0));
  ref_pointer<SGGeometryTri> all = Patch(cells, 1000.0f);
  ref_pointer<CVertexBufferObjects> buffers = all->GenerateVBO();
  FrameTarget frame;
  frame.fbo.Begin(frame.target);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1000, 0, 1000, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  buffers->Bind(0x103);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    buffers->Draw();
    glFinish();
  }
  buffers->Unbind(0x103);
  frame.fbo.End();
  state.counters["triangles"] = all->PrimitiveCount();
}

BENCHMARK(BM_CollectReference)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndFlush)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleEdit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDrawReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const double small = r.Time("BM_BuildAndFlush/10000"), large = r.Time("BM_BuildAndFlush/100000");
  if (small > 0 && large > 0)
    std::printf("build and flush  10000 -> 100000 instances: time x%.2f (linear x10.00); %.2f x the reference at "
                "100000\n",
                large / small, large / r.Time("BM_CollectReference/100000"));
  const double edit = r.Time("BM_SingleEdit/10000"), bigEdit = r.Time("BM_SingleEdit/100000");
  if (edit > 0 && bigEdit > 0)
    std::printf("one instance out and in  10000 -> 100000 instances: time x%.2f (independent of the scene x1.00)\n",
                bigEdit / edit);
  const double fast = r.Time("BM_FastFrame"), raw = r.Time("BM_RawDrawReference");
  if (fast > 0 && raw > 0)
    std::printf("fast frame 1280 x 720: %.2f x the one-draw reference of as many triangles\n", fast / raw);
  benchmark::Shutdown();
  return 0;
}
