#pragma once
// The height maps of a water surface: square, tiling fields of N x N
// heights in [0, 1], row-major, animated in time.

#include <cstdint>

#include "foundation/core/Refobj.h"

namespace WATER_ENGINE {

// The largest height-map side a surface makes. Sizes come from the scene
// file and the settings page; a larger one is refused before anything is
// allocated (an FFT map of this side takes about 50 MB).
inline constexpr int kMaxHeightmapSize = 1024;

// The side from which the per-pixel loops of the water maps run in
// parallel; smaller maps are quicker on one thread than through a team.
inline constexpr int kParallelSide = 128;

class iHeightmap : public Refobj {
 public:
  ~iHeightmap() override = default;
  // N x N heights, row-major, each in [0, 1]; null before the first
  // generation.
  virtual float* GetHeights() = 0;
  // N; -1 before the first generation.
  virtual int GetSize() = 0;
  // Advances the field to the time (seconds); non-zero on success.
  virtual int Update(float time) = 0;
};

// True for 1, 2, 4, ...
bool IsPowerOfTwo(int value);
// The smallest power of two >= size, 2 for sizes up to 1; -1 (with one
// printed line naming the generator) for a size above kMaxHeightmapSize.
int HeightmapSideFor(int size, const char* generator);

// A complex value of the ocean spectra: real part, then imaginary part (the
// layout of a pair of floats).
struct cComplex {
  float re = 0.0f;
  float im = 0.0f;
  cComplex() = default;
  cComplex(float r, float i) : re(r), im(i) {}
  float real() const { return re; }
  float imag() const { return im; }
};

}  // namespace WATER_ENGINE
