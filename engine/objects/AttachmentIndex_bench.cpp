// The scene's attachment index at scale: a full rebuild (RebuildAttachmentIndex)
// at 1,000 and 10,000 instances and the full reset of a scene change -1 at
// 10,000 and 20,000, beside the reference: collecting the same instances
// from the tree without the index. After the runs the program prints each
// growth ratio (linear is the ratio of the sizes) and each run's time over
// the reference at the same size. The reference itself grows faster than
// linear from 1,000 to 10,000 where the tree leaves the caches; the ratio to
// the reference is the figure that shows the index's own cost.
//
// The scene: groups under the root, each carrying one light and shown once
// more by a reference node, so every light stands twice.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "document/SceneData.h"
#include "objects/AttachmentIndex.h"
#include "objects/ObjectsTestSupport.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/BenchmarkTimes.h"

namespace {

ref_pointer<SceneData> SceneOf(int instances) {
  static std::map<int, ref_pointer<SceneData>> scenes;
  ref_pointer<SceneData>& scene = scenes[instances];
  if (scene) return scene;
  scene = new SceneData(nullptr, nullptr);
  SGNode* root = scene->GetRoot();
  for (int i = 0; i < instances / 2; ++i) {
    ref_pointer<SGNode> group = new SGNode();
    group->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(float(i), 0, 0);
    group->Attatch(new objects_test::TestAttachment(ATT_LIGHT), nullptr);
    root->AddChild(group);
    root->AddChild(group->CreateRefNode());
  }
  scene->RebuildAttachmentIndex();
  if (scene->GetAttachmentIndex()->Size() != size_t(instances)) std::printf("the bench scene is wrong\n");
  return scene;
}

void BM_CollectReference(benchmark::State& state) {
  ref_pointer<SceneData> scene = SceneOf(int(state.range(0)));
  for (auto _ : state) {
    auto found = CollectAttatchMentIncs(scene->GetRoot(), scene.get(), nullptr, true);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RebuildIndex(benchmark::State& state) {
  ref_pointer<SceneData> scene = SceneOf(int(state.range(0)));
  for (auto _ : state) scene->RebuildAttachmentIndex();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NotifyFullReset(benchmark::State& state) {
  ref_pointer<SceneData> scene = SceneOf(int(state.range(0)));
  for (auto _ : state) scene->Notify(static_cast<DWORD>(-1));
  if (scene->GetAttachmentIndex()->Size() != size_t(state.range(0))) state.SkipWithError("instances lost");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CollectReference)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndex)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotifyFullReset)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

double TimeAt(const bench_support::TimesReporter& r, const std::string& name, int n) {
  return r.Time(name + "/" + std::to_string(n));
}

void PrintGrowth(const bench_support::TimesReporter& r, const char* name, int small, int large) {
  const double a = TimeAt(r, name, small), b = TimeAt(r, name, large);
  if (a <= 0.0 || b <= 0.0) return;
  std::printf("%-20s %6d -> %6d instances: time x%.2f (linear x%.2f); %.2f x the reference at %d\n", name, small,
              large, b / a, double(large) / small, b / TimeAt(r, "BM_CollectReference", large), large);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGrowth(reporter, "BM_CollectReference", 1000, 10000);
  PrintGrowth(reporter, "BM_CollectReference", 10000, 20000);
  PrintGrowth(reporter, "BM_RebuildIndex", 1000, 10000);
  PrintGrowth(reporter, "BM_RebuildIndex", 10000, 20000);
  PrintGrowth(reporter, "BM_NotifyFullReset", 10000, 20000);
  benchmark::Shutdown();
  return 0;
}
