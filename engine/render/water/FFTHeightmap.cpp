#include "render/water/FFTHeightmap.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/Random.h"

namespace WATER_ENGINE {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kGravity = 9.81f;

// FFTW's planner is not thread-safe.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

float UniformRand() { return static_cast<float>(NextRand()) / 32768.0f; }

}  // namespace

// ---- cFFT2D ---------------------------------------------------------------

cFFT2D::~cFFT2D() { FreePlan(); }

void cFFT2D::FreePlan() {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  if (m_pPlan) fftwf_destroy_plan(static_cast<fftwf_plan>(m_pPlan));
  if (m_pBufIn) fftwf_free(m_pBufIn);
  if (m_pBufOut) fftwf_free(m_pBufOut);
  m_pPlan = m_pBufIn = m_pBufOut = nullptr;
}

bool cFFT2D::Init(int n) {
  if (!IsPowerOfTwo(n) || n > kMaxHeightmapSize) return false;
  FreePlan();
  m_Real.clear();
  m_Imag.clear();
  m_N = -1;
  const size_t count = static_cast<size_t>(n) * n;
  {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    m_pBufIn = fftwf_malloc(sizeof(fftwf_complex) * count);
    m_pBufOut = fftwf_malloc(sizeof(fftwf_complex) * count);
    if (m_pBufIn && m_pBufOut)
      m_pPlan = fftwf_plan_dft_2d(n, n, static_cast<fftwf_complex*>(m_pBufIn), static_cast<fftwf_complex*>(m_pBufOut),
                                  FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  if (!m_pPlan) {
    FreePlan();
    return false;
  }
  m_Real.assign(count, 0.0f);
  m_Imag.assign(count, 0.0f);
  m_N = n;
  return true;
}

bool cFFT2D::SetInput(const cComplex* input) {
  if (!input) return false;
  m_pInput = input;
  return true;
}

bool cFFT2D::Transform() {
  if (m_Real.empty() || !m_pInput || !m_pPlan) return false;
  const int n = m_N;
  auto* in = static_cast<fftwf_complex*>(m_pBufIn);
  auto* out = static_cast<fftwf_complex*>(m_pBufOut);
  const cComplex* src = m_pInput;
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const size_t at = static_cast<size_t>(i) * n + j;
      in[at][0] = src[at].re;
      in[at][1] = src[at].im;
    }
  fftwf_execute(static_cast<fftwf_plan>(m_pPlan));
  float* re = m_Real.data();
  float* im = m_Imag.data();
  // The spectrum's zero frequency sits at (N/2, N/2): shifting it to the
  // origin multiplies the output by (-1)^(x+y); the sign flip of the even
  // cells keeps the field's orientation of the original transform.
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const size_t at = static_cast<size_t>(i) * n + j;
      const float sign = ((i + j) % 2 == 0) ? -1.0f : 1.0f;
      re[at] = sign * out[at][0];
      im[at] = sign * out[at][1];
    }
  return true;
}

bool cFFT2D::Normalize(float scale) {
  if (m_Real.empty()) return false;
  const int n = m_N;
  float s = scale;
  if (s == 0.0f) {
    float lo = 1e7f, hi = -1e7f;
    for (float h : m_Real) {
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    const float d = std::max(std::fabs(lo), std::fabs(hi));
    m_fMaxHeight = std::max(m_fMaxHeight, d);
    s = m_fMaxHeight + 0.000001f;
  }
  float* re = m_Real.data();
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      float& h = re[static_cast<size_t>(i) * n + j];
      // A spectrum past the float range (a huge amplitude or a negative
      // exponent) leaves the sea flat rather than not a number.
      const float v = (s + h) / (2.0f * s);
      h = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.5f;
    }
  return true;
}

// ---- cFFTHeightmap ----------------------------------------------------------

unsigned cFFTHeightmap::SeedFromTime(long long t) {
  uint32_t h = 0;
  const auto bits = static_cast<unsigned long long>(t);
  for (int b = 0; b < 8; ++b) h = h * 257u + static_cast<uint32_t>((bits >> (8 * b)) & 0xffu);
  return h;
}

float cFFTHeightmap::Gaussian() {
  float a, b, s;
  do {
    a = 2.0f * UniformRand() - 1.0f;
    b = 2.0f * UniformRand() - 1.0f;
    s = a * a + b * b;
  } while (s >= 1.0f || s == 0.0f);
  return a * std::sqrt(-2.0f * std::log(s) / s);
}

void cFFTHeightmap::WaveVector(int i, int j, float& kx, float& ky) const {
  const float half = m_N * 0.5f;
  kx = (i - half) * kTwoPi / static_cast<float>(m_nPatchLength);
  ky = (j - half) * kTwoPi / static_cast<float>(m_nPatchLength);
}

float cFFTHeightmap::Phillips(float kx, float ky) const {
  const float k = std::sqrt(kx * kx + ky * ky);
  if (k < 0.1f) return 0.0f;
  const float wx = m_Wind[0], wy = m_Wind[1];
  const float v = std::sqrt(wx * wx + wy * wy);
  if (v == 0.0f) return 0.0f;
  const float l = v * v / kGravity;
  const float kl = k * l;
  const float cosine = -(kx * wx + ky * wy) / (v * k);
  return m_fAmplitude * std::exp(-1.0f / (kl * kl)) / (k * k * k * k) * std::pow(cosine, m_fExponent);
}

int cFFTHeightmap::Init(int size, int patchLength, const float* wind, float amplitude) {
  const int n = HeightmapSideFor(size, "FFT ocean height map");
  if (n < 0) return 0;
  m_fAmplitude = amplitude < 0.0f ? 0.0001f : amplitude;
  m_nPatchLength = patchLength <= 0 ? 2 : patchLength;
  m_Wind[0] = wind ? wind[0] : 0.0f;
  m_Wind[1] = wind ? wind[1] : 0.0f;
  SeedRand(SeedFromTime(static_cast<long long>(std::time(nullptr))));

  m_H0.clear();
  m_Ht.clear();
  m_Omega.clear();
  m_N = -1;
  if (!m_FFT.Init(n)) return 0;
  const size_t count = static_cast<size_t>(n) * n;
  m_H0.assign(count, cComplex());
  m_Ht.assign(count, cComplex());
  m_Omega.assign(count, 0.0f);
  m_N = n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      float kx, ky;
      WaveVector(i, j, kx, ky);
      const float a = std::sqrt(0.5f * Phillips(kx, ky));
      const float g1 = Gaussian();
      const float g2 = Gaussian();
      const size_t at = static_cast<size_t>(i) * n + j;
      m_H0[at] = cComplex(g2 * a, g1 * a);
      m_Omega[at] = std::sqrt(kGravity * std::sqrt(kx * kx + ky * ky));
    }
  return Update(0.0f);
}

int cFFTHeightmap::Update(float time) {
  if (m_H0.empty() || m_Ht.empty() || m_Omega.empty()) return 0;
  const int n = m_N;
  const float tau = static_cast<float>(time * 0.3) + 10000.0f;
  const cComplex* h0 = m_H0.data();
  const float* omega = m_Omega.data();
  cComplex* ht = m_Ht.data();
  // h(k, t) = h0(k) e^(i w t) + conj(h0(-k)) e^(-i w t): the entry of -k
  // sits at ((N - i) mod N, (N - j) mod N), so h(-k, t) = conj(h(k, t)) and
  // the heights are real.
#pragma omp parallel for schedule(static) if (n >= kParallelSide)
  for (int i = 0; i < n; ++i) {
    const int mi = (n - i) % n;
    for (int j = 0; j < n; ++j) {
      const int mj = (n - j) % n;
      const size_t at = static_cast<size_t>(i) * n + j;
      const cComplex h = h0[at];
      const cComplex m = h0[static_cast<size_t>(mi) * n + mj];
      const float wt = omega[at] * tau;
      const float c = std::cos(wt), s = std::sin(wt);
      ht[at] = cComplex(h.re * c - h.im * s + m.re * c - m.im * s, h.re * s + h.im * c - m.re * s - m.im * c);
    }
  }
  if (!m_FFT.SetInput(ht) || !m_FFT.Transform()) return 0;
  return m_FFT.Normalize(m_fNormalizeScale) ? 1 : 0;
}

}  // namespace WATER_ENGINE
