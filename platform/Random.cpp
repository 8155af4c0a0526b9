#include "Random.h"

#include <cstdint>

namespace {
thread_local uint32_t t_randState = 1;
}

void SeedRand(unsigned seed) { t_randState = seed; }

int NextRand() {
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<int>((t_randState >> 16) & 0x7FFFu);
}
