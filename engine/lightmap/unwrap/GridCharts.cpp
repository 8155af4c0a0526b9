// Sections: quads; the rectangle and its growth; the charts.

#include "lightmap/unwrap/GridCharts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// ---- quads ----------------------------------------------------------------------------

// Two triangles joined over the longest edge of both. Its sides, in the
// winding order of its triangles, are the four other triangle edges, each
// named by its corner slot 3 t + k.
struct Quad {
  uint32_t tri[2];
  int64_t slot[4];
};

// How far the quad of t and its neighbour across edge k of t is from a
// rectangle: the sum of |cos| of its four corner angles (0 for a
// rectangle; the two halves of a grid cell pair over their diagonal, where
// two triangles of neighbouring cells make a rhombus of 45° corners).
float QuadSkew(const TRIANGLE_INDEX& t, int k, const TRIANGLE_INDEX& m, int km) {
  const VERTEX3D& p0 = t.m_corners[k];
  const VERTEX3D& p1 = t.m_corners[(k + 1) % 3];
  const VERTEX3D& p2 = t.m_corners[(k + 2) % 3];
  const VERTEX3D& q = m.m_corners[(km + 2) % 3];
  auto skew = [](const VERTEX3D& at, const VERTEX3D& a, const VERTEX3D& b) {
    const VERTEX3D u = a - at, v = b - at;
    const float l = u.length() * v.length();
    return l > 0.0f ? std::fabs(u * v) / l : 1.0f;
  };
  const float s = skew(p1, p2, q) + skew(p2, p0, p1) + skew(p0, q, p2) + skew(q, p1, p0);
  return std::isfinite(s) ? s : 4.0f;
}

class QuadGrid {
 public:
  QuadGrid(const TriangleList& triangles, const std::vector<int64_t>& across)
      : m_across(across), m_quadOf(triangles.size(), -1), m_sideOf(across.size(), -1) {
    const size_t n = triangles.size();
    // Each triangle's edge to the neighbour that makes the squarest quad;
    // triangles whose choices meet pair up.
    std::vector<int8_t> best(n, -1);
    for (size_t t = 0; t < n; ++t) {
      float lowest = 4.0f;
      for (int k = 0; k < 3; ++k) {
        const int64_t o = across[3 * t + k];
        if (o < 0) continue;
        const float skew = QuadSkew(*triangles[t], k, *triangles[o / 3], static_cast<int>(o % 3));
        if (skew < lowest) lowest = skew, best[t] = static_cast<int8_t>(k);
      }
    }
    for (size_t t = 0; t < n; ++t) {
      const int k = best[t];
      if (k < 0 || m_quadOf[t] >= 0) continue;
      const int64_t other = across[3 * t + k];
      if (other < 0) continue;
      const size_t m = static_cast<size_t>(other / 3);
      const int km = static_cast<int>(other % 3);
      if (m == t || m_quadOf[m] >= 0 || best[m] != km) continue;
      const int32_t id = static_cast<int32_t>(m_quads.size());
      Quad q{{static_cast<uint32_t>(t), static_cast<uint32_t>(m)},
             {static_cast<int64_t>(3 * t + (k + 1) % 3), static_cast<int64_t>(3 * t + (k + 2) % 3),
              static_cast<int64_t>(3 * m + (km + 1) % 3), static_cast<int64_t>(3 * m + (km + 2) % 3)}};
      m_quads.push_back(q);
      m_quadOf[t] = m_quadOf[m] = id;
      for (int s = 0; s < 4; ++s) m_sideOf[q.slot[s]] = static_cast<int8_t>(s);
    }
  }

  size_t size() const { return m_quads.size(); }
  const Quad& operator[](size_t q) const { return m_quads[q]; }

  // The quad across side `side` of quad q and the side of it that faces q.
  bool Across(int32_t q, int side, int32_t& r, int& rSide) const {
    const int64_t o = m_across[m_quads[q].slot[side]];
    if (o < 0) return false;
    r = m_quadOf[o / 3];
    rSide = m_sideOf[o];
    return r >= 0 && rSide >= 0;
  }

 private:
  const std::vector<int64_t>& m_across;
  std::vector<Quad> m_quads;
  std::vector<int32_t> m_quadOf;
  std::vector<int8_t> m_sideOf;
};

// ---- the rectangle and its growth -----------------------------------------------------------

// A quad of the rectangle with the side that faces east (grid direction 0);
// north, west and south follow in the quads' winding order.
struct Cell {
  int32_t quad;
  int east;
};

enum Direction { kEast = 0, kNorth = 1, kWest = 2, kSouth = 3 };

class Rectangle {
 public:
  Rectangle(const QuadGrid& grid, const TriangleList& triangles, std::vector<uint8_t>& state, float unrollSide)
      : m_grid(grid), m_triangles(triangles), m_state(state), m_owner(state.size(), -1),
        m_minDot(std::cos(kGridChartCone)), m_unroll(unrollSide > 0.0f), m_maxSide(unrollSide) {}

  // Grows the rectangle of the seed quad about the axis; false when the
  // seed itself leaves the cone.
  bool Grow(int32_t seed, const VERTEX3D& axis) {
    m_rows.assign(1, std::vector<Cell>{{seed, 0}});
    m_state[seed] = kTaken;
    m_owner[seed] = ++m_id;
    m_wrapped = false;
    m_members.clear();
    m_sum = VERTEX3D();
    m_axis = axis;
    if (m_unroll) {
      m_colLo.assign(1, 0.0), m_colHi.assign(1, 0.0), m_rowLo.assign(1, 0.0), m_rowHi.assign(1, 0.0);
      if (!KeepsLengths(m_rows[0], kNorth)) return false;
      AddLengths(m_rows[0], kNorth);
    } else if (!KeepsCone(m_rows[0])) {
      return false;
    }
    AddQuadTriangles(seed);
    bool open[4] = {true, true, true, true};
    for (bool any = true; any;) {
      any = false;
      for (int d = 0; d < 4; ++d)
        if (open[d]) open[d] = Expand(d), any = any || open[d];
    }
    return true;
  }

  // Quads and triangles of the rectangle grown last.
  // A row closed on itself: a ring about a pole.
  bool Wrapped() const { return m_wrapped; }
  size_t MinSide() const { return std::min(m_rows.size(), m_rows[0].size()); }
  size_t QuadCount() const { return m_rows.size() * m_rows[0].size(); }
  const std::vector<uint32_t>& Members() const { return m_members; }
  bool WithinConeOfMean() const {
    const VERTEX3D mean = Mean();
    for (uint32_t t : m_members)
      if (!(Normal(t) * mean >= m_minDot)) return false;
    return true;
  }
  bool Flat() const {
    const VERTEX3D mean = Mean();
    for (uint32_t t : m_members)
      if (Angle(Normal(t), mean) > kGridChartFlat) return false;
    return true;
  }
  void MarkSeedless(std::vector<char>& seedless) const {
    for (const auto& row : m_rows)
      for (const Cell& c : row) seedless[c.quad] = 1;
  }
  void MarkAll(uint8_t value) {
    for (const auto& row : m_rows)
      for (const Cell& c : row) m_state[c.quad] = value;
  }

  static constexpr uint8_t kFree = 0, kTaken = 1;

  // Unrolled: each column as wide as the geometric mean of the shortest and
  // longest of its quads' sides along the rows, each row as high as the
  // same of its sides across; the flat corners of every member triangle,
  // three per triangle, by triangle.
  void Layout(std::vector<std::pair<uint32_t, std::array<VERTEX2D, 3>>>& out) const {
    std::vector<double> x(m_colLo.size() + 1, 0.0), y(m_rowLo.size() + 1, 0.0);
    for (size_t j = 0; j < m_colLo.size(); ++j) x[j + 1] = x[j] + std::sqrt(m_colLo[j] * m_colHi[j]);
    for (size_t i = 0; i < m_rowLo.size(); ++i) y[i + 1] = y[i] + std::sqrt(m_rowLo[i] * m_rowHi[i]);
    // The start corner of the east, north, west and south sides.
    static const int kDx[4] = {1, 1, 0, 0}, kDy[4] = {0, 1, 1, 0};
    for (size_t i = 0; i < m_rows.size(); ++i)
      for (size_t j = 0; j < m_rows[i].size(); ++j) {
        const Cell& c = m_rows[i][j];
        const Quad& q = m_grid[c.quad];
        std::array<VERTEX2D, 3> flat[2];
        for (int d = 0; d < 4; ++d) {
          const int64_t slot = q.slot[(c.east + d) % 4];
          const int half = static_cast<uint32_t>(slot / 3) == q.tri[0] ? 0 : 1;
          const int k = static_cast<int>(slot % 3);
          const int e = (d + 1) % 4;
          flat[half][k] = VERTEX2D(static_cast<float>(x[j + kDx[d]]), static_cast<float>(y[i + kDy[d]]));
          flat[half][(k + 1) % 3] = VERTEX2D(static_cast<float>(x[j + kDx[e]]), static_cast<float>(y[i + kDy[e]]));
        }
        out.emplace_back(q.tri[0], flat[0]);
        out.emplace_back(q.tri[1], flat[1]);
      }
  }

 private:
  VERTEX3D Normal(uint32_t t) const { return m_triangles[t]->m_normal; }
  VERTEX3D Mean() const {
    VERTEX3D m = m_sum;
    const float l = m.length();
    return l > 0.0f && std::isfinite(l) ? m * (1.0f / l) : VERTEX3D();
  }
  static float Angle(const VERTEX3D& a, const VERTEX3D& b) {
    return std::acos(std::clamp(a * b, -1.0f, 1.0f));
  }
  void AddQuadTriangles(int32_t q) {
    for (uint32_t t : m_grid[q].tri) {
      m_members.push_back(t);
      m_sum += Normal(t);
    }
  }

  // The cell one step from c in direction d.
  bool Step(const Cell& c, int d, Cell& out) const {
    int rSide = 0;
    if (!m_grid.Across(c.quad, (c.east + d) % 4, out.quad, rSide)) return false;
    // The side of the new quad that faces back is its (east + d + 2).
    out.east = ((rSide - d - 2) % 4 + 8) % 4;
    return true;
  }

  // Adds a row (north, south) or column (east, west) on side d when it
  // continues the grid and keeps the cone.
  bool Expand(int d) {
    const bool column = d == kEast || d == kWest;
    const size_t count = column ? m_rows.size() : m_rows[0].size();
    std::vector<Cell> line(count);
    for (size_t i = 0; i < count; ++i) {
      const Cell& from = column ? (d == kEast ? m_rows[i].back() : m_rows[i].front())
                                : (d == kNorth ? m_rows.back()[i] : m_rows.front()[i]);
      if (!Step(from, d, line[i])) return Undo(line, i);
      if (m_state[line[i].quad] != kFree) {
        m_wrapped = m_wrapped || m_owner[line[i].quad] == m_id;
        return Undo(line, i);
      }
      m_state[line[i].quad] = kTaken;
      m_owner[line[i].quad] = m_id;
    }
    // The new line's quads are neighbours of each other, in the grid's order.
    const int along = column ? kNorth : kEast;
    for (size_t i = 0; i + 1 < count; ++i) {
      Cell next;
      if (!Step(line[i], along, next) || next.quad != line[i + 1].quad || next.east != line[i + 1].east)
        return Undo(line, count);
    }
    if (m_unroll ? !KeepsLengths(line, d) : !KeepsCone(line)) return Undo(line, count);
    if (m_unroll) AddLengths(line, d);
    for (size_t i = 0; i < count; ++i) AddQuadTriangles(line[i].quad);
    if (column) {
      for (size_t i = 0; i < count; ++i) {
        if (d == kEast) m_rows[i].push_back(line[i]);
        else m_rows[i].insert(m_rows[i].begin(), line[i]);
      }
    } else if (d == kNorth) {
      m_rows.push_back(std::move(line));
    } else {
      m_rows.insert(m_rows.begin(), std::move(line));
    }
    return true;
  }

  bool Undo(const std::vector<Cell>& line, size_t taken) {
    for (size_t i = 0; i < taken; ++i) m_state[line[i].quad] = kFree;
    return false;
  }

  double SideLength(const Cell& c, int d) const {
    const int64_t slot = m_grid[c.quad].slot[(c.east + d) % 4];
    const TRIANGLE_INDEX& t = *m_triangles[slot / 3];
    const int k = static_cast<int>(slot % 3);
    return (t.m_corners[(k + 1) % 3] - t.m_corners[k]).length();
  }
  VERTEX3D CornerOf(const Cell& c, int d) const {
    const int64_t slot = m_grid[c.quad].slot[(c.east + d) % 4];
    return m_triangles[slot / 3]->m_corners[slot % 3];
  }
  // The quad's corners are near right angles: laid as a rectangle, it keeps
  // its shape.
  bool Square(const Cell& c) const {
    for (int d = 0; d < 4; ++d) {
      const VERTEX3D at = CornerOf(c, d);
      const VERTEX3D u = CornerOf(c, (d + 1) % 4) - at, v = CornerOf(c, (d + 3) % 4) - at;
      const float l = u.length() * v.length();
      if (!(l > 0.0f) || !(std::fabs(u * v) <= kGridUnrollSkew * l)) return false;
    }
    return true;
  }
  // A new line on side d keeps every column's and row's lengths within
  // kGridUnrollRatio of each other and the chart within its largest side.
  bool KeepsLengths(const std::vector<Cell>& line, int d) const {
    const bool column = d == kEast || d == kWest;
    double lo = 1e300, hi = 0.0;  // the new line's own width (or height)
    for (size_t i = 0; i < line.size(); ++i) {
      const Cell& c = line[i];
      if (!Square(c)) return false;
      // Lengths across the line (the line's own column width or row height)
      // and along it (the rows or columns it extends).
      const double a0 = SideLength(c, column ? kSouth : kEast), a1 = SideLength(c, column ? kNorth : kWest);
      const double b0 = SideLength(c, column ? kEast : kSouth), b1 = SideLength(c, column ? kWest : kNorth);
      if (!(std::min({a0, a1, b0, b1}) > 0.0)) return false;
      lo = std::min({lo, a0, a1}), hi = std::max({hi, a0, a1});
      // The rows (or columns) the line extends keep their bound.
      const std::vector<double>& olo = column ? m_rowLo : m_colLo;
      const std::vector<double>& ohi = column ? m_rowHi : m_colHi;
      if (i < olo.size() && ohi[i] > 0.0) {
        const double l = std::min({olo[i], b0, b1}), h = std::max({ohi[i], b0, b1});
        if (h > kGridUnrollRatio * l) return false;
      }
    }
    if (hi > kGridUnrollRatio * lo) return false;
    const std::vector<double>& slo = column ? m_colLo : m_rowLo;
    const std::vector<double>& shi = column ? m_colHi : m_rowHi;
    double sum = 0.0;
    for (size_t j = 0; j < slo.size(); ++j) sum += std::sqrt(slo[j] * shi[j]);
    return sum + std::sqrt(lo * hi) <= m_maxSide;
  }
  void AddLengths(const std::vector<Cell>& line, int d) {
    const bool column = d == kEast || d == kWest;
    const bool seed = m_colHi.size() == 1 && m_colHi[0] == 0.0;
    double lo = 1e300, hi = 0.0;
    std::vector<double>& olo = column ? m_rowLo : m_colLo;
    std::vector<double>& ohi = column ? m_rowHi : m_colHi;
    for (size_t i = 0; i < line.size(); ++i) {
      const Cell& c = line[i];
      const double a0 = SideLength(c, column ? kSouth : kEast), a1 = SideLength(c, column ? kNorth : kWest);
      const double b0 = SideLength(c, column ? kEast : kSouth), b1 = SideLength(c, column ? kWest : kNorth);
      lo = std::min({lo, a0, a1}), hi = std::max({hi, a0, a1});
      if (seed) {
        olo[i] = std::min(b0, b1), ohi[i] = std::max(b0, b1);
      } else {
        olo[i] = std::min({olo[i], b0, b1}), ohi[i] = std::max({ohi[i], b0, b1});
      }
    }
    std::vector<double>& slo = column ? m_colLo : m_rowLo;
    std::vector<double>& shi = column ? m_colHi : m_rowHi;
    if (seed) {
      slo[0] = lo, shi[0] = hi;
    } else if (d == kEast || d == kNorth) {
      slo.push_back(lo), shi.push_back(hi);
    } else {
      slo.insert(slo.begin(), lo), shi.insert(shi.begin(), hi);
    }
  }

  // Every new triangle within the cone about the chart's axis.
  bool KeepsCone(const std::vector<Cell>& line) const {
    for (const Cell& c : line)
      for (uint32_t t : m_grid[c.quad].tri)
        if (!(Normal(t) * m_axis >= m_minDot)) return false;
    return true;
  }

  const QuadGrid& m_grid;
  const TriangleList& m_triangles;
  std::vector<uint8_t>& m_state;
  std::vector<int32_t> m_owner;  // the rectangle that took each quad
  int32_t m_id = -1;
  bool m_wrapped = false;
  const float m_minDot;
  std::vector<std::vector<Cell>> m_rows;  // south to north, each west to east
  std::vector<uint32_t> m_members;
  VERTEX3D m_sum;
  VERTEX3D m_axis;
  const bool m_unroll;
  const double m_maxSide;
  // Unrolled: per column (west to east) and row (south to north), the
  // shortest and longest of its quads' lengths along it.
  std::vector<double> m_colLo, m_colHi, m_rowLo, m_rowHi;
};

}  // namespace

// ---- the charts -------------------------------------------------------------------------------

std::vector<GridChart> GrowGridCharts(const TriangleList& triangles, const std::vector<int64_t>& across,
                                      const std::vector<int>& face, float unrollSide) {
  std::vector<GridChart> charts;
  if (across.size() != 3 * triangles.size() || face.size() != triangles.size()) return charts;
  static const VERTEX3D kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const QuadGrid grid(triangles, across);
  std::vector<uint8_t> state(grid.size(), Rectangle::kFree);
  Rectangle rect(grid, triangles, state, unrollSide);
  // Seeds where the surface faces its box direction squarely first: a
  // rectangle grown there spreads evenly to the cone on every side, and the
  // ones after it fill what is left.
  std::vector<std::pair<float, uint32_t>> seeds(grid.size());
  for (size_t q = 0; q < grid.size(); ++q) {
    const int f = std::clamp(face[grid[q].tri[0]], 0, 5);
    const VERTEX3D n = triangles[grid[q].tri[0]]->m_normal + triangles[grid[q].tri[1]]->m_normal;
    const float dot = n * kAxes[f];
    seeds[q] = {std::isfinite(dot) ? -dot : 0.0f, static_cast<uint32_t>(q)};
  }
  std::sort(seeds.begin(), seeds.end());
  std::vector<char> seedless(grid.size(), 0);
  // A small unrolled rectangle (a bolt's sides and collar) still spares the
  // pieces box projection would cut it into: only its sides are bounded.
  const size_t minQuads = unrollSide > 0.0f ? 0 : static_cast<size_t>(kGridChartMinQuads);
  for (const auto& [order, q] : seeds) {
    if (state[q] != Rectangle::kFree || seedless[q]) continue;
    const int f = std::clamp(face[grid[q].tri[0]], 0, 5);
    const bool grown = rect.Grow(static_cast<int32_t>(q), kAxes[f]);
    if (!grown || rect.QuadCount() < minQuads ||
        rect.MinSide() < static_cast<size_t>(kGridChartMinSide) || (rect.Wrapped() && unrollSide <= 0.0f) ||
        rect.Flat()) {
      // Box projection charts what no rectangle takes. The quads stay free
      // for later rectangles but seed none: each quad is grown from once,
      // so a large flat face is looked at once. A ring about a pole is left
      // to the rectangles about it and to box projection (a cap).
      rect.MarkAll(Rectangle::kFree);
      rect.MarkSeedless(seedless);
      continue;
    }
    GridChart chart{rect.Members(), f, rect.WithinConeOfMean(), {}};
    std::sort(chart.triangles.begin(), chart.triangles.end());
    if (unrollSide > 0.0f) {
      std::vector<std::pair<uint32_t, std::array<VERTEX2D, 3>>> laid;
      rect.Layout(laid);
      std::sort(laid.begin(), laid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [t, c] : laid) chart.coords.insert(chart.coords.end(), c.begin(), c.end());
    }
    charts.push_back(std::move(chart));
  }
  return charts;
}
