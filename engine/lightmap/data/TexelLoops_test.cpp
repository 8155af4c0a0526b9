// The loops of the whole-set operations: every row once, on the calling
// thread's own team, or, for a thread working beside a running region, as
// tasks that the region's other threads take up.

#include "lightmap/data/TexelLoops.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "foundation/core/MemManager.h"

namespace {

using LightMapData::ForEachRow;
using LightMapData::kParallelMinTexels;
using LightMapData::SharedLoopsScope;

constexpr int kRows = 32;
constexpr int kWidth = static_cast<int>(kParallelMinTexels);  // every map of two rows and more is parallel

struct RowVisits {
  std::array<std::atomic<int>, kRows> count{};
  std::array<std::atomic<int>, kRows> thread{};
  std::atomic<bool> flagOff{false};

  void Visit(int row, bool slow) {
    ++count[static_cast<size_t>(row)];
    thread[static_cast<size_t>(row)] = omp_get_thread_num();
    if (!CMemManager::s_bInParallel.load()) flagOff = true;
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::set<int> Threads() const {
    std::set<int> threads;
    for (const auto& t : thread) threads.insert(t.load());
    return threads;
  }
};

TEST(TexelLoops, EveryRowOnceOutsideARegionAndBesideOne) {
  RowVisits alone;
  ForEachRow(kRows, kWidth, [&](int row) { alone.Visit(row, false); });
  for (const auto& c : alone.count) EXPECT_EQ(c.load(), 1);
  EXPECT_FALSE(alone.flagOff.load());
  EXPECT_FALSE(CMemManager::s_bInParallel.load());

  // One thread of a region runs the loop (with and without the shared
  // scope) while the others have nothing left but the region's end.
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "as tasks of the region" : "on the thread alone");
    RowVisits beside;
    int threads = 1;
    {
      ParallelRegionScope region;
#pragma omp parallel
      {
#pragma omp single nowait
        threads = omp_get_num_threads();
        if (omp_get_thread_num() == 0) {
          omp_set_num_threads(1);
          if (shared) {
            const SharedLoopsScope scope;
            ForEachRow(kRows, kWidth, [&](int row) { beside.Visit(row, true); });
          } else {
            ForEachRow(kRows, kWidth, [&](int row) { beside.Visit(row, true); });
          }
        }
      }
    }
    for (const auto& c : beside.count) EXPECT_EQ(c.load(), 1);
    EXPECT_FALSE(beside.flagOff.load());
    if (!shared) {
      EXPECT_EQ(beside.Threads(), std::set<int>{0});
    } else if (threads > 1) {
      // 64 ms of rows: the idle threads take some of them.
      EXPECT_GT(beside.Threads().size(), 1u);
    }
  }
  EXPECT_FALSE(LightMapData::t_bLoopsAsTasks);
}

}  // namespace
