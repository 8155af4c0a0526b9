#include "Guid.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <random>

namespace {

// Random bytes from the kernel, fetched a page at a time per thread (one
// system call per 256 GUIDs). A forked child starts a fresh pool, so that
// it never repeats its parent's GUIDs.
std::atomic<unsigned> g_forks{0};

struct RandomPool {
  uint8_t bytes[4096];
  size_t used = sizeof bytes;
  unsigned forks = 0;

  void Take(uint8_t* out, size_t count) {
    if (used + count > sizeof bytes || forks != g_forks.load(std::memory_order_relaxed)) Refill();
    std::memcpy(out, bytes + used, count);
    used += count;
  }

  void Refill() {
    static const bool registered = [] {
      pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
      return true;
    }();
    (void)registered;
    size_t got = 0;
    while (got < sizeof bytes) {
      ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
      std::random_device rd;
      for (size_t i = got; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(rd());
    }
    used = 0;
    forks = g_forks.load(std::memory_order_relaxed);
  }
};

}  // namespace

_GUID NewGuid() {
  thread_local RandomPool pool;
  uint8_t bytes[16];
  pool.Take(bytes, sizeof bytes);
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);  // version 4 in Data3
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant
  _GUID g;
  std::memcpy(&g, bytes, sizeof g);
  return g;
}
