// The state-graph counters at scale: one batch count and one instance count
// over hand-built graphs of 10,000 and 100,000 leaves (half drawn per
// instance, half merged, one instance each), beside the reference: the
// plain walk of the same graph by a visitor that counts nothing. After the
// runs the program prints the growth ratio (linear is x10) and the time over
// the reference.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "render/stategraph/StateGraphCounters.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "testing/BenchmarkTimes.h"

namespace {

using namespace RavelStateGraph;

// Leaves under 100 material nodes under one effect node.
struct Graph {
  explicit Graph(int leaves) {
    root = new SGStateNodeTransparent(nullptr, 0);
    SGStateNode* effect = new SGStateNodeCgFX(nullptr, 0, {});
    root->AddChild(effect);
    std::vector<SGStateNode*> materials;
    for (int m = 0; m < 100; ++m) {
      materials.push_back(new SGStateNodeCgFXMat(nullptr, nullptr, nullptr));
      effect->AddChild(materials.back());
    }
    for (int i = 0; i < leaves; ++i) {
      SGStateNode* leaf = (i % 2) ? static_cast<SGStateNode*>(new SGStateNodeMergedRens(nullptr, 0.0f))
                                  : new SGStateNodeSameGeometry(nullptr, geometry.get(), false);
      renderables.push_back(new SGRenderable(geometry.get(), nullptr));
      ref_pointer<SGRenderableInstance> instance =
          new SGRenderableInstance(SGRenderableInstance::NodePath{renderables.back().get()});
      leaf->AddInstance(instance.get());
      materials[static_cast<size_t>(i) % materials.size()]->AddChild(leaf);
    }
  }
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  std::vector<ref_pointer<SGRenderable>> renderables;
  ref_pointer<SGStateNode> root;
};

Graph& GraphOf(int leaves) {
  static std::map<int, std::unique_ptr<Graph>> graphs;
  std::unique_ptr<Graph>& g = graphs[leaves];
  if (!g) g = std::make_unique<Graph>(leaves);
  return *g;
}

void BM_Counters(benchmark::State& state) {
  Graph& g = GraphOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SGStateBatchCounter batches;
    SGStateNodeStaticCounter sums;
    g.root->accept(batches);
    g.root->accept(sums);
    benchmark::DoNotOptimize(batches.m_Count + sums.m_Merged);
  }
}

void BM_WalkReference(benchmark::State& state) {
  Graph& g = GraphOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SGStateNodeVisitor first, second;
    g.root->accept(first);
    g.root->accept(second);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Counters)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkReference)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const double small = r.Time("BM_Counters/10000"), large = r.Time("BM_Counters/100000");
  if (small > 0 && large > 0)
    std::printf("state-graph counts  10000 -> 100000 leaves: time x%.2f (linear x10.00); %.2f x the plain walk at "
                "100000\n",
                large / small, r.Ratio("BM_Counters/100000", "BM_WalkReference/100000"));
  benchmark::Shutdown();
  return 0;
}
