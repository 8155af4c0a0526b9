// The ambient-occlusion stage on a generated building (arguments: triangles,
// slice in ms, threads with 0 for all) at 64 rays per texel, every texel
// computed, in Generate(slice) steps for about five seconds:
//   texels_per_s   computed texels per second
//   ratio_to_ref   against 0.46 Mtexels/s, the figure a production path
//                  tracer's occlusion bake reaches at 64 samples on this
//                  class of machine (on a scene of 28,700 triangles); want
//                  above 1
//   cpu_texels_per_s  texels per processor second the run's threads used
//                  (a thread that waits for a processor the machine's other
//                  users hold uses none)
// and, at the end, the per-thread rates on one thread and on all, and the
// all-thread rate against the one-thread run of the same process: by the
// clock (what a user sees; on a loaded machine the threads get fewer
// processors than they are) and by processor time (the threads' own cost:
// all threads doing the work of one at the same pace give 1, so the clock's
// ratio reaches the thread count on a machine to themselves, less what
// waits for one thread).
// The occlusion range is the profile's estimate for the building's box.
//
// BM_HemisphereDirections: 64 directions for each of many normals, with
// the turn onto the normal built per direction (0), once per normal (1),
// as a run through the frame with the segments' ends made from them (3,
// the stage's earlier way), or as the stage makes them, the ends of its
// segments through the normal's basis (2).

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "bake/BakingProfile.h"
#include "bake/GenerateStep.h"
#include "bake/HemisphereSampling.h"
#include "bake/Pipeline.h"
#include "bake/stages/AmbientOcclusionStage.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/InputStageLM.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "platform/OmpWaitPolicy.h"

namespace {

using RavelPipeline::CGenerateStageLMAO;
using RavelPipeline::CPipeline;

constexpr double kReferenceTexelsPerS = 0.46e6;

double NowS() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct BakeScene {
  explicit BakeScene(int triangles) {
    scene = new SceneData(nullptr, nullptr);
    scene->GetRoot()->ClearChildren();
    arch_test::Building building = arch_test::BuildBuilding(triangles);
    scene->GetRoot()->AddChild(building.root);
    scene->GetInputParam() = arch_test::ProfileLikeParams(*scene->GetRoot(), 256, 2, 10000);
    pipeline = new CPipeline(scene.get(), nullptr, nullptr);
    ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = pipeline->CreateProfile();
    BakingParam& settings = scene->GetBakingParam();
    profile->EstimateBakingParam(settings, building.root->GetBoundingBox());
    settings.OcclusionRays = 64;
    settings.OcclusionFill = 0;
    settings.FetchStep = 1;
    ref_pointer<RavelPipeline::CInputStageLM> input =
        new RavelPipeline::CInputStageLM(&scene->GetInputParam(), pipeline.get());
    input->AssignInstances(scene.get(), scene->GetInputParam());
    input->Run(0xF);
    pipeline->AddInputStage(input.get());
    // The ray tree is built here, before any timed run, so that a run
    // picked alone by a filter does not time the build.
    scene->GetSceneIntersecter();
  }

  CMemManager memory;
  ref_pointer<SceneData> scene;
  ref_pointer<CPipeline> pipeline;
};

// Processor seconds of the whole process (every thread).
double ProcessCpuS() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

struct Rate {
  double wall = 0.0;  // texels per second
  double cpu = 0.0;   // texels per processor second
  double seconds = 0.0;  // the run, by the clock
  int threads = 1;
  TirvaneEngineAPI::StepTimes times;
};
std::map<std::pair<int64_t, int64_t>, Rate> g_rates;  // by slice in ms and threads (0 all)

void BM_OcclusionStage(benchmark::State& state) {
  static BakeScene* s = new BakeScene(static_cast<int>(state.range(0)));
  const float slice = static_cast<float>(state.range(1)) / 1000.0f;
  const int allThreads = omp_get_max_threads();
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : allThreads;
  omp_set_num_threads(threads);
  Rate rate;
  for (auto _ : state) {
    s->pipeline->RemoveGenerateStages(-1);
    auto* stage = new CGenerateStageLMAO(&s->scene->GetBakingParam(), s->pipeline.get());
    s->pipeline->AddGenerateStage(stage);
    s->pipeline->StartAt(0);
    s->pipeline->Generate(0.0f);  // past the group start
    stage->MeasureSteps(&rate.times);
    const int fetched0 = stage->Schedule().Fetched();
    int fetched = fetched0;
    const double start = NowS(), cpuStart = ProcessCpuS();
    while (NowS() - start < 5.0) {
      if (s->pipeline->Generate(slice) == TirvaneEngineAPI::kBakeFinished) {
        fetched = stage->Schedule().TotalWork();  // the schedule counts from 0 again when done
        break;
      }
      fetched = stage->Schedule().Fetched();
    }
    stage->MeasureSteps(nullptr);
    rate.seconds = NowS() - start;
    rate.threads = threads;
    rate.wall = (fetched - fetched0) / std::max(1e-9, NowS() - start);
    rate.cpu = (fetched - fetched0) / std::max(1e-9, ProcessCpuS() - cpuStart);
  }
  omp_set_num_threads(allThreads);
  g_rates[{state.range(1), state.range(2)}] = rate;
  state.counters["threads"] = threads;
  state.counters["texels_per_s"] = rate.wall;
  state.counters["cpu_texels_per_s"] = rate.cpu;
  state.counters["ratio_to_ref"] = rate.wall / kReferenceTexelsPerS;
  state.counters["ao_range"] = s->scene->GetBakingParam().AORange;
}

// The one-thread run last, on a scene whose pages and tree are warm.
BENCHMARK(BM_OcclusionStage)
    ->Args({1000000, 50, 0})
    ->Args({1000000, 1000, 0})
    ->Args({1000000, 1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_HemisphereDirections(benchmark::State& state) {
  HemisphereSampleSet set;
  set.Build(64);
  std::vector<VERTEX3D> normals(1024);
  for (size_t k = 0; k < normals.size(); ++k) {
    const float a = 0.37f * static_cast<float>(k), b = 0.11f * static_cast<float>(k);
    normals[k] = VERTEX3D(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b));
  }
  const int mode = static_cast<int>(state.range(0));
  VERTEX3D d, sum, ends[64];
  const VERTEX3D origin(1.0f, 2.0f, 3.0f);
  for (auto _ : state) {
    for (const VERTEX3D& n : normals) {
      if (mode == 2) {
        set.Ends(ends, origin, 0.9f, HemisphereBasis(n), 0, 64);
        for (const VERTEX3D& e : ends) sum += e;
        continue;
      }
      const HemisphereFrame frame(n);
      if (mode == 3) {
        set.Directions(ends, frame, 0, 64);
        for (VERTEX3D& e : ends) sum += origin + e * 0.9f;
        continue;
      }
      for (int i = 0; i < 64; ++i) sum += mode == 1 ? set.Direction(d, frame, i) : set.Direction(d, n, i);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(normals.size()) * 64);
}
BENCHMARK(BM_HemisphereDirections)->Arg(0)->Arg(1)->Arg(3)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
  // The bake's threads wait passively, as in the programs (spinning
  // workers on a shared machine take the processors the others need).
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [key, rate] : g_rates)
    std::printf("Occlusion at 64 rays per texel, %lld ms slices: %.3f Mtexels/s on %d threads (%.3f per processor "
                "second); reference %.2f Mtexels/s; ratio %.2f\n",
                static_cast<long long>(key.first), rate.wall / 1e6,
                key.second > 0 ? static_cast<int>(key.second) : omp_get_max_threads(), rate.cpu / 1e6,
                kReferenceTexelsPerS / 1e6, rate.wall / kReferenceTexelsPerS);
  // Where the time went: the threads' time inside the step regions, and the
  // driving thread's time outside them (the fetcher's passes that make the
  // records; a group's end and the next one's start: the hand-over of a
  // composed lightmap, the clearing of the band). A finished group's edge
  // filter runs on one thread of the next group's region and its
  // composition on one thread of the region after that.
  for (const auto& [key, rate] : g_rates) {
    const TirvaneEngineAPI::StepTimes& t = rate.times;
    const double threadS = std::max(1e-9, t.threadS);
    std::printf("  %lld ms slices, %d threads, %.2f s: in the regions (%.2f s by the clock, %d regions) rays %.1f %%, "
                "gate %.1f %%, finished groups' edge filters and compositions %.1f %%, idle at a region's end %.1f %% of the threads' "
                "time; outside them %.1f %% of the clock: fetch passes %.1f %%, group changes %.1f %%, the rest "
                "%.1f %%\n",
                static_cast<long long>(key.first), rate.threads, rate.seconds, t.regionS, t.regions,
                100.0 * t.computeS / threadS, 100.0 * t.gateS / threadS, 100.0 * t.sideS / threadS,
                100.0 * t.IdleS() / threadS,
                100.0 * (rate.seconds - t.regionS) / rate.seconds, 100.0 * (t.prepareS - t.advanceS) / rate.seconds,
                100.0 * t.advanceS / rate.seconds, 100.0 * (rate.seconds - t.regionS - t.prepareS) / rate.seconds);
  }
  const auto all = g_rates.find({1000, 0}), one = g_rates.find({1000, 1});
  const int threads = omp_get_max_threads();
  if (one != g_rates.end())
    std::printf("Per thread on 1 thread: %.3f Mtexels/s by the clock, %.3f per processor second (goal >= 0.3)\n",
                one->second.wall / 1e6, one->second.cpu / 1e6);
  if (all != g_rates.end())
    std::printf("Per thread on %d threads: %.3f Mtexels/s by the clock, %.3f per processor second\n", threads,
                all->second.wall / threads / 1e6, all->second.cpu / 1e6);
  if (all != g_rates.end() && one != g_rates.end() && one->second.wall > 0.0 && one->second.cpu > 0.0)
    std::printf("All threads against one thread, 1000 ms slices: ratio %.2f by the clock on %d threads (goal >= 10 "
                "on 15); per processor second %.2f of one thread's pace (%.1f x on %d processors to themselves, "
                "before the waits for one thread)\n",
                all->second.wall / one->second.wall, threads, all->second.cpu / one->second.cpu,
                threads * all->second.cpu / one->second.cpu, threads);
  // What the other users of the machine took meanwhile.
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("Machine load average %.1f over 1 minute on %d processors (wait policy %s)\n", load[0],
                omp_get_num_procs(), std::getenv("OMP_WAIT_POLICY") ? std::getenv("OMP_WAIT_POLICY") : "default");
  return 0;
}
