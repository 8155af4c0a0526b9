// COLLADA import of an architectural model: a generated document of
// 1,000,000 triangles (1,000 meshes) in 10,000 nodes with 50,000 geometry
// instances, loaded into a scene-graph tree beside pugixml alone parsing the
// same file in the same process (goal: load <= 3 x parse). A second pair
// loads documents of 10,000 and 40,000 node references to 100 components,
// whose time per reference must not grow with their number.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "exchange/DaeLoader.h"
#include "exchange/collada/ColladaWriter.h"
#include "platform/Paths.h"
#include "testing/BenchmarkTimes.h"

namespace {

using namespace Collada;

constexpr int kMeshes = 1000;
constexpr int kGridW = 25, kGridH = 20;  // 1,000 triangles per mesh
constexpr int kGroups = 100, kNodesPerGroup = 100;
constexpr int kInstancesPerNode = 5;

std::string Folder() {
  static const std::string folder = [] {
    std::string f = GetTempFolder() + "dae-bench-XXXXXX";
    return mkdtemp(f.data()) ? f + "/" : std::string("./");
  }();
  return folder;
}

Source FloatSource(const std::string& id, std::vector<float> values, size_t stride, std::vector<std::string> params) {
  Source s;
  s.id = id;
  s.accessor.count = values.size() / stride;
  s.accessor.stride = stride;
  s.accessor.params = std::move(params);
  s.floats = std::move(values);
  return s;
}

// A gently curved grid with per-vertex normals and coordinates, its
// triangles indexed per input as exporters write them.
Geometry GridMesh(int m) {
  Geometry g;
  g.id = "mesh" + std::to_string(m);
  std::vector<float> pos, nor, uv;
  for (int y = 0; y <= kGridH; ++y) {
    for (int x = 0; x <= kGridW; ++x) {
      const float fx = x * 0.1f + m, fy = y * 0.1f, fz = std::sin(fx) * 0.25f;
      pos.insert(pos.end(), {fx, fy, fz});
      nor.insert(nor.end(), {-std::cos(fx) * 0.25f, 0.0f, 1.0f});
      uv.insert(uv.end(), {x / float(kGridW), y / float(kGridH)});
    }
  }
  Mesh& mesh = g.mesh;
  mesh.sources.push_back(FloatSource(g.id + "-pos", pos, 3, {"X", "Y", "Z"}));
  mesh.sources.push_back(FloatSource(g.id + "-nor", nor, 3, {"X", "Y", "Z"}));
  mesh.sources.push_back(FloatSource(g.id + "-uv", uv, 2, {"S", "T"}));
  mesh.verticesId = g.id + "-vtx";
  mesh.vertexInputs = {{"POSITION", g.id + "-pos", 0, -1}};
  Primitives& tri = mesh.primitives.emplace_back();
  tri.material = "surface";
  tri.inputs = {{"VERTEX", mesh.verticesId, 0, -1}, {"NORMAL", g.id + "-nor", 1, -1}, {"TEXCOORD", g.id + "-uv", 2, 0}};
  const uint32_t row = kGridW + 1;
  for (uint32_t y = 0; y < kGridH; ++y) {
    for (uint32_t x = 0; x < kGridW; ++x) {
      const uint32_t i = y * row + x;
      for (uint32_t v : {i, i + 1, i + row, i + row, i + 1, i + row + 1}) tri.p.insert(tri.p.end(), {v, v, v});
    }
  }
  tri.count = tri.p.size() / 9;
  return g;
}

void AddMaterial(Document& doc) {
  Effect& e = doc.effects.emplace_back();
  e.id = "wall-fx";
  e.common.emplace().diffuse.color = std::array<float, 4>{0.8f, 0.8f, 0.7f, 1.0f};
  Material& m = doc.materials.emplace_back();
  m.id = "wall";
  m.effect = "wall-fx";
}

Node Placed(const std::string& id, float x, float y) {
  Node n;
  n.id = id;
  n.transforms.push_back({TransformType::kTranslate, "", {x, y, 0}});
  return n;
}

const std::string& LargeDocument() {
  static const std::string path = [] {
    Document doc;
    doc.asset.upAxis = UpAxis::kZ;
    AddMaterial(doc);
    for (int m = 0; m < kMeshes; ++m) doc.geometries.push_back(GridMesh(m));
    VisualScene& scene = doc.visualScenes.emplace_back();
    scene.id = "Building";
    int next = 0;
    for (int gi = 0; gi < kGroups; ++gi) {
      Node& group = scene.nodes.emplace_back(Placed("floor" + std::to_string(gi), 0, gi * 3.0f));
      for (int ni = 0; ni < kNodesPerGroup; ++ni) {
        Node& n = group.children.emplace_back(Placed("room" + std::to_string(gi) + "_" + std::to_string(ni), ni * 2.0f, 0));
        for (int k = 0; k < kInstancesPerNode; ++k) {
          Instance& inst = n.instances.emplace_back();
          inst.url = "mesh" + std::to_string(next++ % kMeshes);
          inst.materials.push_back({"surface", "wall", {}});
        }
      }
    }
    doc.scene = scene.id;
    const std::string file = Folder() + "building.dae";
    std::string error;
    if (!WriteFile(doc, file, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return file;
  }();
  return path;
}

// references node references to kComponents components of one mesh each.
constexpr int kComponents = 100;
const std::string& ReferenceDocument(int references) {
  static std::map<int, std::string> paths;
  auto it = paths.find(references);
  if (it != paths.end()) return it->second;
  Document doc;
  doc.asset.upAxis = UpAxis::kZ;
  doc.geometries.push_back(GridMesh(0));
  for (int c = 0; c < kComponents; ++c) {
    Node& comp = doc.libraryNodes.emplace_back();
    comp.id = "component" + std::to_string(c);
    comp.instances.push_back({InstanceType::kGeometry, "mesh0", "", "", {}, {}, {}});
  }
  VisualScene& scene = doc.visualScenes.emplace_back();
  scene.id = "Site";
  for (int r = 0; r < references; ++r) {
    Node& group = r % 100 == 0 ? scene.nodes.emplace_back(Placed("block" + std::to_string(r), r * 1.0f, 0))
                               : scene.nodes.back();
    Node& n = group.children.emplace_back(Placed("ref" + std::to_string(r), 0, r % 100));
    n.instances.push_back({InstanceType::kNode, "component" + std::to_string(r % kComponents), "", "", {}, {}, {}});
  }
  doc.scene = scene.id;
  const std::string file = Folder() + "references" + std::to_string(references) + ".dae";
  std::string error;
  if (!WriteFile(doc, file, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return paths[references] = file;
}

void PugixmlParse(benchmark::State& state) {
  const std::string& path = LargeDocument();
  for (auto _ : state) {
    pugi::xml_document xml;
    if (!xml.load_file(path.c_str())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(xml.first_child());
  }
  state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

void LoadLargeDocument(benchmark::State& state) {
  const std::string& path = LargeDocument();
  int triangles = 0, renderables = 0;
  for (auto _ : state) {
    ref_pointer<CDaeLoader> loader = new CDaeLoader(nullptr, nullptr);
    if (!loader->Load(path.c_str(), nullptr)) state.SkipWithError(loader->GetError().c_str());
    state.PauseTiming();
    triangles = 0;
    for (const auto& [id, entry] : loader->GetGeometries()) triangles += entry.front.begin()->second->PrimitiveCount();
    renderables = 0;
    for (auto& group : loader->GetRoot()->Children()) {
      for (auto& room : group->Children()) renderables += static_cast<int>(room->Children().size());
    }
    loader = nullptr;  // the tree is released outside the timing
    state.ResumeTiming();
  }
  state.counters["triangles"] = triangles;
  state.counters["instances"] = renderables;
}

void LoadReferences(benchmark::State& state) {
  const int references = static_cast<int>(state.range(0));
  const std::string& path = ReferenceDocument(references);
  for (auto _ : state) {
    ref_pointer<CDaeLoader> loader = new CDaeLoader(nullptr, nullptr);
    if (!loader->Load(path.c_str(), nullptr)) state.SkipWithError(loader->GetError().c_str());
    state.PauseTiming();
    loader = nullptr;
    state.ResumeTiming();
  }
  state.counters["references"] = references;
}

BENCHMARK(PugixmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(LoadLargeDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(LoadReferences)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (const double r = reporter.Ratio("LoadLargeDocument", "PugixmlParse")) {
    std::printf("load / pugixml parse: %.2f (goal <= 3)\n", r);
  }
  if (reporter.Time("LoadReferences/10000") > 0 && reporter.Time("LoadReferences/40000") > 0) {
    std::printf("time per reference, 40,000 / 10,000 references: %.2f (linear: about 1)\n",
                reporter.Ratio("LoadReferences/40000", "LoadReferences/10000") / 4);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
