// The AVX2 build of the kd tree's walk (see KdTreeWalk.h). Everything it
// includes comes before the target region, so that no library code is
// compiled for AVX2 here.

#include <vector>

#include "lightmap/rays/KdTreeWalk.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define KD_WALK_AVX2 1
#include "lightmap/rays/KdTreeWalkImpl.h"
#undef KD_WALK_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const CKdWalk* KdWalkAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &kWalk : nullptr;
}

#else

const CKdWalk* KdWalkAvx2() { return nullptr; }

#endif
