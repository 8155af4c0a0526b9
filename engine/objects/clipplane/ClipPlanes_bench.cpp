// Clip planes over many instances, at 50,000 and 100,000 renderables in
// groups of 100 below the root; three planes hang on the root and one on
// every group, so every instance lies under four planes:
//   the clip lists of all instances rebuilt (UpdateClips, as the renderer
//     files them),
//   the cut test of a point along every instance's path
//     (IsClippedByClipPlanes, as picking and ray queries ask it),
//   one more plane added to the root through its handle and deleted again
//     (the limit check over every instance below, and the instances handed
//     back to the scene),
// beside the reference: walking the same instance paths and counting their
// planes. After the runs each growth ratio is printed (linear is 2) and each
// time over the reference at the same size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "document/SceneData.h"
#include "objects/clipplane/ClipPlane.h"
#include "objects/clipplane/ClipPlaneEditing.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "testing/BenchmarkTimes.h"

namespace {

struct Bench {
  ref_pointer<SceneData> scene;
  std::vector<ref_pointer<SGRenderableInstance>> instances;
};

Bench& SceneOf(int renderables) {
  static std::map<int, Bench> benches;
  Bench& bench = benches[renderables];
  if (bench.scene) return bench;
  bench.scene = new SceneData(nullptr, nullptr);
  SGNode* root = bench.scene->GetRoot();
  root->ClearChildren();
  ref_pointer<SGGeometryTri> triangle = new SGGeometryTri();
  triangle->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)};
  triangle->Indices() = {0, 1, 2};
  triangle->ReBuildBoundBox();
  for (int k = 0; k < 3; ++k)
    root->Attatch(new CClipPlane(VERTEX3D(1, 0, 0), VERTEX3D(1e6f + float(k), 0, 0), 1.0f), bench.scene.get());
  for (int g = 0; g < renderables / 100; ++g) {
    ref_pointer<SGNode> group = new SGNode();
    group->Attatch(new CClipPlane(VERTEX3D(0, 1, 0), VERTEX3D(0, 1e6f, 0), 1.0f), bench.scene.get());
    for (int i = 0; i < 100; ++i) {
      ref_pointer<SGNode> r = new SGRenderable(triangle.get(), nullptr);
      group->AddChild(r);
      bench.instances.push_back(new SGRenderableInstance({root, group.get(), r.get()}));
    }
    root->AddChild(group);
  }
  return bench;
}

void BM_Reference(benchmark::State& state) {
  Bench& bench = SceneOf(int(state.range(0)));
  for (auto _ : state) {
    int planes = 0;
    for (const auto& instance : bench.instances) planes += CountClipPlanes(instance->GetNodePath());
    if (planes != 4 * int(bench.instances.size())) state.SkipWithError("the bench scene is wrong");
  }
}

void BM_UpdateClips(benchmark::State& state) {
  Bench& bench = SceneOf(int(state.range(0)));
  for (auto _ : state)
    for (const auto& instance : bench.instances) UpdateClips(*instance);
  if (bench.instances.front()->Clips().size() != 4u) state.SkipWithError("clip lists are wrong");
}

void BM_ClipTest(benchmark::State& state) {
  Bench& bench = SceneOf(int(state.range(0)));
  for (auto _ : state) {
    int cut = 0;
    for (const auto& instance : bench.instances) cut += IsClippedByClipPlanes(VERTEX3D(0, 0, 0), instance->GetNodePath());
    if (cut != 0) state.SkipWithError("the origin is cut");
  }
}

void BM_AddAndDeleteAPlane(benchmark::State& state) {
  Bench& bench = SceneOf(int(state.range(0)));
  SceneData& scene = *bench.scene;
  for (auto _ : state) {
    ref_pointer<CClipPlane> plane = new CClipPlane(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1e6f), 1.0f);
    ref_pointer<TirvaneEngineAPI::OperateableObject> handle = plane->CreateOpera(scene);
    handle->OnAdd(scene.GetRoot());
    if (!plane->IsParent(scene.GetRoot())) state.SkipWithError("the plane was refused");
    handle->OnDelete(scene.GetRoot());
  }
}

constexpr int kSmall = 50000, kLarge = 100000;
BENCHMARK(BM_Reference)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateClips)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipTest)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAndDeleteAPlane)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

void PrintGrowth(const bench_support::TimesReporter& r, const char* name) {
  auto at = [&r](const std::string& n, int size) { return r.Time(n + "/" + std::to_string(size)); };
  const double a = at(name, kSmall), b = at(name, kLarge), reference = at("BM_Reference", kLarge);
  if (a <= 0.0 || b <= 0.0 || reference <= 0.0) return;
  std::printf("%-22s %d -> %d renderables: time x%.2f (linear x2.00); %.2f x the reference at %d\n", name, kSmall,
              kLarge, b / a, b / reference, kLarge);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_Reference", "BM_UpdateClips", "BM_ClipTest", "BM_AddAndDeleteAPlane"})
    PrintGrowth(reporter, name);
  benchmark::Shutdown();
  return 0;
}
