// How closely a bake step keeps to its time budget: a pipeline runs one
// generate stage whose records cost about as much as a texel of the
// occlusion stage (48 rays), in steps of 20, 50 and 100 ms, beside the
// reference of one batch of the same stage computed on its own in the same
// process. A step may overrun its budget by one batch at most:
//   overrun_batches = (longest step - budget) / batch time   (want <= 1)
//   ratio           = longest step / (budget + batch time)   (want <= 1)
// On a loaded machine a step's batches may run slower than the reference;
// ratio_own_batch compares every step with its own last batch instead, and
// outside_loop_ms is the longest time a step spent outside its clock
// readings (the tail of its last batch, which the other threads finish
// after the budget check, and the end of its one parallel region).

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "GenerateStep.h"
#include "Pipeline.h"
#include "testing/BenchmarkTimes.h"

using namespace TirvaneEngineAPI;

namespace {

constexpr int kRays = 48;

// About a microsecond of arithmetic per ray.
float TraceRays(int record) {
  float v = static_cast<float>(record % 97) * 0.01f;
  for (int ray = 0; ray < kRays; ++ray)
    for (int k = 0; k < 60; ++k) v = std::sin(v + 0.37f) * 0.9f + 0.05f;
  return v;
}

// An endless queue of records, refilled in big batches as a fetcher does.
struct EndlessSchedule {
  HRESULT PrepareFetch() {
    if (queue.empty())
      for (int i = 0; i < 65536; ++i) queue.push_back(next++);
    return 0;
  }
  int NumFetched() const { return static_cast<int>(queue.size()); }
  int FetchAndPop() {
    const int r = queue.back();
    queue.pop_back();
    return r;
  }
  std::vector<int> queue;
  int next = 0;
};

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps the clock readings of its last step: the start, then one reading
// after each batch.
class OcclusionLikeStage : public CGenerateStage {
 public:
  OcclusionLikeStage() : CGenerateStage(nullptr, nullptr), m_Results(1 << 20) {}
  int GetType() override { return kStageAmbientOcclusion; }
  HRESULT Generate(float seconds) override {
    const double limit = BatchLimit(BatchRule::kAmbientOcclusion, seconds, omp_get_num_procs(), kRays);
    m_Readings.clear();
    return RunBudgetedStep(
        m_Schedule, seconds, limit,
        [this](int record) { m_Results[record & (m_Results.size() - 1)] = TraceRays(record); },
        [this] { return m_Readings.emplace_back(NowMs()); });
  }
  // The time of the step's last batch, and of the whole budgeted loop.
  double LastBatchMs() const {
    return m_Readings.size() < 2 ? 0.0 : m_Readings.back() - m_Readings[m_Readings.size() - 2];
  }
  double LoopMs() const { return m_Readings.size() < 2 ? 0.0 : m_Readings.back() - m_Readings.front(); }
  std::vector<float> m_Results;

 private:
  EndlessSchedule m_Schedule;
  std::vector<double> m_Readings;
};

void BM_BudgetedStep(benchmark::State& state) {
  const float budget = static_cast<float>(state.range(0)) / 1000.0f;
  ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(nullptr, nullptr);
  auto* stage = new OcclusionLikeStage();
  pipeline->AddGenerateStage(stage);
  pipeline->StartBake();
  double longest = 0.0, total = 0.0, ownRatio = 0.0, outside = 0.0;
  for (auto _ : state) {
    const double start = NowMs();
    benchmark::DoNotOptimize(pipeline->Generate(budget));
    const double took = NowMs() - start;
    longest = std::max(longest, took);
    total += took;
    // Against the step's own last batch, which a loaded machine may slow.
    ownRatio = std::max(ownRatio, took / (budget * 1000.0 + stage->LastBatchMs()));
    outside = std::max(outside, took - stage->LoopMs());
  }
  // The reference: one batch of the same size on its own.
  const double limit = BatchLimit(BatchRule::kAmbientOcclusion, budget, omp_get_num_procs(), kRays);
  std::vector<int> batch(static_cast<size_t>(limit) + 1);
  for (size_t i = 0; i < batch.size(); ++i) batch[i] = static_cast<int>(i);
  std::vector<float> sink(batch.size());
  auto compute = [&](int record) { sink[static_cast<size_t>(record)] = TraceRays(record); };
  double batchMs = 1e30;
  for (int repeat = 0; repeat < 5; ++repeat) {
    const double start = NowMs();
    ComputeBatch(batch, compute);
    batchMs = std::min(batchMs, NowMs() - start);
  }
  const double budgetMs = budget * 1000.0;
  state.counters["budget_ms"] = budgetMs;
  state.counters["mean_step_ms"] = total / static_cast<double>(state.iterations());
  state.counters["longest_step_ms"] = longest;
  state.counters["batch_ms"] = batchMs;
  state.counters["batch_records"] = static_cast<double>(batch.size());
  state.counters["overrun_batches"] = (longest - budgetMs) / batchMs;
  state.counters["ratio"] = longest / (budgetMs + batchMs);
  state.counters["ratio_own_batch"] = ownRatio;
  state.counters["outside_loop_ms"] = outside;
}

BENCHMARK(BM_BudgetedStep)->Arg(20)->Arg(50)->Arg(100)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

TIRVANE_BENCHMARK_MAIN()
