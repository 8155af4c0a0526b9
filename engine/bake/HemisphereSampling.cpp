#include "HemisphereSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "BakeTables.h"
#include "PointSets.h"
#include "foundation/math/MathLib.h"
#include "platform/Clock.h"
#include "platform/Random.h"

namespace {

constexpr double kTwoPi = 6.2831854820251465;
constexpr float kHalfPi = 1.5707964f;
constexpr double kAzimuthJitter = 1.2566370964050293;  // 0.4 pi
constexpr double kPolarJitter = 0.3141592741012573;    // 0.1 pi

// One cursor per thread into the copy choices of every set; thread-local, so
// any number of threads walk them without sharing a cache line.
thread_local unsigned t_copyCursor = 0;

double Jitter() { return (NextRand() % 2000 - 1000) * 0.001; }
double Unit1000() { return (NextRand() % 1000) * 0.001; }

// The direction of polar angle theta and azimuth phi in tangent space.
VERTEX3D TangentDirection(double theta, double phi) {
  return VERTEX3D(static_cast<float>(std::cos(phi) * std::sin(theta)),
                  static_cast<float>(std::sin(phi) * std::sin(theta)), static_cast<float>(std::cos(theta)));
}

// A tangent-space direction turned onto the frame's normal.
VERTEX3D Turned(const VERTEX3D& d, const HemisphereFrame& frame) {
  VERTEX3D out = d * frame.turn;
  if (out * frame.normal < 0.0f) out = -out;
  return out;
}

VERTEX3D AroundNormal(double theta, double phi, const VERTEX3D& normal) {
  return Turned(TangentDirection(theta, phi), HemisphereFrame(normal));
}

VERTEX3D& Stratified(VERTEX3D& out, const VERTEX3D& normal, int n, bool cosine) {
  const int s = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(std::max(n, 1)))));
  const double w = 1.0 / s;
  const int r1 = NextRand();
  const double x = Unit1000() * w + (r1 % s) * w;
  const double theta = std::acos(cosine ? std::sqrt(x) : x);
  const int r3 = NextRand();
  const double y = Unit1000() * w + (r3 % s) * w;
  out = AroundNormal(theta, y * 6.2831855, normal);
  return out;
}

}  // namespace

HemisphereFrame::HemisphereFrame(const VERTEX3D& n)
    : normal(n), turn(MATH_LIB::Matrixd::rotate(VERTEX3D(0.0f, 0.0f, 1.0f), n)) {}

bool HemisphereSampleSet::Build(int n) {
  if (!m_Polar.empty() && n == m_nCount) return true;
  if (!BakeTables::IsPointSetSize(n)) {
    printf("HemisphereSampleSet::Build: %d directions is no stored point-set size; the set is left as it was\n", n);
    return false;
  }
  m_bBuilt = true;
  m_nCount = n;
  m_Polar.assign(static_cast<size_t>(kCopies) * n, 0.0f);
  m_Azimuth.assign(static_cast<size_t>(kCopies) * n, 0.0f);
  m_Choices.clear();
  SeedRand(static_cast<unsigned>(_time64(nullptr)));
  for (int c = 0; c < kCopies; ++c) m_Choices.push_back(NextRand() % n);
  const std::vector<VERTEX2D> points = GetNmsPointSet(n);
  for (int t = 0; t < kCopies; ++t)
    for (int j = 0; j < n; ++j) {
      const size_t k = static_cast<size_t>(t) * n + j;
      const double phi = points[j].y * kTwoPi + (kAzimuthJitter / n) * Jitter();
      const double theta = points[j].x * static_cast<double>(kHalfPi) + (kPolarJitter / n) * Jitter();
      m_Azimuth[k] = static_cast<float>(phi);
      m_Polar[k] = std::clamp(static_cast<float>(theta), 0.0f, kHalfPi);
    }
  m_Tangent.resize(m_Polar.size());
  for (size_t k = 0; k < m_Polar.size(); ++k) m_Tangent[k] = TangentDirection(m_Polar[k], m_Azimuth[k]);
  return true;
}

int HemisphereSampleSet::NextCopy() const {
  t_copyCursor %= static_cast<unsigned>(m_Choices.size());
  return m_Choices[t_copyCursor++];
}

VERTEX3D& HemisphereSampleSet::Direction(VERTEX3D& out, const VERTEX3D& normal, int i) const {
  if (m_nCount < 1) {
    out = normal;
    out.normalize();
    return out;
  }
  return Direction(out, HemisphereFrame(normal), i);
}

VERTEX3D& HemisphereSampleSet::Direction(VERTEX3D& out, const HemisphereFrame& frame, int i) const {
  if (m_nCount < 1) {
    out = frame.normal;
    out.normalize();
    return out;
  }
  if (i >= m_nCount || i < 0) i = (i % m_nCount + m_nCount) % m_nCount;
  const int copy = m_bBuilt ? NextCopy() % kCopies : 0;
  out = Turned(m_Tangent[static_cast<size_t>(copy) * m_nCount + i], frame);
  out.normalize();
  return out;
}

VERTEX3D& RandomHemisphereDirection(VERTEX3D& out, const VERTEX3D& normal) {
  VERTEX3D up(0.0f, 0.0f, 1.0f);
  if (std::fabs(std::fabs(normal * up) - 1.0f) <= 0.1f) up = VERTEX3D(0.0f, 1.0f, 0.0f);
  const VERTEX3D axis = (normal ^ up) ^ normal;
  double theta = 0.0;
  int r2 = 0;
  for (bool accepted = false; !accepted;) {
    const int r1 = NextRand();
    r2 = NextRand();
    const int r3 = NextRand();
    theta = (r1 % 1000) * 0.001 * kHalfPi;
    accepted = std::cos(theta) > (r3 % 1000) * 0.001;
  }
  const VERTEX3D tilted = normal * MATH_LIB::Matrixd::rotate(static_cast<float>(theta), axis);
  out = tilted * MATH_LIB::Matrixd::rotate(static_cast<float>((r2 % 1000) * 0.001 * kTwoPi), normal);
  return out;
}

VERTEX3D& StratifiedUniformDirection(VERTEX3D& out, const VERTEX3D& normal, int n) {
  return Stratified(out, normal, n, false);
}

VERTEX3D& StratifiedCosineDirection(VERTEX3D& out, const VERTEX3D& normal, int n) {
  return Stratified(out, normal, n, true);
}

void SeedWorkerRand() {
  thread_local bool seeded = false;
  if (seeded) return;
  seeded = true;
  const size_t thread = std::hash<std::thread::id>()(std::this_thread::get_id());
  const auto now = static_cast<uint64_t>(ProcessTimeMs() * 1000.0) ^ static_cast<uint64_t>(_time64(nullptr));
  SeedRand(static_cast<unsigned>((now * 0x9E3779B97F4A7C15ull) ^ (thread * 0xC2B2AE3D27D4EB4Full)));
}
