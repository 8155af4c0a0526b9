#include "GenerateStep.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <span>
#include <utility>
#include <vector>

#include "api/IBakeEngine.h"
#include "platform/Random.h"

using namespace TirvaneEngineAPI;

namespace {

// A queue of numbered records, refilled by PrepareFetch from a total. It
// counts the records taken since the last ClosePops and the calls that
// overlapped another call (a step must take records one thread at a time).
struct CountingSchedule {
  HRESULT PrepareFetch() {
    ++prepares;
    if (prepareCode != 0) return prepareCode;
    while (queue.size() < static_cast<size_t>(refill) && handedOut < total) queue.push_back(handedOut++);
    return 0;
  }
  int NumFetched() {
    const Exclusive hold(*this);
    return static_cast<int>(queue.size());
  }
  int FetchAndPop() {
    const Exclusive hold(*this);
    const int record = queue.back();
    queue.pop_back();
    ++pops;
    return record;
  }
  // The records taken since the last call.
  size_t ClosePops() { return std::exchange(pops, 0); }
  size_t Remaining() const { return queue.size(); }

  struct Exclusive {
    explicit Exclusive(CountingSchedule& s) : busy(s.busy) {
      if (busy.exchange(true)) ++s.overlaps;
    }
    ~Exclusive() { busy.store(false); }
    std::atomic<bool>& busy;
  };

  int total = 0;
  int refill = 0;
  int handedOut = 0;
  int prepares = 0;
  HRESULT prepareCode = 0;
  std::vector<int> queue;
  size_t pops = 0;
  std::atomic<bool> busy{false};
  std::atomic<int> overlaps{0};
};

// The same queue handing out batches in place: a batch is the last records
// of the queue, which stay where they are.
struct TakingSchedule : CountingSchedule {
  int NumFetched() {
    const Exclusive hold(*this);
    return static_cast<int>(left);
  }
  HRESULT PrepareFetch() {
    queue.resize(left);  // the records taken are gone
    const HRESULT r = CountingSchedule::PrepareFetch();
    left = queue.size();
    return r;
  }
  std::span<int> TakeRecords(size_t most) {
    const Exclusive hold(*this);
    const size_t count = std::min(most, left);
    left -= count;
    pops += count;
    return std::span<int>(queue.data() + left, count);
  }
  size_t Remaining() const { return left; }
  size_t left = 0;
};

TEST(BatchLimit, GrowsWithBudgetAndProcessorsAndShrinksWithCost) {
  const struct {
    BatchRule rule;
    float seconds;
    int processors;
    double cost;
    double limit;
  } cases[] = {
      {BatchRule::kDirectLight, 0.05f, 8, 4, 0.05 * 10240 * 8 / 4},
      {BatchRule::kEdgeFilter, 0.05f, 8, 4, 0.05 * 1024 * 8 / 4},
      {BatchRule::kAmbientOcclusion, 0.1f, 4, 48, 4 * 0.1 * 61440 / 48},
      {BatchRule::kAreaLight, 0.1f, 4, 48, 4 * 0.1 * 30720 / 48},
      {BatchRule::kPathTrace, 0.1f, 4, 64, 4 * 0.1 * 30720 / 64},
      {BatchRule::kRadiosity, 0.1f, 4, 64, 0.1 * 30720 / 64},
      {BatchRule::kSunLight, 0.1f, 4, 64, 4 * 102400.0},
      {BatchRule::kDirectLight, 0.05f, 8, 0, 0.05 * 10240 * 8},  // no light counts as one
  };
  for (const auto& c : cases)
    EXPECT_NEAR(BatchLimit(c.rule, c.seconds, c.processors, c.cost), c.limit, c.limit * 1e-6)
        << static_cast<int>(c.rule);
}

TEST(BatchChunk, ATenthOfAProcessorsShareAndAtLeastOne) {
  EXPECT_EQ(BatchChunk(8000, 8), 100);
  EXPECT_EQ(BatchChunk(79, 8), 1);
  EXPECT_EQ(BatchChunk(0, 8), 1);
  EXPECT_EQ(BatchChunk(50, 0), 5);
}

template <class Schedule>
void BatchesOfTheLimitUntilTheBudgetIsUsed() {
  struct Case {
    const char* name;
    double limit;
    float seconds;
    int total;
    std::vector<size_t> batches;  // records per batch, in order
    int prepares;                 // a drained queue is asked again
  };
  // The fake clock moves 10 ms per reading; the step reads it at its start
  // and before it opens every batch after the first.
  const Case cases[] = {
      {"limit 2.5 takes three a batch", 2.5, 1.0f, 10, {3, 3, 3, 1}, 2},
      {"a limit below 1 still takes one", 0.2, 1.0f, 3, {1, 1, 1}, 2},
      {"the budget ends the step after the batch that reached it", 1.0, 0.025f, 20, {2, 2, 2}, 1},
      {"a zero budget computes one batch", 4.0, 0.0f, 20, {5}, 1},
  };
  for (const Case& c : cases) {
    Schedule schedule;
    schedule.total = c.total;
    schedule.refill = c.total;
    double now = 0.0;
    std::vector<size_t> batches;
    std::vector<std::atomic<int>> computed(c.total);
    std::atomic<bool> reading{false};
    int overlappingReadings = 0;
    auto clock = [&] {
      if (reading.exchange(true)) ++overlappingReadings;
      if (const size_t taken = schedule.ClosePops()) batches.push_back(taken);
      reading.store(false);
      return now += 10.0;
    };
    const HRESULT r = RunBudgetedStep(schedule, c.seconds, c.limit, [&](int record) { ++computed[record]; }, clock);
    if (const size_t taken = schedule.ClosePops()) batches.push_back(taken);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_EQ(batches, c.batches) << c.name;
    EXPECT_EQ(schedule.prepares, c.prepares) << c.name;
    EXPECT_EQ(schedule.overlaps.load(), 0) << c.name;
    EXPECT_EQ(overlappingReadings, 0) << c.name;
    size_t done = 0;
    for (auto& n : computed) {
      EXPECT_LE(n.load(), 1) << c.name;
      done += static_cast<size_t>(n.load());
    }
    EXPECT_EQ(done + schedule.Remaining(), static_cast<size_t>(c.total)) << c.name;
  }
}

TEST(RunBudgetedStep, BatchesOfTheLimitUntilTheBudgetIsUsed) {
  BatchesOfTheLimitUntilTheBudgetIsUsed<CountingSchedule>();
}

TEST(RunBudgetedStep, BatchesTakenInPlaceFollowTheSameLimitAndBudget) {
  BatchesOfTheLimitUntilTheBudgetIsUsed<TakingSchedule>();
}

// Costly records come in small batches (a radiosity gather takes
// milliseconds): the threads share each batch in a claim of a record or
// two, and take the batches in order, so that no thread is left alone with
// a batch opened early while the others go on to later ones (that made
// steps of 0.1 s last 0.5 s).
TEST(RunBudgetedStep, TheThreadsShareEachSmallBatchOfCostlyRecords) {
  constexpr int kThreads = 4, kBatch = 10, kBatches = 24;
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(kThreads);
  CountingSchedule schedule;
  schedule.total = schedule.refill = kBatch * kBatches;
  std::vector<std::atomic<int>> by(static_cast<size_t>(schedule.total));
  const auto costly = [&](int record) {
    by[static_cast<size_t>(record)] = omp_get_thread_num();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  EXPECT_EQ(RunBudgetedStep(schedule, 60.0f, kBatch - 1, costly), 0);
  omp_set_num_threads(threadsBefore);
  ASSERT_EQ(schedule.Remaining(), 0u);
  // Records leave the queue from its back: a batch is ten in a row.
  int sharing = 0;
  for (int b = 0; b < kBatches; ++b) {
    std::array<bool, kThreads> took{};
    for (int i = 0; i < kBatch; ++i) took[static_cast<size_t>(by[static_cast<size_t>(b * kBatch + i)].load())] = true;
    sharing += std::count(took.begin(), took.end(), true) >= 2 ? 1 : 0;
  }
  EXPECT_GE(sharing, kBatches * 3 / 4) << "batches computed by two threads or more, of " << kBatches;
}

TEST(ClaimChunk, ACacheLineOfRecordsUnlessTheBatchIsTooSmallForEveryProcessor) {
  EXPECT_EQ(ClaimChunk(8000, 8), 100u);
  EXPECT_EQ(ClaimChunk(3072, 15), 20u);
  EXPECT_EQ(ClaimChunk(1000, 15), kMinClaimRecords);
  EXPECT_EQ(ClaimChunk(193, 15), 4u) << "costly records";
  EXPECT_EQ(ClaimChunk(10, 4), 1u);
  EXPECT_EQ(ClaimChunk(0, 15), 1u);
}

TEST(RunBudgetedStep, ScheduleCodesAndEmptyQueues) {
  auto nothing = [](int) { ADD_FAILURE() << "nothing to compute"; };
  auto clock = [] { return 0.0; };
  for (HRESULT code : {kStageFinished, HRESULT{0x40000000}, HRESULT{0x50000000}, E_FAIL}) {
    CountingSchedule schedule;
    schedule.prepareCode = code;
    EXPECT_EQ(RunBudgetedStep(schedule, 0.1f, 10, nothing, clock), code);
  }
  CountingSchedule empty;  // prepared, but the fetcher settled its batch without records
  EXPECT_EQ(RunBudgetedStep(empty, 0.1f, 10, nothing, clock), 0);
}

// A step whose queue runs dry, or whose group ends, before its budget is
// used goes on with what the schedule hands out next: a turn of the
// program's loop is one step, and the rest of it would be idle.
TEST(RunBudgetedStep, ADrainedQueueOrAFinishedGroupDoesNotEndTheStepBeforeItsBudget) {
  auto clock = [] { return 0.0; };  // the budget is never used
  CountingSchedule refills;
  refills.total = 20;
  refills.refill = 5;
  std::atomic<int> computed{0};
  EXPECT_EQ(RunBudgetedStep(refills, 1.0f, 10, [&](int) { ++computed; }, clock), 0);
  EXPECT_EQ(computed.load(), 20);
  EXPECT_EQ(refills.prepares, 5) << "four refills and the empty one that ended the step";

  // The schedule moves on to the next group once, then hands out more.
  struct MovingOn : CountingSchedule {
    HRESULT PrepareFetch() {
      const bool moveOn = prepares == 1;
      const HRESULT r = CountingSchedule::PrepareFetch();
      return moveOn ? HRESULT{0x40000000} : r;
    }
  } moving;
  moving.total = 8;
  moving.refill = 4;
  computed = 0;
  EXPECT_EQ(RunBudgetedStep(moving, 1.0f, 10, [&](int) { ++computed; }, clock), 0);
  EXPECT_EQ(computed.load(), 8);

  // The last group done ends the step with its code; a used budget ends it
  // with the group's code as before.
  struct Finishing : CountingSchedule {
    HRESULT PrepareFetch() {
      const HRESULT r = CountingSchedule::PrepareFetch();
      return prepares > 1 ? code : r;
    }
    HRESULT code = kStageFinished;
  } finishing;
  finishing.total = finishing.refill = 4;
  EXPECT_EQ(RunBudgetedStep(finishing, 1.0f, 10, [](int) {}, clock), kStageFinished);
  Finishing used;
  used.total = used.refill = 4;
  used.code = 0x40000000;
  double now = 0.0;
  EXPECT_EQ(RunBudgetedStep(used, 0.05f, 10, [](int) {}, [&] { return now += 100.0; }), 0)
      << "the budget was used by the first region";
  EXPECT_EQ(used.prepares, 1);
}

// A schedule with pieces of work of its own for the region's threads.
struct SideWorkSchedule : CountingSchedule {
  int SideWorkCount() const { return pieces; }
  void RunSideWork(int piece) {
    ++runs[static_cast<size_t>(piece)];
    if (omp_in_parallel() == 0) outsideRegion = true;
  }
  int pieces = 0;
  std::array<std::atomic<int>, 3> runs{};
  std::atomic<bool> outsideRegion{false};
};

TEST(RunBudgetedStep, EachPieceOfSideWorkRunsOnceInTheRegionBesideTheRecords) {
  for (const int pieces : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << pieces << " pieces");
    SideWorkSchedule schedule;
    schedule.total = schedule.refill = 3000;
    schedule.pieces = pieces;
    std::atomic<int> computed{0};
    StepTimes times;
    EXPECT_EQ(RunBudgetedStep(schedule, 10.0f, 500, [&](int) { ++computed; }, &times), 0);
    EXPECT_EQ(computed.load(), 3000);
    for (int piece = 0; piece < 3; ++piece) EXPECT_EQ(schedule.runs[piece].load(), piece < pieces ? 1 : 0) << piece;
    EXPECT_EQ(times.records, 3000);
    EXPECT_EQ(times.regions, 1);
    if (omp_get_max_threads() > 1) {
      EXPECT_FALSE(schedule.outsideRegion.load());
    }
  }
}

TEST(RunBudgetedStep, WorkersRunWithTheParallelFlagAndTheirOwnSeeds) {
  CountingSchedule schedule;
  schedule.total = schedule.refill = 4000;
  std::atomic<int> outsideFlag{0};
  std::vector<int> draws(4000);
  RunBudgetedStep(schedule, 10.0f, 4000, [&](int record) {
    if (!CMemManager::s_bInParallel.load()) ++outsideFlag;
    draws[record] = NextRand() ^ (NextRand() << 15);
  });
  EXPECT_EQ(outsideFlag.load(), 0);
  EXPECT_FALSE(CMemManager::s_bInParallel.load());
  if (omp_get_max_threads() > 1) {
    // Threads seeded alike would repeat one another's draws.
    std::sort(draws.begin(), draws.end());
    EXPECT_GT(std::unique(draws.begin(), draws.end()) - draws.begin(), 3900);
  }
}

}  // namespace
