#pragma once
// The step every generate stage takes in its Generate(seconds): batches of
// work records from the stage's fetch schedule, spread over the OpenMP
// threads, until the time budget is used or the schedule has nothing more
// to hand out.
//
// A schedule offers
//   HRESULT PrepareFetch()   0 when its queue holds work (or the fetcher
//                            settled a batch without records); any other
//                            code is handed back unchanged (kStageFinished
//                            when every group is done)
//   int NumFetched()         records waiting in the queue
//   Record FetchAndPop()     takes one record
// and may offer
//   std::span<Record> TakeRecords(size_t most)
//                            takes up to most records at once, left in
//                            place until the next PrepareFetch (a batch is
//                            then not copied record by record)
// PrepareFetch runs on the calling thread before the region; NumFetched and
// FetchAndPop run inside it, on any of its threads but one at a time. A
// schedule may also offer
//   int SideWorkCount()      pieces of work of its own for the region,
//                            asked on the calling thread before it
//   void RunSideWork(int)    does one piece (must not throw)
// which the threads take as they enter the region, one piece each while
// pieces remain, before they take records, while the others compute; the
// pieces are independent of one another and may run at the same time. The
// stage gives the per-record routine, which runs on the OpenMP workers,
// writes only its own record's texel and must not throw.
//
// A step runs in one OpenMP region. Its records are taken from the
// schedule in batches of the stage's limit; the threads claim pieces of the
// open batch (ClaimChunk) without waiting for one another, and the
// thread that claims a piece of a batch's last round (or finds a batch
// handed out) opens the next one, after comparing the clock with the
// budget, while the others compute the last pieces. So the clock is
// compared only when a batch is opened and a step ends within its budget
// plus about one batch, while no thread waits at a batch's end for the
// others or for the next batch to fill.

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "HemisphereSampling.h"
#include "foundation/core/MemManager.h"
#include "lightmap/fetch/FetchSchedule.h"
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

// The records a thread claims at once: the batch chunk, but never fewer than
// a cache line of the output band. Consecutive records are neighbouring
// texels, so smaller claims would have threads writing the same lines of
// the output band and the pixel states at every texel.
// A batch too small for four rounds of those on every processor (costly
// records, such as radiosity gathers) is claimed a quarter of a
// processor's share at a time.
inline constexpr size_t kMinClaimRecords = 16;
size_t ClaimChunk(size_t batchSize, int processors);

// Runs compute(record) for every record of the batch on all OpenMP threads.
template <class Record, class Compute>
void ComputeBatch(std::vector<Record>& batch, Compute& compute) {
  const long count = static_cast<long>(batch.size());
  const long chunk = static_cast<long>(ClaimChunk(batch.size(), omp_get_num_procs()));
  ParallelRegionScope parallel;
#pragma omp parallel
  {
    if (omp_get_thread_num() != 0) SeedWorkerRand();
#pragma omp for schedule(dynamic, chunk)
    for (long i = 0; i < count; ++i) compute(batch[static_cast<size_t>(i)]);
  }
}

// Where the time of a stage's steps went, added up over the steps that were
// given the record (for benchmarks and profiles of a bake; a step without
// one reads no extra clock). Seconds.
struct StepTimes {
  double prepareS = 0.0;  // PrepareFetch on the driving thread, before the regions
  double advanceS = 0.0;  // of which the calls that moved on (a group finished and the next started)
  double regionS = 0.0;   // the regions, by the clock
  double threadS = 0.0;   // the regions' clock time times their threads
  double computeS = 0.0;  // threads computing records
  double gateS = 0.0;     // threads at the gate: waiting for it, or taking a batch from the schedule
  double sideS = 0.0;     // the schedule's side work
  int64_t records = 0;    // records computed
  int regions = 0;
  // Threads in a region with nothing to claim while others computed its last pieces.
  double IdleS() const { return threadS - computeS - gateS - sideS; }
};

namespace step_detail {

inline double NowS() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One thread's share of StepTimes, added to the record when the thread leaves the region.
struct ThreadTimes {
  double computeS = 0.0;
  double gateS = 0.0;
  double sideS = 0.0;
  int64_t records = 0;
};

// The batches of one step. Records are taken from the schedule and the
// clock is read only under the gate; pieces of the open batch are claimed
// without it.
template <class Schedule, class Clock>
class StepBatches {
 public:
  using Record = decltype(std::declval<Schedule&>().FetchAndPop());

  StepBatches(Schedule& schedule, float seconds, double batchLimit, Clock& nowMs, StepTimes* times)
      : m_Schedule(schedule), m_fSeconds(seconds), m_fLimit(batchLimit), m_Clock(nowMs), m_fStart(nowMs()),
        m_pTimes(times) {
    if constexpr (requires(Schedule& s) { s.SideWorkCount(); }) m_nSidePieces = schedule.SideWorkCount();
  }

  // Runs compute over pieces of the open batches until the step ends; on
  // every thread of the region.
  template <class Compute>
  void Work(Compute& compute) {
    ThreadTimes mine;
    ThreadTimes* times = m_pTimes ? &mine : nullptr;
    if constexpr (requires(Schedule& s) { s.RunSideWork(0); }) {
      for (int piece; m_nSidePieces > 0 && (piece = m_nSideTaken.fetch_add(1, std::memory_order_relaxed)) < m_nSidePieces;) {
        const double start = times ? NowS() : 0.0;
        m_Schedule.RunSideWork(piece);
        if (times) times->sideS += NowS() - start;
      }
    }
    Claim(compute, times);
    if (!times) return;
    const std::lock_guard<std::mutex> hold(m_Gate);
    m_pTimes->computeS += mine.computeS;
    m_pTimes->sideS += mine.sideS;
    m_pTimes->gateS += mine.gateS;
    m_pTimes->records += mine.records;
  }

  // The clock's reading when the batches were made.
  double Start() const { return m_fStart; }

  // What stopped the step inside the region (an allocation), rethrown once
  // the region has ended.
  void RethrowFailure() {
    if (m_Failure) std::rethrow_exception(m_Failure);
  }

 private:
  struct Batch;

  template <class Compute>
  void Claim(Compute& compute, ThreadTimes* times) {
    Batch* batch = m_pOpen.load(std::memory_order_acquire);
    for (;;) {
      if (batch) {
        const size_t first = batch->next.fetch_add(batch->chunk, std::memory_order_relaxed);
        const size_t size = batch->count;
        if (first < size) {
          const size_t end = std::min(first + batch->chunk, size);
          // The batch's last round of pieces is being claimed: the thread
          // that sees it first opens the next batch now, so the others
          // find it ready instead of waiting at the gate while it fills.
          if (size - end <= batch->chunk * static_cast<size_t>(omp_get_num_threads()) &&
              !batch->followed.exchange(true, std::memory_order_relaxed))
            TimedNextBatch(batch, times);
          const double start = times ? NowS() : 0.0;
          for (size_t i = first; i < end; ++i) compute(batch->data[i]);
          if (times) {
            times->computeS += NowS() - start;
            times->records += static_cast<int64_t>(end - first);
          }
          // The last piece done: no thread reads the batch's records any
          // more, and their storage serves a later batch.
          if (batch->finished.fetch_add(end - first, std::memory_order_acq_rel) + (end - first) == size &&
              !batch->records.empty()) {
            const std::lock_guard<std::mutex> hold(m_Gate);
            m_Spare.push_back(std::move(batch->records));
          }
          continue;
        }
      }
      batch = TimedNextBatch(batch, times);
      if (!batch) return;
    }
  }

  Batch* TimedNextBatch(Batch* done, ThreadTimes* times) {
    if (!times) return NextBatch(done);
    const double start = NowS();
    Batch* next = NextBatch(done);
    times->gateS += NowS() - start;
    return next;
  }

  struct Batch {
    std::vector<Record> records;  // copied from the schedule, or empty
    Record* data = nullptr;       // the batch's records: those copied, or the schedule's own
    size_t count = 0;  // of records, fixed when the batch opens
    size_t chunk = 1;
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};  // records computed
    std::atomic<bool> followed{false};  // the next batch has been asked for
    Batch* following = nullptr;         // the batch opened after it (under the gate)
  };

  // The batch after `done` (handed out): the one opened after it by
  // another thread, or a new one; null when the queue is empty or the
  // budget is used. Batches are taken in the order they were opened, so
  // that every thread helps with each (a batch opened early, in its
  // predecessor's last round, is not left to the one thread that opened
  // it while the others go on to later ones). A thread's first batch is
  // the step's first.
  Batch* NextBatch(Batch* done) {
    const std::lock_guard<std::mutex> hold(m_Gate);
    if (done && done->following) return done->following;
    if (!done && !m_Batches.empty()) return &m_Batches.front();
    Batch* open = m_pOpen.load(std::memory_order_relaxed);
    if (open != done) return open;
    if (m_bEnded || m_Schedule.NumFetched() <= 0 ||
        (open && (m_Clock() - m_fStart) / 1000.0 >= m_fSeconds)) {
      m_bEnded = true;
      return nullptr;
    }
    try {
      Batch& batch = m_Batches.emplace_back();
      if constexpr (requires(Schedule& s) { s.TakeRecords(size_t{1}); }) {
        // The schedule's records in place: a batch costs no copy.
        const size_t most = m_fLimit < 0.0 ? 1 : static_cast<size_t>(m_fLimit) + 1;
        const auto taken = m_Schedule.TakeRecords(most);
        batch.data = taken.data();
        batch.count = taken.size();
        batch.chunk = ClaimChunk(batch.count, omp_get_num_procs());
        if (done) done->following = &batch;
        m_pOpen.store(&batch, std::memory_order_release);
        return &batch;
      }
      if (!m_Spare.empty()) {
        // Storage of a computed batch, already paged in: a fresh one of
        // this size would fault in every page while the others wait.
        batch.records = std::move(m_Spare.back());
        m_Spare.pop_back();
        batch.records.clear();
      }
      const double waiting = static_cast<double>(m_Schedule.NumFetched());
      batch.records.reserve(static_cast<size_t>(std::min(waiting, std::max(0.0, m_fLimit) + 1.0)));
      do {
        batch.records.push_back(m_Schedule.FetchAndPop());
      } while (static_cast<double>(batch.records.size()) <= m_fLimit && m_Schedule.NumFetched() > 0);
      batch.count = batch.records.size();
      batch.data = batch.records.data();
      batch.chunk = ClaimChunk(batch.count, omp_get_num_procs());
      if (done) done->following = &batch;
      m_pOpen.store(&batch, std::memory_order_release);
      return &batch;
    } catch (...) {
      // Nothing may leave the region: the step ends and rethrows after it.
      m_Failure = std::current_exception();
      m_bEnded = true;
      return nullptr;
    }
  }

  Schedule& m_Schedule;
  float m_fSeconds;
  double m_fLimit;
  Clock& m_Clock;
  double m_fStart;
  std::mutex m_Gate;
  std::deque<Batch> m_Batches;  // every batch of the step, until it ends
  std::vector<std::vector<Record>> m_Spare;  // storage of computed batches
  std::atomic<Batch*> m_pOpen{nullptr};
  bool m_bEnded = false;
  std::exception_ptr m_Failure;
  StepTimes* m_pTimes;
  int m_nSidePieces = 0;
  std::atomic<int> m_nSideTaken{0};
};

}  // namespace step_detail

// One time-budgeted step. nowMs gives milliseconds on a steady clock; it is
// read by one thread at a time. times, when given, gets the step's times
// added.
//
// A queue drained, or a group or input finished, before the budget is used
// does not end the step: the schedule is asked again and the step goes on
// with what it hands out (in the program every step is a turn of the main
// loop, and steps that ended after a few milliseconds left the processors
// idle for the rest of the turn). A move to the next group or input is
// handed back only once the budget is used (or after kMaxMoves moves in a
// row without records); kStageFinished and any other code are handed back
// unchanged; an empty queue ends the step with 0.
template <class Schedule, class Compute, class Clock>
HRESULT RunBudgetedStep(Schedule& schedule, float seconds, double batchLimit, Compute&& compute, Clock&& nowMs,
                        StepTimes* times = nullptr) {
  constexpr int kMaxMoves = 64;
  if constexpr (requires { schedule.StartStep(seconds); }) schedule.StartStep(seconds);
  // Whichever way the step returns, its time no longer holds parts back.
  struct StepEnd {
    Schedule& schedule;
    ~StepEnd() {
      if constexpr (requires { schedule.EndStep(); }) schedule.EndStep();
    }
  } stepEnd{schedule};
  double stepStart = nowMs();
  bool first = true;  // no region yet: the batches take the clock's first reading
  for (int moves = 0;;) {
    const double prepareStart = times ? step_detail::NowS() : 0.0;
    const HRESULT prepared = schedule.PrepareFetch();
    if (times) {
      const double spent = step_detail::NowS() - prepareStart;
      times->prepareS += spent;
      if (prepared != 0) times->advanceS += spent;
    }
    if (prepared != 0) {
      if ((prepared != kScheduleNextGroup && prepared != kScheduleNextInput) || ++moves > kMaxMoves ||
          (nowMs() - stepStart) / 1000.0 >= seconds)
        return prepared;
      continue;
    }
    moves = 0;
    const double left = first ? seconds : seconds - (nowMs() - stepStart) / 1000.0;
    if (schedule.NumFetched() <= 0) return 0;
    step_detail::StepBatches<Schedule, std::remove_reference_t<Clock>> batches(
        schedule, static_cast<float>(std::max(left, 0.0)), batchLimit, nowMs, times);
    if (first) stepStart = batches.Start();
    first = false;
    const double regionStart = times ? step_detail::NowS() : 0.0;
    int threads = 1;
    {
      ParallelRegionScope parallel;
#pragma omp parallel
      {
        if (omp_get_thread_num() != 0) SeedWorkerRand();
#pragma omp single nowait
        threads = omp_get_num_threads();
        batches.Work(compute);
      }
    }
    if (times) {
      const double region = step_detail::NowS() - regionStart;
      times->regionS += region;
      times->threadS += region * threads;
      ++times->regions;
    }
    batches.RethrowFailure();
    // Records left in the queue: the budget ended the step.
    if (schedule.NumFetched() > 0 || (nowMs() - stepStart) / 1000.0 >= seconds) return 0;
  }
}

template <class Schedule, class Compute>
HRESULT RunBudgetedStep(Schedule& schedule, float seconds, double batchLimit, Compute&& compute,
                        StepTimes* times = nullptr) {
  return RunBudgetedStep(schedule, seconds, batchLimit, compute, [] { return ProcessTimeMs(); }, times);
}

}  // namespace TirvaneEngineAPI
