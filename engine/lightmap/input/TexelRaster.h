#pragma once
// Rasterising lightmap triangles into texels.
//
// A triangle covers the texels whose centre ((c + 0.5) / width, (r + 0.5) /
// height) lies strictly inside it: all three barycentric weights in (0, 1).
// A texel centre on an edge or corner is not covered, and a triangle whose
// doubled area is below 1e-6 texels² covers nothing. Weights are computed
// in texel units in double precision, so the result does not depend on the
// map's size.
//
// Triangles are handled in list order; where two cover one texel the later
// one's write wins. The rows are cut into bands and every band goes, with
// the triangles that reach it in list order, to one thread: each texel is
// written by one thread, and the result is the same on any number of
// threads.

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/DynamicTeams.h"
#include "foundation/math/VertexTypes.h"

namespace LightMapRaster {

struct Triangle {
  int index = 0;        // the model's triangle
  int model = 0;        // the model, for lists of several
  VERTEX2D uv[3];
  int row0 = 0, row1 = 0;  // rows [row0, row1)
  int col0 = 0, col1 = 0;  // columns [col0, col1)
};

// The triangle's texel range on a width × height map; false (an empty
// range) for UVs that are not finite.
inline bool SetRange(Triangle& t, int width, int height) {
  float minU = t.uv[0].x, maxU = t.uv[0].x, minV = t.uv[0].y, maxV = t.uv[0].y;
  for (int k = 1; k < 3; ++k) {
    minU = std::min(minU, t.uv[k].x), maxU = std::max(maxU, t.uv[k].x);
    minV = std::min(minV, t.uv[k].y), maxV = std::max(maxV, t.uv[k].y);
  }
  if (!std::isfinite(minU) || !std::isfinite(maxU) || !std::isfinite(minV) || !std::isfinite(maxV)) return false;
  auto clampTrunc = [](double v, int limit) {
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, static_cast<double>(limit)));
  };
  t.row0 = clampTrunc(static_cast<double>(minV) * height - 0.5, height);
  t.row1 = clampTrunc(static_cast<double>(maxV) * height + 0.5, height);
  t.col0 = clampTrunc(static_cast<double>(minU) * width - 0.5, width);
  t.col1 = clampTrunc(static_cast<double>(maxU) * width + 0.5, width);
  return t.row0 < t.row1 && t.col0 < t.col1;
}

// Barycentric weights of texel centres of one triangle, in texel units.
class Weights {
 public:
  Weights(const Triangle& t, int width, int height) {
    for (int k = 0; k < 3; ++k) m_x[k] = static_cast<double>(t.uv[k].x) * width, m_y[k] = static_cast<double>(t.uv[k].y) * height;
    m_det = (m_x[1] - m_x[0]) * (m_y[2] - m_y[0]) - (m_y[1] - m_y[0]) * (m_x[2] - m_x[0]);
    m_bValid = std::fabs(m_det) >= 1e-6;
    // Along a row (py fixed) edge k's cross product is m_base[k] - py x
    // m_dx[k] + px x m_slope[k], signed so that inside is positive.
    const double sign = m_det > 0.0 ? 1.0 : -1.0;
    m_sign = sign;
    for (int k = 0; k < 3; ++k) {
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      m_slope[k] = (m_y[a] - m_y[b]) * sign;
      m_base[k] = (m_x[a] * m_y[b] - m_y[a] * m_x[b]) * sign;
      m_dx[k] = (m_x[a] - m_x[b]) * sign;
    }
  }
  bool Valid() const { return m_bValid; }
  // True when the centre of (row, col) lies strictly inside; w gets the
  // weights of corners 0, 1, 2. Each weight comes from its own edge, so two
  // triangles that share an edge (the same two corners) decide a centre on
  // it alike: it lies inside at most one of them.
  bool Inside(int row, int col, VERTEX3D& w) const {
    const double px = col + 0.5, py = row + 0.5;
    const double c0 = Cross(1, 2, px, py), c1 = Cross(2, 0, px, py), c2 = Cross(0, 1, px, py);
    // A weight is positive exactly when its cross product has the sign of
    // det: centres outside are turned away before the divisions.
    if (!(c0 * m_sign > 0.0 && c1 * m_sign > 0.0 && c2 * m_sign > 0.0)) return false;
    const double l0 = c0 / m_det;
    const double l1 = c1 / m_det;
    const double l2 = c2 / m_det;
    if (!(l0 > 0.0 && l0 < 1.0 && l1 > 0.0 && l1 < 1.0 && l2 > 0.0 && l2 < 1.0)) return false;
    w = VERTEX3D(static_cast<float>(l0), static_cast<float>(l1), static_cast<float>(l2));
    return true;
  }
  // Narrows the columns [col0, col1) of a row to those whose centre may lie
  // inside: every edge's weight is linear along the row, and its positive
  // side is a half-line. The span keeps a column of margin on each side,
  // so Inside stays the judge of every texel and a long thin triangle costs
  // its span, not its box.
  void NarrowRow(int row, int& col0, int& col1) const {
    const double py = row + 0.5;
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    for (int k = 0; k < 3; ++k) {
      const double constant = m_base[k] - py * m_dx[k];
      if (m_slope[k] > 0.0) lo = std::max(lo, -constant / m_slope[k]);
      if (m_slope[k] < 0.0) hi = std::min(hi, -constant / m_slope[k]);
    }
    // Centres c + 0.5 in (lo, hi), one column of margin each side.
    const double first = std::clamp(std::floor(lo - 0.5) - 1.0, double(col0), double(col1));
    const double last = std::clamp(std::ceil(hi - 0.5) + 2.0, double(col0), double(col1));
    col0 = static_cast<int>(first);
    col1 = std::max(col0, static_cast<int>(last));
  }

 private:
  double Cross(int a, int b, double px, double py) const {
    return (m_x[a] - px) * (m_y[b] - py) - (m_y[a] - py) * (m_x[b] - px);
  }
  double m_x[3], m_y[3];
  double m_slope[3], m_base[3], m_dx[3];
  double m_det;
  double m_sign;  // of det
  bool m_bValid;
};

constexpr int kNarrowColumns = 12;

// Calls texel(row, col, weights) for every texel of rows [row0, row1) of
// the triangle's range whose centre lies inside it, row by row along each
// row's span; returns the count of calls that answered true.
template <class Texel>
long long ForEachTexelOf(const Triangle& t, int width, int height, int row0, int row1, Texel&& texel) {
  const Weights weights(t, width, height);
  if (!weights.Valid()) return 0;
  long long hits = 0;
  VERTEX3D w;
  // Narrowing pays once a row is longer than a few texels.
  const bool narrow = t.col1 - t.col0 > kNarrowColumns;
  for (int r = std::max(t.row0, row0); r < std::min(t.row1, row1); ++r) {
    int c0 = t.col0, c1 = t.col1;
    if (narrow) weights.NarrowRow(r, c0, c1);
    for (int c = c0; c < c1; ++c)
      if (weights.Inside(r, c, w) && texel(r, c, w)) ++hits;
  }
  return hits;
}

constexpr int kBandRows = 8;
// Texels of the triangles' ranges below which one thread does the work
// (waking the team costs more than a few small triangles).
constexpr long long kParallelTexels = 1 << 15;

// Calls texel(position in list, row, col, weights) for every covered texel
// and returns the number of calls that answered true. With parallel set
// (and enough texels) the bands are spread over the OpenMP threads; texel
// must then only write the texel it is given (and read shared data). The
// team is sized by the machine's load: the bands go to whichever threads
// are free, and the result does not depend on how many there are.
template <class Texel>
long long ForEachCoveredTexel(const std::vector<Triangle>& tris, int width, int height, bool parallel, Texel&& texel) {
  const int bands = (height + kBandRows - 1) / kBandRows;
  if (bands <= 0 || width <= 0) return 0;
  // Triangles of each band in list order (a counting sort).
  std::vector<int> start(static_cast<size_t>(bands) + 1, 0);
  long long work = 0;
  for (const Triangle& t : tris) {
    if (t.row0 >= t.row1) continue;
    work += static_cast<long long>(t.row1 - t.row0) * (t.col1 - t.col0);
    for (int b = t.row0 / kBandRows; b <= (t.row1 - 1) / kBandRows; ++b) ++start[b + 1];
  }
  parallel = parallel && work >= kParallelTexels;
  for (int b = 0; b < bands; ++b) start[b + 1] += start[b];
  std::vector<int> inBand(start[bands]);
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int i = 0; i < static_cast<int>(tris.size()); ++i) {
    const Triangle& t = tris[i];
    if (t.row0 < t.row1)
      for (int b = t.row0 / kBandRows; b <= (t.row1 - 1) / kBandRows; ++b) inBand[fill[b]++] = i;
  }
  long long hits = 0;
  const DynamicTeams teams;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : hits) if (parallel && bands > 1)
  for (int b = 0; b < bands; ++b) {
    const int bandRow0 = b * kBandRows, bandRow1 = std::min(height, bandRow0 + kBandRows);
    for (int k = start[b]; k < start[b + 1]; ++k) {
      const int i = inBand[k];
      hits += ForEachTexelOf(tris[i], width, height, bandRow0, bandRow1,
                             [&](int r, int c, const VERTEX3D& w) { return texel(i, r, c, w); });
    }
  }
  return hits;
}

}  // namespace LightMapRaster
