#pragma once
// Value-noise height map: octaves of smoothed lattice noise from a fixed
// integer hash, tiling with period N, animated by a cubic blend of four
// noise slices along time (3.5 slices a second).

#include <array>
#include <vector>

#include "render/water/Heightmap.h"

namespace WATER_ENGINE {

class cPerlinNoiseHeightmap : public iHeightmap {
 public:
  static constexpr int kSlices = 4;
  static constexpr int kTableSize = 1000;
  // The lowest lattice resolution an octave gets: the wrap of the grid
  // repeats three lattice rows and columns, which needs three of them.
  static constexpr int kMinResolution = 3;

  cPerlinNoiseHeightmap() = default;
  ~cPerlinNoiseHeightmap() override = default;

  // Starts anew: size raised to a power of two (at least 2), persistence
  // below 0 read as 0, octaves below 1 as 1, frequency (hundredths) below 1
  // as 2 and capped at 100. Returns the first Update's result; 0 when the
  // size is refused (nothing is then allocated).
  int Generate(int size, float persistence, int octaves, int frequency);

  float* GetHeights() override { return m_Heights.empty() ? nullptr : m_Heights.data(); }
  int GetSize() override { return m_N; }
  int Update(float time) override;

  // The hash noise of a lattice point and integer time, in (0, 1].
  static float Noise(int x, int y, int z);
  // The smoothed lattice value of an octave's slice at (a, b), a and b in
  // 0 ... resolution + 1; 0 outside.
  float SmoothedNoise(int octave, int slice, int a, int b) const;

  int OctaveCount() const { return static_cast<int>(m_Octaves.size()); }
  int Resolution(int octave) const { return m_Octaves[octave].resolution; }
  float Amplitude(int octave) const { return m_Octaves[octave].amplitude; }
  float BaseFrequency() const { return m_fBaseFrequency; }

 private:
  struct Octave {
    int resolution = 0;       // lattice cells across the map
    float factor = 1.0f;      // 2^k
    float amplitude = 1.0f;   // P^k
    int gridSize = 0;         // resolution + 4
    // Per slice, raw and smoothed grids of gridSize x gridSize, row-major.
    std::array<std::vector<float>, kSlices> raw;
    std::array<std::vector<float>, kSlices> smooth;
  };
  void FillSlice(Octave& octave, int slice, float tau);

  std::vector<float> m_Heights;
  int m_N = -1;
  float m_fPersistence = 1.0f;
  int m_nFrequency = 14;
  float m_fBaseFrequency = 0.14f;
  float m_fAmplitudeSum = 1.0f;
  std::vector<Octave> m_Octaves;
  std::array<float, kTableSize> m_T2{};
  std::array<float, kTableSize> m_T3{};
  int m_bSquare = 0;
  int m_nLastIntTime = 0;
  int m_bFirstUpdate = 0;
};

}  // namespace WATER_ENGINE
