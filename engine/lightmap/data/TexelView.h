#pragma once
// Direct access to a pinned texel array.
//
//   CTexelView<T>    a pin on a pageable array plus its element pointer: the
//                    pin keeps the array resident at a fixed address, so
//                    parallel loops read and write texels through plain
//                    pointers, with no paging and no bookkeeping per texel
//
// Parallel regions are marked with ParallelRegionScope (foundation/MemManager.h).

#include <cstddef>
#include <utility>

#include "foundation/core/MemManager.h"

namespace LightMapData {

template <class T>
class CTexelView {
 public:
  CTexelView() = default;
  // The pin must already hold the array resident; data null for no array.
  CTexelView(ref_pointer<CMemObjLocker> pin, T* data, int width, int height)
      : m_Pin(std::move(pin)), m_pData(data), m_nWidth(data ? width : 0), m_nHeight(data ? height : 0) {}

  explicit operator bool() const { return m_pData != nullptr; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  bool Inside(int row, int col) const {
    return row >= 0 && col >= 0 && row < m_nHeight && col < m_nWidth;
  }
  T* Data() const { return m_pData; }
  T* Row(int row) const { return m_pData + static_cast<size_t>(row) * m_nWidth; }
  T& At(int row, int col) const { return Row(row)[col]; }
  size_t Count() const { return static_cast<size_t>(m_nWidth) * m_nHeight; }

 private:
  ref_pointer<CMemObjLocker> m_Pin;
  T* m_pData = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// The marker of parallel regions is the memory manager's; the old name is
// kept for the lightmap code that uses it.
using CParallelScope = ::ParallelRegionScope;

}  // namespace LightMapData
