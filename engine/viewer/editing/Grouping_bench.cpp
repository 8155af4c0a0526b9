// Grouping and exploding many objects: every child of the root is selected,
// grouped under one new node, and the group exploded again, through the
// operation engine on a scene of N boxes.
//
// The reference, run in the same process, is the same work on 1,000 boxes;
// the program prints the time per box at 4,000 and 10,000 boxes over the
// reference's. Linear work keeps those ratios near 1.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "foundation/core/MemManager.h"
#include "testing/BenchmarkTimes.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using editing_test::BoxNames;

void BM_GroupAndExplode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<editing_test::EditingScene>(BoxNames(n));
    auto& engine = scene->Engine();
    state.ResumeTiming();
    engine.SelectAll();
    engine.MakeComponent();
    engine.ExplodeSelection();
    state.PauseTiming();
    if (scene->scene->GetRoot()->Children().size() != static_cast<size_t>(n)) state.SkipWithError("lost boxes");
    scene.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_GroupAndExplode)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GroupAndExplode)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupAndExplode)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  CMemManager memory;
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = reporter.Time("BM_GroupAndExplode/1000/iterations:10") / 1000.0;
  for (auto [n, runs] : {std::pair{4000, 3}, std::pair{10000, 2}}) {
    const std::string name = "BM_GroupAndExplode/" + std::to_string(n) + "/iterations:" + std::to_string(runs);
    const double per = reporter.Time(name) / n;
    std::printf("%d boxes: time per box over 1000 boxes' %.2f\n", n, reference > 0 ? per / reference : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
