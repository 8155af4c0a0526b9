// Rasterising lightmap triangles: the walk along each row's span against
// the reference walk over every texel of the triangle's box, on one thread.
//   BM_Span/<shape>, BM_Box/<shape>   a 2048² map's worth of triangles:
//                                     0 long diagonal slivers (about 1 texel
//                                     thick), 1 ordinary chart triangles
//   span_over_box                     time of the span walk / the box walk
//                                     for the same triangles (want < 1 for
//                                     slivers, about 1 for the others)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "lightmap/input/TexelRaster.h"
#include "platform/Random.h"
#include "testing/BenchmarkTimes.h"

namespace {

using LightMapRaster::Triangle;

constexpr int kSize = 2048;

// Shape 0: 2,000 slivers from one map edge towards the opposite one, one
// texel thick; shape 1: 200,000 triangles of about 20 texels, tiling
// the map.
const std::vector<Triangle>& Triangles(int shape) {
  static std::vector<Triangle> lists[2];
  std::vector<Triangle>& list = lists[shape];
  if (!list.empty()) return list;
  SeedRand(7);
  auto unit = [] { return (NextRand() % 10001) / 10000.0f; };
  if (shape == 0) {
    for (int n = 0; n < 2000; ++n) {
      Triangle t;
      const VERTEX2D a(unit() * 0.1f, unit()), b(0.9f + unit() * 0.1f, unit());
      const VERTEX2D d = b - a;
      const float s = 1.0f / (std::sqrt(d.x * d.x + d.y * d.y) * kSize);
      t.uv[0] = a;
      t.uv[1] = b;
      t.uv[2] = VERTEX2D(a.x - d.y * s + d.x * 0.5f, a.y + d.x * s + d.y * 0.5f);
      if (LightMapRaster::SetRange(t, kSize, kSize)) list.push_back(t);
    }
  } else {
    const float cell = 6.0f / kSize;
    for (int n = 0; n < 200000; ++n) {
      Triangle t;
      const VERTEX2D a(unit() * (1 - cell), unit() * (1 - cell));
      t.uv[0] = a;
      t.uv[1] = VERTEX2D(a.x + cell * (0.5f + unit() * 0.5f), a.y + cell * unit() * 0.3f);
      t.uv[2] = VERTEX2D(a.x + cell * unit() * 0.3f, a.y + cell * (0.5f + unit() * 0.5f));
      if (LightMapRaster::SetRange(t, kSize, kSize)) list.push_back(t);
    }
  }
  return list;
}

// The reference: every texel of the box tested.
long long BoxWalk(const Triangle& t) {
  const LightMapRaster::Weights weights(t, kSize, kSize);
  if (!weights.Valid()) return 0;
  long long hits = 0;
  VERTEX3D w;
  for (int r = t.row0; r < t.row1; ++r)
    for (int c = t.col0; c < t.col1; ++c) hits += weights.Inside(r, c, w);
  return hits;
}

void BM_Box(benchmark::State& state) {
  const std::vector<Triangle>& tris = Triangles(static_cast<int>(state.range(0)));
  long long hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Triangle& t : tris) hits += BoxWalk(t);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["texels"] = static_cast<double>(hits);
}

void BM_Span(benchmark::State& state) {
  const std::vector<Triangle>& tris = Triangles(static_cast<int>(state.range(0)));
  long long hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Triangle& t : tris)
      hits += LightMapRaster::ForEachTexelOf(t, kSize, kSize, 0, kSize, [](int, int, const VERTEX3D&) { return true; });
    benchmark::DoNotOptimize(hits);
  }
  state.counters["texels"] = static_cast<double>(hits);
}

BENCHMARK(BM_Box)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Span)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("span_over_box slivers %.3f, chart triangles %.3f\n", reporter.Ratio("BM_Span/0", "BM_Box/0"),
              reporter.Ratio("BM_Span/1", "BM_Box/1"));
  benchmark::Shutdown();
  return 0;
}
