#pragma once
// The loop shapes of the whole-set operations: one OpenMP region over the
// rows with a static schedule (each thread a contiguous block of rows),
// marked as a parallel region for the memory manager. The views must be
// pinned by the caller; the bodies must not throw.

#include <cstdint>

#include "lightmap/data/TexelView.h"

namespace LightMapData {

// Below this many texels a loop runs on the calling thread: waking the
// team costs more than the work.
inline constexpr int64_t kParallelMinTexels = 16384;

// body(row) for every row of a height × width map.
template <class Fn>
void ForEachRow(int height, int width, Fn&& body) {
  if (height <= 0) return;
  ParallelRegionScope scope;
  const bool parallel = static_cast<int64_t>(height) * width >= kParallelMinTexels;
#pragma omp parallel for schedule(static) if (parallel)
  for (int row = 0; row < height; ++row) body(row);
}

template <class T, class Fn>
void ForEachTexel(const CTexelView<T>& view, Fn&& change) {
  if (!view) return;
  ForEachRow(view.Height(), view.Width(), [&](int row) {
    T* texel = view.Row(row);
    for (int col = 0; col < view.Width(); ++col) change(texel[col]);
  });
}

// Both views of the same size.
template <class T, class U, class Fn>
void ForEachTexelPair(const CTexelView<T>& view, const CTexelView<U>& other, Fn&& change) {
  if (!view || !other) return;
  ForEachRow(view.Height(), view.Width(), [&](int row) {
    T* texel = view.Row(row);
    const U* operand = other.Row(row);
    for (int col = 0; col < view.Width(); ++col) change(texel[col], operand[col]);
  });
}

}  // namespace LightMapData
