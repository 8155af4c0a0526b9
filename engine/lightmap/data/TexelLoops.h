#pragma once
// The loop shapes of the whole-set operations: one OpenMP region over the
// rows with a static schedule (each thread a contiguous block of rows),
// marked as a parallel region for the memory manager. The views must be
// pinned by the caller; the bodies must not throw.

#include <omp.h>

#include <algorithm>
#include <cstdint>

#include "lightmap/data/TexelView.h"

namespace LightMapData {

// Below this many texels a loop runs on the calling thread: waking the
// team costs more than the work.
inline constexpr int64_t kParallelMinTexels = 16384;

// Whether the calling thread works beside the other threads of a running
// region (a step's side work): its loops then hand their pieces out as
// tasks, which the region's threads take up once they have nothing else
// left to do, instead of running alone on the thread. Set by
// SharedLoopsScope.
inline thread_local bool t_bLoopsAsTasks = false;

class SharedLoopsScope {
 public:
  SharedLoopsScope() : m_bWas(t_bLoopsAsTasks) { t_bLoopsAsTasks = true; }
  ~SharedLoopsScope() { t_bLoopsAsTasks = m_bWas; }
  SharedLoopsScope(const SharedLoopsScope&) = delete;
  SharedLoopsScope& operator=(const SharedLoopsScope&) = delete;

 private:
  bool m_bWas;
};

// body(i) for i in [0, count): on all threads when parallel, as tasks of
// the running region under SharedLoopsScope, else on the calling thread.
// Each i is done once, by one thread, in any order.
template <class Fn>
void ForEachIndex(int64_t count, bool parallel, Fn&& body) {
  if (count <= 0) return;
  ParallelRegionScope scope;
  auto* fn = &body;
  if (parallel && t_bLoopsAsTasks && omp_in_parallel()) {
    const int64_t grain = std::max<int64_t>(1, count / (4 * static_cast<int64_t>(omp_get_num_threads())));
#pragma omp taskloop grainsize(grain)
    for (int64_t i = 0; i < count; ++i) (*fn)(i);
    return;
  }
#pragma omp parallel for schedule(static) if (parallel)
  for (int64_t i = 0; i < count; ++i) (*fn)(i);
}

// body(row) for every row of a height × width map.
template <class Fn>
void ForEachRow(int height, int width, Fn&& body) {
  if (height <= 0) return;
  const bool parallel = static_cast<int64_t>(height) * width >= kParallelMinTexels;
  ForEachIndex(height, parallel, [&body](int64_t row) { body(static_cast<int>(row)); });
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
