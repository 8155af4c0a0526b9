// Vertex welding of 10,000,000 corners (an unindexed skinned grid: every
// vertex shared by about six corners, with normals, texture coordinates,
// weights and joints) on the whole OpenMP team beside the same work on one
// thread in the same process. After the table: the speed-up, one thread's
// time / the team's.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>

#include "exchange/VertexWeld.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kCorners = 10'000'002;  // whole triangles

struct Corners {
  std::vector<VERTEX3D> positions, normals;
  std::vector<VERTEX2D> uvs;
  std::vector<std::array<float, 4>> weights;
  std::vector<std::array<int32_t, 4>> joints;

  Corners() {
    const int side = 1291;  // quads per row: about 10 M corners in all
    positions.reserve(kCorners);
    for (int q = 0; static_cast<int>(positions.size()) < kCorners; ++q) {
      const int x = q % side, y = q / side;
      const int corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
      for (const auto& c : corner) {
        if (static_cast<int>(positions.size()) == kCorners) break;
        const float fx = static_cast<float>(x + c[0]), fy = static_cast<float>(y + c[1]);
        positions.push_back({fx, fy, std::sin(fx * 0.05f)});
        normals.push_back({-std::cos(fx * 0.05f) * 0.05f, 0, 1});
        uvs.push_back({fx / side, fy / side});
        const float w = (x + c[0]) % 7 / 7.0f;
        weights.push_back({w, 1 - w, 0, 0});
        joints.push_back({(x + c[0]) / 64, (x + c[0]) / 64 + 1, 0, 0});
      }
    }
  }
  WeldInput Input() const {
    return {positions.data(), normals.data(), uvs.data(), weights.data(), joints.data(),
            static_cast<int>(positions.size())};
  }
};

const Corners& TheCorners() {
  static const Corners corners;
  return corners;
}

void Weld(benchmark::State& state, int threads) {
  const Corners& corners = TheCorners();
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads > 0 ? threads : before);
  int vertices = 0;
  WeldOutput out;  // reused, as a loader welding mesh after mesh does
  for (auto _ : state) {
    vertices = WeldVertices(corners.Input(), out);
    benchmark::DoNotOptimize(out.indices.data());
  }
  omp_set_num_threads(before);
  state.counters["corners"] = static_cast<double>(corners.positions.size());
  state.counters["vertices"] = vertices;
  state.counters["threads"] = threads > 0 ? threads : before;
}

void WeldOneThread(benchmark::State& state) { Weld(state, 1); }
void WeldAllThreads(benchmark::State& state) { Weld(state, 0); }

BENCHMARK(WeldOneThread)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(WeldAllThreads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (const double r = reporter.Ratio("WeldOneThread", "WeldAllThreads")) {
    std::printf("speed-up of %d threads against one: %.2f\n", omp_get_max_threads(), r);
  }
  benchmark::Shutdown();
  return 0;
}
