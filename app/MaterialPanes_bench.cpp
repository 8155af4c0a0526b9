// What the material pane and the animation pane do on a large scene, each at
// two sizes, with the growth ratio printed at the end (linear work grows
// about 2x per doubling, quadratic about 4x). The scene has N renderables of
// one shared triangle under the root, using M materials in turn, in a viewer
// without a GL context; every step goes through the calls the panes make:
//   SelectAll             selecting every node (the selection the pane lists),
//   FillMaterialList      the pane's list: the selection's materials,
//   PickFromObject        one selected object's materials, the first current,
//   AssignAndUndo         one material to every selected instance as one
//                         undoable command, then undone,
//   ModifyThisAlone       the selected renderables of the current material
//                         (every tenth node) get a copy of it, and are
//                         queued for filing again,
//   AnimationList         the animation pane's list of A animations.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api/EditingHandles.h"
#include "api/IRenderableInstance.h"
#include "document/SceneData.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "viewer/SceneViewer.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/SelectionSet.h"

namespace {

struct BigScene {
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  CSceneViewer* viewer = new CSceneViewer(nullptr);  // the scene owns it
  std::vector<ref_pointer<SGAdvanceMaterial>> materials;

  BigScene(int nodes, int materialCount) {
    while (!scene->GetRoot()->Children().empty()) scene->DeleteNode(scene->GetRoot()->Children().front().get());
    for (int i = 0; i < materialCount; ++i) {
      materials.push_back(new SGAdvanceMaterial());
      materials.back()->m_Name = "m" + std::to_string(i);
    }
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    g->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)};
    g->Indices() = {0, 1, 2};
    g->ReBuildBoundBox();
    SGNode* root = scene->GetRoot();
    for (int i = 0; i < nodes; ++i) root->AddChild(new SGRenderable(g.get(), materials[i % materialCount].get()));
    viewer->SetScene(scene.get());
  }
  OperaStateMachine::COperationEngine& Opera() { return *viewer->GetOperationEngine(); }
};

int Nodes(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
int Materials(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

void SelectAll(benchmark::State& state) {
  BigScene s(Nodes(state), Materials(state));
  for (auto _ : state) {
    s.Opera().SelectAll();
    state.PauseTiming();
    s.Opera().SetSelection(nullptr);
    state.ResumeTiming();
  }
}

void FillMaterialList(benchmark::State& state) {
  BigScene s(Nodes(state), Materials(state));
  s.Opera().SelectAll();
  for (auto _ : state) {
    auto materials = s.scene->CollectMaterials(&s.Opera());
    if (static_cast<int>(materials.size()) != Materials(state)) state.SkipWithError("materials missed");
  }
}

void PickFromObject(benchmark::State& state) {
  BigScene s(Nodes(state), Materials(state));
  SGNode* last = s.scene->GetRoot()->Children().back().get();
  for (auto _ : state) {
    s.Opera().SetSelection(TirvaneEngineAPI::MakeNodeHandle(last, s.scene.get()));
    auto materials = s.scene->CollectMaterials(&s.Opera());
    if (materials.size() != 1) state.SkipWithError("one material expected");
  }
}

void AssignAndUndo(benchmark::State& state) {
  BigScene s(Nodes(state), Materials(state));
  s.Opera().SelectAll();
  ref_pointer<SGAdvanceMaterial> paint = new SGAdvanceMaterial();
  for (auto _ : state) {
    TirvaneEngineAPI::RenIncList instances = s.Opera().GetSelectedRenIncs();
    s.Opera().PushCommand(new CCommandSetMaterials(s.scene.get(), instances));
    for (auto& instance : instances)
      if (SGRenderable* r = instance ? instance->GetRenderable() : nullptr) r->Material() = paint;
    s.scene->AddRenIncs(instances);
    if (!s.Opera().Undo()) state.SkipWithError("undo failed");
  }
}

void ModifyThisAlone(benchmark::State& state) {
  BigScene s(Nodes(state), Materials(state));
  s.Opera().SelectAll();
  for (auto _ : state) {
    state.PauseTiming();
    // The current material on every tenth node (its share grows with N).
    ref_pointer<SGAdvanceMaterial> current = s.materials[0];
    int i = 0;
    for (auto& child : s.scene->GetRoot()->Children())
      if (auto* r = dynamic_cast<SGRenderable*>(child.get()); r && i++ % 10 == 0) r->Material() = current;
    state.ResumeTiming();
    ref_pointer<SGAdvanceMaterial> copy = current->clone(4);
    copy->m_Name = current->m_Name + "#1";
    std::vector<SGNode*> nodes;
    for (auto& node : s.Opera().GetSelectedNodeList()) nodes.push_back(node.get());
    TirvaneEngineAPI::RenIncList instances;
    for (auto& renderable : s.scene->CollectNodeListRenderables(nodes)) {
      if (!renderable || renderable->Material().get() != current.get()) continue;
      renderable->Material() = copy;
      s.scene->CollectNodeRenIncs(instances, renderable.get(), true);
    }
    s.scene->AddRenIncs(instances);
  }
}

void AnimationList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  TirvaneEngineAPI::IAnimationManager* manager = scene->GetAnimationManager();
  for (int i = 0; i < count; ++i) {
    ref_pointer<CAnimationSet> set = new CAnimationSet(scene.get());
    set->SetName("fly " + std::to_string(i));
    manager->AddAnimation(set.get());
  }
  for (auto _ : state) {
    std::vector<std::string> names;
    for (int i = 0; i < manager->GetAnimationCount(); ++i)
      if (TirvaneEngineAPI::IAnimation* animation = manager->GetAnimation(i)) names.push_back(animation->GetName());
    benchmark::DoNotOptimize(names);
  }
}

constexpr int kN = 50000, kM = 2000, kA = 2000;
#define TWO_SIZES(f) BENCHMARK(f)->Args({kN, kM})->Args({2 * kN, 2 * kM})->Unit(benchmark::kMillisecond)
TWO_SIZES(SelectAll);
TWO_SIZES(FillMaterialList);
TWO_SIZES(PickFromObject);
// Without a GL context the render state graph's queue is not flushed: a few
// iterations keep the queued re-filings small.
TWO_SIZES(AssignAndUndo)->Iterations(5);
TWO_SIZES(ModifyThisAlone)->Iterations(5);
BENCHMARK(AnimationList)->Arg(kA)->Arg(2 * kA)->Unit(benchmark::kMicrosecond);

// Prints, after the table, the time at the larger size over the time at the
// smaller one for every benchmark run at two sizes.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      m_times[name.substr(0, name.find('/'))].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, times] : m_times) {
      if (times.size() == 2 && times[0] > 0)
        std::printf("%-20s growth ratio at twice the size: %.2f\n", name.c_str(), times[1] / times[0]);
    }
  }

 private:
  std::map<std::string, std::vector<double>> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
