#pragma once
// Deterministic two-dimensional point sets for the bake's samplers.
//
// The sequence generator is a generalised Halton / Hammersley generator with
// one process-wide parameter state: a dimension count, a step (the index of
// the next point) and, per dimension, a seed, a leap and a base. A base b >= 2
// gives the radical inverse of the point's index in base b; a negative base -m
// gives the Hammersley coordinate (index mod m) / m. A point's index in
// dimension d is seed[d] + (step + j) * leap[d] for point j of one call.
//
// A parameter that breaks the generator's rules (dimension count, point count
// or leap below 1, negative step or seed, base 0 or 1, prime number beyond the
// table) is a programming error: a diagnostic goes to standard output and the
// process ends with exit code 1.
//
// Threads: the generator state is shared; only one thread may use the
// generator at a time (the built-in tables are made with it once, before any
// bake). GetNmsPointSet reads the built-in tables only and may be called from
// any thread.

#include <vector>

#include "foundation/math/VertexTypes.h"

namespace NmsGenerator {

// Sets the dimension count. A count other than the one in force resets the
// state: seeds 0, leaps 1, bases the first `count` primes, step 0. Before any
// count is set the generator works with one dimension and step 0.
void SetDimensionCount(int count);
int GetDimensionCount();
// Each array holds one value per dimension.
void SetSeeds(const int* seeds);
void SetLeaps(const int* leaps);
void SetBases(const int* bases);
void SetStep(int step);
int GetStep();
// Writes `count` points (point-major, dimension count doubles each) and
// advances the step by `count`.
void Generate(int count, double* out);
// Prime number k of the table of the first 1,600 primes (2 .. 13,499);
// k = 0 gives 1 and k = -1 gives 1,600, the size of the table.
int PrimeNumber(int k);

}  // namespace NmsGenerator

// The n-point Hammersley set: point j is ((j + 1) mod n / n, radical inverse
// of j + 1 in base 2). Requires n >= 1 (0 breaks the base rule). Changes the
// generator state; each call with the same n returns the same set.
std::vector<VERTEX2D> GenNmsInternal(int n);

// A copy of the built-in set of n points for n = 16, 32, 48, 64, 128, 256,
// 512, 1024 or 2048; n points (0, 0) for any other n >= 0; empty for n < 0.
std::vector<VERTEX2D> GetNmsPointSet(int n);
