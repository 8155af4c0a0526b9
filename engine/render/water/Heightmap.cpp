#include "render/water/Heightmap.h"

#include <cstdio>

namespace WATER_ENGINE {

bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

int HeightmapSideFor(int size, const char* generator) {
  if (size > kMaxHeightmapSize) {
    std::printf("%s: a height map of size %d is refused, the largest is %d\n", generator, size, kMaxHeightmapSize);
    return -1;
  }
  int n = 2;
  while (n < size) n *= 2;
  return n;
}

}  // namespace WATER_ENGINE
