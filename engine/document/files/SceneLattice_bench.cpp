// Saving and loading a tree of shared instances 40 levels deep (2^40 paths,
// 41 groups, 80 links), beside the reference: a tree of as many groups and
// links whose references all point at one small group, so that its paths are
// as few as its links. A ratio near 1 says the work follows the nodes and
// links, not the paths; the whole should stay well under a second. (The
// lattice opens whole; only its instances made one per path are left out.)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "root/TirvaneEngine.h"
#include "document/SceneData.h"
#include "document/files/SceneFileTestSupport.h"
#include "engine/testing/BenchmarkTimes.h"
#include "foundation/core/ChangeFlags.h"
#include "platform/Paths.h"

namespace {

constexpr int kLevels = 40;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string f = GetTempFolder() + "lattice-bench-XXXXXX";
    return mkdtemp(f.data()) ? f + "/" : std::string("./");
  }();
  return folder;
}

void SaveAndLoad(benchmark::State& state, bool shared) {
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  const std::string path = Folder() + (shared ? "lattice.kqv" : "chain.kqv");
  for (auto _ : state) {
    ref_pointer<SceneData> scene = new SceneData(engine, nullptr);
    scene->GetRoot()->ClearChildren();
    scene_file_test::AddLattice(*scene->GetRoot(), kLevels, shared);
    scene->Notify(SceneChange::kAll);
    if (scene->SaveFile(path, nullptr) != 0) state.SkipWithError("save failed");
    ref_pointer<SceneData> opened = new SceneData(engine, nullptr);
    if (opened->LoadFile(path, nullptr) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(opened->GetRoot()->GetBoundingBox());
  }
  std::remove(path.c_str());
}

void BM_SharedLattice(benchmark::State& state) { SaveAndLoad(state, true); }
void BM_FewPathsReference(benchmark::State& state) { SaveAndLoad(state, false); }

BENCHMARK(BM_FewPathsReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedLattice)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("save and load of %d shared levels: %.2f x the reference of as many nodes and links\n", kLevels,
              reporter.Ratio("BM_SharedLattice", "BM_FewPathsReference"));
  benchmark::Shutdown();
  rmdir(Folder().c_str());
  return 0;
}
