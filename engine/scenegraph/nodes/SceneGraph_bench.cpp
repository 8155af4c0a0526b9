// World bounds and instance collection over a generated tree of 10,000
// renderables in 100 groups (100,000 and 1,000,000 triangles), beside the
// reference: a brute-force loop that carries every corner of the same
// triangles by its world matrix into one box. The complexity lines show how
// each grows from 100,000 to 1,000,000 triangles.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/Random.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kGroups = 100;
constexpr int kPerGroup = 100;  // 10,000 renderables

float Jitter() { return static_cast<float>(NextRand() % 1000) * 0.001f; }

struct Scene {
  ref_pointer<SGNode> root = new SGNode();
  std::vector<ref_pointer<SGRenderable>> renderables;
  std::vector<MATH_LIB::Matrixd> worlds;  // of each renderable, for the reference loop
};

// Each renderable holds its own strip of trianglesEach triangles, placed by
// a translation on the group and on the renderable.
std::unique_ptr<Scene> BuildScene(int triangles) {
  auto scene = std::make_unique<Scene>();
  const int trianglesEach = triangles / (kGroups * kPerGroup);
  SeedRand(7);
  for (int g = 0; g < kGroups; ++g) {
    SGNode* group = scene->root->AddChild(new SGNode());
    group->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(static_cast<float>(g % 10) * 50, 0,
                                                                 static_cast<float>(g / 10) * 50);
    for (int r = 0; r < kPerGroup; ++r) {
      ref_pointer<SGGeometryTri> geo = new SGGeometryTri();
      std::vector<VERTEX3D> corners;
      corners.reserve(3 * trianglesEach);
      for (int t = 0; t < trianglesEach; ++t) {
        const float x = static_cast<float>(t) * 0.1f;
        corners.insert(corners.end(), {{x, Jitter(), 0}, {x + 0.1f, Jitter(), 0}, {x, Jitter(), 1}});
      }
      geo->SetBuffer3D(GeoAttr::kPosition, corners);
      ref_pointer<SGRenderable> ren = new SGRenderable(geo.get(), nullptr);
      ren->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, static_cast<float>(r), 0);
      group->AddChild(ren);
      scene->worlds.push_back(*ren->GetTransform() * *group->GetTransform());
      scene->renderables.push_back(ren);
    }
  }
  return scene;
}

Scene& SceneOf(int triangles) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  auto& s = scenes[triangles];
  if (!s) s = BuildScene(triangles);
  return *s;
}

// Every box empty again, geometry boxes included, so that the bounds are
// built from the vertices.
void DirtyEverything(Scene& s) {
  s.root->DirtyBoundBox();
  for (auto& g : s.root->Children()) g->DirtyBoundBox();
  for (auto& r : s.renderables) {
    r->DirtyBoundBox();
    r->Geometry()->BoundBox().MakeEmpty();
  }
}

void BM_WorldBounds(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    DirtyEverything(s);
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.root->GetBoundingBox());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_CollectInstances(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SGRenIncCollector collector(1);
    s.root->accept(collector);
    benchmark::DoNotOptimize(collector.m_Instances.data());
    if (collector.m_Instances.size() != s.renderables.size()) state.SkipWithError("instances missing");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

// Reference: every corner of every triangle through its world matrix into
// one box, without the tree.
void BM_BruteForceBounds(benchmark::State& state) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SGBoundingBox box;
    for (size_t i = 0; i < s.renderables.size(); ++i) {
      auto* geo = static_cast<SGGeometryTri*>(s.renderables[i]->Geometry().get());
      for (const VERTEX3D& v : geo->Vertices()) box.AddPoint(v * s.worlds[i]);
    }
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_BruteForceBounds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_WorldBounds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CollectInstances)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

TIRVANE_BENCHMARK_MAIN()
