#include "Clock.h"

#include <chrono>
#include <ctime>

namespace {
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();
}

double ProcessTimeMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_processStart)
      .count();
}

DWORD timeGetTime() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  g_processStart)
                .count();
  return static_cast<DWORD>(static_cast<uint64_t>(ms));
}

int64_t _time64(int64_t* out) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (out) *out = now;
  return now;
}
