#include "PointSets.h"

#include <cstdio>
#include <cstdlib>

#include "BakeTables.h"

namespace {

constexpr int kPrimeCount = 1600;

// The first kPrimeCount primes, by a sieve over 2 .. 13,499.
const std::vector<int>& PrimeTable() {
  static const std::vector<int> primes = [] {
    constexpr int kLimit = 13500;
    std::vector<bool> composite(kLimit, false);
    std::vector<int> found;
    for (int i = 2; i < kLimit && static_cast<int>(found.size()) < kPrimeCount; ++i) {
      if (composite[i]) continue;
      found.push_back(i);
      for (long j = static_cast<long>(i) * i; j < kLimit; j += i) composite[j] = true;
    }
    return found;
  }();
  return primes;
}

struct GeneratorState {
  int dimensions = 1;
  int step = 0;
  std::vector<int> seeds{0};
  std::vector<int> leaps{1};
  std::vector<int> bases{2};
};

GeneratorState& State() {
  static GeneratorState state;
  return state;
}

// Prints the failed check and ends the process.
[[noreturn]] void Fail(const char* title, const char* rule, const std::vector<int>& values) {
  printf("\nFATAL ERROR: %s\n  %s\n", title, rule);
  for (size_t i = 0; i < values.size(); ++i) printf("%s%d", i % 5 == 0 ? "\n  " : "  ", values[i]);
  printf("\n");
  fflush(stdout);
  std::exit(1);
}

void CheckParameters(int count) {
  const GeneratorState& s = State();
  if (s.dimensions < 1) Fail("NmsGenerator dimension count", "The dimension count must be at least 1.", {s.dimensions});
  if (count < 1) Fail("NmsGenerator point count", "The point count must be at least 1.", {count});
  if (s.step < 0) Fail("NmsGenerator step", "The step must be at least 0.", {s.step});
  for (int seed : s.seeds)
    if (seed < 0) Fail("NmsGenerator seeds", "Every seed must be at least 0.", s.seeds);
  for (int leap : s.leaps)
    if (leap < 1) Fail("NmsGenerator leaps", "Every leap must be at least 1.", s.leaps);
  for (int base : s.bases)
    if (base == 0 || base == 1) Fail("NmsGenerator bases", "No base may be 0 or 1.", s.bases);
}

double Coordinate(long index, int base) {
  if (base < 0) return static_cast<double>(index % -base) / static_cast<double>(-base);
  double value = 0.0;
  double weight = 1.0 / base;
  while (index != 0) {
    value += static_cast<double>(index % base) * weight;
    index /= base;
    weight /= base;
  }
  return value;
}

}  // namespace

namespace NmsGenerator {

void SetDimensionCount(int count) {
  GeneratorState& s = State();
  if (count == s.dimensions) return;
  if (count < 1) Fail("NmsGenerator dimension count", "The dimension count must be at least 1.", {count});
  s.dimensions = count;
  s.step = 0;
  s.seeds.assign(count, 0);
  s.leaps.assign(count, 1);
  s.bases.resize(count);
  for (int d = 0; d < count; ++d) s.bases[d] = PrimeNumber(d + 1);
}

int GetDimensionCount() { return State().dimensions; }

void SetSeeds(const int* seeds) { State().seeds.assign(seeds, seeds + State().dimensions); }
void SetLeaps(const int* leaps) { State().leaps.assign(leaps, leaps + State().dimensions); }
void SetBases(const int* bases) { State().bases.assign(bases, bases + State().dimensions); }
void SetStep(int step) { State().step = step; }
int GetStep() { return State().step; }

void Generate(int count, double* out) {
  CheckParameters(count);
  GeneratorState& s = State();
  for (int j = 0; j < count; ++j)
    for (int d = 0; d < s.dimensions; ++d) {
      const long index = s.seeds[d] + static_cast<long>(s.step + j) * s.leaps[d];
      out[static_cast<size_t>(j) * s.dimensions + d] = Coordinate(index, s.bases[d]);
    }
  s.step += count;
}

int PrimeNumber(int k) {
  if (k == -1) return kPrimeCount;
  if (k == 0) return 1;
  if (k < -1 || k > kPrimeCount) Fail("NmsGenerator prime number", "The prime index must lie in -1 .. 1600.", {k});
  return PrimeTable()[k - 1];
}

}  // namespace NmsGenerator

std::vector<VERTEX2D> GenNmsInternal(int n) {
  NmsGenerator::SetDimensionCount(2);
  NmsGenerator::SetStep(1);
  const int seeds[2] = {0, 0};
  const int leaps[2] = {1, 1};
  const int bases[2] = {-n, NmsGenerator::PrimeNumber(1)};
  NmsGenerator::SetSeeds(seeds);
  NmsGenerator::SetLeaps(leaps);
  NmsGenerator::SetBases(bases);
  std::vector<double> coordinates(n > 0 ? static_cast<size_t>(n) * 2 : 0);
  NmsGenerator::Generate(n, coordinates.data());
  std::vector<VERTEX2D> points(coordinates.size() / 2);
  for (size_t j = 0; j < points.size(); ++j)
    points[j] = VERTEX2D(static_cast<float>(coordinates[2 * j]), static_cast<float>(coordinates[2 * j + 1]));
  return points;
}

std::vector<VERTEX2D> GetNmsPointSet(int n) {
  if (n < 0) return {};
  std::vector<VERTEX2D> points(static_cast<size_t>(n));
  if (const VERTEX2D* stored = BakeTables::PointSet(n)) points.assign(stored, stored + n);
  return points;
}
