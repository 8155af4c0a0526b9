#pragma once
// Storage for the kd tree's large read-mostly arrays: blocks from 2 MB up
// are placed on 2 MB boundaries and offered to the kernel for transparent
// huge pages, so that the walk's scattered reads do not miss the TLB at
// every node and leaf. Smaller blocks come from the ordinary heap.
// Numbers added without a value are left unset (the build writes each one
// it uses), so that a large array is not written twice; records are
// value-initialised as usual.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
struct CKdLargeAllocator {
  using value_type = T;
  static constexpr size_t kHugePage = size_t(1) << 21;
  static constexpr size_t kAlign = alignof(T) > 64 ? alignof(T) : 64;

  CKdLargeAllocator() = default;
  template <class U>
  CKdLargeAllocator(const CKdLargeAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes, std::align_val_t(kAlign)));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the memory works the same
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kHugePage) {
      ::operator delete(p, std::align_val_t(kAlign));
    } else {
      std::free(p);
    }
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0 && std::is_arithmetic_v<U>) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
  template <class U>
  bool operator==(const CKdLargeAllocator<U>&) const { return true; }
};

template <class T>
using CKdLargeVector = std::vector<T, CKdLargeAllocator<T>>;
