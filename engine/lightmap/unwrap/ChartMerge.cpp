// Sections: shared edges; laying a chart against its neighbour; the joins.

#include "lightmap/unwrap/ChartMerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/ChartSplit.h"
#include "lightmap/unwrap/ModelUnwraper.h"

namespace {

// ---- shared edges ---------------------------------------------------------------------------

struct PointKey {
  const void* model;
  uint32_t v[3];
  bool operator==(const PointKey& o) const {
    return model == o.model && v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2];
  }
};
struct PointKeyHash {
  size_t operator()(const PointKey& p) const {
    uint64_t h = reinterpret_cast<uintptr_t>(p.model) * 0x9E3779B97F4A7C15ull;
    h ^= (p.v[0] + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (p.v[1] + 0x165667B19E3779F9ull) * 0x85EBCA77C2B2AE63ull;
    h ^= (p.v[2] + 0x27D4EB2F165667C5ull) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// One corner pair of a triangle of a chart: the edge from corner `corner` to
// the next one.
struct EdgeUse {
  uint64_t key;
  uint32_t chart, triangle;
  uint8_t corner;
  bool operator<(const EdgeUse& o) const {
    if (key != o.key) return key < o.key;
    if (chart != o.chart) return chart < o.chart;
    return triangle != o.triangle ? triangle < o.triangle : corner < o.corner;
  }
};

// ---- laying a chart against its neighbour ----------------------------------------------------

// The motion (a turn and an enlargement, then a mirror across the edge where
// the chart would otherwise fold back over its neighbour) that lays edge q0→q1 of the
// chart on edge p0→p1 of the neighbour, the chart's corner qb on the other
// side of the edge than the neighbour's corner pa.
struct Motion {
  double c = 1, s = 0, qx = 0, qy = 0, px = 0, py = 0, dx = 1, dy = 0;
  bool mirror = false;
  VERTEX2D operator()(const VERTEX2D& q) const {
    const double ax = q.x - qx, ay = q.y - qy;
    double rx = c * ax - s * ay, ry = s * ax + c * ay;
    if (mirror) {
      const double along = rx * dx + ry * dy;
      rx = 2 * along * dx - rx, ry = 2 * along * dy - ry;
    }
    return VERTEX2D(static_cast<float>(px + rx), static_cast<float>(py + ry));
  }
};

bool MakeMotion(const VERTEX2D& p0, const VERTEX2D& p1, const VERTEX2D& pa, const VERTEX2D& q0, const VERTEX2D& q1,
                const VERTEX2D& qb, bool mayShrink, Motion& m) {
  const double ex = p1.x - p0.x, ey = p1.y - p0.y, fx = q1.x - q0.x, fy = q1.y - q0.y;
  const double le = std::hypot(ex, ey), lf = std::hypot(fx, fy);
  if (!(le > 0.0) || !(lf > 0.0) || !std::isfinite(le) || !std::isfinite(lf)) return false;
  // Both sides are projections of the same edge: lengths far apart mean a
  // steep projection on one side, and a seam that would not close.
  // The chart is enlarged so that the edge closes exactly (its texels only
  // get finer); a chart whose edge is the longer side is not joined.
  // A sliver below a texel has no texel density worth keeping: it may
  // shrink so that the edge closes.
  if (le > 1.25 * lf || (lf > le && !mayShrink)) return false;
  const double angle = std::atan2(ey, ex) - std::atan2(fy, fx), scale = le / lf;
  m.c = scale * std::cos(angle), m.s = scale * std::sin(angle);
  m.qx = q0.x, m.qy = q0.y, m.px = p0.x, m.py = p0.y, m.dx = ex / le, m.dy = ey / le;
  m.mirror = false;
  const VERTEX2D b = m(qb);
  const double sideA = ex * (pa.y - p0.y) - ey * (pa.x - p0.x);
  const double sideB = ex * (b.y - p0.y) - ey * (b.x - p0.x);
  if (sideA * sideB > 0.0) m.mirror = true;
  return true;
}

double PaddedBox(const VERTEX2D& lo, const VERTEX2D& hi, double padding) {
  return (static_cast<double>(hi.x) - lo.x + padding) * (static_cast<double>(hi.y) - lo.y + padding);
}

}  // namespace

// ---- the joins -----------------------------------------------------------------------------------

int MergeSmallCharts(ChartList& charts, float smallSide, float padding, float tinyArea) {
  if (!(smallSide > 0.0f) || charts.size() < 2) return 0;
  const size_t n = charts.size();
  // Local corner positions identify shared edges: the flat charts' corners
  // were turned in place.
  std::unordered_map<PointKey, uint32_t, PointKeyHash> ids;
  std::vector<EdgeUse> edges;
  for (size_t c = 0; c < n; ++c) {
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[c];
    if (chart.m_planarCoords.size() != 3 * chart.m_triangles.size()) continue;
    for (size_t t = 0; t < chart.m_triangles.size(); ++t) {
      TRIANGLE_INDEX& tri = *chart.m_triangles[t];
      if (!tri.m_pmodel || !tri.m_bValid) continue;
      VERTEX3D p[3];
      if (tri.m_pmodel->getTriangleVertex(tri.m_nIndex, &p[0], &p[1], &p[2]) != 0) continue;
      uint32_t id[3];
      for (int k = 0; k < 3; ++k) {
        PointKey key{tri.m_pmodel, {}};
        for (int i = 0; i < 3; ++i) {
          const float f = p[k][i] == 0.0f ? 0.0f : p[k][i];
          std::memcpy(&key.v[i], &f, 4);
        }
        id[k] = ids.emplace(key, static_cast<uint32_t>(ids.size())).first->second;
      }
      for (int k = 0; k < 3; ++k) {
        const uint32_t a = id[k], b = id[(k + 1) % 3];
        if (a == b) continue;
        const uint64_t key = (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
        edges.push_back({key, static_cast<uint32_t>(c), static_cast<uint32_t>(t), static_cast<uint8_t>(k)});
      }
    }
  }
  std::sort(edges.begin(), edges.end());
  // Per chart, its edge uses (indices into edges).
  std::vector<std::vector<uint32_t>> uses(n);
  for (uint32_t i = 0; i < edges.size(); ++i) uses[edges[i].chart].push_back(i);

  std::vector<uint32_t> owner(n);  // the chart a chart was joined to (itself while whole)
  std::iota(owner.begin(), owner.end(), 0u);
  auto root = [&](uint32_t c) {
    while (owner[c] != c) c = owner[c] = owner[owner[c]];
    return c;
  };
  // Where each chart's triangles now lie in its root's lists.
  std::vector<uint32_t> offset(n, 0);
  std::vector<char> changed(n, 0);

  std::vector<size_t> order;
  for (size_t c = 0; c < n; ++c) {
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[c];
    if (chart.m_planarCoords.empty() || chart.m_planarCoords.size() != 3 * chart.m_triangles.size()) continue;
    if (std::max(chart.m_max.x - chart.m_min.x, chart.m_max.y - chart.m_min.y) < smallSide) order.push_back(c);
  }
  auto area = [&](size_t c) { return CoordTriangleArea(charts[c]->m_planarCoords); };
  std::vector<float> areas(n, 0.0f);
  for (size_t c : order) areas[c] = area(c);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return areas[a] < areas[b]; });

  const float minDot = std::cos(kMergeAngle);
  int joined = 0;
  std::vector<VERTEX2D> moved;
  for (size_t bIndex : order) {
    const uint32_t b = static_cast<uint32_t>(bIndex);
    if (root(b) != b) continue;  // already part of another chart
    ADJACENT_TRIANGLE_GROUP& small = *charts[b];
    // Still small (it may have grown by joins of its own).
    if (!(std::max(small.m_max.x - small.m_min.x, small.m_max.y - small.m_min.y) < smallSide)) continue;
    VERTEX3D nb = small.m_normalSum;
    nb.normalize();
    const bool tiny = tinyArea > 0.0f && CoordTriangleArea(small.m_planarCoords) < tinyArea;
    bool done = false;
    for (uint32_t ui : uses[b]) {
      if (done) break;
      const EdgeUse& mine = edges[ui];
      if (root(mine.chart) != b) continue;
      // The other uses of the same edge.
      size_t first = ui;
      while (first > 0 && edges[first - 1].key == mine.key) --first;
      for (size_t j = first; j < edges.size() && edges[j].key == mine.key && !done; ++j) {
        const EdgeUse& theirs = edges[j];
        const uint32_t a = root(theirs.chart);
        if (a == b) continue;
        ADJACENT_TRIANGLE_GROUP& big = *charts[a];
        // Small pieces join among themselves: a large chart keeps its
        // shape (and the small ones their enlargement, ComputeChartScales).
        if (!tiny && !(std::max(big.m_max.x - big.m_min.x, big.m_max.y - big.m_min.y) < kMergeTargetSides * smallSide))
          continue;
        VERTEX3D na = big.m_normalSum;
        na.normalize();
        if (!tiny && !(na * nb >= minDot)) continue;
        // The edge's corners on both sides, matched by their local points.
        const uint32_t tb = offset[mine.chart] + mine.triangle, ta = offset[theirs.chart] + theirs.triangle;
        const VERTEX2D* qb = &small.m_planarCoords[3 * tb];
        const VERTEX2D* pa = &big.m_planarCoords[3 * ta];
        // Mine runs corner k → k+1; theirs, wound the other way, k+1 → k
        // (or the same way on a surface that flips).
        const int mk = mine.corner, mk1 = (mine.corner + 1) % 3, mk2 = (mine.corner + 2) % 3;
        const int tk = theirs.corner, tk1 = (theirs.corner + 1) % 3, tk2 = (theirs.corner + 2) % 3;
        // Which of their corners is my corner k: compare the local points.
        VERTEX3D lm[3], lt[3];
        TRIANGLE_INDEX& triB = *small.m_triangles[tb];
        TRIANGLE_INDEX& triA = *big.m_triangles[ta];
        if (triB.m_pmodel->getTriangleVertex(triB.m_nIndex, &lm[0], &lm[1], &lm[2]) != 0) continue;
        if (triA.m_pmodel->getTriangleVertex(triA.m_nIndex, &lt[0], &lt[1], &lt[2]) != 0) continue;
        const bool same = lm[mk] == lt[tk];
        const VERTEX2D p0 = same ? pa[tk] : pa[tk1], p1 = same ? pa[tk1] : pa[tk];
        Motion motion;
        if (!MakeMotion(p0, p1, pa[tk2], qb[mk], qb[mk1], qb[mk2], tiny, motion)) continue;
        moved.resize(small.m_planarCoords.size());
        VERTEX2D lo = big.m_min, hi = big.m_max;
        for (size_t k = 0; k < moved.size(); ++k) {
          const VERTEX2D& q = small.m_planarCoords[k];
          // The joined edge's corners land exactly on the neighbour's.
          moved[k] = q == qb[mk] ? p0 : q == qb[mk1] ? p1 : motion(q);
          lo.x = std::min(lo.x, moved[k].x), lo.y = std::min(lo.y, moved[k].y);
          hi.x = std::max(hi.x, moved[k].x), hi.y = std::max(hi.y, moved[k].y);
        }
        if (PaddedBox(lo, hi, padding) > PaddedBox(big.m_min, big.m_max, padding) +
                                              PaddedBox(small.m_min, small.m_max, padding))
          continue;
        // No triangle of the chart may land on one of its neighbour's.
        const double extent = std::max(hi.x - lo.x, hi.y - lo.y);
        const double eps = 1e-5 * extent;
        bool clash = false;
        std::vector<FlatTri> mineTris(moved.size() / 3);
        double mx0 = 1e300, my0 = 1e300, mx1 = -1e300, my1 = -1e300;
        for (size_t k = 0; k < mineTris.size(); ++k) {
          mineTris[k] = MakeFlatTri(&moved[3 * k]);
          mx0 = std::min(mx0, mineTris[k].minX), my0 = std::min(my0, mineTris[k].minY);
          mx1 = std::max(mx1, mineTris[k].maxX), my1 = std::max(my1, mineTris[k].maxY);
        }
        for (size_t k = 0; k + 2 < big.m_planarCoords.size() && !clash; k += 3) {
          const FlatTri t = MakeFlatTri(&big.m_planarCoords[k]);
          if (t.maxX <= mx0 || t.minX >= mx1 || t.maxY <= my0 || t.minY >= my1) continue;
          for (const FlatTri& m : mineTris)
            if (FlatTrisOverlap(t, m, eps)) {
              clash = true;
              break;
            }
        }
        if (clash) continue;
        // Join: the small chart's triangles follow the neighbour's.
        const uint32_t base = static_cast<uint32_t>(big.m_triangles.size());
        for (size_t c = 0; c < n; ++c)
          if (owner[c] != c || c == b) {
            if (root(static_cast<uint32_t>(c)) == b) offset[c] += base;
          }
        big.m_triangles.insert(big.m_triangles.end(), small.m_triangles.begin(), small.m_triangles.end());
        big.m_planarCoords.insert(big.m_planarCoords.end(), moved.begin(), moved.end());
        big.m_normalSum = big.m_normalSum + small.m_normalSum;
        big.m_min = lo, big.m_max = hi;
        // The joined chart's edges are now the neighbour's.
        uses[a].insert(uses[a].end(), uses[b].begin(), uses[b].end());
        owner[b] = a;
        changed[a] = 1;
        small.m_triangles.clear();
        small.m_planarCoords.clear();
        ++joined;
        done = true;
      }
    }
  }
  if (joined == 0) return 0;
  ChartList kept;
  kept.reserve(n - joined);
  for (size_t c = 0; c < n; ++c) {
    if (owner[c] != c) continue;
    if (changed[c]) {
      OptimizeChartRotation(charts[c]->m_planarCoords);
      CoordBounds(charts[c]->m_planarCoords, charts[c]->m_min, charts[c]->m_max);
    }
    kept.push_back(charts[c]);
  }
  charts.swap(kept);
  return joined;
}
