// Sections: the packing tree; sorting; the packing passes; write-back;
// PackCharts; the comparison functors.

#include "lightmap/unwrap/ChartPacker.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <type_traits>

#include "lightmap/data/LightMapedModel.h"
#include "lightmap/input/TexelRaster.h"
#include "lightmap/unwrap/ChartRaster.h"
#include "lightmap/unwrap/FreeRectPacker.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

// ---- the packing tree ------------------------------------------------------------------

ChartPacker::ChartPacker() { Clear(VERTEX2D(0, 0), VERTEX2D(1, 1)); }

ChartPacker::ChartPacker(VERTEX2D min, VERTEX2D max) { Clear(min, max); }

void ChartPacker::Clear(VERTEX2D min, VERTEX2D max) {
  m_Nodes.clear();
  Node root;
  root.min = min;
  root.max = max;
  const float w = max.x - min.x, h = max.y - min.y;
  root.maxShort = std::min(w, h);
  root.maxLong = std::max(w, h);
  m_Nodes.push_back(root);
}

void ChartPacker::Reset(int mapSize, float margin) {
  Clear(VERTEX2D(-margin, -margin), VERTEX2D(1, 1));
  const float corner = 3.0f / static_cast<float>(mapSize) + margin;
  VERTEX2D pos;
  int rotated = 0;
  Insert(VERTEX2D(corner, corner), &pos, &rotated);
}

void ChartPacker::Refresh(int node) {
  for (; node >= 0; node = m_Nodes[node].parent) {
    Node& n = m_Nodes[node];
    const Node& a = m_Nodes[n.child[0]];
    const Node& b = m_Nodes[n.child[1]];
    n.maxShort = std::max(a.maxShort, b.maxShort);
    n.maxLong = std::max(a.maxLong, b.maxLong);
  }
}

HRESULT ChartPacker::Insert(VERTEX2D size, VERTEX2D* pos, int* rotated) {
  const float small = std::min(size.x, size.y), large = std::max(size.x, size.y);
  m_Stack.assign(1, 0);
  while (!m_Stack.empty()) {
    const int index = m_Stack.back();
    m_Stack.pop_back();
    const Node node = m_Nodes[index];
    if (node.maxShort < small || node.maxLong < large) continue;
    if (node.child[0] >= 0) {
      // Depth first, the first child (the space to the right) before the
      // second (the space above).
      m_Stack.push_back(node.child[1]);
      m_Stack.push_back(node.child[0]);
      continue;
    }
    float w = size.x, h = size.y;
    const float freeW = node.max.x - node.min.x, freeH = node.max.y - node.min.y;
    int turned = 0;
    if (freeW >= w && freeH >= h) {
      turned = 0;
    } else if (freeW >= h && freeH >= w) {
      turned = 1;
      std::swap(w, h);
    } else {
      continue;
    }
    *pos = node.min;
    *rotated = turned;
    Node right, above;
    right.min = VERTEX2D(node.min.x + w, node.min.y);
    right.max = VERTEX2D(node.max.x, w > h ? node.max.y : node.min.y + h);
    above.min = VERTEX2D(node.min.x, node.min.y + h);
    above.max = VERTEX2D(w > h ? node.min.x + w : node.max.x, node.max.y);
    for (Node* c : {&right, &above}) {
      c->parent = index;
      const float cw = c->max.x - c->min.x, ch = c->max.y - c->min.y;
      c->maxShort = std::min(cw, ch);
      c->maxLong = std::max(cw, ch);
    }
    const int first = static_cast<int>(m_Nodes.size());
    m_Nodes.push_back(right);
    m_Nodes.push_back(above);
    m_Nodes[index].child[0] = first;
    m_Nodes[index].child[1] = first + 1;
    Refresh(index);
    return S_OK;
  }
  return E_FAIL;
}

// ---- sorting ------------------------------------------------------------------------------

HRESULT SortChartsForPacking(const InputStageParam& param, int mapSize, ChartList& charts, ChartList& toPack,
                             ChartList& inCorner) {
  const float c = (1.0f / static_cast<float>(mapSize)) * 3.0f * 0.5f;
  const VERTEX2D corner(c, c);
  toPack.clear();
  inCorner.clear();
  for (auto& chart : charts) {
    chart->m_scaledCoords.resize(chart->m_planarCoords.size());
    for (size_t i = 0; i < chart->m_planarCoords.size(); ++i) {
      const VERTEX2D& p = chart->m_planarCoords[i];
      chart->m_scaledCoords[i] = VERTEX2D(p.x * chart->m_fScale * chart->m_fScaleU, p.y * chart->m_fScale * chart->m_fScaleV);
    }
    CoordBounds(chart->m_scaledCoords, chart->m_min, chart->m_max);
    chart->m_fArea = CoordTriangleArea(chart->m_scaledCoords);
    chart->m_fMaxSide = std::max(chart->m_max.x - chart->m_min.x, chart->m_max.y - chart->m_min.y);
    if (param.SmallestChartArea >= chart->m_fArea) {
      chart->m_bInCorner = 1;
      for (auto& tri : chart->m_triangles) {
        if (tri->m_pmodel == nullptr) {
          std::printf("Pack(): tri_index->m_pmodel gave no model\n");
          return E_FAIL;
        }
        tri->m_pmodel->setTriangleUV(tri->m_nIndex, corner, corner, corner);
      }
      inCorner.push_back(chart);
    } else {
      chart->m_bInCorner = 0;
      toPack.push_back(chart);
    }
  }
  return 0;
}

// ---- the packing passes ----------------------------------------------------------------------

namespace {

constexpr int kRaisePasses = 5;       // bisection toward the last failed scale
// The free rectangles: their bisection's passes, and the largest gain over
// the tree's scale it looks for (they rarely reach 8 % more).
constexpr int kFreeRectPasses = 3;
constexpr double kFreeRectGain = 1.08;
// Up to this many charts the free rectangles are tried: their cost grows with
// the charts times the free rectangles, which grow with the charts.
constexpr size_t kFreeRectCharts = 20000;
// Up to this many charts the free rectangles try several orders.
constexpr size_t kOrderCharts = 200;
// Where charts have holes: the largest gain looked for, and the passes.
constexpr double kHoleGain = 1.2;
constexpr int kHolePasses = 5, kHolePassesMany = 4;
constexpr int kRasterPasses = 7;      // bisection of the footprint pack's scale
constexpr double kRasterGain = 1.3;   // the largest scale it tries over the rectangles' one
// After the bisection, probes this much apart above the scale it found.
constexpr int kRasterProbes = 6;
constexpr double kRasterProbeStep = 0.003;
// Mask rows the footprint search may look at in one PackCharts, over all its
// passes (about a second): past it the best pack found so far stands.
constexpr uint64_t kRasterBudget = 400000000;
// Charts that cover less of their bounding boxes than this are packed by
// their texel footprint as well, where that reaches a larger scale.
constexpr double kFootprintBelowFill = 0.8;
// Up to this many charts a thorough pack tries the footprints whatever the
// charts' shapes.
constexpr size_t kFootprintCharts = 200;
constexpr int kBoxRasterPasses = 7;  // for those, where the gain is smaller
constexpr double kSmallestScale = 1.17549435e-38;

// ---- holes of charts ---------------------------------------------------------------------

// Empty rectangles inside a chart's bounding box (window holes of a wall,
// the room above a flight of steps, the inner corner of an L), in the
// chart's coordinates from m_min, before the packing scale: the free
// rectangles pack smaller charts into them.
struct Hole {
  float x0, y0, x1, y1;
};
using ChartHoles = std::vector<Hole>;

// Charts that cover at least this share of their boxes have no holes worth
// a search.
constexpr double kHoleBelowFill = 0.95;
// Cells of the grid along the longer side of a chart's box.
constexpr int kHoleGrid = 32;
// At most this many holes per chart, each at least this share of the box.
constexpr int kHolesPerChart = 2;
constexpr double kSmallestHole = 0.01;
// The trace of a cell by which a triangle must enter a cell to take it: a
// triangle whose edge lies on a line of the grid takes no cell beyond it.
constexpr double kHoleTrim = 1e-4;
// A triangle that enters a hole by less than this share of a texel (at the
// largest scale of the holes) leaves it as it is: the corners of triangles
// along one line of the grid differ by their rounding.
constexpr double kHoleRounding = 5e-4;

// The columns [c0, c1] of cells (of width sx, gx of them) that the
// triangle meets within the band of rows y0 < y < y1: the band cuts the
// triangle into a convex polygon whose corners are the triangle's corners
// inside the band and the points where its edges cross the band's lines.
// The range is narrowed by `trim` (a trace of a cell) on each side, so that
// a triangle that only touches a cell does not take it (a chart placed in a
// hole keeps the padding from the triangles around it). False when the
// triangle misses the band.
bool BandColumns(const double (&tx)[3], const double (&ty)[3], double y0, double y1, double sx, int gx, double trim,
                 int& c0, int& c1) {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    if (ty[k] >= y0 && ty[k] <= y1) lo = std::min(lo, tx[k]), hi = std::max(hi, tx[k]);
    const int l = (k + 1) % 3;
    if (ty[k] == ty[l]) continue;
    for (const double y : {y0, y1}) {
      const double t = (y - ty[k]) / (ty[l] - ty[k]);
      if (t < 0.0 || t > 1.0) continue;
      const double x = tx[k] + t * (tx[l] - tx[k]);
      lo = std::min(lo, x), hi = std::max(hi, x);
    }
  }
  if (!(lo <= hi)) return false;
  const double mid = 0.5 * (lo + hi);
  c0 = std::clamp(static_cast<int>(std::floor(std::min(lo + trim, mid) / sx)), 0, gx - 1);
  c1 = std::clamp(static_cast<int>(std::floor(std::max(hi - trim, mid) / sx)), 0, gx - 1);
  return true;
}

// Narrows the hole [x0, x1] × [y0, y1] so that no triangle enters it: the
// trims of the grid let a triangle reach a trace into a free cell. Each
// triangle that enters moves the side it enters least deep to the far end
// of what lies inside (the part of the triangle within the hole, cut by the
// hole's four sides); a triangle that only touches a side, or enters it
// by less than `rounding` (the rounding of corners that share a line of the
// grid), stays out.
void ClearHole(const std::vector<std::array<double, 6>>& tris, double rounding, double& x0, double& y0, double& x1,
               double& y1) {
  std::vector<std::array<double, 2>> poly, next;
  for (const std::array<double, 6>& t : tris) {
    if (std::max({t[0], t[2], t[4]}) <= x0 || std::min({t[0], t[2], t[4]}) >= x1 ||
        std::max({t[1], t[3], t[5]}) <= y0 || std::min({t[1], t[3], t[5]}) >= y1)
      continue;
    poly = {{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}};
    // Cut by each side: keep where (axis value - bound) × sign >= 0.
    const double bounds[4] = {x0, x1, y0, y1};
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
      const int axis = side / 2;
      const double bound = bounds[side], sign = side % 2 ? -1.0 : 1.0;
      next.clear();
      for (size_t k = 0; k < poly.size(); ++k) {
        const std::array<double, 2>& a = poly[k];
        const std::array<double, 2>& b = poly[(k + 1) % poly.size()];
        const double da = (a[axis] - bound) * sign, db = (b[axis] - bound) * sign;
        if (da >= 0.0) next.push_back(a);
        if ((da >= 0.0) != (db >= 0.0)) {
          const double u = da / (da - db);
          std::array<double, 2> q = {a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1])};
          q[axis] = bound;
          next.push_back(q);
        }
      }
      poly.swap(next);
    }
    double area = 0.0, px0 = HUGE_VAL, px1 = -HUGE_VAL, py0 = HUGE_VAL, py1 = -HUGE_VAL;
    for (size_t k = 0; k < poly.size(); ++k) {
      const std::array<double, 2>& a = poly[k];
      const std::array<double, 2>& b = poly[(k + 1) % poly.size()];
      area += a[0] * b[1] - a[1] * b[0];
      px0 = std::min(px0, a[0]), px1 = std::max(px1, a[0]), py0 = std::min(py0, a[1]), py1 = std::max(py1, a[1]);
    }
    if (!(std::abs(area) > 0.0)) continue;
    const double depth[4] = {px1 - x0, x1 - px0, py1 - y0, y1 - py0};
    const int side = static_cast<int>(std::min_element(depth, depth + 4) - depth);
    if (depth[side] <= rounding) continue;
    if (side == 0) x0 = px1;
    else if (side == 1) x1 = px0;
    else if (side == 2) y0 = py1;
    else y1 = py0;
  }
}

// `texel`: the width of a texel at the largest scale the holes may be used
// at, in the chart's units; a hole narrower than a few texels (the cell of a
// chart placed in it needs the padding and a texel) holds nothing, and the
// grid is about a texel fine, at most kHoleGrid cells along the longer side.
ChartHoles FindHoles(const ADJACENT_TRIANGLE_GROUP& chart, double texel, int padding) {
  ChartHoles holes;
  const double w = static_cast<double>(chart.m_max.x) - chart.m_min.x, h = static_cast<double>(chart.m_max.y) - chart.m_min.y;
  if (!(w > 0.0 && h > 0.0) || !std::isfinite(w * h) || !(chart.m_fArea < kHoleBelowFill * w * h)) return holes;
  // A chart around such a hole is at least twice as wide.
  const double smallest = (2.0 * padding + 1.0) * texel;
  if (!(std::min(w, h) > 2.0 * smallest)) return holes;
  const double cell = std::max(std::max(w, h) / kHoleGrid, texel);
  const int gx = std::max(1, static_cast<int>(std::lround(w / cell))), gy = std::max(1, static_cast<int>(std::lround(h / cell)));
  if (gx < 4 || gy < 4) return holes;
  const double sx = w / gx, sy = h / gy;
  std::vector<uint8_t> used(static_cast<size_t>(gx) * gy, 0);
  std::vector<std::array<double, 6>> tris;  // from m_min
  const std::vector<VERTEX2D>& p = chart.m_scaledCoords;
  for (size_t t = 0; t + 2 < p.size(); t += 3) {
    double tx[3], ty[3];
    for (int k = 0; k < 3; ++k) tx[k] = p[t + k].x - chart.m_min.x, ty[k] = p[t + k].y - chart.m_min.y;
    // Degenerate triangles cover nothing (and corners that are not numbers
    // land in the reserved corner).
    const double doubled = (tx[1] - tx[0]) * (ty[2] - ty[0]) - (ty[1] - ty[0]) * (tx[2] - tx[0]);
    if (!(doubled != 0.0) || !std::isfinite(doubled)) continue;
    tris.push_back({tx[0], ty[0], tx[1], ty[1], tx[2], ty[2]});
    const double lowY = std::min({ty[0], ty[1], ty[2]}), highY = std::max({ty[0], ty[1], ty[2]});
    auto row = [&](double y) { return std::clamp(static_cast<int>(std::floor(y)), 0, gy - 1); };
    int r0 = row(lowY / sy + kHoleTrim), r1 = row(highY / sy - kHoleTrim);
    // A triangle within the trim of a line of the grid still takes the row
    // of its middle: no triangle is left out.
    if (r1 < r0) r0 = r1 = row(0.5 * (lowY + highY) / sy);
    for (int r = r0; r <= r1; ++r) {
      double y0 = (r + kHoleTrim) * sy, y1 = (r + 1 - kHoleTrim) * sy;
      if (r == r0) y0 = std::min(y0, std::max(lowY, r * sy));
      if (r == r1) y1 = std::max(y1, std::min(highY, (r + 1) * sy));
      int c0 = 0, c1 = -1;
      if (!BandColumns(tx, ty, y0, y1, sx, gx, kHoleTrim * sx, c0, c1)) continue;
      std::fill(used.begin() + static_cast<ptrdiff_t>(r) * gx + c0, used.begin() + static_cast<ptrdiff_t>(r) * gx + c1 + 1,
                uint8_t{1});
    }
  }
  // The largest empty rectangle of cells, again and again (the histogram
  // of empty cells above each row).
  std::vector<int> height(gx), stack;
  for (int n = 0; n < kHolesPerChart; ++n) {
    int bestArea = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    std::fill(height.begin(), height.end(), 0);
    for (int r = 0; r < gy; ++r) {
      for (int c = 0; c < gx; ++c) height[c] = used[static_cast<size_t>(r) * gx + c] ? 0 : height[c] + 1;
      stack.clear();
      for (int c = 0; c <= gx; ++c) {
        const int hc = c < gx ? height[c] : 0;
        while (!stack.empty() && height[stack.back()] >= hc) {
          const int top = stack.back();
          stack.pop_back();
          const int left = stack.empty() ? 0 : stack.back() + 1;
          const int area = height[top] * (c - left);
          if (area > bestArea) bestArea = area, bx0 = left, bx1 = c, by1 = r + 1, by0 = r + 1 - height[top];
        }
        stack.push_back(c);
      }
    }
    if (bestArea < kSmallestHole * gx * gy || bestArea == 0) break;
    if (!((bx1 - bx0) * sx > smallest && (by1 - by0) * sy > smallest)) break;
    for (int r = by0; r < by1; ++r)
      for (int c = bx0; c < bx1; ++c) used[static_cast<size_t>(r) * gx + c] = 1;
    double x0 = bx0 * sx, y0 = by0 * sy, x1 = bx1 == gx ? w : bx1 * sx, y1 = by1 == gy ? h : by1 * sy;
    ClearHole(tris, kHoleRounding * texel, x0, y0, x1, y1);
    if (!(x1 - x0 > smallest && y1 - y0 > smallest)) continue;
    holes.push_back(Hole{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)});
  }
  return holes;
}

struct Placement {
  VERTEX2D pos;
  int rotated = 0;
  bool inHole = false;  // in the hole of another chart
};

struct PassResult {
  bool fitted = false;
  double unplacedArea = 0.0;  // area of the failing chart and all after it
};

class Passes {
 public:
  // freeRects: the free rectangles instead of the tree.
  // holes (free rectangles only): per chart, the room it leaves inside its
  // box, which is free again once it is placed.
  Passes(ChartList& charts, int mapSize, float padding, double areaSum, bool freeRects,
         const std::vector<ChartHoles>* holes = nullptr)
      : m_Charts(charts), m_nMapSize(mapSize), m_fPadding(padding), m_dAreaSum(areaSum), m_bFreeRects(freeRects),
        m_pHoles(holes), m_Try(charts.size()) {
    m_Orders.emplace_back(charts.size());
    std::iota(m_Orders[0].begin(), m_Orders[0].end(), size_t{0});
    if (!freeRects || charts.size() > kOrderCharts) return;
    // A few charts are also tried largest box first, largest perimeter
    // first, widest shorter side first, tallest and widest first: a pass
    // fits when one order does, which with a few large charts differs from
    // scale to scale.
    for (int key = 0; key < 5; ++key) {
      std::vector<size_t> order = m_Orders[0];
      auto measure = [&](size_t i) {
        const ADJACENT_TRIANGLE_GROUP& c = *charts[i];
        const double w = c.m_max.x - c.m_min.x, h = c.m_max.y - c.m_min.y;
        switch (key) {
          case 0: return w * h;
          case 1: return w + h;
          case 2: return std::min(w, h);
          case 3: return h;
          default: return w;
        }
      };
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return measure(a) > measure(b); });
      m_Orders.push_back(std::move(order));
    }
  }

  PassResult Run(double scale) {
    ++m_nPasses;
    if (!m_bFreeRects) return RunWith(m_Tree, scale, m_Orders[0]);
    PassResult result;
    for (const std::vector<size_t>& order : m_Orders)
      if ((result = RunWith(m_FreeRects, scale, order)).fitted) break;
    return result;
  }

  // Keeps the placements of the last pass as the result.
  void Keep(double scale) {
    m_Best = m_Try;
    m_bBestInHoles = m_bTryInHoles;
    m_dBestScale = scale;
  }

  int PassCount() const { return m_nPasses; }

 private:
  template <class Packer>
  PassResult RunWith(Packer& packer, double scale, const std::vector<size_t>& order) {
    packer.Reset(m_nMapSize, m_fPadding);
    m_bTryInHoles = false;
    const float f = static_cast<float>(scale);
    double remaining = m_dAreaSum;
    if constexpr (std::is_same_v<Packer, FreeRectPacker>) {
      // The shortest side of the charts from each on.
      m_Shortest.assign(m_Charts.size() + 1, FLT_MAX);
      for (size_t k = m_Charts.size(); k-- > 0;) {
        const ADJACENT_TRIANGLE_GROUP& c = *m_Charts[order[k]];
        const float side = c.m_bInCorner ? FLT_MAX
                                         : std::min(c.m_max.x - c.m_min.x, c.m_max.y - c.m_min.y) * f + m_fPadding;
        m_Shortest[k] = std::min(m_Shortest[k + 1], side);
      }
    }
    for (size_t k = 0; k < m_Charts.size(); ++k) {
      const size_t i = order[k];
      ADJACENT_TRIANGLE_GROUP& chart = *m_Charts[i];
      if constexpr (std::is_same_v<Packer, FreeRectPacker>) packer.DropNarrowerThan(m_Shortest[k]);
      if (!chart.m_bInCorner) {
        const VERTEX2D request(f * (chart.m_max.x - chart.m_min.x) + m_fPadding,
                               f * (chart.m_max.y - chart.m_min.y) + m_fPadding);
        if constexpr (std::is_same_v<Packer, FreeRectPacker>) {
          bool inHole = false;
          if (!packer.Insert(request, &m_Try[i].pos, &m_Try[i].rotated, &inHole)) return {false, remaining};
          m_Try[i].inHole = inHole;
          m_bTryInHoles |= inHole;
          if (m_pHoles) FreeHoles(packer, (*m_pHoles)[i], m_Try[i], chart, f);
        } else {
          if (packer.Insert(request, &m_Try[i].pos, &m_Try[i].rotated) != S_OK) return {false, remaining};
        }
      }
      remaining -= chart.m_fArea;
    }
    return {true, 0.0};
  }
  // The holes of a chart just placed: a hole's right and upper sides keep
  // the padding from the chart's triangles (a chart placed in it keeps its
  // own band below and left of it), except where the hole reaches the
  // chart's box there, beyond which the cells of other charts begin.
  void FreeHoles(FreeRectPacker& packer, const ChartHoles& holes, const Placement& at,
                 const ADJACENT_TRIANGLE_GROUP& chart, float f) const {
    const float w = chart.m_max.x - chart.m_min.x, h = chart.m_max.y - chart.m_min.y;
    const VERTEX2D corner = at.pos + VERTEX2D(m_fPadding, m_fPadding);
    for (const Hole& hole : holes) {
      float x0 = hole.x0 * f, y0 = hole.y0 * f;
      float x1 = hole.x1 >= w ? w * f : hole.x1 * f - m_fPadding;
      float y1 = hole.y1 >= h ? h * f : hole.y1 * f - m_fPadding;
      if (at.rotated) std::swap(x0, y0), std::swap(x1, y1);
      packer.AddFree(corner + VERTEX2D(x0, y0), corner + VERTEX2D(x1, y1));
    }
  }

 public:
  double BestScale() const { return m_dBestScale; }
  const std::vector<Placement>& Best() const { return m_Best; }
  // Whether a chart of the result went into the hole of another.
  bool BestUsesHoles() const { return m_bBestInHoles; }

 private:
  ChartList& m_Charts;
  int m_nMapSize;
  float m_fPadding;
  double m_dAreaSum;
  bool m_bFreeRects;
  const std::vector<ChartHoles>* m_pHoles;
  ChartPacker m_Tree;
  FreeRectPacker m_FreeRects{VERTEX2D(0, 0), VERTEX2D(1, 1)};
  std::vector<Placement> m_Try, m_Best;
  bool m_bTryInHoles = false, m_bBestInHoles = false;
  std::vector<float> m_Shortest;  // scratch of the free rectangles' passes
  std::vector<std::vector<size_t>> m_Orders;  // the first: the list's order
  double m_dBestScale = 0.0;
  int m_nPasses = 0;
};

// Turns the chart's packing coordinates in their plane so that its bounding
// box is the smallest one (a side of that box lies along an edge of the
// hull), where that saves more than a trace of the box: a room turned by a
// few degrees leaves its floor's rectangle askew in the box of the axes.
// The turn is rigid, so the texel density stays; its bounds and longest
// side follow.
void TurnToSmallestBox(ADJACENT_TRIANGLE_GROUP& chart) {
  std::vector<VERTEX2D>& p = chart.m_scaledCoords;
  if (p.size() < 3) return;
  const double box = static_cast<double>(chart.m_max.x - chart.m_min.x) * (chart.m_max.y - chart.m_min.y);
  // A chart that fills its box is in its smallest one.
  if (!(box > 0.0) || !std::isfinite(box) || chart.m_fArea >= 0.999 * box) return;
  for (const VERTEX2D& q : p)
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
  const std::vector<VERTEX2D> hull = ConvexHull(p);
  if (hull.size() < 3) return;
  double best = box * (1.0 - 1e-3), bestC = 1.0, bestS = 0.0;
  bool turned = false;
  for (size_t i = 0; i < hull.size(); ++i) {
    const VERTEX2D& a = hull[i];
    const VERTEX2D& b = hull[(i + 1) % hull.size()];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y, len = std::hypot(dx, dy);
    if (!(len > 0.0)) continue;
    const double c = dx / len, s = dy / len;
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (const VERTEX2D& q : hull) {
      const double x = c * q.x + s * q.y, y = c * q.y - s * q.x;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const double area = (x1 - x0) * (y1 - y0);
    if (area < best) best = area, bestC = c, bestS = s, turned = true;
  }
  if (!turned) return;
  for (VERTEX2D& q : p)
    q = VERTEX2D(static_cast<float>(bestC * q.x + bestS * q.y), static_cast<float>(bestC * q.y - bestS * q.x));
  CoordBounds(p, chart.m_min, chart.m_max);
  chart.m_fMaxSide = std::max(chart.m_max.x - chart.m_min.x, chart.m_max.y - chart.m_min.y);
}

// The largest scale in [lo, hi] (lo when none) at which the charts' cells
// less the room of their holes (each less the padding on two sides) do not
// exceed the map and the band off its lower and left edges.
double HoleCellBound(const ChartList& charts, const std::vector<ChartHoles>& holes, int mapSize, double padding,
                     double lo, double hi) {
  const double corner = 3.0 / mapSize + padding, side = 1.0 + padding, room = side * side - corner * corner;
  auto need = [&](double f) {
    double sum = 0.0;
    for (size_t i = 0; i < charts.size(); ++i) {
      const ADJACENT_TRIANGLE_GROUP& c = *charts[i];
      if (c.m_bInCorner) continue;
      sum += (f * (c.m_max.x - c.m_min.x) + padding) * (f * (c.m_max.y - c.m_min.y) + padding);
      for (const Hole& h : holes[i])
        sum -= std::max(0.0, f * (h.x1 - h.x0) - padding) * std::max(0.0, f * (h.y1 - h.y0) - padding);
    }
    return sum;
  };
  if (need(hi) <= room) return hi;
  for (int step = 0; step < 40; ++step) {
    const double mid = 0.5 * (lo + hi);
    (need(mid) <= room ? lo : hi) = mid;
  }
  return lo;
}

// The shrink after a failed pass: 0.9 when the first charts did not fit,
// up to 0.99 when only small ones were left over.
double ShrinkFactor(double unplaced, double sum) {
  if (!(sum > 0.0)) return 0.9;
  const float m = std::sqrt(static_cast<float>(std::max(unplaced, 0.0) / sum));
  const float x = 1.0f - m;
  const float t = 0.0009f * x * x + 0.09f * x + 0.9f;
  return std::clamp(t, 0.9f, 0.99f);
}

// The largest scale at which the charts' cells (padding included) do not
// exceed the free area of the map and the band off its lower and left
// edges: no larger scale can fit. Negative when even cells of the padding
// alone exceed it.
double CellAreaBound(const ChartList& charts, int mapSize, double padding) {
  const double corner = 3.0 / mapSize + padding, side = 1.0 + padding;
  double a = 0.0, b = 0.0, c = -(side * side - corner * corner);
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    const double w = chart->m_max.x - chart->m_min.x, h = chart->m_max.y - chart->m_min.y;
    a += w * h;
    b += padding * (w + h);
    c += padding * padding;
  }
  if (c >= 0.0) return -1.0;
  if (!(a > 0.0)) return b > 0.0 ? -c / b : HUGE_VAL;
  return (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
}

// The largest scale at which every chart fits across the map (turned if
// need be; the band of its cell may lie off the map) beside the reserved
// corner.
double ExtentBound(const ChartList& charts, int mapSize, double padding) {
  const double corner = 3.0 / mapSize;
  double bound = HUGE_VAL;
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    const double w = chart->m_max.x - chart->m_min.x, h = chart->m_max.y - chart->m_min.y;
    const double longer = std::max(w, h), shorter = std::min(w, h);
    if (longer > 0.0) bound = std::min(bound, 1.0 / longer);
    if (shorter > 0.0) bound = std::min(bound, (1.0 - corner - padding) / shorter);
  }
  return bound;
}

std::string Describe(size_t charts, int mapSize, int padding) {
  return std::to_string(charts) + " charts in a " + std::to_string(mapSize) + "x" + std::to_string(mapSize) +
         " lightmap with " + std::to_string(padding) + " texels of padding";
}

// ---- write-back ------------------------------------------------------------------------------------

// Writes every packed chart's UVs, as `place` sets them from the chart's
// scaled coordinates, to the chart and its models.
template <class Place>
HRESULT WriteCharts(ChartList& charts, int mapSize, Place&& place) {
  const float corner = (1.0f / static_cast<float>(mapSize)) * 3.0f * 0.5f;
  for (size_t i = 0; i < charts.size(); ++i) {
    ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
    if (chart.m_bInCorner) continue;
    chart.m_lightmapUVs = chart.m_scaledCoords;
    place(i, chart);
    for (VERTEX2D& uv : chart.m_lightmapUVs) {
      // Rounding may carry a corner on the map's edge a hair past it; a
      // corner without finite position goes to the reserved corner.
      uv.x = std::isfinite(uv.x) ? std::clamp(uv.x, 0.0f, 1.0f) : corner;
      uv.y = std::isfinite(uv.y) ? std::clamp(uv.y, 0.0f, 1.0f) : corner;
    }
    for (size_t k = 0; k < chart.m_triangles.size(); ++k) {
      TRIANGLE_INDEX& tri = *chart.m_triangles[k];
      if (tri.m_pmodel == nullptr) {
        std::printf("Pack(): tri_index->m_pmodel gave no model\n");
        return E_FAIL;
      }
      if (3 * k + 2 < chart.m_lightmapUVs.size())
        tri.m_pmodel->setTriangleUV(tri.m_nIndex, chart.m_lightmapUVs[3 * k], chart.m_lightmapUVs[3 * k + 1],
                                    chart.m_lightmapUVs[3 * k + 2]);
    }
  }
  return 0;
}

// The lightmap UV of a point of the chart's scaled coordinates placed in
// the cell at place.pos, at f UV units per unit.
VERTEX2D RectChartUV(const ADJACENT_TRIANGLE_GROUP& chart, const Placement& place, float f, float padding,
                     const VERTEX2D& point) {
  const VERTEX2D pos = place.pos + VERTEX2D(padding, padding);
  const VERTEX2D p = (point - chart.m_min) * f;
  return place.rotated ? VERTEX2D(pos.x + p.y, pos.y + p.x) : VERTEX2D(pos.x + p.x, pos.y + p.y);
}

HRESULT WriteBack(ChartList& charts, const std::vector<Placement>& places, double scale, float padding, int mapSize) {
  const float f = static_cast<float>(scale);
  return WriteCharts(charts, mapSize, [&](size_t i, ADJACENT_TRIANGLE_GROUP& chart) {
    chart.m_packPos = places[i].pos + VERTEX2D(padding, padding);
    chart.m_bRotated = places[i].rotated;
    for (VERTEX2D& uv : chart.m_lightmapUVs) uv = RectChartUV(chart, places[i], f, padding, uv);
  });
}

// The texels whose centres lie inside a triangle of a packed chart (the
// texel fill's rule; charts sharing a texel would count it twice, which
// neither pack lets happen), with the chart points placed by uvOf(chart index,
// chart, point).
template <class UvOf>
uint64_t CoveredTexels(const ChartList& charts, int mapSize, UvOf&& uvOf) {
  uint64_t covered = 0;
  for (size_t i = 0; i < charts.size(); ++i) {
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
    if (chart.m_bInCorner) continue;
    const std::vector<VERTEX2D>& p = chart.m_scaledCoords;
    for (size_t t = 0; t + 2 < p.size(); t += 3) {
      LightMapRaster::Triangle tri;
      for (int k = 0; k < 3; ++k) tri.uv[k] = uvOf(i, chart, p[t + k]);
      if (LightMapRaster::SetRange(tri, mapSize, mapSize))
        covered += LightMapRaster::ForEachTexelOf(tri, mapSize, mapSize, 0, mapSize,
                                                  [](int, int, const VERTEX3D&) { return true; });
    }
  }
  return covered;
}

// True when, with the chart points placed by uvOf, no texel is claimed by
// two charts (the texel fill's rule) and no claimed texel lies within
// `padding` texels, in rows and columns, of another chart's, around each
// chart marked in `around`: the check of a pack before it is kept, where
// only those charts stand nearer to others than their cells keep them.
// boxes[i]: the UV rectangle (lower, upper corner) that chart i lies in.
template <class UvOf>
bool ChartsStayApart(const ChartList& charts, int mapSize, int padding, const std::vector<std::array<VERTEX2D, 2>>& boxes,
                     const std::vector<bool>& around, UvOf&& uvOf) {
  struct Run {
    int c0, c1;  // columns [c0, c1]
    int32_t chart;
  };
  const int p = std::max(padding, 0);
  std::vector<int32_t> owner;
  std::vector<std::vector<Run>> rows;
  auto texel = [&](float uv, int margin) {
    return std::clamp(static_cast<int>(std::floor(static_cast<double>(uv) * mapSize)) + margin, 0, mapSize);
  };
  // The charts by the cells of a coarse grid over the map that their boxes
  // meet: a chart checked meets only the charts of its own cells.
  const size_t n = charts.size();
  const int g = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 256);
  auto cellOf = [g](float uv) {
    return std::isfinite(uv) ? std::clamp(static_cast<int>(std::floor(static_cast<double>(uv) * g)), 0, g - 1) : 0;
  };
  std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(g) * g);
  for (size_t i = 0; i < n; ++i) {
    if (charts[i]->m_bInCorner) continue;
    for (int cy = cellOf(boxes[i][0].y); cy <= cellOf(boxes[i][1].y); ++cy)
      for (int cx = cellOf(boxes[i][0].x); cx <= cellOf(boxes[i][1].x); ++cx)
        cells[static_cast<size_t>(cy) * g + cx].push_back(static_cast<uint32_t>(i));
  }
  std::vector<size_t> metBy(n, SIZE_MAX);  // the checked chart that last met each chart
  std::vector<uint32_t> near;
  for (size_t a = 0; a < n; ++a) {
    if (!around[a]) continue;
    // The chart's box grown by the padding and a texel of rounding.
    const int x0 = texel(boxes[a][0].x, -p - 1), y0 = texel(boxes[a][0].y, -p - 1);
    const int x1 = texel(boxes[a][1].x, p + 2), y1 = texel(boxes[a][1].y, p + 2);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) continue;
    const float u0 = static_cast<float>(x0) / mapSize, v0 = static_cast<float>(y0) / mapSize;
    const float u1 = static_cast<float>(x1) / mapSize, v1 = static_cast<float>(y1) / mapSize;
    near.clear();
    for (int cy = cellOf(v0); cy <= cellOf(v1); ++cy)
      for (int cx = cellOf(u0); cx <= cellOf(u1); ++cx)
        for (uint32_t i : cells[static_cast<size_t>(cy) * g + cx])
          if (metBy[i] != a) metBy[i] = a, near.push_back(i);
    owner.assign(static_cast<size_t>(w) * h, -1);
    bool apart = true;
    for (size_t k = 0; k < near.size() && apart; ++k) {
      const size_t i = near[k];
      const ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
      if (boxes[i][0].x > u1 || boxes[i][1].x < u0 || boxes[i][0].y > v1 || boxes[i][1].y < v0) continue;
      const std::vector<VERTEX2D>& pts = chart.m_scaledCoords;
      const int32_t id = static_cast<int32_t>(i);
      for (size_t t = 0; t + 2 < pts.size() && apart; t += 3) {
        LightMapRaster::Triangle tri;
        for (int k = 0; k < 3; ++k) tri.uv[k] = uvOf(i, chart, pts[t + k]);
        if (!LightMapRaster::SetRange(tri, mapSize, mapSize)) continue;
        tri.col0 = std::max(tri.col0, x0), tri.col1 = std::min(tri.col1, x1);
        if (tri.col0 >= tri.col1) continue;
        LightMapRaster::ForEachTexelOf(tri, mapSize, mapSize, y0, y1, [&](int r, int c, const VERTEX3D&) {
          int32_t& o = owner[static_cast<size_t>(r - y0) * w + (c - x0)];
          apart = apart && (o < 0 || o == id);
          o = id;
          return true;
        });
      }
    }
    if (!apart) return false;
    // Each row as runs of texels of one chart; two runs of different charts
    // in rows at most `padding` apart must be more than `padding` apart in
    // their columns. In one row, neighbouring runs suffice (a run between
    // two others is nearer to both).
    rows.assign(static_cast<size_t>(h), {});
    for (int r = 0; r < h; ++r) {
      const int32_t* row = &owner[static_cast<size_t>(r) * w];
      for (int c = 0; c < w;) {
        if (row[c] < 0) {
          ++c;
          continue;
        }
        const int start = c;
        while (c < w && row[c] == row[start]) ++c;
        rows[r].push_back(Run{start, c - 1, row[start]});
      }
      for (size_t k = 1; k < rows[r].size(); ++k)
        if (rows[r][k].chart != rows[r][k - 1].chart && rows[r][k].c0 - rows[r][k - 1].c1 <= p) return false;
    }
    for (int r = 0; r < h; ++r)
      for (int d = 1; d <= p && r + d < h; ++d) {
        const std::vector<Run>& upper = rows[r + d];
        size_t first = 0;
        for (const Run& run : rows[r]) {
          while (first < upper.size() && upper[first].c1 < run.c0 - p) ++first;
          for (size_t k = first; k < upper.size() && upper[k].c0 <= run.c1 + p; ++k)
            if (upper[k].chart != run.chart) return false;
        }
      }
  }
  return true;
}

HRESULT WriteRaster(ChartList& charts, const std::vector<RasterPlace>& places, double scale, int mapSize) {
  return WriteCharts(charts, mapSize, [&](size_t i, ADJACENT_TRIANGLE_GROUP& chart) {
    chart.m_packPos = VERTEX2D(static_cast<float>(places[i].x) / mapSize, static_cast<float>(places[i].y) / mapSize);
    chart.m_bRotated = places[i].turn;
    for (VERTEX2D& uv : chart.m_lightmapUVs) uv = RasterChartUV(chart, places[i], scale, mapSize, uv);
  });
}

// The largest scale at which the charts' footprints, each grown by half
// the padding (grown so, two footprints do not overlap), find room in the
// map grown so: a chart that fills its box takes its box (its footprint
// mask is the box), any other at least what a convex chart of its area
// takes (Brunn-Minkowski: (sqrt(A) + p)² for a square of side p).
double FootprintAreaBound(const ChartList& charts, int mapSize, int padding) {
  const double n = mapSize, p = padding;
  double a = 0.0, b = 0.0, c = -((n + p) * (n + p) - 9.0);
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    const double w = chart->m_max.x - chart->m_min.x, h = chart->m_max.y - chart->m_min.y, area = chart->m_fArea;
    if (w * h > 0.0 && area >= 0.95 * w * h) {
      a += w * h, b += p * (w + h);
    } else {
      a += std::max(area, 0.0), b += 2.0 * p * std::sqrt(std::max(area, 0.0));
    }
    c += p * p;
  }
  if (c >= 0.0) return 0.0;
  if (!(a > 0.0)) return HUGE_VAL;
  return (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a) / n;
}

// The share of the charts' bounding boxes that their triangles cover.
double BoxFill(const ChartList& charts) {
  double area = 0.0, boxes = 0.0;
  for (const auto& chart : charts) {
    if (chart->m_bInCorner) continue;
    area += chart->m_fArea;
    boxes += static_cast<double>(chart->m_max.x - chart->m_min.x) * (chart->m_max.y - chart->m_min.y);
  }
  return boxes > 0.0 ? area / boxes : 1.0;
}

// The largest scale above `fitted` (found by bisection in a few passes, up
// to a little above `reached`, the best scale of the rectangles) at which
// the charts' texel footprints pack; 0 when none above it does. Each
// pass may spend an equal share of what the passes before it left of the
// budget: a pass that runs out counts as one that did not fit, and the
// passes after it look below its scale.
double RasterScale(const ChartList& charts, int mapSize, int padding, double fitted, double reached, double areaSum,
                   std::vector<RasterPlace>& places, uint64_t budget, int passes) {
  // No scale covers more than the map, nor puts a chart beyond its width,
  // nor gives the footprints more room than the map has.
  double hi = areaSum > 0.0 ? 1.0 / std::sqrt(areaSum) : fitted * 2.0;
  hi = std::min({hi, ExtentBound(charts, mapSize, 0.0), reached * kRasterGain,
                 FootprintAreaBound(charts, mapSize, padding) * 1.01});
  const double top = hi;
  double lo = fitted, found = 0.0;
  uint64_t fitCost = 0;  // the rows the last pass that fitted looked at
  std::vector<RasterPlace> trial;
  for (int pass = 0; pass < passes && hi > lo * 1.005; ++pass) {
    const double mid = std::sqrt(lo * hi);
    bool over = false;
    uint64_t used = 0;
    const uint64_t share = budget / static_cast<uint64_t>(passes - pass);
    const bool fits = RasterPackCharts(charts, mapSize, padding, mid, trial, share, &over, &used) && !over;
    budget -= std::min(budget, used);
    if (fits) {
      lo = found = mid;
      fitCost = used;
      places.swap(trial);
    } else {
      hi = mid;
    }
  }
  // Which scales fit is not monotonic: a few probes a little above the
  // scale found, while what is left of the budget would pay for a pass like
  // the last that fitted, often fit one more.
  const double base = found;
  for (int probe = 1; probe <= kRasterProbes && base > 0.0 && budget > fitCost; ++probe) {
    const double mid = base * (1.0 + kRasterProbeStep * probe);
    if (mid > top) break;
    bool over = false;
    uint64_t used = 0;
    const bool fits = RasterPackCharts(charts, mapSize, padding, mid, trial, budget, &over, &used) && !over;
    budget -= std::min(budget, used);
    if (fits) found = mid, fitCost = used, places.swap(trial);
  }
  return found;
}

}  // namespace

// ---- PackCharts ----------------------------------------------------------------------------------------

HRESULT PackCharts(ChartList& toPack, int mapSize, float areaPerMap, int padding, float* texelArea,
                   PackReport* report, int maxShrinkPasses, bool thorough) {
  PackReport local;
  PackReport& out = report ? *report : local;
  out = PackReport();
  if (mapSize <= 0) {
    out.message = "Pack: the lightmap size is " + std::to_string(mapSize);
    return E_FAIL;
  }
  const float e = static_cast<float>(1.0 / mapSize) * static_cast<float>(padding);
  double f = areaPerMap > 0.0f ? std::sqrt(1.0f / areaPerMap) * 2.5f : 1.0;
  std::printf("Packing...\n");
  double sum = 0.0;
  float longest = 0.0f;
  for (const auto& chart : toPack) {
    if (!chart->m_bInCorner) TurnToSmallestBox(*chart);
    sum += chart->m_fArea;
    if (!chart->m_bInCorner) longest = std::max(longest, chart->m_fMaxSide);
  }
  std::stable_sort(toPack.begin(), toPack.end(), MaxSideCompareFunctor());

  const double bound = CellAreaBound(toPack, mapSize, e);
  if (bound < 0.0) {
    out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) +
                  ": the padding alone fills the map; use a larger lightmap or fewer objects per lightmap";
    std::printf("%s\n", out.message.c_str());
    return E_FAIL;
  }
  const double planned = f;
  f = std::min({f, bound, ExtentBound(toPack, mapSize, e)});
  std::printf("Packing..");
  if (!(f > kSmallestScale)) {
    out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) + ": no scale to start from";
    std::printf("%s\n", out.message.c_str());
    return E_FAIL;
  }

  const double start = f;
  Passes passes(toPack, mapSize, e, sum, false);
  double failed = 0.0;  // the smallest scale known not to fit
  bool fitted = false;
  for (int pass = 0; pass < maxShrinkPasses; ++pass) {
    const PassResult result = passes.Run(f);
    if (result.fitted) {
      passes.Keep(f);
      fitted = true;
      break;
    }
    failed = f;
    f *= ShrinkFactor(result.unplacedArea, sum);
    // Charts smaller than a quarter texel bake nothing useful.
    if (!(f > kSmallestScale) || !(f * longest >= 0.25 / mapSize)) break;
  }
  out.passes = passes.PassCount();
  if (!fitted) {
    if (f > kSmallestScale && f * longest >= 0.25 / mapSize) {
      out.retryAreaPerMap = static_cast<float>(6.25 / (f * f));
      out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) + " found no fit in " +
                    std::to_string(out.passes) + " passes; retry with an area per lightmap of " +
                    std::to_string(out.retryAreaPerMap);
    } else {
      out.message = "Pack失败纹理空间不足: " + Describe(toPack.size(), mapSize, padding) +
                    " do not fit even at a quarter texel each; use a larger lightmap or fewer objects per lightmap";
    }
    std::printf("%s\n", out.message.c_str());
    return E_FAIL;
  }
  // Charts with holes (windowed walls, flights of steps) give their holes
  // back to the free rectangles once placed: smaller charts fill them, and
  // the scale may then pass the bound of the charts' cells, up to the
  // planned one.
  std::vector<ChartHoles> holes;
  bool anyHoles = false;
  if (failed > 0.0 && toPack.size() <= kFreeRectCharts) {
    holes.resize(toPack.size());
    for (size_t i = 0; i < toPack.size(); ++i)
      if (!toPack[i]->m_bInCorner)
        anyHoles |= !(holes[i] = FindHoles(*toPack[i], 1.0 / (std::min(planned, start * kHoleGain) * mapSize), padding)).empty();
  }
  const bool many = toPack.size() > kOrderCharts;
  // Raise the scale toward the last failure while passes find room (with
  // many charts and holes, the search with holes below does that).
  for (int pass = 0; failed > 0.0 && pass < kRaisePasses && !(anyHoles && many); ++pass) {
    const double mid = std::sqrt(passes.BestScale() * failed);
    if (passes.Run(mid).fitted) passes.Keep(mid);
    else failed = mid;
  }
  out.passes = passes.PassCount();
  out.fitted = true;
  out.scale = passes.BestScale();
  // The tree's cuts fix the free space early: where it did not fit at the
  // starting scale, the free rectangles (which fill more of the map with
  // many charts of mixed sizes) search between its scale and the start.
  // The footprint search below starts from the tree's scale either way.
  const double treeScale = out.scale;
  const std::vector<Placement>* rectPlaces = &passes.Best();
  Passes wider(toPack, mapSize, e, sum, true);
  // `nearTop`: the upper end is a close bound, tried first near it.
  auto bisect = [&](Passes& with, double lo, double hi, int count, bool nearTop = false) {
    for (int pass = 0; pass < count && hi > lo * 1.001; ++pass) {
      const double w = nearTop && pass == 0 ? 0.85 : 0.5;
      const double mid = std::exp((1.0 - w) * std::log(lo) + w * std::log(hi));
      if (with.Run(mid).fitted) {
        with.Keep(mid);
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (with.BestScale() > out.scale) {
      out.scale = with.BestScale();
      rectPlaces = &with.Best();
    }
    out.passes += with.PassCount();
  };
  // With many charts and holes the search with holes alone takes over from
  // the tree's scale (each pass costs more there); a few charts are tried
  // without holes first, and with them above that.
  if (failed > 0.0 && toPack.size() <= kFreeRectCharts && !(anyHoles && many))
    bisect(wider, treeScale, std::min(start, treeScale * kFreeRectGain), kFreeRectPasses);
  Passes holed(toPack, mapSize, e, sum, true, &holes);
  if (anyHoles) {
    const double lo = out.scale;
    const std::vector<Placement>* boxPlaces = rectPlaces;
    const double hi = std::min({planned, ExtentBound(toPack, mapSize, e), lo * kHoleGain});
    bisect(holed, lo, std::min(hi, HoleCellBound(toPack, holes, mapSize, e, lo, hi) * 1.003),
           many ? kHolePassesMany : kHolePasses);
    // Charts in holes stand where no cell keeps them apart: around each,
    // the pack is checked texel by texel, and the best one without holes
    // stands where it fails.
    if (rectPlaces != boxPlaces && holed.BestUsesHoles()) {
      const float fh = static_cast<float>(out.scale);
      std::vector<std::array<VERTEX2D, 2>> boxes(toPack.size());
      std::vector<bool> around(toPack.size(), false);
      for (size_t i = 0; i < toPack.size(); ++i) {
        const ADJACENT_TRIANGLE_GROUP& chart = *toPack[i];
        if (chart.m_bInCorner) continue;
        const Placement& at = (*rectPlaces)[i];
        const VERTEX2D size = (chart.m_max - chart.m_min) * fh;
        boxes[i] = {at.pos, at.pos + VERTEX2D(e, e) + (at.rotated ? VERTEX2D(size.y, size.x) : size)};
        around[i] = at.inHole;
      }
      if (!ChartsStayApart(toPack, mapSize, padding, boxes, around,
                           [&](size_t i, const ADJACENT_TRIANGLE_GROUP& chart, const VERTEX2D& p) {
                             return RectChartUV(chart, (*rectPlaces)[i], fh, e, p);
                           })) {
        out.scale = lo;
        rectPlaces = boxPlaces;
      }
    }
  }

  // Ragged charts (curved surfaces) leave much of their rectangles empty:
  // packed by their footprints they interlock, at a larger scale.
  HRESULT written = 0;
  std::vector<RasterPlace> footprints;
  const bool ragged = BoxFill(toPack) < kFootprintBelowFill;
  // A pack that fitted at the starting scale keeps it (the texel area the
  // plan gives); only ragged charts are raised above it.
  const bool few = thorough && failed > 0.0 && toPack.size() <= kFootprintCharts;
  const int rasterPasses = ragged ? kRasterPasses : kBoxRasterPasses;
  double raster =
      ragged || few ? RasterScale(toPack, mapSize, padding, treeScale, out.scale, sum, footprints, kRasterBudget, rasterPasses)
                    : 0.0;
  // Of the packs the one that covers more texels wins: at nearly the same
  // scale, whole-texel places and fractional ones cover the texels of small
  // charts differently.
  auto footprintCover = [&](const std::vector<RasterPlace>& places, double scale) {
    return CoveredTexels(toPack, mapSize, [&](size_t i, const ADJACENT_TRIANGLE_GROUP& chart, const VERTEX2D& p) {
      return RasterChartUV(chart, places[i], scale, mapSize, p);
    });
  };
  uint64_t rasterCover = raster > 0.0 ? footprintCover(footprints, raster) : 0;
  if (few && out.scale > treeScale) {
    // A few charts are searched again from the rectangles' scale: the
    // probes fall elsewhere, and which scales fit is not monotonic.
    std::vector<RasterPlace> other;
    const double again =
        RasterScale(toPack, mapSize, padding, out.scale, out.scale, sum, other, kRasterBudget, rasterPasses);
    const uint64_t cover = again > 0.0 ? footprintCover(other, again) : 0;
    if (cover > rasterCover) raster = again, rasterCover = cover, footprints.swap(other);
  }
  const float fr = static_cast<float>(out.scale);
  const bool footprintWins =
      raster > 0.0 &&
      rasterCover > CoveredTexels(toPack, mapSize, [&](size_t i, const ADJACENT_TRIANGLE_GROUP& chart, const VERTEX2D& p) {
        return RectChartUV(chart, (*rectPlaces)[i], fr, e, p);
      });
  if (footprintWins) {
    out.scale = raster;
    written = WriteRaster(toPack, footprints, out.scale, mapSize);
  } else {
    written = WriteBack(toPack, *rectPlaces, out.scale, e, mapSize);
  }
  if (written != 0) return written;
  if (texelArea) *texelArea = static_cast<float>((1.0 / (static_cast<double>(mapSize) * mapSize)) / (out.scale * out.scale));
  return 0;
}

bool DestCompareFunctor::operator()(const ref_pointer<SGRenderableInstance>& a,
                                    const ref_pointer<SGRenderableInstance>& b) const {
  return a && b && a->EstArea() > b->EstArea();
}
