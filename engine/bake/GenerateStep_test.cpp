#include "GenerateStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "api/IBakeEngine.h"
#include "platform/Random.h"

using namespace TirvaneEngineAPI;

namespace {

// A queue of numbered records, refilled by PrepareFetch from a total.
struct CountingSchedule {
  HRESULT PrepareFetch() {
    ++prepares;
    if (prepareCode != 0) return prepareCode;
    while (queue.size() < static_cast<size_t>(refill) && handedOut < total) queue.push_back(handedOut++);
    return 0;
  }
  int NumFetched() const { return static_cast<int>(queue.size()); }
  int FetchAndPop() {
    const int record = queue.back();
    queue.pop_back();
    return record;
  }

  int total = 0;
  int refill = 0;
  int handedOut = 0;
  int prepares = 0;
  HRESULT prepareCode = 0;
  std::vector<int> queue;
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

TEST(RunBudgetedStep, BatchesOfTheLimitUntilTheBudgetIsUsed) {
  struct Case {
    const char* name;
    double limit;
    float seconds;
    int total;
    std::vector<size_t> batches;  // records per batch, in order
  };
  // The fake clock moves 10 ms per batch.
  const Case cases[] = {
      {"limit 2.5 takes three a batch", 2.5, 1.0f, 10, {3, 3, 3, 1}},
      {"a limit below 1 still takes one", 0.2, 1.0f, 3, {1, 1, 1}},
      {"the budget ends the step after the batch that reached it", 1.0, 0.025f, 20, {2, 2, 2}},
      {"a zero budget computes one batch", 4.0, 0.0f, 20, {5}},
  };
  for (const Case& c : cases) {
    CountingSchedule schedule;
    schedule.total = c.total;
    schedule.refill = c.total;
    double now = 0.0;
    std::vector<size_t> batches;
    std::vector<std::atomic<int>> computed(c.total);
    size_t inBatch = 0;
    auto clock = [&] {
      if (inBatch) batches.push_back(inBatch);
      inBatch = 0;
      return now += 10.0;
    };
    const HRESULT r = RunBudgetedStep(schedule, c.seconds, c.limit, [&](int record) {
      ++computed[record];
#pragma omp atomic
      ++inBatch;
    }, clock);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_EQ(batches, c.batches) << c.name;
    EXPECT_EQ(schedule.prepares, 1) << c.name;
    size_t done = 0;
    for (auto& n : computed) {
      EXPECT_LE(n.load(), 1) << c.name;
      done += static_cast<size_t>(n.load());
    }
    EXPECT_EQ(done + schedule.queue.size(), static_cast<size_t>(c.total)) << c.name;
  }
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
