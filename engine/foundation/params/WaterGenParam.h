#pragma once
// The generation parameters of the scene's water surfaces: what the water
// settings page writes and the scene file keeps (all but the enabled switch).

#include <cstdint>

#include "foundation/math/VertexTypes.h"

// Where a surface's heights come from; another value makes no height map.
enum WaterHeightGenMode : int32_t { WATER_HEIGHT_VALUE_NOISE = 0, WATER_HEIGHT_FFT = 1 };
// How the normal map differentiates the heights; any value but 1 is forward.
enum WaterNormalMapGenMode : int32_t { WATER_NORMAL_FORWARD = 0, WATER_NORMAL_CENTRAL = 1 };

class WaterGenParam {
 public:
  virtual ~WaterGenParam() = default;
  // True when any field differs.
  virtual bool operator!=(const WaterGenParam& o) const;
  bool operator==(const WaterGenParam& o) const { return !(*this != o); }

  int32_t m_Enabled = 1;       // the viewer advances the water only while non-zero
  int32_t m_Size = 64;         // height-map size, raised to a power of two
  float m_Persistence = 1.0f;  // value noise: amplitude ratio between octaves
  int32_t m_Octaves = 4;       // value noise: most octaves
  int32_t m_Frequency = 14;    // value noise: base frequency in hundredths; FFT: patch length int(f * 0.3)
  float m_Amplitude = 1.9f;    // FFT spectrum amplitude; height scale of the normal map
  WaterNormalMapGenMode m_NormalMode = WATER_NORMAL_CENTRAL;
  WaterHeightGenMode m_HeightMode = WATER_HEIGHT_VALUE_NOISE;
  VERTEX2D m_Wind{0.7f, 0.7f};  // wind direction in the ground plane
  int32_t m_Exponent = 2;       // FFT: the spectrum's directional exponent is twice this
};

// The dot product of two ground-plane vectors.
inline float operator*(const VERTEX2D& a, const VERTEX2D& b) { return a.x * b.x + a.y * b.y; }
