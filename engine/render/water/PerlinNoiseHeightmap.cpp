#include "render/water/PerlinNoiseHeightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace WATER_ENGINE {

float cPerlinNoiseHeightmap::Noise(int x, int y, int z) {
  uint32_t n = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y) + 131u * static_cast<uint32_t>(z);
  n = (n << 13) ^ n;
  const uint32_t v = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
  return static_cast<float>(((1.0 - v / 1073741824.0) + 1.0) * 0.5);
}

int cPerlinNoiseHeightmap::Generate(int size, float persistence, int octaves, int frequency) {
  m_Heights.clear();
  m_Octaves.clear();
  m_N = -1;
  const int n = HeightmapSideFor(size, "Value-noise height map");
  if (n < 0) return 0;
  if (frequency < 1) frequency = 2;
  if (persistence < 0.0f) persistence = 0.0f;
  m_nFrequency = frequency;
  m_fPersistence = persistence;
  m_fBaseFrequency = std::min(frequency * 0.01f, 1.0f);
  m_bSquare = 1;

  int count = 0;
  for (int i = 0; i < std::max(octaves, 1); ++i) {
    if (m_fBaseFrequency * std::ldexp(1.0f, i) > 1.0f) break;
    ++count;
  }
  count = std::max(count, 1);

  m_N = n;
  m_Heights.assign(static_cast<size_t>(n) * n, 0.0f);
  m_Octaves.resize(count);
  m_fAmplitudeSum = 0.0f;
  float amplitude = 1.0f;
  for (int k = 0; k < count; ++k) {
    Octave& o = m_Octaves[k];
    o.factor = std::ldexp(1.0f, k);
    o.amplitude = amplitude;
    m_fAmplitudeSum += amplitude;
    amplitude *= persistence;
    o.resolution = std::max(static_cast<int>(n * o.factor * m_fBaseFrequency), kMinResolution);
    o.gridSize = o.resolution + 4;
    for (int s = 0; s < kSlices; ++s) {
      o.raw[s].assign(static_cast<size_t>(o.gridSize) * o.gridSize, 0.0f);
      o.smooth[s].assign(static_cast<size_t>(o.gridSize) * o.gridSize, 0.0f);
    }
  }
  for (int j = 0; j < kTableSize; ++j) {
    const float t = j / 1000.0f;
    m_T2[j] = t * t;
    m_T3[j] = t * t * t;
  }
  m_nLastIntTime = 0;
  m_bFirstUpdate = 1;
  return Update(0.0f);
}

void cPerlinNoiseHeightmap::FillSlice(Octave& o, int slice, float tau) {
  const int r = o.resolution;
  const int g = o.gridSize;
  const int z = static_cast<int>(static_cast<float>(slice) + tau);
  std::vector<float>& raw = o.raw[slice];
  auto at = [&raw, g](int a, int b) -> float& { return raw[static_cast<size_t>(a) * g + b]; };
  for (int a = 1; a <= r; ++a)
    for (int b = 1; b <= r; ++b) at(a, b) = Noise(a - 1, b - 1, z);
  // Wrap with period r: index 0 repeats r, r+1 ... r+3 repeat 1 ... 3.
  auto wrap = [r](int a) { return a == 0 ? r : (a > r ? a - r : a); };
  for (int a = 0; a < g; ++a)
    for (int b = 0; b < g; ++b)
      if (a == 0 || b == 0 || a > r || b > r) at(a, b) = at(wrap(a), wrap(b));
  std::vector<float>& smooth = o.smooth[slice];
  for (int a = 0; a <= r + 1; ++a)
    for (int b = 0; b <= r + 1; ++b)
      smooth[static_cast<size_t>(a) * g + b] =
          (at(a, b) + at(a, b + 2) + at(a + 2, b) + at(a + 2, b + 2)) / 16.0f +
          (at(a, b + 1) + at(a + 2, b + 1) + at(a + 1, b) + at(a + 1, b + 2)) / 8.0f + at(a + 1, b + 1) / 4.0f;
}

float cPerlinNoiseHeightmap::SmoothedNoise(int octave, int slice, int a, int b) const {
  if (octave < 0 || octave >= OctaveCount() || slice < 0 || slice >= kSlices) return 0.0f;
  const Octave& o = m_Octaves[octave];
  if (a < 0 || b < 0 || a > o.resolution + 1 || b > o.resolution + 1) return 0.0f;
  return o.smooth[slice][static_cast<size_t>(a) * o.gridSize + b];
}

int cPerlinNoiseHeightmap::Update(float time) {
  const float tau = 3.5f * time;
  if (m_Heights.empty() || m_Octaves.empty()) return 0;
  // The slice times are ints: a time that is not a number or past them is
  // refused.
  if (!(std::fabs(tau) < 2.0e9f)) return 0;
  const int intTime = static_cast<int>(tau);
  if (m_bFirstUpdate) {
    for (Octave& o : m_Octaves)
      for (int s = 0; s < kSlices; ++s) FillSlice(o, s, tau);
    m_bFirstUpdate = 0;
  } else {
    if (intTime != m_nLastIntTime) {
      for (Octave& o : m_Octaves) {
        std::rotate(o.raw.begin(), o.raw.begin() + 1, o.raw.end());
        std::rotate(o.smooth.begin(), o.smooth.begin() + 1, o.smooth.end());
      }
    }
    for (Octave& o : m_Octaves) FillSlice(o, kSlices - 1, tau);
  }
  m_nLastIntTime = intTime;

  const int n = m_N;
  const float u = tau - static_cast<float>(intTime);
  const int q = std::clamp(static_cast<int>(u * 999.0f), 0, kTableSize - 1);
  const float t2 = m_T2[q];
  const float t3 = m_T3[q];
  float* heights = m_Heights.data();
  const std::vector<Octave>& octaves = m_Octaves;

#pragma omp parallel for schedule(static) if (n >= kParallelSide)
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      float height = 0.0f;
      for (const Octave& o : octaves) {
        const float g = static_cast<float>(static_cast<double>(o.resolution) / n);
        const float x = i * g;
        const float y = j * g;
        const int x0 = static_cast<int>(x);
        const int y0 = static_cast<int>(y);
        const float fx = x - x0;
        const float fy = y - y0;
        float b[kSlices];
        for (int s = 0; s < kSlices; ++s) {
          const float* S = o.smooth[s].data();
          const size_t w = static_cast<size_t>(o.gridSize);
          auto v = [S, w](int a, int c) { return S[a * w + c]; };
          b[s] = ((1 - fx) * v(x0, y0) + fx * v(x0 + 1, y0)) * (1 - fy) +
                 ((1 - fx) * v(x0, y0 + 1) + fx * v(x0 + 1, y0 + 1)) * fy;
        }
        const float p3 = (b[3] - b[2]) - (b[0] - b[1]);
        const float qq = (b[0] - b[1]) - p3;
        const float r = b[2] - b[0];
        height += o.amplitude * (p3 * t3 + qq * t2 + r * u + b[1]);
      }
      heights[static_cast<size_t>(i) * n + j] = height;
    }
  }
  if (m_bSquare) {
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        float& h = heights[static_cast<size_t>(i) * n + j];
        h = h * h;
      }
  }
  const float sum = m_fAmplitudeSum;
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      float& h = heights[static_cast<size_t>(i) * n + j];
      // Octave amplitudes past the float range (a persistence that is huge
      // or not a number) give a flat field rather than not a number.
      const float v = h / sum;
      h = std::isfinite(v) ? std::min(v, 1.0f) : 0.0f;
    }
  return 1;
}

}  // namespace WATER_ENGINE
