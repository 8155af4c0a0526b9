// Work that must stay linear at the scale of real models, each at two sizes,
// with the growth ratio printed at the end (linear work grows about 2x per
// doubling; the edit + lookup pairs, whose count is fixed, about 1x):
//   loading a group of N children from a scene file,
//   saving N materials that share one name,
//   1,000 pairs of an added node and a GUID lookup on a tree of N nodes,
//   releasing N reference nodes of one component,
//   reading an animation-set file of N camera keys.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "document/SceneData.h"
#include "document/SceneDataFileHost.h"
#include "document/graphblocks/SceneGraphGroups.h"
#include "document/files/SerializeKQVFile.h"
#include "platform/Paths.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/animation/KeyFrame.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

using namespace FileSerializer;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string f = GetTempFolder() + "scenescale-bench-XXXXXX";
    return mkdtemp(f.data()) ? f + "/" : std::string("./");
  }();
  return folder;
}

HRESULT Save(SceneData& scene, const std::string& path) {
  SceneDataFileHost host(scene);
  return CSerializeKQVFile(path, &host, nullptr, kSceneFileLevel).SaveArchive(nullptr);
}

ref_pointer<SceneData> NewScene() {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->ClearChildren();
  return scene;
}

// A renderable of one triangle (materials are found through renderables).
ref_pointer<SGNode> Triangle(SGAdvanceMaterial* material) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)};
  g->Indices() = {0, 1, 2};
  g->ReBuildBoundBox();
  return ref_pointer<SGNode>(new SGRenderable(g.get(), material));
}

void LoadChildren(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = Folder() + "children-" + std::to_string(n) + ".kqv";
  {
    ref_pointer<SceneData> scene = NewScene();
    ref_pointer<SGNode> group = new SGNode();
    for (int i = 0; i < n; ++i) group->AddChild(new SGNode());
    group->AddChild(Triangle(nullptr));  // a group with nothing to draw is dropped on load
    scene->GetRoot()->AddChild(group);
    if (Save(*scene, path) != 0) state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    state.PauseTiming();
    ref_pointer<SceneData> scene = NewScene();
    state.ResumeTiming();
    SceneDataFileHost host(*scene);
    if (CSerializeKQVFile(path, &host, nullptr, kSceneFileLevel).LoadArchive() != 0)
      state.SkipWithError("load failed");
  }
  std::remove(path.c_str());
}

void SaveSameNamedMaterials(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ref_pointer<SceneData> scene = NewScene();
  for (int i = 0; i < n; ++i) {
    ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
    material->m_Name = "brick";
    scene->GetRoot()->AddChild(Triangle(material.get()));
  }
  const std::string path = Folder() + "materials.kqv";
  for (auto _ : state) {
    if (Save(*scene, path) != 0) state.SkipWithError("save failed");
  }
  std::remove(path.c_str());
}

void EditAndLookupPairs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ref_pointer<SceneData> scene = NewScene();
  // 100 groups of n / 100 renderables sharing one triangle (groups with
  // nothing to draw have no box to keep, and real scenes drop them).
  ref_pointer<SGNode> triangle = Triangle(nullptr);
  ref_pointer<SGGeometry> shared = static_cast<SGRenderable*>(triangle.get())->Geometry();
  for (int g = 0; g < 100; ++g) {
    ref_pointer<SGNode> group = new SGNode();
    for (int i = 0; i < n / 100; ++i) group->AddChild(new SGRenderable(shared.get(), nullptr));
    scene->GetRoot()->AddChild(group);
  }
  SGNode* parent = scene->GetRoot()->Children().front().get();
  scene->FindNodeByGUID(parent->m_GUID);  // the map exists before the pairs
  for (auto _ : state) {
    for (int pair = 0; pair < 1000; ++pair) {
      ref_pointer<SGNode> node = new SGRenderable(shared.get(), nullptr);
      scene->AddChildNode(parent, node.get());
      if (scene->FindNodeByGUID(node->m_GUID) != node.get()) state.SkipWithError("lookup failed");
    }
    state.PauseTiming();
    parent->ClearChildren();
    state.ResumeTiming();
  }
}

void ReleaseReferences(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ref_pointer<SGNode> component = Triangle(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    ref_pointer<SGNode> group = new SGNode();
    for (int i = 0; i < n; ++i) group->AddChild(component->CreateRefNode());
    state.ResumeTiming();
    group->ClearChildren();
    if (component->AllRefNode().size() != 1) state.SkipWithError("references left listed");
  }
}

void ReadAnimationKeys(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = Folder() + "keys-" + std::to_string(n) + ".ani";
  ref_pointer<SceneData> scene = NewScene();
  {
    ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
    set->SetName("fly");
    for (int i = 0; i < n; ++i) {
      ref_pointer<KeyFrameView> key = new KeyFrameView;
      key->m_Time = static_cast<uint32_t>(i) * 10u;
      key->m_Eye = VERTEX3D(static_cast<float>(i), 0, 0);
      set->GetKeyFrames().push_back(key.get());
    }
    scene->SaveAnimationSet(set.get(), path);
  }
  for (auto _ : state) {
    scene->LoadAnimationSet(path);
    state.PauseTiming();
    while (scene->GetAnimationManager()->GetAnimationCount() > 0)
      scene->GetAnimationManager()->RemoveAnimation(scene->GetAnimationManager()->GetAnimation(0)->GetName());
    state.ResumeTiming();
  }
  unlink(path.c_str());
}

BENCHMARK(LoadChildren)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveSameNamedMaterials)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EditAndLookupPairs)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReleaseReferences)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAnimationKeys)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Prints, after the table, the time at the larger size over the time at the
// smaller one for every benchmark run at two sizes.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      m_times[name.substr(0, slash)].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, times] : m_times) {
      if (times.size() == 2 && times[0] > 0)
        std::printf("%-24s growth ratio at twice the size: %.2f\n", name.c_str(), times[1] / times[0]);
    }
  }

 private:
  std::map<std::string, std::vector<double>> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  RegisterSceneGraphGroups(SceneDataGraphAccess());
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  UnregisterSceneGraphGroups();
  rmdir(Folder().c_str());
  return 0;
}
