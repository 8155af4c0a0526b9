// Placing many lights: attaching N point lights to one group of a scene (the
// common case: every light on the editing group), which registers each
// light's instances with the scene's attachment index, the same work a
// scene-file load does when it hangs its lights back on their nodes.
//
// The reference, run in the same process: the same N lights each on a group
// of its own. Linear work keeps the ratio of the two flat as N grows; a scan
// of the node's attachments per attach would make it grow with N.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/lights/LightSources.h"
#include "testing/BenchmarkTimes.h"

namespace {

void Place(benchmark::State& state, bool oneGroup) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    std::vector<ref_pointer<SGNode>> groups;
    for (int i = 0; i < (oneGroup ? 1 : n); ++i) {
      groups.push_back(new SGNode());
      scene->GetRoot()->AddChild(groups.back());
    }
    std::vector<ref_pointer<LightSource_Point>> lights;
    for (int i = 0; i < n; ++i)
      lights.push_back(new LightSource_Point(VERTEX3D(float(i), 0, 0), PixelFloat(1, 1, 1, 1), 3, 0, 1, 1));
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) groups[oneGroup ? 0 : i]->Attatch(lights[i].get(), scene.get());
    benchmark::DoNotOptimize(scene->CollectAttachmentIncs(ATT_LIGHT).size());
    state.PauseTiming();
    scene = nullptr;
    groups.clear();
    lights.clear();
    state.ResumeTiming();
  }
}

void BM_LightsOnOneGroup(benchmark::State& state) { Place(state, true); }
void BM_LightsOnOwnGroups(benchmark::State& state) { Place(state, false); }

BENCHMARK(BM_LightsOnOneGroup)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightsOnOwnGroups)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  CMemManager memory;
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"2000", "16000"})
    std::printf("%s lights on one group over on their own groups: %.2f\n", n,
                reporter.Ratio(std::string("BM_LightsOnOneGroup/") + n, std::string("BM_LightsOnOwnGroups/") + n));
  benchmark::Shutdown();
  return 0;
}
