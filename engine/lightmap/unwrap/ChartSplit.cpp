// Sections: flat triangles and the overlap test; the grid of triangle
// bounds; the boundary proof; detection; the split.

#include "lightmap/unwrap/ChartSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>

FlatTri MakeFlatTri(const VERTEX2D* p) {
  FlatTri t;
  for (int k = 0; k < 3; ++k) {
    t.x[k] = p[k].x;
    t.y[k] = p[k].y;
  }
  t.minX = std::min({t.x[0], t.x[1], t.x[2]});
  t.maxX = std::max({t.x[0], t.x[1], t.x[2]});
  t.minY = std::min({t.y[0], t.y[1], t.y[2]});
  t.maxY = std::max({t.y[0], t.y[1], t.y[2]});
  t.twiceArea = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
  return t;
}

bool FlatTrisOverlap(const FlatTri& a, const FlatTri& b, double eps) {
  if (a.maxX <= b.minX + eps || b.maxX <= a.minX + eps || a.maxY <= b.minY + eps || b.maxY <= a.minY + eps)
    return false;
  const FlatTri* both[2] = {&a, &b};
  for (const FlatTri* t : both) {
    for (int k = 0; k < 3; ++k) {
      const int l = (k + 1) % 3;
      double nx = -(t->y[l] - t->y[k]), ny = t->x[l] - t->x[k];
      const double len = std::sqrt(nx * nx + ny * ny);
      if (!(len > 0.0)) continue;
      nx /= len;
      ny /= len;
      double aMin = 1e300, aMax = -1e300, bMin = 1e300, bMax = -1e300;
      for (int m = 0; m < 3; ++m) {
        const double pa = a.x[m] * nx + a.y[m] * ny, pb = b.x[m] * nx + b.y[m] * ny;
        aMin = std::min(aMin, pa), aMax = std::max(aMax, pa);
        bMin = std::min(bMin, pb), bMax = std::max(bMax, pb);
      }
      if (aMax <= bMin + eps || bMax <= aMin + eps) return false;
    }
  }
  return true;
}

namespace {

// ---- flat triangles and the overlap test ------------------------------------------

std::vector<FlatTri> FlatTriangles(const ADJACENT_TRIANGLE_GROUP& chart) {
  const std::vector<VERTEX2D>& p = chart.m_planarCoords;
  std::vector<FlatTri> tris(p.size() / 3);
  for (size_t i = 0; i < tris.size(); ++i) tris[i] = MakeFlatTri(&p[3 * i]);
  return tris;
}

// Tolerances relative to the chart's extent: coordinates of a shared edge are
// equal, and a corner resting on another triangle's edge is off by rounding.
struct Tolerance {
  double overlap = 0.0;  // separation that still counts as touching
  double area = 0.0;     // twice the area below which a triangle is degenerate
};

Tolerance TolerancesOf(const std::vector<FlatTri>& tris) {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const FlatTri& t : tris) {
    minX = std::min(minX, t.minX), minY = std::min(minY, t.minY);
    maxX = std::max(maxX, t.maxX), maxY = std::max(maxY, t.maxY);
  }
  const double extent = std::max(maxX - minX, maxY - minY);
  Tolerance tol;
  if (std::isfinite(extent) && extent > 0.0) {
    tol.overlap = 1e-5 * extent;
    tol.area = 1e-12 * extent * extent;
  }
  return tol;
}

int OrientationOf(const std::vector<FlatTri>& tris) {
  double sum = 0.0;
  for (const FlatTri& t : tris) sum += t.twiceArea;
  return sum < 0.0 ? -1 : 1;
}

bool Degenerate(const FlatTri& t, const Tolerance& tol) {
  return !(std::fabs(t.twiceArea) > tol.area) || !std::isfinite(t.twiceArea);
}

// ---- the grid of triangle bounds -----------------------------------------------------

// Uniform cells over the chart's bounds, about one per triangle; each cell
// lists the triangles inserted whose bounds touch it.
class BoundsGrid {
 public:
  explicit BoundsGrid(const std::vector<FlatTri>& tris) {
    for (const FlatTri& t : tris) {
      m_minX = std::min(m_minX, t.minX), m_minY = std::min(m_minY, t.minY);
      m_maxX = std::max(m_maxX, t.maxX), m_maxY = std::max(m_maxY, t.maxY);
    }
    const double w = std::max(m_maxX - m_minX, 1e-30), h = std::max(m_maxY - m_minY, 1e-30);
    const double cells = std::clamp(static_cast<double>(tris.size()), 1.0, 65536.0);
    const double side = std::sqrt(w * h / cells);
    m_nX = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, 4096.0));
    m_nY = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, 4096.0));
    m_cells.resize(static_cast<size_t>(m_nX) * m_nY);
  }

  template <class Visit>
  void ForEachCell(const FlatTri& t, Visit&& visit) {
    const int x0 = Cell(t.minX, m_minX, m_maxX, m_nX), x1 = Cell(t.maxX, m_minX, m_maxX, m_nX);
    const int y0 = Cell(t.minY, m_minY, m_maxY, m_nY), y1 = Cell(t.maxY, m_minY, m_maxY, m_nY);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) visit(m_cells[static_cast<size_t>(y) * m_nX + x]);
  }

  void Insert(const FlatTri& t, int id) {
    ForEachCell(t, [id](std::vector<int>& cell) { cell.push_back(id); });
  }

 private:
  static int Cell(double v, double lo, double hi, int n) {
    if (!(hi > lo)) return 0;
    const double c = (v - lo) / (hi - lo) * n;
    return static_cast<int>(std::clamp(c, 0.0, n - 1.0));
  }

  double m_minX = 1e300, m_minY = 1e300, m_maxX = -1e300, m_maxY = -1e300;
  int m_nX = 1, m_nY = 1;
  std::vector<std::vector<int>> m_cells;
};

// ---- the boundary proof -------------------------------------------------------------

// Corner identifiers of flat points: equal coordinates are one point (+0 and
// -0 alike).
uint64_t PointKey(const VERTEX2D& p) {
  const float x = p.x == 0.0f ? 0.0f : p.x, y = p.y == 0.0f ? 0.0f : p.y;
  uint32_t bx, by;
  std::memcpy(&bx, &x, 4);
  std::memcpy(&by, &y, 4);
  return (static_cast<uint64_t>(bx) << 32) | by;
}

struct Segment {
  uint32_t from, to;
  double ax, ay, bx, by;
};

double PointSegmentDistance(double px, double py, const Segment& s) {
  const double dx = s.bx - s.ax, dy = s.by - s.ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = s.ax + t * dx - px, ey = s.ay + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

double Side(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// True when two boundary segments cross, touch or come within eps of each
// other anywhere but at a corner they share.
bool SegmentsNear(const Segment& s, const Segment& t, double eps) {
  const bool sharedFrom = s.from == t.from || s.from == t.to, sharedTo = s.to == t.from || s.to == t.to;
  if (sharedFrom || sharedTo) {
    // Neighbours along the boundary: near when either far end lies close to
    // the other segment (a spike or a fold back).
    const uint32_t farS = sharedFrom ? s.to : s.from, farT = (t.from == s.from || t.from == s.to) ? t.to : t.from;
    const double sx = farS == s.from ? s.ax : s.bx, sy = farS == s.from ? s.ay : s.by;
    const double tx = farT == t.from ? t.ax : t.bx, ty = farT == t.from ? t.ay : t.by;
    return PointSegmentDistance(sx, sy, t) < eps || PointSegmentDistance(tx, ty, s) < eps;
  }
  const double d1 = Side(s.ax, s.ay, s.bx, s.by, t.ax, t.ay), d2 = Side(s.ax, s.ay, s.bx, s.by, t.bx, t.by);
  const double d3 = Side(t.ax, t.ay, t.bx, t.by, s.ax, s.ay), d4 = Side(t.ax, t.ay, t.bx, t.by, s.bx, s.by);
  if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
    return true;
  return PointSegmentDistance(t.ax, t.ay, s) < eps || PointSegmentDistance(t.bx, t.by, s) < eps ||
         PointSegmentDistance(s.ax, s.ay, t) < eps || PointSegmentDistance(s.bx, s.by, t) < eps;
}

// The boundary of consistently oriented triangles: the edges that no
// neighbour cancels, turned so that the triangles lie to their left. False
// when an edge is used twice the same way round (a fold).
bool BoundaryOf(const std::vector<FlatTri>& tris, const std::vector<VERTEX2D>& points, const Tolerance& tol,
                int orientation, std::vector<Segment>& out) {
  std::unordered_map<uint64_t, uint32_t> ids;
  std::vector<VERTEX2D> at;
  auto id = [&](const VERTEX2D& p) {
    const auto [it, added] = ids.emplace(PointKey(p), static_cast<uint32_t>(at.size()));
    if (added) at.push_back(p);
    return it->second;
  };
  std::unordered_map<uint64_t, int> net;
  for (size_t t = 0; t < tris.size(); ++t) {
    if (Degenerate(tris[t], tol)) continue;
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = id(points[3 * t + k]);
    for (int k = 0; k < 3; ++k) {
      uint32_t a = c[k], b = c[(k + 1) % 3];
      if (orientation < 0) std::swap(a, b);
      if (a == b) return false;
      net[(static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b)] += a < b ? 1 : -1;
    }
  }
  out.clear();
  for (const auto& [key, count] : net) {
    if (count == 0) continue;
    if (count != 1 && count != -1) return false;
    uint32_t a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key & 0xFFFFFFFFu);
    if (count < 0) std::swap(a, b);
    out.push_back({a, b, at[a].x, at[a].y, at[b].x, at[b].y});
  }
  return true;
}

// The boundary segments lie apart from each other (within a bounded amount
// of work; false when the budget runs out).
bool SegmentsApart(const std::vector<Segment>& segments, double eps) {
  const size_t m = segments.size();
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const Segment& s : segments) {
    minX = std::min({minX, s.ax, s.bx}), maxX = std::max({maxX, s.ax, s.bx});
    minY = std::min({minY, s.ay, s.by}), maxY = std::max({maxY, s.ay, s.by});
  }
  const double w = std::max(maxX - minX, 1e-30), h = std::max(maxY - minY, 1e-30);
  const double side = std::sqrt(w * h / std::clamp(static_cast<double>(m), 1.0, 65536.0));
  const int nx = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, 4096.0));
  const int ny = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, 4096.0));
  auto cell = [](double v, double lo, double extent, int n) {
    return static_cast<int>(std::clamp((v - lo) / extent * n, 0.0, n - 1.0));
  };
  std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(nx) * ny);
  std::vector<uint32_t> tested(m, UINT32_MAX);
  const size_t budget = 64 * m + 65536;
  size_t work = 0;
  for (uint32_t i = 0; i < m; ++i) {
    const Segment& s = segments[i];
    const int x0 = cell(std::min(s.ax, s.bx) - eps, minX, w, nx), x1 = cell(std::max(s.ax, s.bx) + eps, minX, w, nx);
    const int y0 = cell(std::min(s.ay, s.by) - eps, minY, h, ny), y1 = cell(std::max(s.ay, s.by) + eps, minY, h, ny);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        std::vector<uint32_t>& list = cells[static_cast<size_t>(y) * nx + x];
        work += list.size() + 1;
        if (work > budget) return false;
        for (uint32_t j : list) {
          if (tested[j] == i) continue;
          tested[j] = i;
          if (SegmentsNear(s, segments[j], eps)) return false;
        }
        list.push_back(i);
      }
  }
  return true;
}

// Charts of consistently oriented triangles are nearly always flat
// embeddings, and this proves it from the boundary alone. The number of
// triangles over a point changes only across the boundary; when the
// boundary is a set of simple loops apart from each other, that number is
// the same all along the inner side of each loop, so it is 1 everywhere
// when it is 1 just inside every loop. Whatever is less clear-cut (folds,
// loops that touch, budgets exceeded, a covering count other than 1) is
// left to the triangle-by-triangle test: false means "not shown".
bool BoundaryShowsNoOverlap(const std::vector<FlatTri>& tris, const std::vector<VERTEX2D>& points,
                            const Tolerance& tol, int orientation) {
  if (!(tol.overlap > 0.0)) return false;
  std::vector<Segment> segments;
  if (!BoundaryOf(tris, points, tol, orientation, segments) || segments.empty()) return false;
  // Every boundary corner starts one segment and ends one: closed loops.
  std::unordered_map<uint32_t, uint32_t> next;
  std::unordered_map<uint32_t, int> ends;
  for (uint32_t i = 0; i < segments.size(); ++i) {
    if (!next.emplace(segments[i].from, i).second) return false;
    if (++ends[segments[i].to] > 1) return false;
  }
  for (const Segment& s : segments)
    if (!next.count(s.to) || !ends.count(s.from)) return false;
  if (!SegmentsApart(segments, tol.overlap)) return false;
  // Loops, each with its longest segment.
  std::vector<uint32_t> longest;
  std::vector<char> seen(segments.size(), 0);
  for (uint32_t i = 0; i < segments.size(); ++i) {
    if (seen[i]) continue;
    uint32_t best = i;
    double bestLen = -1.0;
    for (uint32_t k = i; !seen[k]; k = next[segments[k].to]) {
      seen[k] = 1;
      const double len = std::hypot(segments[k].bx - segments[k].ax, segments[k].by - segments[k].ay);
      if (len > bestLen) bestLen = len, best = k;
    }
    longest.push_back(best);
  }
  if (static_cast<double>(longest.size()) * segments.size() > 2e7) return false;
  for (uint32_t own : longest) {
    const Segment& s = segments[own];
    const double len = std::hypot(s.bx - s.ax, s.by - s.ay);
    if (!(len > 8.0 * tol.overlap)) return false;
    // A point just to the left of the segment's middle; no other segment
    // may be nearer to it, so that it lies in the face beside the segment.
    const double d = 0.5 * tol.overlap;
    const double qx = 0.5 * (s.ax + s.bx) - (s.by - s.ay) / len * d, qy = 0.5 * (s.ay + s.by) + (s.bx - s.ax) / len * d;
    int winding = 0;
    for (uint32_t k = 0; k < segments.size(); ++k) {
      const Segment& e = segments[k];
      if (k != own && !(PointSegmentDistance(qx, qy, e) > d)) return false;
      if (e.ay <= qy) {
        if (e.by > qy && Side(e.ax, e.ay, e.bx, e.by, qx, qy) > 0.0) ++winding;
      } else if (e.by <= qy && Side(e.ax, e.ay, e.bx, e.by, qx, qy) < 0.0) {
        --winding;
      }
    }
    if (winding != 1) return false;
  }
  return true;
}

// ---- detection ----------------------------------------------------------------------

bool AnyOverlap(const std::vector<FlatTri>& tris, const std::vector<VERTEX2D>& points, const Tolerance& tol) {
  const int orientation = OrientationOf(tris);
  for (const FlatTri& t : tris) {
    if (!Degenerate(t, tol) && t.twiceArea * orientation < 0.0) return true;
  }
  const int n = static_cast<int>(tris.size());
  // Long slivers (a fan over a round floor) cover much of the chart each:
  // the test of triangle against triangle grows with the cube of their
  // number, the boundary proof about linearly.
  if (n > 16 && BoundaryShowsNoOverlap(tris, points, tol, orientation)) return false;
  if (n <= 16) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (!Degenerate(tris[i], tol) && !Degenerate(tris[j], tol) && FlatTrisOverlap(tris[i], tris[j], tol.overlap))
          return true;
    return false;
  }
  BoundsGrid grid(tris);
  std::vector<int> tested(tris.size(), -1);
  for (int i = 0; i < n; ++i) {
    if (Degenerate(tris[i], tol)) continue;
    bool found = false;
    grid.ForEachCell(tris[i], [&](std::vector<int>& cell) {
      for (int j : cell) {
        if (found || tested[j] == i) continue;
        tested[j] = i;
        found = FlatTrisOverlap(tris[i], tris[j], tol.overlap);
      }
    });
    if (found) return true;
    grid.Insert(tris[i], i);
  }
  return false;
}

// ---- the split ------------------------------------------------------------------------

// Neighbours over shared edges (taken either way round).
std::vector<std::vector<int>> FlatNeighbours(const ADJACENT_TRIANGLE_GROUP& chart) {
  const std::vector<VERTEX2D>& p = chart.m_planarCoords;
  const size_t n = p.size() / 3;
  std::unordered_map<uint64_t, uint32_t> ids;
  std::vector<uint32_t> corner(3 * n);
  for (size_t c = 0; c < 3 * n; ++c) corner[c] = ids.emplace(PointKey(p[c]), static_cast<uint32_t>(ids.size())).first->second;
  std::unordered_map<uint64_t, std::vector<int>> byEdge;
  for (size_t t = 0; t < n; ++t) {
    for (int k = 0; k < 3; ++k) {
      uint32_t a = corner[3 * t + k], b = corner[3 * t + (k + 1) % 3];
      if (a == b) continue;
      if (a > b) std::swap(a, b);
      byEdge[(static_cast<uint64_t>(a) << 32) | b].push_back(static_cast<int>(t));
    }
  }
  std::vector<std::vector<int>> neighbours(n);
  for (auto& [key, list] : byEdge) {
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (list[i] == list[j]) continue;
        neighbours[list[i]].push_back(list[j]);
        neighbours[list[j]].push_back(list[i]);
      }
  }
  for (auto& list : neighbours) std::sort(list.begin(), list.end());
  return neighbours;
}

// The part of each triangle: parts grow over shared edges from the first
// free triangle, taking a triangle that keeps the seed's orientation and
// overlaps no triangle of the part.
std::vector<int> SplitParts(const ADJACENT_TRIANGLE_GROUP& chart, int& partCount) {
  const std::vector<FlatTri> tris = FlatTriangles(chart);
  const Tolerance tol = TolerancesOf(tris);
  const std::vector<std::vector<int>> neighbours = FlatNeighbours(chart);
  const int n = static_cast<int>(tris.size());
  std::vector<int> part(n, -1);
  std::vector<int> tested(n, -1);
  BoundsGrid grid(tris);
  partCount = 0;
  int probe = 0;
  for (int seed = 0; seed < n; ++seed) {
    if (part[seed] >= 0) continue;
    const int id = partCount++;
    const double orientation = Degenerate(tris[seed], tol) ? 0.0 : tris[seed].twiceArea;
    double partOrientation = orientation;
    std::deque<int> queue{seed};
    part[seed] = id;
    grid.Insert(tris[seed], seed);
    while (!queue.empty()) {
      const int t = queue.front();
      queue.pop_front();
      for (int c : neighbours[t]) {
        if (part[c] >= 0) continue;
        const bool degenerate = Degenerate(tris[c], tol);
        if (!degenerate && partOrientation != 0.0 && tris[c].twiceArea * partOrientation < 0.0) continue;
        bool overlaps = false;
        if (!degenerate) {
          ++probe;
          grid.ForEachCell(tris[c], [&](std::vector<int>& cell) {
            for (int j : cell) {
              if (overlaps || tested[j] == probe || part[j] != id) continue;
              tested[j] = probe;
              overlaps = !Degenerate(tris[j], tol) && FlatTrisOverlap(tris[c], tris[j], tol.overlap);
            }
          });
        }
        if (overlaps) continue;
        part[c] = id;
        if (partOrientation == 0.0 && !degenerate) partOrientation = tris[c].twiceArea;
        grid.Insert(tris[c], c);
        queue.push_back(c);
      }
    }
  }
  return part;
}

}  // namespace

bool ChartOverlapsItself(const ADJACENT_TRIANGLE_GROUP& chart) {
  if (chart.m_planarCoords.size() != 3 * chart.m_triangles.size() || chart.m_triangles.size() < 2) return false;
  const std::vector<FlatTri> tris = FlatTriangles(chart);
  return AnyOverlap(tris, chart.m_planarCoords, TolerancesOf(tris));
}

int SplitOverlappingCharts(ChartList& charts) {
  ChartList out;
  out.reserve(charts.size());
  int added = 0;
  for (ref_pointer<ADJACENT_TRIANGLE_GROUP>& chart : charts) {
    if (!chart || !ChartOverlapsItself(*chart)) {
      out.push_back(std::move(chart));
      continue;
    }
    int partCount = 0;
    const std::vector<int> part = SplitParts(*chart, partCount);
    std::vector<ref_pointer<ADJACENT_TRIANGLE_GROUP>> parts(partCount);
    for (auto& p : parts) {
      p = new ADJACENT_TRIANGLE_GROUP();
      p->m_BoxFaceType = chart->m_BoxFaceType;
    }
    for (size_t i = 0; i < part.size(); ++i) {
      ADJACENT_TRIANGLE_GROUP& p = *parts[part[i]];
      p.AddTriangle(chart->m_triangles[i]);
      for (int k = 0; k < 3; ++k) p.m_planarCoords.push_back(chart->m_planarCoords[3 * i + k]);
    }
    added += partCount - 1;
    for (auto& p : parts) out.push_back(std::move(p));
  }
  charts.swap(out);
  return added;
}
