// Sections: local texel coordinates; chart masks; the atlas of bits; the
// pack.

#include "lightmap/unwrap/ChartRaster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>

namespace {

// ---- local texel coordinates ----------------------------------------------------------

// A chart point in texels from the chart's lower corner, turned by `turn`
// quarter turns within the chart's (turned) extent.
struct Local {
  double s, w, h;  // texels per world unit; extent in texels before turning
  VERTEX2D min;
  Local(const ADJACENT_TRIANGLE_GROUP& chart, double scale, int mapSize)
      : s(scale * mapSize), w((chart.m_max.x - chart.m_min.x) * s), h((chart.m_max.y - chart.m_min.y) * s),
        min(chart.m_min) {}
  void At(const VERTEX2D& p, int turn, double& x, double& y) const {
    const double a = (static_cast<double>(p.x) - min.x) * s, b = (static_cast<double>(p.y) - min.y) * s;
    switch (turn & 3) {
      case 0: x = a, y = b; break;
      case 1: x = h - b, y = a; break;
      case 2: x = w - a, y = h - b; break;
      default: x = b, y = w - a; break;
    }
  }
};

// Centres nearer than this (in texels) outside a triangle still count as
// covered: the final UVs differ from the local coordinates by rounding.
constexpr double kMargin = 0.02;

// Charts that cover this much of their boxes are placed unturned only.
constexpr double kFullChart = 0.95;

// Charts up to which the pack tries more than one order.
constexpr size_t kFewCharts = 200;
// For those, the sorted orders tried (see RasterPackCharts).
constexpr int kFewOrders = 7;
// For those, the tries after the sorted orders with the chart that found no
// place moved to the front.
constexpr int kFirstTries = 6;

// Charts times map texels up to which every chart's place is the first fit.
constexpr double kExactSearch = 1e8;

// ---- chart masks --------------------------------------------------------------------------

// A bit mask in rows of 64-bit words, bit i of a row at column i.
struct Mask {
  int w = 0, h = 0, words = 0;
  std::vector<uint64_t> bits;
  // Per row: first set column, length of the run of set columns from it,
  // and the number of set columns.
  std::vector<int> lo, run, pop, widest;
  int widestRow = 0;  // the row of the widest run
  const uint64_t* Row(int r) const { return bits.data() + static_cast<size_t>(r) * words; }
};

Mask FromGrid(const std::vector<uint8_t>& grid, int w, int h) {
  Mask m;
  m.w = w, m.h = h, m.words = (w + 63) / 64;
  m.bits.assign(static_cast<size_t>(m.words) * h, 0);
  m.lo.assign(h, 0), m.run.assign(h, 0), m.pop.assign(h, 0), m.widest.assign(h, 0);
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = grid.data() + static_cast<size_t>(r) * w;
    uint64_t* out = m.bits.data() + static_cast<size_t>(r) * m.words;
    int first = -1;
    for (int c = 0; c < w; ++c) {
      if (!row[c]) continue;
      out[c >> 6] |= 1ull << (c & 63);
      ++m.pop[r];
      if (first < 0) first = c;
    }
    m.lo[r] = std::max(first, 0);
    int len = 0;
    while (first >= 0 && first + len < w && row[first + len]) ++len;
    m.run[r] = len;
    for (int c = 0, cur = 0; c < w; ++c) {
      cur = row[c] ? cur + 1 : 0;
      m.widest[r] = std::max(m.widest[r], cur);
    }
    if (m.widest[r] > m.widest[m.widestRow]) m.widestRow = r;
  }
  return m;
}

// The texels of one chart turned by `turn`: `raw` those it may cover,
// trimmed to their bounds, whose column 0 / row 0 is local texel (ox, oy);
// `grown` the raw mask grown by `padding` texels in rows and columns, its
// column 0 at raw column -padding.
struct ChartMask {
  Mask raw, grown;
  int ox = 0, oy = 0;
  int centre = 0;  // the row of the raw texels' centre, in rows of the grown mask
};

// The row (of the grown mask) about which the raw texels' rows balance.
int CentreRow(const Mask& raw, int padding) {
  double sum = 0.0, count = 0.0;
  for (int r = 0; r < raw.h; ++r) sum += (r + 0.5) * raw.pop[r], count += raw.pop[r];
  return padding + static_cast<int>(std::lround(count > 0.0 ? sum / count : 0.5 * raw.h));
}

// A full w × h mask, without a texel-by-texel pass.
Mask FullMask(int w, int h) {
  Mask m;
  m.w = w, m.h = h, m.words = (w + 63) / 64;
  m.bits.assign(static_cast<size_t>(m.words) * h, 0);
  for (int r = 0; r < h; ++r) {
    uint64_t* out = m.bits.data() + static_cast<size_t>(r) * m.words;
    for (int k = 0; k < m.words; ++k) out[k] = k < w / 64 ? ~0ull : (1ull << (w & 63)) - 1;
  }
  m.lo.assign(h, 0), m.run.assign(h, w), m.pop.assign(h, w), m.widest.assign(h, w);
  return m;
}

ChartMask BuildMask(const ADJACENT_TRIANGLE_GROUP& chart, const Local& local, int turn, int padding, bool full) {
  const double ew = (turn & 1) ? local.h : local.w, eh = (turn & 1) ? local.w : local.h;
  const int cols = std::max(1, static_cast<int>(std::ceil(ew)) + 1), rows = std::max(1, static_cast<int>(std::ceil(eh)) + 1);
  if (full) {
    // A chart that (nearly) fills its box takes every texel whose centre
    // lies in the box, with the margin: a little more than it covers.
    ChartMask out;
    const int c1 = std::min(cols - 1, static_cast<int>(std::floor(ew - 0.5 + kMargin)));
    const int r1 = std::min(rows - 1, static_cast<int>(std::floor(eh - 0.5 + kMargin)));
    const int rw = std::max(c1 + 1, 1), rh = std::max(r1 + 1, 1);
    out.raw = FullMask(rw, rh);
    out.grown = FullMask(rw + 2 * padding, rh + 2 * padding);
    out.centre = CentreRow(out.raw, padding);
    return out;
  }
  std::vector<uint8_t> grid(static_cast<size_t>(cols) * rows, 0);
  const std::vector<VERTEX2D>& p = chart.m_scaledCoords;
  for (size_t t = 0; t + 2 < p.size(); t += 3) {
    double x[3], y[3];
    for (int k = 0; k < 3; ++k) local.At(p[t + k], turn, x[k], y[k]);
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (!(std::fabs(det) > 1e-9) || !std::isfinite(det)) continue;
    const double sign = det > 0 ? 1.0 : -1.0;
    // Edge k from corner k to k + 1: inward unit normals.
    double nx[3], ny[3], d[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const int l = (k + 1) % 3;
      const double ex = x[l] - x[k], ey = y[l] - y[k], len = std::hypot(ex, ey);
      if (!(len > 0.0)) ok = false;
      nx[k] = -ey * sign / len, ny[k] = ex * sign / len;
      d[k] = nx[k] * x[k] + ny[k] * y[k];
    }
    if (!ok) continue;
    const double minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
    const double minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    const int c0 = std::max(0, static_cast<int>(std::ceil(minX - 0.5 - kMargin)));
    const int c1 = std::min(cols - 1, static_cast<int>(std::floor(maxX - 0.5 + kMargin)));
    const int r0 = std::max(0, static_cast<int>(std::ceil(minY - 0.5 - kMargin)));
    const int r1 = std::min(rows - 1, static_cast<int>(std::floor(maxY - 0.5 + kMargin)));
    for (int r = r0; r <= r1; ++r) {
      const double py = r + 0.5;
      for (int c = c0; c <= c1; ++c) {
        const double px = c + 0.5;
        if (nx[0] * px + ny[0] * py - d[0] >= -kMargin && nx[1] * px + ny[1] * py - d[1] >= -kMargin &&
            nx[2] * px + ny[2] * py - d[2] >= -kMargin)
          grid[static_cast<size_t>(r) * cols + c] = 1;
      }
    }
  }
  // Bounds of the set texels; a chart that covers no texel centre keeps one
  // texel, so that it still gets a place of its own.
  int lx = cols, hx = -1, ly = rows, hy = -1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (grid[static_cast<size_t>(r) * cols + c]) lx = std::min(lx, c), hx = std::max(hx, c), ly = std::min(ly, r), hy = std::max(hy, r);
  ChartMask out;
  if (hx < 0) {
    lx = hx = ly = hy = 0;
    grid[0] = 1;
  }
  const int rw = hx - lx + 1, rh = hy - ly + 1;
  out.ox = lx, out.oy = ly;
  std::vector<uint8_t> raw(static_cast<size_t>(rw) * rh);
  for (int r = 0; r < rh; ++r)
    for (int c = 0; c < rw; ++c) raw[static_cast<size_t>(r) * rw + c] = grid[static_cast<size_t>(r + ly) * cols + c + lx];
  out.raw = FromGrid(raw, rw, rh);
  // Grown: a running count along rows, then along columns.
  const int gw = rw + 2 * padding, gh = rh + 2 * padding;
  std::vector<uint8_t> across(static_cast<size_t>(gw) * rh, 0), grown(static_cast<size_t>(gw) * gh, 0);
  for (int r = 0; r < rh; ++r) {
    int count = 0;
    for (int c = 0; c < gw; ++c) {
      // Grown column c covers raw columns c - 2 padding .. c.
      if (c < rw) count += raw[static_cast<size_t>(r) * rw + c];
      if (c - 2 * padding - 1 >= 0 && c - 2 * padding - 1 < rw) count -= raw[static_cast<size_t>(r) * rw + c - 2 * padding - 1];
      across[static_cast<size_t>(r) * gw + c] = count > 0;
    }
  }
  for (int c = 0; c < gw; ++c) {
    int count = 0;
    for (int r = 0; r < gh; ++r) {
      if (r < rh) count += across[static_cast<size_t>(r) * gw + c];
      if (r - 2 * padding - 1 >= 0 && r - 2 * padding - 1 < rh) count -= across[static_cast<size_t>(r - 2 * padding - 1) * gw + c];
      grown[static_cast<size_t>(r) * gw + c] = count > 0;
    }
  }
  out.grown = FromGrid(grown, gw, gh);
  out.centre = CentreRow(out.raw, padding);
  return out;
}

// ---- the atlas of bits ------------------------------------------------------------------------

// The map with a free margin of the padding on every side, so that a grown
// mask may reach past the map's edge while its raw texels stay inside.
class Atlas {
 public:
  Atlas(int mapSize, int padding) : m_nSize(mapSize + 2 * padding), m_nPad(padding) {
    m_nWords = (m_nSize + 63) / 64 + 2;
    m_Bits.assign(static_cast<size_t>(m_nWords) * m_nSize, 0);
    m_Free.assign(m_nSize, m_nSize);
    m_Longest.assign(m_nSize, m_nSize);
  }

  // Marks the texels of the raw mask at map texel (x, y).
  void Set(const Mask& raw, int x, int y) {
    for (int r = 0; r < raw.h; ++r) {
      const int row = y + m_nPad + r;
      uint64_t* a = Row(row);
      const uint64_t* m = raw.Row(r);
      const int shift = (x + m_nPad) & 63, base = (x + m_nPad) >> 6;
      for (int k = 0; k < raw.words; ++k) {
        if (!m[k]) continue;
        a[base + k] |= m[k] << shift;
        if (shift) a[base + k + 1] |= m[k] >> (64 - shift);
      }
      m_Free[row] -= raw.pop[r];
      m_Longest[row] = LongestRun(a);
    }
    // Full rows at the bottom of the map: no grown mask reaches them.
    while (m_nFullRows < m_nSize - 2 * m_nPad && m_Free[m_nPad + m_nFullRows] <= 2 * m_nPad) ++m_nFullRows;
  }

  // The first place (lowest, then leftmost) of the grown mask, in margin
  // coordinates within [x0, x1] × [y0, y1], whose row `centre` of the mask
  // lies below `bestRow`, or on it and left of `bestX`. False when there is
  // none.
  bool Find(const Mask& g, int centre, int x0, int x1, int y0, int y1, int bestRow, int bestX, int& outX,
            int& outY) const {
    const int lastY = std::min({m_nSize - g.h, bestRow - centre, y1}), lastX = std::min(m_nSize - g.w, x1);
    for (int y = std::max({m_nFullRows > 0 ? m_nPad + m_nFullRows : 0, y0, StartRow(g)}); y <= lastY;) {
      ++m_nWork;
      if (m_nWork > m_nBudget) return false;
      // Every row of the mask needs a free run as wide as its widest. The
      // highest row that has none moves the mask up at once: to the next
      // place where a narrower mask row lies on it, or past it.
      int blocked = -1;
      for (int j = g.h - 1; j >= 0; --j) {
        if (m_Longest[y + j] < g.widest[j]) {
          blocked = j;
          break;
        }
      }
      if (blocked >= 0) {
        const int row = y + blocked, room = m_Longest[row];
        int next = row + 1;
        for (int j = blocked - 1; j >= 0; --j) {
          if (g.widest[j] <= room) {
            next = row - j;
            break;
          }
        }
        m_nWork += static_cast<uint64_t>(g.h) / 16;
        y = next;
        continue;
      }
      const int endX = y + centre == bestRow ? std::min(lastX, bestX - 1) : lastX;
      int x = std::max(x0, 0);
      int first = 0;  // the row that blocked last: tried first
      while (x <= endX) {
        if (m_nWork > m_nBudget) return false;
        int hit = Collides(g, x, y, first);
        if (hit < 0) {
          outX = x, outY = y;
          return true;
        }
        first = hit;
        const int next = NextFreeRun(Row(y + hit), x + g.lo[hit] + 1, std::max(g.run[hit], 1)) - g.lo[hit];
        x = std::max(x + 1, next);
      }
      ++y;
    }
    return false;
  }

  // Size classes of masks (half octaves of width and height) and the
  // highest row at which a mask of each class was placed. The atlas only
  // fills, and a mask found no room below that row: one of the same class,
  // or of a larger one in both sides, is not looked for below it either. A
  // ragged mask may have fitted lower still, which costs a little fill for
  // a search that stays short with thousands of charts.
  static int SizeClass(int side) { return std::min(kClasses - 1, static_cast<int>(2.0 * std::log2(std::max(side, 1)))); }
  int StartRow(const Mask& g) const {
    if (!m_bSizeClasses) return 0;
    const int cw = SizeClass(g.w), ch = SizeClass(g.h);
    int row = 0;
    for (int a = 0; a <= cw; ++a)
      for (int b = 0; b <= ch; ++b) row = std::max(row, m_Placed[a][b]);
    return row;
  }
  void NotePlaced(const Mask& g, int y) {
    int& row = m_Placed[SizeClass(g.w)][SizeClass(g.h)];
    row = std::max(row, y);
  }

 private:
  uint64_t* Row(int r) { return m_Bits.data() + static_cast<size_t>(r) * m_nWords; }
  const uint64_t* Row(int r) const { return m_Bits.data() + static_cast<size_t>(r) * m_nWords; }

  static uint64_t Bits64(const uint64_t* row, int bit) {
    const int w = bit >> 6, s = bit & 63;
    return s ? (row[w] >> s) | (row[w + 1] << (64 - s)) : row[w];
  }

  // The row of the mask that meets a set texel at (x, y), or -1.
  int Collides(const Mask& g, int x, int y, int first) const {
    for (int i = 0; i < g.h; ++i) {
      ++m_nWork;
      const int j = i == 0 ? first : (i <= first ? i - 1 : i);
      const uint64_t* a = Row(y + j);
      const uint64_t* m = g.Row(j);
      for (int k = 0; k < g.words; ++k)
        if (m[k] && (Bits64(a, x + 64 * k) & m[k])) return j;
    }
    return -1;
  }

  int LongestRun(const uint64_t* row) const {
    int best = 0;
    for (int p = 0; p < m_nSize;) {
      const int start = NextBit(row, p, true);
      if (start >= m_nSize) break;
      const int end = std::min(NextBit(row, start, false), m_nSize);
      best = std::max(best, end - start);
      p = end;
    }
    return best;
  }

  // The first column at or after p where `length` free columns begin;
  // the map's width when there is none.
  int NextFreeRun(const uint64_t* row, int p, int length) const {
    while (p < m_nSize) {
      const int start = NextBit(row, p, true);
      if (start >= m_nSize) return m_nSize;
      const int end = std::min(NextBit(row, start, false), m_nSize);
      if (end - start >= length) return start;
      p = end;
    }
    return m_nSize;
  }

  // The first column at or after p that is free (free = true) or set.
  int NextBit(const uint64_t* row, int p, bool free) const {
    int w = p >> 6;
    uint64_t bits = (free ? ~row[w] : row[w]) & (~0ull << (p & 63));
    while (!bits) {
      if (++w >= m_nWords) return m_nWords * 64;
      bits = free ? ~row[w] : row[w];
    }
    return w * 64 + std::countr_zero(bits);
  }

  int m_nSize, m_nPad, m_nWords;
 public:
  mutable uint64_t m_nWork = 0;  // rows looked at, for the caller's budget
  uint64_t m_nBudget = UINT64_MAX;
 private:
  int m_nFullRows = 0;
  static constexpr int kClasses = 32;
 public:
  bool m_bSizeClasses = false;
 private:
  int m_Placed[kClasses][kClasses] = {};
  std::vector<uint64_t> m_Bits;
  std::vector<int> m_Free;     // free columns per row
  std::vector<int> m_Longest;  // the longest run of free columns per row
};

}  // namespace

// ---- the pack --------------------------------------------------------------------------------

namespace {

// One pack of the charts in the given order; see RasterPackCharts. When a
// chart finds no place, *failed (when given) is its index.
// The masks of every chart at one scale, built when first asked for: the
// orders tried share them. Slot 2 i + t is chart i turned by 2 t quarters.
using MaskCache = std::vector<std::unique_ptr<ChartMask>>;

bool PackInOrder(const ChartList& charts, const std::vector<size_t>& order, int mapSize, int padding, double scale,
                 std::vector<RasterPlace>& places, uint64_t budget, bool* overBudget, uint64_t* used,
                 MaskCache& masks, size_t* failed) {
  places.assign(charts.size(), RasterPlace());
  if (failed) *failed = SIZE_MAX;
  Atlas atlas(mapSize, padding);
  atlas.m_nBudget = budget;
  // Thousands of charts in a large map: the search of each starts where
  // masks of its size class went (see StartRow).
  atlas.m_bSizeClasses = static_cast<double>(charts.size()) * mapSize * mapSize > kExactSearch;
  // The reserved corner.
  {
    std::vector<uint8_t> corner(9, 1);
    atlas.Set(FromGrid(corner, 3, 3), 0, 0);
  }
  for (size_t i : order) {
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
    if (chart.m_bInCorner) continue;
    const Local local(chart, scale, mapSize);
    if (!std::isfinite(local.w) || !std::isfinite(local.h) || local.w > mapSize + 1.0 || local.h > mapSize + 1.0)
      return false;
    int bestRow = 1 << 30, bestX = 1 << 30, bestY = 0, bestTurn = -1;
    const ChartMask* best = nullptr;
    // Half turns: a ragged border meets its own kind turned over; quarter
    // turns cost twice the search for a little more fill, and are tried
    // for a few charts only. A chart that fills its box meets nothing new
    // turned. Of the turns, the one whose texels' centre lies lowest wins:
    // a curved border that nests in the one below sinks deeper than one
    // that bridges it, though their boxes reach as high.
    const double box = static_cast<double>(chart.m_max.x - chart.m_min.x) * (chart.m_max.y - chart.m_min.y);
    const bool full = box > 0.0 && chart.m_fArea >= kFullChart * box;
    const int step = charts.size() <= kFewCharts ? 1 : 2;
    for (int turn = 0; turn < (full ? 1 : 4); turn += step) {
      std::unique_ptr<ChartMask>& slot = masks[4 * i + turn];
      if (!slot) slot = std::make_unique<ChartMask>(BuildMask(chart, local, turn, padding, full));
      const ChartMask& mask = *slot;
      // The whole chart, not only the texels it covers, stays on the map:
      // its local extent [0, ew] × [0, eh] lands at (x - ox, y - oy).
      const double ew = (turn & 1) ? local.h : local.w, eh = (turn & 1) ? local.w : local.h;
      const int x1 = static_cast<int>(std::floor(mapSize - ew)) + mask.ox;
      const int y1 = static_cast<int>(std::floor(mapSize - eh)) + mask.oy;
      int x = 0, y = 0;
      if (!atlas.Find(mask.grown, mask.centre, mask.ox, x1, mask.oy, y1, bestRow, bestX, x, y)) continue;
      bestRow = y + mask.centre, bestX = x, bestY = y, bestTurn = turn;
      best = &mask;
    }
    if (used) *used = atlas.m_nWork;
    if (atlas.m_nWork > budget) {
      if (overBudget) *overBudget = true;
      return false;
    }
    if (bestTurn < 0) {
      if (failed) *failed = i;
      return false;
    }
    // The grown mask at margin (x, y) puts the raw one at map texel (x, y).
    atlas.Set(best->raw, bestX, bestY);
    atlas.NotePlaced(best->grown, bestY);
    places[i] = {bestX - best->ox, bestY - best->oy, bestTurn};
  }
  return true;
}

}  // namespace

bool RasterPackCharts(const ChartList& charts, int mapSize, int padding, double scale,
                      std::vector<RasterPlace>& places, uint64_t budget, bool* overBudget, uint64_t* used) {
  places.assign(charts.size(), RasterPlace());
  if (overBudget) *overBudget = false;
  if (mapSize <= 0 || !(scale > 0.0) || !std::isfinite(scale)) return false;
  padding = std::max(padding, 0);
  // Taller charts first (rows of the map fill from the bottom; this packs
  // tighter and searches less than larger ones first); equal ones in list
  // order. A few charts are also tried longest side first (the list's
  // order), largest box first, widest first, largest area first, largest
  // perimeter of the box first and raggedest first, where the taller ones
  // first leave gaps: which fits at a given scale differs from shape to
  // shape, and each order costs a pass only where the ones before failed.
  std::vector<size_t> order(charts.size());
  auto sortBy = [&](int key) {
    std::iota(order.begin(), order.end(), size_t{0});
    auto measure = [&](size_t i) {
      const ADJACENT_TRIANGLE_GROUP& c = *charts[i];
      const double w = c.m_max.x - c.m_min.x, h = c.m_max.y - c.m_min.y;
      switch (key) {
        case 0: return h;
        case 1: return 0.0;
        case 2: return w * h;
        case 3: return w;
        case 4: return static_cast<double>(c.m_fArea);
        case 5: return w + h;
        default: return w * h > 0.0 ? -c.m_fArea / (w * h) : 0.0;
      }
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return measure(a) > measure(b); });
  };
  // Then, for a few charts, the chart that found no place goes first in
  // the taller-first order, and so on for the next that finds none: a few
  // such tries often fit what no sorted order did.
  const bool few = charts.size() <= kFewCharts;
  const int orders = few ? kFewOrders : 1, tries = few ? orders + kFirstTries : orders;
  MaskCache masks(4 * charts.size());
  uint64_t spent = 0;
  for (int key = 0; key < tries; ++key) {
    if (key < orders) sortBy(key);
    bool over = false;
    uint64_t work = 0;
    size_t failed = SIZE_MAX;
    const bool fits = PackInOrder(charts, order, mapSize, padding, scale, places, budget - std::min(budget, spent),
                                  &over, &work, masks, &failed);
    if (!fits && key + 1 >= orders && failed == SIZE_MAX && !over) break;  // a try in another order cannot help
    if (!fits && key + 1 >= orders && failed != SIZE_MAX) {
      if (key + 1 == orders) sortBy(0);
      const auto at = std::find(order.begin(), order.end(), failed);
      std::rotate(order.begin(), at, at + 1);
    }
    if (fits) {
      if (used) *used = spent + work;
      return true;
    }
    spent += work;
    if (used) *used = spent;
    if (over) {
      if (overBudget) *overBudget = true;
      return false;
    }
  }
  return false;
}

VERTEX2D RasterChartUV(const ADJACENT_TRIANGLE_GROUP& chart, const RasterPlace& place, double scale, int mapSize,
                       const VERTEX2D& point) {
  const Local local(chart, scale, mapSize);
  double x, y;
  local.At(point, place.turn, x, y);
  return VERTEX2D(static_cast<float>((x + place.x) / mapSize), static_cast<float>((y + place.y) / mapSize));
}
