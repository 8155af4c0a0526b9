// Save and load throughput of a scene file whose node tree holds one mesh of
// 50 MiB (positions, normals and indices of a gently curved grid), beside raw
// zlib level 1 on the same bytes in the same process.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/SceneData.h"
#include "document/SceneDataFileHost.h"
#include "document/graphblocks/SceneGraphGroups.h"
#include "document/files/SerializeKQVFile.h"
#include "platform/Paths.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

using namespace FileSerializer;

constexpr int kGridSide = 1070;  // vertices per side: 1070^2 x (24 + ~24) bytes = 50 MiB

ref_pointer<SGGeometryTri> MakeMesh() {
  ref_pointer<SGGeometryTri> mesh = new SGGeometryTri;
  mesh->m_Name = "terrain";
  for (int y = 0; y < kGridSide; ++y) {
    for (int x = 0; x < kGridSide; ++x) {
      const float fx = static_cast<float>(x) * 0.05f;
      const float fy = static_cast<float>(y) * 0.05f;
      mesh->Vertices().emplace_back(fx, fy, std::sin(fx * 0.3f) * std::cos(fy * 0.2f));
      mesh->Normals().emplace_back(0.0f, std::sin(fx) * 0.1f, 1.0f);
    }
  }
  for (uint32_t y = 0; y + 1 < kGridSide; ++y) {
    for (uint32_t x = 0; x + 1 < kGridSide; ++x) {
      const uint32_t i = y * kGridSide + x;
      for (uint32_t v : {i, i + 1, i + kGridSide, i + kGridSide, i + 1, i + kGridSide + 1})
        mesh->Indices().push_back(v);
    }
  }
  mesh->ReBuildBoundBox();
  return mesh;
}

SGGeometryTri& Mesh() {
  static ref_pointer<SGGeometryTri> mesh = MakeMesh();
  return *mesh;
}

// The mesh's arrays as one buffer: what the scene file must carry.
const std::vector<uint8_t>& MeshBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    auto append = [&out](const void* data, size_t size) {
      const auto* p = static_cast<const uint8_t*>(data);
      out.insert(out.end(), p, p + size);
    };
    append(Mesh().Vertices().data(), Mesh().Vertices().size() * sizeof(VERTEX3D));
    append(Mesh().Normals().data(), Mesh().Normals().size() * sizeof(VERTEX3D));
    append(Mesh().Indices().data(), Mesh().Indices().size() * sizeof(uint32_t));
    return out;
  }();
  return bytes;
}

ref_pointer<SceneData> MakeScene() {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->AddChild(new SGRenderable(&Mesh(), nullptr));
  return scene;
}

const std::string& ScenePath() {
  static const std::string path = [] {
    std::string folder = GetTempFolder() + "scenefile-bench-XXXXXX";
    if (!mkdtemp(folder.data())) return std::string("scenefile-bench.kqv");
    return folder + "/scene.kqv";
  }();
  return path;
}

HRESULT SaveTo(SceneData& scene) {
  SceneDataFileHost host(scene);
  return CSerializeKQVFile(ScenePath(), &host, nullptr, kSceneFileLevel).SaveArchive(nullptr);
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MeshBytes().size()));
  state.counters["MiB"] = static_cast<double>(MeshBytes().size()) / (1 << 20);
}

void SaveScene(benchmark::State& state) {
  ref_pointer<SceneData> scene = MakeScene();
  for (auto _ : state) {
    if (SaveTo(*scene) != 0) state.SkipWithError("save failed");
  }
  SetBytes(state);
}

void LoadScene(benchmark::State& state) {
  if (SaveTo(*MakeScene()) != 0) state.SkipWithError("save failed");
  for (auto _ : state) {
    state.PauseTiming();
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    state.ResumeTiming();
    SceneDataFileHost host(*scene);
    if (CSerializeKQVFile(ScenePath(), &host, nullptr, kSceneFileLevel).LoadArchive() != 0)
      state.SkipWithError("load failed");
    if (scene->GetGeometryLib().empty()) state.SkipWithError("the mesh did not come back");
  }
  SetBytes(state);
}

void ZlibLevel1Compress(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MeshBytes();
  std::vector<Bytef> out(compressBound(bytes.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, bytes.data(), bytes.size(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

void ZlibLevel1Uncompress(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = MeshBytes();
  std::vector<Bytef> packed(compressBound(bytes.size()));
  uLongf packedSize = packed.size();
  compress2(packed.data(), &packedSize, bytes.data(), bytes.size(), 1);
  std::vector<Bytef> out(bytes.size());
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

BENCHMARK(SaveScene)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibLevel1Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibLevel1Uncompress)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterSceneGraphGroups(SceneDataGraphAccess());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  UnregisterSceneGraphGroups();
  std::remove(ScenePath().c_str());
  const std::string folder = ScenePath().substr(0, ScenePath().find_last_of('/'));
  rmdir(folder.c_str());
  return 0;
}
