#pragma once
// Intrusive reference counting.
//
// A new object has count 0; the first ref_pointer that takes it raises the
// count to 1, and the release that brings it below 1 deletes the object
// through its virtual destructor. Counts change atomically (increments
// relaxed, the decrement that may delete with acquire-release ordering), so
// references may be copied and dropped on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

class Refobj {
 public:
  Refobj() = default;
  // A copy is a new object: it does not share the count.
  Refobj(const Refobj&) : m_refCount(0) {}
  Refobj& operator=(const Refobj&) { return *this; }
  virtual ~Refobj() = default;

  void AddRef() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; deletes the object when the count falls below 1.
  void Release() const {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1) delete this;
  }
  // Drops one reference without ever deleting (hands an object back to a
  // caller that will take it).
  void ReleaseNoDelete() const { m_refCount.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<int32_t> m_refCount{0};
};

template <class T>
class ref_pointer {
 public:
  using element_type = T;

  ref_pointer() = default;
  ref_pointer(std::nullptr_t) {}
  ref_pointer(T* p) : m_ptr(p) { Acquire(); }
  ref_pointer(const ref_pointer& o) : m_ptr(o.m_ptr) { Acquire(); }
  ref_pointer(ref_pointer&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
  template <class U>
  ref_pointer(const ref_pointer<U>& o) : m_ptr(o.get()) { Acquire(); }
  ~ref_pointer() { Drop(); }

  ref_pointer& operator=(const ref_pointer& o) { return *this = o.m_ptr; }
  ref_pointer& operator=(ref_pointer&& o) noexcept {
    if (this != &o) {
      Drop();
      m_ptr = o.m_ptr;
      o.m_ptr = nullptr;
    }
    return *this;
  }
  template <class U>
  ref_pointer& operator=(const ref_pointer<U>& o) { return *this = o.get(); }
  // Takes a reference on p and drops the old one; assigning the held pointer
  // does nothing.
  ref_pointer& operator=(T* p) {
    if (p == m_ptr) return *this;
    T* old = m_ptr;
    m_ptr = p;
    Acquire();
    if (old) old->Release();
    return *this;
  }
  ref_pointer& operator=(std::nullptr_t) { Drop(); return *this; }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  operator T*() const { return m_ptr; }
  bool valid() const { return m_ptr != nullptr; }
  void reset() { Drop(); }
  // Gives up the pointer without deleting the object; the count drops by one.
  T* release() {
    T* p = m_ptr;
    m_ptr = nullptr;
    if (p) p->ReleaseNoDelete();
    return p;
  }
  void swap(ref_pointer& o) noexcept { std::swap(m_ptr, o.m_ptr); }

 private:
  void Acquire() {
    if (m_ptr) m_ptr->AddRef();
  }
  void Drop() {
    T* p = m_ptr;
    m_ptr = nullptr;
    if (p) p->Release();
  }

  T* m_ptr = nullptr;
};

template <class T, class U>
bool operator==(const ref_pointer<T>& a, const ref_pointer<U>& b) { return a.get() == b.get(); }
template <class T, class U>
bool operator!=(const ref_pointer<T>& a, const ref_pointer<U>& b) { return a.get() != b.get(); }
template <class T>
bool operator<(const ref_pointer<T>& a, const ref_pointer<T>& b) { return a.get() < b.get(); }
