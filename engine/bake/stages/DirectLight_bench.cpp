// The direct-light stage on a generated building (argument: triangles) with
// 20 point lights and shadows: texels settled per second on one thread and
// on all threads (OMP_NUM_THREADS, else every processor), and how closely
// its Generate(0.05) slices keep to their budget:
//   texels_per_s      fetched texels (computed or interpolated) per second
//   ratio_to_1thread  texels per second against the one-thread run of the
//                     same process (the reference)
//   slice_ratio       longest slice / (50 ms + one batch), want <= 1; one
//                     batch is the longest Generate(0) slice, which runs
//                     exactly one batch

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>

#include "bake/Pipeline.h"
#include "bake/stages/DirectLightStage.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/InputStageLM.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "objects/lights/LightSources.h"
#include "testing/BenchmarkTimes.h"

namespace {

using RavelPipeline::CGenerateStageLMDI;
using RavelPipeline::CPipeline;

double NowS() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct BakeScene {
  explicit BakeScene(int triangles) {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    arch_test::Building building = arch_test::BuildBuilding(triangles);
    scene->GetRoot()->AddChild(building.root);
    const SGBoundingBox box = building.root->GetBoundingBox();
    for (int i = 0; i < 20; ++i) {
      ref_pointer<SGNode> group = new SGNode();
      const float fx = (i % 5 + 0.5f) / 5.0f, fy = (i / 5 + 0.5f) / 4.0f;
      group->GetOrCreateTransform().makeTranslate(VERTEX3D(box.Min().x + fx * (box.Max().x - box.Min().x),
                                                           box.Min().y + fy * (box.Max().y - box.Min().y), 2.5f));
      scene->GetRoot()->AddChild(group);
      ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), PixelFloat(1, 1, 1, 1), 15, 0, 1, 1);
      light->m_bParticipateInBake = true;
      group->Attatch(light.get(), scene.get());
    }
    scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 256, 2, 10000);
    pipeline = new CPipeline(scene.get(), nullptr, nullptr);
    ref_pointer<RavelPipeline::CInputStageLM> input =
        new RavelPipeline::CInputStageLM(&scene->GetInputParam(), pipeline.get());
    input->AssignInstances(scene.get(), scene->GetInputParam());
    input->Run(0xF);
    pipeline->AddInputStage(input.get());
    scene->GetBakingParam().FetchStep = 4;
    scene->GetBakingParam().InterpThreshold = 0.05f;
  }

  // A fresh first pass, started (the input stage stays).
  CGenerateStageLMDI* NewStage() {
    pipeline->RemoveGenerateStages(-1);
    auto* stage = new CGenerateStageLMDI(&scene->GetBakingParam(), pipeline.get(), 1, 2, true, false);
    pipeline->AddGenerateStage(stage);
    pipeline->StartAt(0);
    return stage;
  }

  CMemManager memory;
  ref_pointer<SceneData> scene;
  ref_pointer<CPipeline> pipeline;
};

BakeScene& Scene(int triangles) {
  static BakeScene* s = nullptr;
  if (!s) s = new BakeScene(triangles);
  return *s;
}

double g_oneThreadRate = 0.0;

// Texels per second over `seconds` of Generate(0.05) slices on `threads`.
void BM_DirectStage(benchmark::State& state) {
  BakeScene& s = Scene(static_cast<int>(state.range(0)));
  // All threads: as many as OMP_NUM_THREADS allows (the processors without it).
  static const int g_allThreads = omp_get_max_threads();
  const int threads = state.range(1) == 1 ? 1 : g_allThreads;
  const int previous = omp_get_max_threads();
  omp_set_num_threads(threads);
  double rate = 0.0, longest = 0.0, batch = 0.0;
  for (auto _ : state) {
    CGenerateStageLMDI* stage = s.NewStage();
    // Past the group start, then one-batch slices for the reference batch.
    for (int i = 0; i < 3; ++i) {
      const double t0 = NowS();
      s.pipeline->Generate(0.0f);
      if (i > 0) batch = std::max(batch, NowS() - t0);
    }
    const int fetched0 = stage->Schedule().Fetched();
    int fetched = fetched0;
    const double start = NowS();
    double elapsed = 0.0;
    while (elapsed < 5.0) {
      const double t0 = NowS();
      const HRESULT result = s.pipeline->Generate(0.05f);
      elapsed = NowS() - start;
      // The slice that ends the stage also ends the bake; it is not a step.
      if (result != TirvaneEngineAPI::kBakeFinished) longest = std::max(longest, NowS() - t0);
      if (result == TirvaneEngineAPI::kBakeFinished) {
        fetched = stage->Schedule().TotalWork();  // the schedule counts from 0 again when done
        break;
      }
      fetched = stage->Schedule().Fetched();
    }
    rate = (fetched - fetched0) / std::max(1e-9, elapsed);
  }
  omp_set_num_threads(previous);
  if (threads == 1) g_oneThreadRate = rate;
  state.counters["threads"] = threads;
  state.counters["texels_per_s"] = rate;
  state.counters["ratio_to_1thread"] = g_oneThreadRate > 0 ? rate / g_oneThreadRate : 0.0;
  state.counters["batch_ms"] = batch * 1000.0;
  state.counters["longest_slice_ms"] = longest * 1000.0;
  state.counters["slice_ratio"] = longest / (0.05 + batch);
  state.counters["texels"] = static_cast<double>(s.pipeline->GetTotalWorkCount());
}

BENCHMARK(BM_DirectStage)->Args({1000000, 1})->Args({1000000, 0})->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

TIRVANE_BENCHMARK_MAIN()
