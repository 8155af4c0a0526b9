// IES lookups per second: GetIntensity towards 4,096 fixed directions on a
// full-circle distribution of 5-degree steps (37 x 72 values), beside the
// reference: turning the same directions into the two angles alone (the
// trigonometry every lookup starts with). The program prints the ratio.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "objects/ies/IesLuminaire.h"
#include "platform/Random.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kDirections = 4096;

const std::vector<VERTEX3D>& Directions() {
  static std::vector<VERTEX3D> directions = [] {
    std::vector<VERTEX3D> out;
    SeedRand(5);
    while (out.size() < kDirections) {
      VERTEX3D d((NextRand() % 2001 - 1000) / 1000.0f, (NextRand() % 2001 - 1000) / 1000.0f,
                 (NextRand() % 2001 - 1000) / 1000.0f);
      if (d.normalize() > 0.1f) out.push_back(d);
    }
    return out;
  }();
  return directions;
}

const IesLuminaire& Luminaire() {
  static IesLuminaire* luminaire = [] {
    std::vector<float> vertical, horizontal;
    for (int v = 0; v <= 180; v += 5) vertical.push_back(float(v));
    for (int h = 0; h <= 360; h += 5) horizontal.push_back(float(h));
    std::vector<IesLuminaire::Row> rows(horizontal.size(), IesLuminaire::Row(vertical.size()));
    for (size_t h = 0; h < rows.size(); ++h)
      for (size_t v = 0; v < vertical.size(); ++v) rows[h][v] = 1000.0f + 10.0f * std::sin(h * 0.1f + v * 0.3f);
    auto* l = new IesLuminaire();
    l->AddRef();
    l->BuildDistribution(vertical, int(vertical.size()), horizontal, int(horizontal.size()), rows);
    return l;
  }();
  return *luminaire;
}

void BM_AnglesReference(benchmark::State& state) {
  const auto& directions = Directions();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const VERTEX3D& d : directions)
      sum += std::atan2(std::sqrt(d.x * d.x + d.y * d.y), -d.z) + std::atan2(d.y, d.x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDirections);
}

void BM_IesLookup(benchmark::State& state) {
  const auto& directions = Directions();
  const IesLuminaire& l = Luminaire();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const VERTEX3D& d : directions) sum += l.GetIntensity(d, 0.0f, 0.0f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDirections);
}

BENCHMARK(BM_AnglesReference);
BENCHMARK(BM_IesLookup);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double lookup = reporter.Time("BM_IesLookup"), angles = reporter.Time("BM_AnglesReference");
  if (lookup > 0.0 && angles > 0.0)
    std::printf("IES lookups: %.1f M/s; %.2f x the time of the angles alone\n", kDirections / lookup * 1e3,
                lookup / angles);
  benchmark::Shutdown();
  return 0;
}
