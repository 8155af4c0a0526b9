// Converting a forest to imposters at two sizes, N and 2N small trees side
// by side under the root (a trunk and one renderable of four leaves each;
// one cluster quad of 8 x 8 texels a tree, so the snapshots stay small):
// the swap of the trees for their imposters, the state graph's update of
// the instances that left and came, the textures and the material library
// refreshed. Prints the time of 2N over that of N; linear work gives
// about 2.
//
// Sizes: --convert_trees=N (default 50,000, so the larger run is 10^5 trees).

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/ImposterTestTrees.h"
#include "document/SceneData.h"
#include "render/DefferedEng/DeferredBenchSupport.h"
#include "render/stategraph/SGStateGraph.h"
#include "testing/BenchmarkTimes.h"

namespace {

using deferred_bench::TheEngine;

int g_trees = 50000;

void Convert(benchmark::State& run) {
  if (!TheEngine().context || !TheEngine().context->IsCreated()) {
    run.SkipWithError("no off-screen rendering context");
    return;
  }
  const int count = static_cast<int>(run.range(0));
  for (auto _ : run) {
    run.PauseTiming();
    ref_pointer<SceneData> scene = new SceneData(TheEngine().root, nullptr);
    scene->GetRoot()->ClearChildren();
    TirvaneEngineAPI::NodeList trees;
    for (int i = 0; i < count; ++i) {
      ref_pointer<SGNode> tree =
          imposter_test::Tree("tree" + std::to_string(i), 4.0f * static_cast<float>(i % 300),
                              4.0f * static_cast<float>(i / 300), 4);
      scene->GetRoot()->AddChild(tree);
      trees.push_back(tree);
    }
    scene->GetStateGraph()->BuildStateGraph(scene->GetRoot());
    scene->GetStateGraph()->DoUpdateFlush();
    ImposterGenParam options;
    options.ClusterCount = 1;
    options.TextureSize = 8;
    run.ResumeTiming();
    const TirvaneEngineAPI::NodeList built = scene->CreateImposters(trees, options);
    scene->GetStateGraph()->DoUpdateFlush();
    run.PauseTiming();
    if (built.size() != trees.size()) run.SkipWithError("the trees were not converted");
    trees.clear();
    scene = nullptr;
    run.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--convert_trees=", 16) == 0) g_trees = std::max(1, std::atoi(argv[i] + 16));
  benchmark::RegisterBenchmark("Convert", Convert)
      ->Arg(g_trees)
      ->Arg(2 * g_trees)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const std::string small = "Convert/" + std::to_string(g_trees) + "/iterations:1";
  const std::string large = "Convert/" + std::to_string(2 * g_trees) + "/iterations:1";
  const double ratio = r.Ratio(large, small);
  if (ratio > 0.0) {
    std::printf("converting %d trees to imposters takes %.2f x the time of %d (linear: about 2)\n", 2 * g_trees,
                ratio, g_trees);
  } else {
    std::printf("converting trees to imposters: no ratio (a run did not run)\n");
  }
  return 0;
}
