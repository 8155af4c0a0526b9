// Editing many objects: selecting every child of the root, hiding them,
// undoing that, selecting them again, deleting them and undoing the delete,
// through the operation engine on a scene of N boxes.
//
// The reference, run in the same process, is the same work on 1,000 boxes;
// the program prints the time per box at each size over the reference's.
// Linear work keeps those ratios near 1 as N grows to 100,000.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "foundation/core/MemManager.h"
#include "testing/BenchmarkTimes.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using editing_test::BoxNames;

void BM_SelectHideDeleteAndUndo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<editing_test::EditingScene>(BoxNames(n));
    auto& engine = scene->Engine();
    state.ResumeTiming();
    engine.SelectAll();
    engine.HideSelection();
    engine.Undo();
    engine.SelectAll();
    engine.DeleteObject(engine.GetSelection());
    engine.Undo();
    state.PauseTiming();
    if (scene->scene->GetRoot()->Children().size() != static_cast<size_t>(n)) state.SkipWithError("lost boxes");
    scene.reset();
    state.ResumeTiming();
  }
}

// Fewer repetitions as the scene grows: each run builds its own scene.
BENCHMARK(BM_SelectHideDeleteAndUndo)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SelectHideDeleteAndUndo)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SelectHideDeleteAndUndo)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  CMemManager memory;
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = reporter.Time("BM_SelectHideDeleteAndUndo/1000/iterations:20") / 1000.0;
  for (auto [n, runs] : {std::pair{10000, 4}, std::pair{100000, 1}}) {
    const std::string name = "BM_SelectHideDeleteAndUndo/" + std::to_string(n) + "/iterations:" + std::to_string(runs);
    const double per = reporter.Time(name) / n;
    std::printf("%d boxes: time per box over 1000 boxes' %.2f\n", n, reference > 0 ? per / reference : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
