#pragma once
// GL names belong to the context that made them. The rendering context
// counts its creations and teardowns; an object that holds GL names notes the
// count when it makes them and deletes (or binds) them only while the count is
// unchanged, so names of a context that is gone never delete or bind objects
// of a later context that reuses the same numbers. Holders whose names went
// stale forget them and make them anew when they next upload.
//
// Threads: read anywhere; changed by context creation and teardown on the
// rendering thread.

#include <atomic>
#include <cstdint>

namespace gl_context_generation {
namespace detail {
inline std::atomic<uint32_t> g_generation{0};
}  // namespace detail

// The number of rendering-context creations and teardowns so far.
inline uint32_t Current() { return detail::g_generation.load(std::memory_order_acquire); }
// Called by a teardown while the dying context is still current, and by a
// creation once the new context is current.
inline void Advance() { detail::g_generation.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace gl_context_generation

// The generation of a holder's GL names.
class CGLNameGeneration {
 public:
  CGLNameGeneration() : m_Generation(gl_context_generation::Current()) {}
  // True while the context that made the names still exists.
  bool IsLive() const { return m_Generation == gl_context_generation::Current(); }
  // The names are made anew in the current context.
  void Renew() { m_Generation = gl_context_generation::Current(); }

 private:
  uint32_t m_Generation;
};
