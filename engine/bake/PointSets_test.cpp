#include "PointSets.h"

#include <gtest/gtest.h>

#include "BakeTables.h"

namespace {

std::vector<double> Generate(int count) {
  std::vector<double> out(static_cast<size_t>(count) * NmsGenerator::GetDimensionCount());
  NmsGenerator::Generate(count, out.data());
  return out;
}

TEST(NmsGenerator, HaltonAndHammersleyCoordinatesByHand) {
  // Three dimensions: bases 2, 3, 5 from the prime table, step 0.
  NmsGenerator::SetDimensionCount(1);
  NmsGenerator::SetDimensionCount(3);
  const std::vector<double> halton = Generate(6);
  const double expected[6][3] = {
      {0.0, 0.0, 0.0},         {0.5, 1.0 / 3, 0.2},       {0.25, 2.0 / 3, 0.4},
      {0.75, 1.0 / 9, 0.6},    {0.125, 4.0 / 9, 0.8},     {0.625, 7.0 / 9, 0.04},
  };
  for (int j = 0; j < 6; ++j)
    for (int d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(halton[j * 3 + d], expected[j][d]) << j << " " << d;
  EXPECT_EQ(NmsGenerator::GetStep(), 6);

  // Setting the count in force keeps the state; seeds, leaps and a
  // Hammersley base change the indices.
  NmsGenerator::SetDimensionCount(3);
  EXPECT_EQ(NmsGenerator::GetStep(), 6);
  const int seeds[3] = {1, 0, 0}, leaps[3] = {1, 2, 1}, bases[3] = {2, -4, 5};
  NmsGenerator::SetSeeds(seeds);
  NmsGenerator::SetLeaps(leaps);
  NmsGenerator::SetBases(bases);
  NmsGenerator::SetStep(1);
  const std::vector<double> mixed = Generate(2);
  // Point 0: indices 2, 2, 1; point 1: indices 3, 4, 2.
  const double expectedMixed[6] = {0.25, 0.5, 0.2, 0.75, 0.0, 0.4};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(mixed[i], expectedMixed[i]) << i;
}

TEST(NmsGenerator, PrimeTable) {
  const struct {
    int k, prime;
  } cases[] = {{1, 2}, {2, 3}, {3, 5}, {10, 29}, {1600, 13499}, {0, 1}, {-1, 1600}};
  for (const auto& c : cases) EXPECT_EQ(NmsGenerator::PrimeNumber(c.k), c.prime) << c.k;
}

TEST(NmsGenerator, BrokenParametersEndTheProcess) {
  EXPECT_EXIT(GenNmsInternal(0), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(NmsGenerator::PrimeNumber(1601), testing::ExitedWithCode(1), "");
}

TEST(GenNmsInternal, TheSixteenPointSet) {
  const std::vector<VERTEX2D> set = GenNmsInternal(16);
  const float y[16] = {0.5f,    0.25f,   0.75f,   0.125f,  0.625f,  0.375f,  0.875f,  0.0625f,
                       0.5625f, 0.3125f, 0.8125f, 0.1875f, 0.6875f, 0.4375f, 0.9375f, 0.03125f};
  ASSERT_EQ(set.size(), 16u);
  for (int j = 0; j < 16; ++j) {
    EXPECT_FLOAT_EQ(set[j].x, static_cast<float>((j + 1) % 16) / 16.0f) << j;
    EXPECT_FLOAT_EQ(set[j].y, y[j]) << j;
  }
  const std::vector<VERTEX2D> set48 = GenNmsInternal(48);
  EXPECT_FLOAT_EQ(set48.front().x, 1.0f / 48);
  EXPECT_FLOAT_EQ(set48.front().y, 0.5f);
  EXPECT_FLOAT_EQ(set48.back().x, 0.0f);
  EXPECT_FLOAT_EQ(set48.back().y, 0.046875f);
  EXPECT_EQ(NmsGenerator::GetStep(), 49);
}

TEST(GenNmsInternal, RepeatsWhateverRanBefore) {
  const std::vector<VERTEX2D> first = GenNmsInternal(64);
  NmsGenerator::SetDimensionCount(5);
  GenNmsInternal(32);
  const std::vector<VERTEX2D> again = GenNmsInternal(64);
  ASSERT_EQ(again.size(), first.size());
  for (size_t j = 0; j < first.size(); ++j) EXPECT_EQ(again[j], first[j]) << j;
}

TEST(GetNmsPointSet, StoredSetsAndOtherSizes) {
  for (int n : BakeTables::kPointSetSizes) {
    const std::vector<VERTEX2D> stored = GetNmsPointSet(n);
    const std::vector<VERTEX2D> made = GenNmsInternal(n);
    ASSERT_EQ(stored.size(), static_cast<size_t>(n));
    bool same = true, inside = true, onGrid = true;
    for (int j = 0; j < n; ++j) {
      same = same && stored[j] == made[j];
      inside = inside && stored[j].x >= 0 && stored[j].x < 1 && stored[j].y >= 0 && stored[j].y < 1;
      onGrid = onGrid && stored[j].x * n == static_cast<float>(static_cast<int>(stored[j].x * n + 0.5f));
    }
    EXPECT_TRUE(same) << n;
    EXPECT_TRUE(inside) << n;
    EXPECT_TRUE(onGrid) << n;
  }
  const std::vector<VERTEX2D> other = GetNmsPointSet(100);
  ASSERT_EQ(other.size(), 100u);
  for (const VERTEX2D& p : other) EXPECT_EQ(p, VERTEX2D(0, 0));
  EXPECT_TRUE(GetNmsPointSet(0).empty());
  EXPECT_TRUE(GetNmsPointSet(-5).empty());
}

}  // namespace
