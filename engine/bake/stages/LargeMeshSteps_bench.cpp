// The longest step of an Interior(GI) bake on one mesh of about a million
// triangles (a square sheet of 708 x 708 cells under a lamp), stage by
// stage, in steps of 0.1 s; beside it the budget itself as the reference:
//   ratio = longest step / budget   (want <= about 1.5)
// The bake runs until every stage has had its longest steps (the end of
// the direct light's groups and the radiosity stage's patch build) or a
// minute has passed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "api/ILightSourceMan.h"
#include "bake/BakeTestSupport.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/RadLMGroup.h"
#include "objects/lights/LightSources.h"
#include "testing/BenchmarkTimes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr uint32_t kInteriorGI = TirvaneEngineAPI::kBakeDirectLight | TirvaneEngineAPI::kBakeEdgeFilter |
                                 TirvaneEngineAPI::kBakeRadiosity;

void BM_LargeMeshSteps(benchmark::State& state) {
  const float budget = 0.1f;
  const double limit = static_cast<double>(state.range(0));
  CMemManager memory;
  for (auto _ : state) {
    ref_pointer<SceneData> scene = bake_test::SceneWith(
        bake_test::Sheet(VERTEX3D(0, 0, 0), VERTEX3D(7080, 0, 0), VERTEX3D(0, 7080, 0), 708, 708));
    ref_pointer<SGNode> holder = new SGNode();
    holder->GetOrCreateTransform().makeTranslate(VERTEX3D(3540, 3540, 2000));
    scene->GetRoot()->AddChild(holder);
    ref_pointer<LightSource_Point> lamp = new LightSource_Point(VERTEX3D(), PixelFloat(1, 0.9f, 0.8f, 1), 8000, 0.2f, 1, 1);
    lamp->m_bParticipateInBake = true;
    holder->Attatch(lamp.get(), scene.get());
    scene->GetLightSourceMan()->Add(lamp.get());
    ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
    ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = pipeline->CreateProfile();
    profile->SetProfie(5, 0, 1);
    if (pipeline->BuildInput(profile.get(), nullptr) != 0 || pipeline->RunInputStages(profile.get()) != 0 ||
        pipeline->Start(profile.get(), kInteriorGI) != 0) {
      state.SkipWithError("the bake did not start");
      return;
    }
    for (int i = 0; auto* g = pipeline->GetBakeGroup(i); ++i)
      if (auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g))
        std::printf("lightmap %d: %d x %d\n", i, lm->GetWidth(), lm->GetHeight());
    std::map<std::string, double> longest;
    const auto start = Clock::now();
    double worst = 0.0;
    while (Seconds(start) < limit) {
      const std::string stage = pipeline->GetCurrentStageName();
      const auto t = Clock::now();
      const HRESULT r = pipeline->Generate(budget);
      const double s = Seconds(t);
      longest[stage] = std::max(longest[stage], s);
      worst = std::max(worst, s);
      if (s > budget + 0.05) std::printf("  %-12s step %.3f s at %.0f%%\n", stage.c_str(), s, pipeline->GetStageProgress() * 100);
      if (r == TirvaneEngineAPI::kBakeFinished) break;
    }
    pipeline->Stop();
    for (const auto& [name, s] : longest) std::printf("%-24s longest step %.3f s\n", name.c_str(), s);
    std::printf("engine's longest step %.3f s\n", pipeline->LongestStep());
    state.counters["longest_s"] = worst;
    state.counters["ratio"] = worst / budget;
  }
}

}  // namespace

BENCHMARK(BM_LargeMeshSteps)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

TIRVANE_BENCHMARK_MAIN()
