// Reading the 4.2 M texels of a 2048 x 2048 float map on one thread and on
// every thread: through GetFloatData (a use stamp per texel) beside the
// locked view that parallel code takes once.

#include <benchmark/benchmark.h>
#include <GL/glew.h>
#include <omp.h>

#include <memory>

#include "platform/Paths.h"
#include "scenegraph/materials/TextureMap.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kSide = 2048;

TextureMap& Map() {
  static CMemManager manager(GetTempFolder());
  static std::unique_ptr<TextureMap> map = [] {
    auto m = std::make_unique<TextureMap>(manager, true);
    m->AllocByInternalFormat(GL_RGBA32F, kSide, kSide);
    return m;
  }();
  return *map;
}

template <class Read>
void SumAll(benchmark::State& state, Read read) {
  const int threads = state.range(0) ? omp_get_max_threads() : 1;
  for (auto _ : state) {
    double sum = 0;
#pragma omp parallel for num_threads(threads) reduction(+ : sum)
    for (int row = 0; row < kSide; ++row)
      for (int col = 0; col < kSide; ++col) sum += read(row, col).r;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["threads"] = threads;
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void GetFloatDataPerTexel(benchmark::State& state) {
  TextureMap& map = Map();
  CMemObjLocker pin(&map);
  CMemManager::BeginParallel();
  SumAll(state, [&map](int row, int col) { return map.GetFloatData(row, col); });
  CMemManager::EndParallel();
}

void LockedView(benchmark::State& state) {
  TextureMap::TexelView view(Map(), false);
  CMemManager::BeginParallel();
  SumAll(state, [&view](int row, int col) { return view.Get(row, col); });
  CMemManager::EndParallel();
}

BENCHMARK(GetFloatDataPerTexel)->Arg(0)->Arg(1)->ArgName("all_threads")->Unit(benchmark::kMillisecond);
BENCHMARK(LockedView)->Arg(0)->Arg(1)->ArgName("all_threads")->Unit(benchmark::kMillisecond);

}  // namespace

TIRVANE_BENCHMARK_MAIN()
