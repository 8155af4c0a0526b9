#pragma once
// The step every generate stage takes in its Generate(seconds): batches of
// work records from the stage's fetch schedule, each batch computed in one
// OpenMP region, until the time budget is used or the queue is empty.
//
// A schedule offers
//   HRESULT PrepareFetch()   0 when its queue holds work (or the fetcher
//                            settled a batch without records); any other
//                            code is handed back unchanged (kStageFinished
//                            when every group is done)
//   int NumFetched()         records waiting in the queue
//   Record FetchAndPop()     takes one record
// and the stage gives the per-record routine, which runs on the OpenMP
// workers, writes only its own record's texel and must not throw.
//
// The clock is compared only between batches, so a step ends within its
// budget plus one batch; the batch limits below size a batch so that one
// region pays for its fork and still ends close to the budget.

#include <omp.h>

#include <cstddef>
#include <vector>

#include "HemisphereSampling.h"
#include "foundation/MemManager.h"
#include "platform/Clock.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {

// The stages whose batch limits differ.
enum class BatchRule {
  kDirectLight,       // cost: sum of the lights' sample weights
  kEdgeFilter,        // cost: the same light sum
  kAmbientOcclusion,  // cost: occlusion rays
  kAreaLight,         // cost: occlusion rays
  kPathTrace,         // cost: path samples
  kRadiosity,         // cost: path samples
  kSunLight,          // independent of budget and cost
};

// Records per batch for a step of `seconds` on `processors` processors.
// A cost below 1 counts as 1.
double BatchLimit(BatchRule rule, float seconds, int processors, double cost);

// The dynamic-schedule chunk of a batch: size / processors / 10, at least 1.
int BatchChunk(size_t batchSize, int processors);

// Runs compute(record) for every record of the batch on all OpenMP threads.
template <class Record, class Compute>
void ComputeBatch(std::vector<Record>& batch, Compute& compute) {
  const long count = static_cast<long>(batch.size());
  const int chunk = BatchChunk(batch.size(), omp_get_num_procs());
  ParallelRegionScope parallel;
#pragma omp parallel
  {
    if (omp_get_thread_num() != 0) SeedWorkerRand();
#pragma omp for schedule(dynamic, chunk)
    for (long i = 0; i < count; ++i) compute(batch[static_cast<size_t>(i)]);
  }
}

// One time-budgeted step. nowMs gives milliseconds on a steady clock.
template <class Schedule, class Compute, class Clock>
HRESULT RunBudgetedStep(Schedule& schedule, float seconds, double batchLimit, Compute&& compute, Clock&& nowMs) {
  const HRESULT prepared = schedule.PrepareFetch();
  if (prepared != 0) return prepared;
  const double start = nowMs();
  using Record = decltype(schedule.FetchAndPop());
  while (schedule.NumFetched() > 0) {
    std::vector<Record> batch;
    do {
      batch.push_back(schedule.FetchAndPop());
    } while (static_cast<double>(batch.size()) <= batchLimit && schedule.NumFetched() > 0);
    ComputeBatch(batch, compute);
    if ((nowMs() - start) / 1000.0 >= seconds) break;
  }
  return 0;
}

template <class Schedule, class Compute>
HRESULT RunBudgetedStep(Schedule& schedule, float seconds, double batchLimit, Compute&& compute) {
  return RunBudgetedStep(schedule, seconds, batchLimit, compute, [] { return ProcessTimeMs(); });
}

}  // namespace TirvaneEngineAPI
