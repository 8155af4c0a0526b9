// The two height maps of water surfaces against known answers: the ocean
// transform against a direct DFT and Parseval's sum, the drawn spectrum's
// energy against the Phillips spectrum, a single wave's period in space and
// time; the value noise's hash, range, octaves, time blend and tiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "render/water/FFTHeightmap.h"
#include "render/water/PerlinNoiseHeightmap.h"
#include "platform/Random.h"

using namespace WATER_ENGINE;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<cComplex> RandomSpectrum(int n, unsigned seed) {
  std::srand(seed);
  std::vector<cComplex> s(static_cast<size_t>(n) * n);
  for (cComplex& c : s) c = cComplex(std::rand() / float(RAND_MAX) - 0.5f, std::rand() / float(RAND_MAX) - 0.5f);
  return s;
}

}  // namespace

TEST(HeightmapSize, RaisedToAPowerOfTwoAndHostileSizesRefusedBeforeAllocating) {
  struct Case { int size, side; };
  for (Case c : {Case{100, 128}, Case{1, 2}, Case{-5, 2}, Case{64, 64}, Case{kMaxHeightmapSize, kMaxHeightmapSize},
                 Case{kMaxHeightmapSize + 1, -1}, Case{2147483647, -1}})
    EXPECT_EQ(HeightmapSideFor(c.size, "test"), c.side) << c.size;
  EXPECT_TRUE(IsPowerOfTwo(1));
  EXPECT_TRUE(IsPowerOfTwo(64));
  EXPECT_FALSE(IsPowerOfTwo(0));
  EXPECT_FALSE(IsPowerOfTwo(96));

  cFFTHeightmap ocean;
  const float wind[2] = {1, 0};
  EXPECT_EQ(ocean.Init(2000000000, 4, wind, 1.0f), 0);
  EXPECT_EQ(ocean.GetSize(), -1);
  EXPECT_EQ(ocean.GetHeights(), nullptr);
  EXPECT_EQ(ocean.Update(1.0f), 0);
  cPerlinNoiseHeightmap noise;
  EXPECT_EQ(noise.Generate(2000000000, 1.0f, 4, 14), 0);
  EXPECT_EQ(noise.GetSize(), -1);
  EXPECT_EQ(noise.GetHeights(), nullptr);
  EXPECT_EQ(noise.Update(1.0f), 0);
}

TEST(OceanTransform, MatchesADirectInverseDftWithTheCentredSpectrumAndKeepsParseval) {
  const int n = 8;
  std::vector<cComplex> in = RandomSpectrum(n, 7);
  cFFT2D fft;
  EXPECT_FALSE(fft.Init(12));
  ASSERT_TRUE(fft.Init(n));
  EXPECT_FALSE(fft.SetInput(nullptr));
  ASSERT_TRUE(fft.SetInput(in.data()));
  ASSERT_TRUE(fft.Transform());
  double inEnergy = 0, outEnergy = 0;
  for (const cComplex& c : in) inEnergy += double(c.re) * c.re + double(c.im) * c.im;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) {
      // Spectrum entry (k, l) is the wave ((k - N/2), (l - N/2)).
      std::complex<double> sum = 0;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) {
          const double phase = 2 * kPi * ((k - n / 2) * x + (l - n / 2) * y) / n;
          sum += std::complex<double>(in[k * n + l].re, in[k * n + l].im) * std::polar(1.0, phase);
        }
      sum = -sum;
      EXPECT_NEAR(fft.GetReal(x, y), sum.real(), 1e-4) << x << "," << y;
      EXPECT_NEAR(fft.GetImagOutput()[x * n + y], sum.imag(), 1e-4) << x << "," << y;
      outEnergy += std::norm(std::complex<double>(fft.GetReal(x, y), fft.GetImagOutput()[x * n + y]));
    }
  EXPECT_NEAR(outEnergy, double(n) * n * inEnergy, 1e-4 * outEnergy);

  // A single value at (0, 0): the same magnitude everywhere, alternating.
  std::vector<cComplex> one(n * n);
  one[0] = cComplex(2.0f, 0.0f);
  ASSERT_TRUE(fft.SetInput(one.data()));
  ASSERT_TRUE(fft.Transform());
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) EXPECT_NEAR(fft.GetReal(x, y), (x + y) % 2 == 0 ? -2.0f : 2.0f, 1e-5);
}

TEST(OceanSpectrum, DrawsGaussianAmplitudesWhoseEnergyIsThePhillipsSpectrum) {
  const int n = 64;
  const float wind[2] = {0.6f, 0.8f};
  cFFTHeightmap ocean;
  ocean.SetExponent(4.0f);
  ASSERT_NE(ocean.Init(64, 4, wind, 1.9f), 0);
  ASSERT_EQ(ocean.GetSize(), n);
  const cComplex* h0 = ocean.GetInitialSpectrum();
  // Per entry |h0|^2 / (P/2) = g1^2 + g2^2, chi-squared with mean 2.
  double ratioSum = 0;
  int count = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      float kx, ky;
      ocean.WaveVector(i, j, kx, ky);
      const float p = ocean.Phillips(kx, ky);
      const cComplex c = h0[i * n + j];
      if (p == 0.0f) {
        EXPECT_EQ(c.re, 0.0f);
        EXPECT_EQ(c.im, 0.0f);
        continue;
      }
      if (p < 1e-30f) continue;  // below float resolution of the drawn value
      ratioSum += (double(c.re) * c.re + double(c.im) * c.im) / (0.5 * p);
      ++count;
      EXPECT_NEAR(ocean.GetOmega(i, j), std::sqrt(9.81 * std::hypot(kx, ky)), 1e-3);
    }
  ASSERT_GT(count, 3000);
  EXPECT_NEAR(ratioSum / count, 2.0, 0.2);

  // Only k = 0 lies below 0.1 for N = 64, L = 4; the spectrum there is 0.
  float kx, ky;
  ocean.WaveVector(32, 32, kx, ky);
  EXPECT_EQ(kx, 0.0f);
  EXPECT_EQ(ky, 0.0f);
  EXPECT_EQ(ocean.Phillips(kx, ky), 0.0f);
  ocean.WaveVector(32, 33, kx, ky);
  EXPECT_GT(ocean.Phillips(kx, ky), 0.0f);
  // The known value: A exp(-1/(k l)^2) / k^4 cos^p with l = |w|^2 / g.
  const float k = 6.2831855f / 4;
  const double l = 1.0 / 9.81;
  EXPECT_NEAR(ocean.Phillips(-k * 0.6f, -k * 0.8f), 1.9 * std::exp(-1 / (k * l * k * l)) / std::pow(k, 4), 1e-9);
  EXPECT_NEAR(ocean.Phillips(k * 0.8f, -k * 0.6f), 0.0, 1e-12);  // across the wind

  // Every height lies in [0, 1], the field is real.
  for (float t : {0.0f, 1.5f, 40.0f}) {
    ASSERT_NE(ocean.Update(t), 0);
    const float* h = ocean.GetHeights();
    for (int i = 0; i < n * n; ++i) {
      ASSERT_GE(h[i], 0.0f);
      ASSERT_LE(h[i], 1.0f);
    }
    float largestReal = 0, largestImag = 0;
    const float* im = ocean.GetTransform().GetImagOutput();
    for (int i = 0; i < n * n; ++i) largestImag = std::max(largestImag, std::fabs(im[i]));
    ASSERT_NE(ocean.GetTransform().GetRunningMax(), 0.0f);
    largestReal = ocean.GetTransform().GetRunningMax();
    EXPECT_LT(largestImag, 1e-4f * largestReal) << t;
  }
}

TEST(OceanSpectrum, AZeroSpectrumGivesHeightsOfOneHalf) {
  cFFTHeightmap ocean;
  const float wind[2] = {0, 0};  // no wind: no waves
  for (int size : {16, 128}) {  // 128: the parallel loops
    ASSERT_NE(ocean.Init(size, 4, wind, 1.0f), 0);
    const float* h = ocean.GetHeights();
    for (int i = 0; i < size * size; ++i) ASSERT_FLOAT_EQ(h[i], 0.5f);
  }
}

TEST(OceanSpectrum, ASingleWaveHasItsWavelengthAndItsDispersionPeriod) {
  const int n = 32, m = 3;  // three wavelengths across the tile along x
  const float wind[2] = {1, 0};
  cFFTHeightmap ocean;
  ASSERT_NE(ocean.Init(n, 8, wind, 1.0f), 0);
  cComplex* h0 = ocean.GetInitialSpectrum();
  std::fill(h0, h0 + n * n, cComplex());
  h0[(n / 2 + m) * n + n / 2] = cComplex(0.25f, 0.0f);
  ocean.SetNormalizeScale(1.0f);
  const float omega = ocean.GetOmega(n / 2 + m, n / 2);
  EXPECT_NEAR(omega, std::sqrt(9.81 * 2 * kPi * m / 8), 1e-4);
  // tau = 0.3 t + 10000: one period of the wave in seconds.
  const double period = 2 * kPi / omega / 0.3;
  ASSERT_NE(ocean.Update(0.0f), 0);
  std::vector<float> first(ocean.GetHeights(), ocean.GetHeights() + n * n);
  // In space: period N / m along x, constant along y, amplitude 2 x 0.25.
  float lo = 1, hi = 0;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) {
      const float v = first[x * n + y];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      EXPECT_NEAR(v, first[x * n], 1e-5);
    }
  EXPECT_NEAR((hi - lo) * 2, 1.0, 0.05);  // (s + h) / 2s maps +-0.5 to 0.25 ... 0.75
  // Correlation with cos(2 pi m x / N + phase) is full at some phase.
  double c = 0, s = 0, e = 0;
  for (int x = 0; x < n; ++x) {
    const double v = first[x * n] - 0.5;
    c += v * std::cos(2 * kPi * m * x / n);
    s += v * std::sin(2 * kPi * m * x / n);
    e += v * v;
  }
  EXPECT_NEAR((c * c + s * s) / (e * n / 2), 1.0, 1e-3);

  // In time: the same field one period later, not at half a period.
  ASSERT_NE(ocean.Update(static_cast<float>(period)), 0);
  double sameDiff = 0;
  for (int i = 0; i < n * n; ++i) sameDiff = std::max(sameDiff, double(std::fabs(ocean.GetHeights()[i] - first[i])));
  EXPECT_LT(sameDiff, 2e-3);
  ASSERT_NE(ocean.Update(static_cast<float>(period / 2)), 0);
  for (int x = 0; x < n; ++x) EXPECT_NEAR(ocean.GetHeights()[x * n] - 0.5, -(first[x * n] - 0.5), 2e-3);
}

TEST(OceanSpectrum, TheSeedHashesTheTimeBytesAndTheGaussianHasUnitVariance) {
  EXPECT_EQ(cFFTHeightmap::SeedFromTime(0), 0u);
  EXPECT_EQ(cFFTHeightmap::SeedFromTime(1), 1u * 257 * 257 * 257 * 257 * 257 * 257 * 257);
  SeedRand(11);
  double sum = 0, sq = 0;
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    const double g = cFFTHeightmap::Gaussian();
    sum += g;
    sq += g * g;
  }
  EXPECT_NEAR(sum / count, 0.0, 0.05);
  EXPECT_NEAR(sq / count, 1.0, 0.05);
}

TEST(ValueNoise, HashKnownValueAndRange) {
  EXPECT_NEAR(cPerlinNoiseHeightmap::Noise(0, 0, 0), 0.3591, 1e-4);
  EXPECT_EQ(cPerlinNoiseHeightmap::Noise(5, -3, 9), cPerlinNoiseHeightmap::Noise(5, -3, 9));
  for (int x = -40; x < 40; ++x)
    for (int z = 0; z < 5; ++z) {
      const float v = cPerlinNoiseHeightmap::Noise(x, 3 * x + 1, z);
      ASSERT_GT(v, 0.0f);
      ASSERT_LE(v, 1.0f);
    }
}

TEST(ValueNoise, OctavesFollowTheBaseFrequency) {
  struct Case { int size, octaves, frequency, count; float f0; std::vector<int> resolutions; };
  const Case cases[] = {
      {64, 4, 14, 3, 0.14f, {8, 17, 35}},
      {64, 4, 100, 1, 1.0f, {64}},
      {64, 4, 0, 4, 0.02f, {3, 3, 5, 10}},  // frequency 0 read as 2; below 3 raised to 3
      {64, 0, 14, 1, 0.14f, {8}},
      {64, 2000000000, 14, 3, 0.14f, {8, 17, 35}},
  };
  for (const Case& c : cases) {
    cPerlinNoiseHeightmap noise;
    ASSERT_EQ(noise.Generate(c.size, 1.0f, c.octaves, c.frequency), 1);
    EXPECT_FLOAT_EQ(noise.BaseFrequency(), c.f0);
    ASSERT_EQ(noise.OctaveCount(), c.count) << c.frequency;
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(noise.Resolution(k), c.resolutions[k]) << c.frequency << " " << k;
  }
  cPerlinNoiseHeightmap halves;
  ASSERT_EQ(halves.Generate(64, 0.5f, 4, 14), 1);
  EXPECT_FLOAT_EQ(halves.Amplitude(2), 0.25f);
}

TEST(ValueNoise, HeightsStayInRangeAndTileWithPeriodN) {
  for (int frequency : {14, 3, 100}) {
    cPerlinNoiseHeightmap noise;
    ASSERT_EQ(noise.Generate(frequency == 14 ? 128 : 64, 0.7f, 4, frequency), 1);  // 128: the parallel loops
    const int n = noise.GetSize();
    for (float t : {0.0f, 0.13f, 0.29f, 0.9f, 7.3f}) {
      ASSERT_EQ(noise.Update(t), 1);
      const float* h = noise.GetHeights();
      double interiorStep = 0, seamStep = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          ASSERT_GE(h[i * n + j], 0.0f);
          ASSERT_LE(h[i * n + j], 1.0f);
          const double right = std::fabs(h[i * n + (j + 1) % n] - h[i * n + j]);
          const double down = std::fabs(h[((i + 1) % n) * n + j] - h[i * n + j]);
          if (j == n - 1) seamStep = std::max(seamStep, right); else interiorStep = std::max(interiorStep, right);
          if (i == n - 1) seamStep = std::max(seamStep, down); else interiorStep = std::max(interiorStep, down);
        }
      // Across the edge the field goes on as smoothly as inside it.
      EXPECT_LE(seamStep, interiorStep * 1.05 + 1e-6) << frequency << " " << t;
    }
    // The smoothed lattice repeats with period r in both directions.
    for (int k = 0; k < noise.OctaveCount(); ++k) {
      const int r = noise.Resolution(k);
      for (int s = 0; s < cPerlinNoiseHeightmap::kSlices; ++s)
        for (int a = 0; a <= 1; ++a)
          for (int b = 0; b <= r + 1; ++b) {
            EXPECT_EQ(noise.SmoothedNoise(k, s, a, b), noise.SmoothedNoise(k, s, a + r, b));
            EXPECT_EQ(noise.SmoothedNoise(k, s, b, a), noise.SmoothedNoise(k, s, b, a + r));
          }
    }
  }
}

TEST(ValueNoise, AtWholeSliceTimesTheValueIsTheSecondSliceAndTheBlendIsContinuous) {
  // One octave (frequency 100: the lattice is the pixel grid), no square
  // blur of octaves: at tau = 3.5 t whole, each height is slice 1's value
  // (lattice point (i, j)) squared.
  cPerlinNoiseHeightmap noise;
  ASSERT_EQ(noise.Generate(16, 1.0f, 1, 100), 1);
  ASSERT_EQ(noise.Resolution(0), 16);
  for (float t : {0.0f, 2.0f}) {  // tau = 0 and 7
    ASSERT_EQ(noise.Update(t), 1);
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j) {
        const float b1 = noise.SmoothedNoise(0, 1, i, j);
        EXPECT_NEAR(noise.GetHeights()[i * 16 + j], std::min(b1 * b1, 1.0f), 1e-6);
      }
  }
  // Stepping through a whole slice time, the blend arrives at slice 2,
  // which becomes slice 1 of the next window: no jump.
  cPerlinNoiseHeightmap a;
  ASSERT_EQ(a.Generate(16, 1.0f, 1, 100), 1);
  for (int step = 1; step <= 59; ++step) ASSERT_EQ(a.Update(step * 0.05f / 3.5f), 1);
  ASSERT_EQ(a.Update(2.99f / 3.5f), 1);
  std::vector<float> before(a.GetHeights(), a.GetHeights() + 256);
  ASSERT_EQ(a.Update(3.0f / 3.5f + 1e-4f), 1);
  double jump = 0;
  for (int i = 0; i < 256; ++i) jump = std::max(jump, double(std::fabs(a.GetHeights()[i] - before[i])));
  EXPECT_LT(jump, 0.02);
}
