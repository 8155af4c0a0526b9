// Save and load throughput of a scene file holding 50 MiB of geometry-like
// data (a line list of vertex positions), beside raw zlib level 1 on the same
// bytes in the same process.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "SceneFileTestSupport.h"
#include "SerializeKQVFile.h"
#include "platform/Paths.h"

namespace {

using namespace FileSerializer;

constexpr size_t kGeometryBytes = 50u << 20;

// A gently curved grid of positions, as an imported model's vertices are.
std::vector<VERTEX3D> MakeGeometry() {
  std::vector<VERTEX3D> points(kGeometryBytes / sizeof(VERTEX3D));
  for (size_t i = 0; i < points.size(); ++i) {
    const float x = static_cast<float>(i % 1024) * 0.05f;
    const float y = static_cast<float>(i / 1024) * 0.05f;
    points[i] = VERTEX3D(x, y, std::sin(x * 0.3f) * std::cos(y * 0.2f));
  }
  return points;
}

const std::vector<VERTEX3D>& Geometry() {
  static const std::vector<VERTEX3D> geometry = MakeGeometry();
  return geometry;
}

const std::string& ScenePath() {
  static const std::string path = [] {
    std::string folder = GetTempFolder() + "scenefile-bench-XXXXXX";
    if (!mkdtemp(folder.data())) return std::string("scenefile-bench.kqv");
    return folder + "/scene.kqv";
  }();
  return path;
}

void SaveScene(benchmark::State& state) {
  scene_file_test::FakeSceneHost scene;
  scene.fields.lines = Geometry();
  for (auto _ : state) {
    if (CSerializeKQVFile(ScenePath(), &scene, nullptr, kSceneFileLevel).SaveArchive(nullptr) != 0)
      state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGeometryBytes));
}

void LoadScene(benchmark::State& state) {
  {
    scene_file_test::FakeSceneHost scene;
    scene.fields.lines = Geometry();
    CSerializeKQVFile(ScenePath(), &scene, nullptr, kSceneFileLevel).SaveArchive(nullptr);
  }
  for (auto _ : state) {
    scene_file_test::FakeSceneHost scene;
    if (CSerializeKQVFile(ScenePath(), &scene, nullptr, kSceneFileLevel).LoadArchive() != 0)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(scene.fields.lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGeometryBytes));
}

void ZlibLevel1Compress(benchmark::State& state) {
  const auto* data = reinterpret_cast<const Bytef*>(Geometry().data());
  std::vector<Bytef> out(compressBound(kGeometryBytes));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, data, kGeometryBytes, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGeometryBytes));
}

void ZlibLevel1Uncompress(benchmark::State& state) {
  const auto* data = reinterpret_cast<const Bytef*>(Geometry().data());
  std::vector<Bytef> packed(compressBound(kGeometryBytes));
  uLongf packedSize = packed.size();
  compress2(packed.data(), &packedSize, data, kGeometryBytes, 1);
  std::vector<Bytef> out(kGeometryBytes);
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGeometryBytes));
}

BENCHMARK(SaveScene)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibLevel1Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibLevel1Uncompress)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(ScenePath().c_str());
  const std::string folder = ScenePath().substr(0, ScenePath().find_last_of('/'));
  rmdir(folder.c_str());
  return 0;
}
