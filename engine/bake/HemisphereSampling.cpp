#include "HemisphereSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

HemisphereBasis::HemisphereBasis(const VERTEX3D& n) : normal(n) {
  const float sign = std::copysign(1.0f, n.z);
  const float a = -1.0f / (sign + n.z);
  const float b = n.x * n.y * a;
  tangent = VERTEX3D(1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x);
  bitangent = VERTEX3D(b, sign + n.y * n.y * a, -n.y);
}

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
  m_ChoiceFirst.clear();
  for (int c : m_Choices) m_ChoiceFirst.push_back(static_cast<unsigned>(c % kCopies) * static_cast<unsigned>(n));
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

// Direction's steps written out for a run of samples: the copy choices and
// tangent directions first, then the point transform (Matrixd::preMult),
// the turn to the normal's side (VERTEX3D's dot product) and normalize with
// the same operations in the same order, four samples at a time where SSE2
// is there (its square root and division round as the scalar ones do).
void HemisphereSampleSet::Directions(VERTEX3D* out, const HemisphereFrame& frame, int first, int n) const {
  if (m_nCount < 1) {
    for (int k = 0; k < n; ++k) Direction(out[k], frame, first + k);
    return;
  }
  const float* m = frame.turn.ptr();
  // A turn without projective part divides by w = 1 exactly: skipped.
  const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
  const VERTEX3D nrm = frame.normal;
  unsigned cursor = t_copyCursor;  // NextCopy's, kept in a register for the run
  const unsigned choices = static_cast<unsigned>(m_Choices.size());
  constexpr int kRun = 64;
  alignas(16) float tx[kRun], ty[kRun], tz[kRun];
  for (int base = 0; base < n; base += kRun) {
    const int len = n - base < kRun ? n - base : kRun;
    for (int k = 0; k < len; ++k) {
      int i = first + base + k;
      if (i >= m_nCount || i < 0) i = (i % m_nCount + m_nCount) % m_nCount;
      int copy = 0;
      if (m_bBuilt) {
        if (cursor >= choices) cursor %= choices;
        copy = m_Choices[cursor++] % kCopies;
      }
      const VERTEX3D& v = m_Tangent[static_cast<size_t>(copy) * m_nCount + i];
      float x, y, z;
      if (affine) {
        // Transformed below, with the rest.
        x = v.x;
        y = v.y;
        z = v.z;
      } else {
        const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
        const float inv = 1.0f / w;
        x = (v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) * inv;
        y = (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) * inv;
        z = (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) * inv;
      }
      tx[k] = x;
      ty[k] = y;
      tz[k] = z;
    }
    int k = 0;
#if defined(__SSE2__)
    const __m128 nx = _mm_set1_ps(nrm.x), ny = _mm_set1_ps(nrm.y), nz = _mm_set1_ps(nrm.z);
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    const __m128 r0 = _mm_set1_ps(m[0]), r1 = _mm_set1_ps(m[1]), r2 = _mm_set1_ps(m[2]), r4 = _mm_set1_ps(m[4]),
                 r5 = _mm_set1_ps(m[5]), r6 = _mm_set1_ps(m[6]), r8 = _mm_set1_ps(m[8]), r9 = _mm_set1_ps(m[9]),
                 r10 = _mm_set1_ps(m[10]), r12 = _mm_set1_ps(m[12]), r13 = _mm_set1_ps(m[13]),
                 r14 = _mm_set1_ps(m[14]);
    for (; k + 4 <= len; k += 4) {
      __m128 x = _mm_load_ps(tx + k), y = _mm_load_ps(ty + k), z = _mm_load_ps(tz + k);
      if (affine) {
        const __m128 vx = x, vy = y, vz = z;
        x = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, r0), _mm_mul_ps(vy, r4)), _mm_mul_ps(vz, r8)), r12);
        y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, r1), _mm_mul_ps(vy, r5)), _mm_mul_ps(vz, r9)), r13);
        z = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, r2), _mm_mul_ps(vy, r6)), _mm_mul_ps(vz, r10)), r14);
      }
      const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, nx), _mm_mul_ps(y, ny)), _mm_mul_ps(z, nz));
      const __m128 flip = _mm_and_ps(_mm_cmplt_ps(dot, zero), sign);
      x = _mm_xor_ps(x, flip);
      y = _mm_xor_ps(y, flip);
      z = _mm_xor_ps(z, flip);
      const __m128 l = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
      const __m128 pos = _mm_cmpgt_ps(l, zero);
      x = _mm_or_ps(_mm_and_ps(pos, _mm_div_ps(x, l)), _mm_andnot_ps(pos, x));
      y = _mm_or_ps(_mm_and_ps(pos, _mm_div_ps(y, l)), _mm_andnot_ps(pos, y));
      z = _mm_or_ps(_mm_and_ps(pos, _mm_div_ps(z, l)), _mm_andnot_ps(pos, z));
      alignas(16) float rx[4], ry[4], rz[4];
      _mm_store_ps(rx, x);
      _mm_store_ps(ry, y);
      _mm_store_ps(rz, z);
      for (int j = 0; j < 4; ++j) out[base + k + j] = VERTEX3D(rx[j], ry[j], rz[j]);
    }
#endif
    for (; k < len; ++k) {
      float x = tx[k], y = ty[k], z = tz[k];
      if (affine) {
        const float vx = x, vy = y, vz = z;
        x = vx * m[0] + vy * m[4] + vz * m[8] + m[12];
        y = vx * m[1] + vy * m[5] + vz * m[9] + m[13];
        z = vx * m[2] + vy * m[6] + vz * m[10] + m[14];
      }
      if (x * nrm.x + y * nrm.y + z * nrm.z < 0.0f) {
        x = -x;
        y = -y;
        z = -z;
      }
      const float l = std::sqrt(x * x + y * y + z * z);
      if (l > 0.0f) {
        x /= l;
        y /= l;
        z /= l;
      }
      out[base + k] = VERTEX3D(x, y, z);
    }
  }
  t_copyCursor = cursor;
}

void HemisphereSampleSet::Ends(VERTEX3D* out, const VERTEX3D& origin, float length, const HemisphereBasis& basis,
                               int first, int n) const {
  const VERTEX3D t = basis.tangent * length, b = basis.bitangent * length, z = basis.normal * length;
  if (m_nCount < 1) {
    for (int k = 0; k < n; ++k) out[k] = origin + z;
    return;
  }
  unsigned cursor = t_copyCursor;  // NextCopy's, kept in a register for the run
  const unsigned choices = static_cast<unsigned>(m_Choices.size());
  const VERTEX3D* const tangent = m_Tangent.data();
  int i = first;
  if (i >= m_nCount || i < 0) i = (i % m_nCount + m_nCount) % m_nCount;
  const unsigned* const firsts = m_ChoiceFirst.data();
  for (int k = 0; k < n; ++k) {
    size_t at = static_cast<size_t>(i);
    if (m_bBuilt) {
      if (cursor >= choices) cursor %= choices;
      at += firsts[cursor++];
    }
    const VERTEX3D& v = tangent[at];
    out[k] = VERTEX3D(origin.x + v.x * t.x + v.y * b.x + v.z * z.x, origin.y + v.x * t.y + v.y * b.y + v.z * z.y,
                      origin.z + v.x * t.z + v.y * b.z + v.z * z.z);
    if (++i == m_nCount) i = 0;
  }
  t_copyCursor = cursor;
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
