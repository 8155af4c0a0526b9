#pragma once
// FFT ocean height map: a statistical ocean spectrum (Phillips) drawn once
// from the engine's random generator, evolved in time by the deep-water
// dispersion relation and transformed to heights by an inverse 2-D FFT.

#include <vector>

#include "render/water/Heightmap.h"

namespace WATER_ENGINE {

// The inverse 2-D transform of an N x N spectrum whose zero frequency sits
// at (N/2, N/2): out(x, y) = (-1)^(x+y+1) sum in(k, l) e^(+2 pi i (kx + ly) / N),
// unscaled; the real and imaginary parts in two arrays. The transform
// itself is FFTW's.
class cFFT2D {
 public:
  cFFT2D() = default;
  ~cFFT2D();
  cFFT2D(const cFFT2D&) = delete;
  cFFT2D& operator=(const cFFT2D&) = delete;

  // False when n is not a power of two (nothing changed) or an allocation
  // fails; otherwise (re)allocates both outputs for n x n.
  bool Init(int n);
  // The spectrum to transform (n x n, row-major, not owned); false for null.
  bool SetInput(const cComplex* input);
  // False without outputs or input.
  bool Transform();
  // Maps the real output to [0, 1]: s = scale when non-zero, else the
  // running maximum of |height| (grown by this frame's) + 1e-6; each height
  // becomes (s + h) / 2s, clamped. False without outputs.
  bool Normalize(float scale);

  float GetReal(int row, int col) const { return m_Real[static_cast<size_t>(row) * m_N + col]; }
  float* GetRealOutput() { return m_Real.empty() ? nullptr : m_Real.data(); }
  const float* GetImagOutput() const { return m_Imag.empty() ? nullptr : m_Imag.data(); }
  int GetN() const { return m_N; }
  float GetRunningMax() const { return m_fMaxHeight; }

 private:
  void FreePlan();

  const cComplex* m_pInput = nullptr;
  std::vector<float> m_Real;
  std::vector<float> m_Imag;
  int m_N = -1;
  float m_fMaxHeight = -1.0f;
  // FFTW's plan and its aligned buffers.
  void* m_pPlan = nullptr;
  void* m_pBufIn = nullptr;
  void* m_pBufOut = nullptr;
};

class cFFTHeightmap : public iHeightmap {
 public:
  cFFTHeightmap() = default;
  ~cFFTHeightmap() override = default;

  // Size raised to a power of two (at least 2), patch length <= 0 read as
  // 2, amplitude < 0 as 0.0001; seeds the generator from the clock, draws
  // the spectrum and updates to time 0. 0 on failure (a refused size
  // allocates nothing).
  int Init(int size, int patchLength, const float* wind, float amplitude);

  float* GetHeights() override { return m_FFT.GetRealOutput(); }
  int GetSize() override { return m_N; }
  // Evolves the spectrum to the time and transforms it; 0 before Init.
  int Update(float time) override;

  // The spectrum's value at wave vector (kx, ky): 0 for |k| < 0.1, else
  // A exp(-1 / (|k| l)^2) / |k|^4 (-(k . w) / (|w| |k|))^p, l = |w|^2 / g.
  float Phillips(float kx, float ky) const;
  // The wave vector of spectrum entry (row i, column j).
  void WaveVector(int i, int j, float& kx, float& ky) const;

  void SetExponent(float p) { m_fExponent = p; }
  void SetAmplitude(float a) { m_fAmplitude = a < 0.0f ? 0.0001f : a; }
  void SetNormalizeScale(float s) { m_fNormalizeScale = s; }
  float GetExponent() const { return m_fExponent; }
  float GetAmplitude() const { return m_fAmplitude; }
  int GetPatchLength() const { return m_nPatchLength; }
  // The drawn spectrum h0 (N x N); its entries may be replaced, the next
  // Update evolves what it holds.
  cComplex* GetInitialSpectrum() { return m_H0.empty() ? nullptr : m_H0.data(); }
  const cComplex* GetCurrentSpectrum() const { return m_Ht.empty() ? nullptr : m_Ht.data(); }
  float GetOmega(int i, int j) const { return m_Omega[static_cast<size_t>(i) * m_N + j]; }
  const cFFT2D& GetTransform() const { return m_FFT; }

  // A seed made from the 64-bit time value: h = h * 257 + byte over its
  // bytes, least significant first.
  static unsigned SeedFromTime(long long t);
  // A normal random number by the polar method from the engine's generator.
  static float Gaussian();

 private:
  int m_N = -1;
  int m_nPatchLength = 2;
  float m_Wind[2] = {0.0f, 0.0f};
  std::vector<cComplex> m_H0;
  std::vector<cComplex> m_Ht;
  std::vector<float> m_Omega;
  float m_fExponent = 6.0f;
  cFFT2D m_FFT;
  float m_fAmplitude = 0.0001f;
  float m_fNormalizeScale = 0.0f;
};

}  // namespace WATER_ENGINE
