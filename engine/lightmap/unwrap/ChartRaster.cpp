// Sections: local texel coordinates; chart masks; the atlas of bits; the
// pack.

#include "lightmap/unwrap/ChartRaster.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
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
  // Per row: the words from first[r] to end[r] (exclusive) hold its set
  // columns; the others are empty.
  std::vector<int> first, end;
  int widestRow = 0;  // the row of the widest run
  const uint64_t* Row(int r) const { return bits.data() + static_cast<size_t>(r) * words; }
};

// The first column at or after p of a row of `words` words that is set
// (set = true) or free; words × 64 when there is none.
int NextColumn(const uint64_t* row, int words, int p, bool set) {
  int w = p >> 6;
  if (w >= words) return words * 64;
  uint64_t bits = (set ? row[w] : ~row[w]) & (~0ull << (p & 63));
  while (!bits) {
    if (++w >= words) return words * 64;
    bits = set ? row[w] : ~row[w];
  }
  return w * 64 + std::countr_zero(bits);
}

// Fills in the per-row figures of a mask whose bits are set (none beyond
// column w - 1).
void Describe(Mask& m) {
  const int h = m.h;
  m.lo.assign(h, 0), m.run.assign(h, 0), m.pop.assign(h, 0), m.widest.assign(h, 0);
  m.first.assign(h, 0), m.end.assign(h, 0);
  m.widestRow = 0;
  for (int r = 0; r < h; ++r) {
    const uint64_t* row = m.bits.data() + static_cast<size_t>(r) * m.words;
    int pop = 0, firstWord = -1, lastWord = -1;
    for (int k = 0; k < m.words; ++k) {
      if (!row[k]) continue;
      pop += std::popcount(row[k]);
      if (firstWord < 0) firstWord = k;
      lastWord = k;
    }
    m.pop[r] = pop;
    if (firstWord < 0) continue;
    const int first = firstWord * 64 + std::countr_zero(row[firstWord]);
    int widest = 0, run = 0;
    for (int p = first; p < m.w;) {
      const int start = NextColumn(row, m.words, p, true);
      if (start >= m.w) break;
      const int end = std::min(NextColumn(row, m.words, start, false), m.w);
      if (start == first) run = end - start;
      widest = std::max(widest, end - start);
      p = end;
    }
    m.lo[r] = first;
    m.run[r] = run;
    m.widest[r] = widest;
    m.first[r] = firstWord, m.end[r] = lastWord + 1;
    if (m.widest[r] > m.widest[m.widestRow]) m.widestRow = r;
  }
}

Mask FromGrid(const std::vector<uint8_t>& grid, int w, int h) {
  Mask m;
  m.w = w, m.h = h, m.words = (w + 63) / 64;
  m.bits.assign(static_cast<size_t>(m.words) * h, 0);
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = grid.data() + static_cast<size_t>(r) * w;
    uint64_t* out = m.bits.data() + static_cast<size_t>(r) * m.words;
    for (int c = 0; c < w; ++c)
      if (row[c]) out[c >> 6] |= 1ull << (c & 63);
  }
  Describe(m);
  return m;
}

// Sets columns c0 .. c1 of a row of bits.
void SetColumns(uint64_t* row, int c0, int c1) {
  const int w0 = c0 >> 6, w1 = c1 >> 6;
  const uint64_t head = ~0ull << (c0 & 63), tail = (c1 & 63) == 63 ? ~0ull : (2ull << (c1 & 63)) - 1;
  if (w0 == w1) {
    row[w0] |= head & tail;
    return;
  }
  row[w0] |= head;
  for (int k = w0 + 1; k < w1; ++k) row[k] = ~0ull;
  row[w1] |= tail;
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
  m.first.assign(h, 0), m.end.assign(h, w > 0 ? m.words : 0);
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
  const int gridWords = (cols + 63) / 64;
  std::vector<uint64_t> grid(static_cast<size_t>(gridWords) * rows, 0);
  int lx = cols, hx = -1, ly = rows, hy = -1;  // bounds of the set texels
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
      auto inside = [&](int c) {
        const double px = c + 0.5;
        return nx[0] * px + ny[0] * py - d[0] >= -kMargin && nx[1] * px + ny[1] * py - d[1] >= -kMargin &&
               nx[2] * px + ny[2] * py - d[2] >= -kMargin;
      };
      // Each edge's test holds on one side of a column (the products and
      // sums only round monotonically), so the texels of a row form one
      // run: its ends are solved for, then settled by the test itself.
      double a = c0, b = c1;
      for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(nx[k]) > 1e-9)) continue;
        const double at = (d[k] - kMargin - ny[k] * py) / nx[k] - 0.5;  // the column where the test turns
        if (nx[k] > 0) a = std::max(a, std::ceil(at));
        else b = std::min(b, std::floor(at));
      }
      int from = static_cast<int>(std::clamp(a, static_cast<double>(c0), static_cast<double>(c1) + 1.0));
      int to = static_cast<int>(std::clamp(b, static_cast<double>(c0) - 1.0, static_cast<double>(c1)));
      if (from > to) from = to = std::clamp((from + to) / 2, c0, c1);  // settled below
      while (from > c0 && inside(from - 1)) --from;
      while (from <= to && !inside(from)) ++from;
      while (to < c1 && inside(to + 1)) ++to;
      while (to >= from && !inside(to)) --to;
      if (from > to) continue;
      SetColumns(grid.data() + static_cast<size_t>(r) * gridWords, from, to);
      lx = std::min(lx, from), hx = std::max(hx, to), ly = std::min(ly, r), hy = std::max(hy, r);
    }
  }
  // A chart that covers no texel centre keeps one texel, so that it still
  // gets a place of its own.
  ChartMask out;
  if (hx < 0) {
    lx = hx = ly = hy = 0;
    grid[0] = 1;
  }
  const int rw = hx - lx + 1, rh = hy - ly + 1;
  out.ox = lx, out.oy = ly;
  // The raw mask: the set texels' bounds cut out, shifted to column 0.
  Mask& raw = out.raw;
  raw.w = rw, raw.h = rh, raw.words = (rw + 63) / 64;
  raw.bits.assign(static_cast<size_t>(raw.words) * rh, 0);
  for (int r = 0; r < rh; ++r) {
    const uint64_t* in = grid.data() + static_cast<size_t>(r + ly) * gridWords;
    uint64_t* o = raw.bits.data() + static_cast<size_t>(r) * raw.words;
    const int w0 = lx >> 6, s0 = lx & 63;
    for (int k = 0; k < raw.words; ++k) {
      uint64_t v = w0 + k < gridWords ? in[w0 + k] >> s0 : 0;
      if (s0 && w0 + k + 1 < gridWords) v |= in[w0 + k + 1] << (64 - s0);
      o[k] = v;
    }
    if (rw & 63) o[raw.words - 1] &= (1ull << (rw & 63)) - 1;
  }
  Describe(raw);
  // Grown: each row spread over the 2 padding columns after each set one,
  // then each column over the 2 padding rows above.
  Mask& grown = out.grown;
  const int gw = rw + 2 * padding, gh = rh + 2 * padding;
  grown.w = gw, grown.h = gh, grown.words = (gw + 63) / 64;
  grown.bits.assign(static_cast<size_t>(grown.words) * gh, 0);
  std::vector<uint64_t> across(static_cast<size_t>(grown.words) * rh, 0);
  for (int r = 0; r < rh; ++r) {
    const uint64_t* in = raw.Row(r);
    uint64_t* o = across.data() + static_cast<size_t>(r) * grown.words;
    for (int shift = 0; shift <= 2 * padding; ++shift) {
      const int ws = shift >> 6, bs = shift & 63;
      for (int k = 0; k < raw.words; ++k) {
        if (!in[k]) continue;
        if (k + ws < grown.words) o[k + ws] |= in[k] << bs;
        if (bs && k + ws + 1 < grown.words) o[k + ws + 1] |= in[k] >> (64 - bs);
      }
    }
  }
  for (int r = 0; r < gh; ++r) {
    uint64_t* o = grown.bits.data() + static_cast<size_t>(r) * grown.words;
    for (int from = std::max(0, r - 2 * padding); from <= std::min(r, rh - 1); ++from) {
      const uint64_t* in = across.data() + static_cast<size_t>(from) * grown.words;
      for (int k = 0; k < grown.words; ++k) o[k] |= in[k];
    }
  }
  Describe(grown);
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
    m_nOccWords = (m_nWords + 63) / 64;
    m_Occ.assign(static_cast<size_t>(m_nOccWords) * m_nSize, 0);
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
      uint64_t* occ = m_Occ.data() + static_cast<size_t>(row) * m_nOccWords;
      for (int k = base; k <= std::min(base + raw.words, m_nWords - 1); ++k)
        if (a[k]) occ[k >> 6] |= 1ull << (k & 63);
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
      if (Spent()) return false;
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
        if (Spent()) return false;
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

  // Whether a word of the row that holds one of the columns c0 .. c1 has a
  // set texel.
  bool Occupied(int row, int c0, int c1) const {
    const uint64_t* occ = m_Occ.data() + static_cast<size_t>(row) * m_nOccWords;
    const int w0 = c0 >> 6, w1 = std::min(c1 >> 6, m_nWords - 1);
    for (int k = w0 >> 6; k <= (w1 >> 6); ++k) {
      uint64_t bits = occ[k];
      if (k == w0 >> 6) bits &= ~0ull << (w0 & 63);
      if (k == w1 >> 6 && (w1 & 63) != 63) bits &= (2ull << (w1 & 63)) - 1;
      if (bits) return true;
    }
    return false;
  }

  // Whether the row has a set texel in columns c0 .. c1: the words between
  // the end words are looked at in their summary bits alone.
  bool AnySet(int row, int c0, int c1) const {
    const uint64_t* a = Row(row);
    const int w0 = c0 >> 6, w1 = c1 >> 6;
    const uint64_t head = ~0ull << (c0 & 63), tail = (c1 & 63) == 63 ? ~0ull : (2ull << (c1 & 63)) - 1;
    if (w0 == w1) return (a[w0] & head & tail) != 0;
    if ((a[w0] & head) || (a[w1] & tail)) return true;
    return w1 - w0 > 1 && Occupied(row, c0 + 64, c1 - 64);
  }

  // The row of the mask that meets a set texel at (x, y), or -1.
  int Collides(const Mask& g, int x, int y, int first) const {
    for (int i = 0; i < g.h; ++i) {
      ++m_nWork;
      const int j = i == 0 ? first : (i <= first ? i - 1 : i);
      if (g.pop[j] == g.run[j]) {  // one run of texels, or none
        if (g.run[j] > 0 && AnySet(y + j, x + g.lo[j], x + g.lo[j] + g.run[j] - 1)) return j;
        continue;
      }
      if (g.end[j] <= g.first[j] || !Occupied(y + j, x + 64 * g.first[j], x + 64 * g.end[j] - 1)) continue;
      const uint64_t* a = Row(y + j);
      const uint64_t* m = g.Row(j);
      for (int k = g.first[j], e = g.end[j]; k < e; ++k)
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
  mutable uint64_t m_nBudget = UINT64_MAX;
  // Packs in other orders beside this one, taken before it: rows they have
  // looked at so far (`m_pShared`, those before `m_nShared`), which it
  // cannot be given (see RasterPackCharts); its own are shown at
  // m_pShared[m_nShared].
  std::atomic<uint64_t>* m_pShared = nullptr;
  int m_nShared = 0;
  // Whether the rows looked at passed the budget. Beside other packs, the
  // budget shrinks by what they have looked at, now and then.
  bool Spent() const {
    if (m_nWork > m_nBudget) return true;
    if (m_pShared && ++m_nPolls % 256 == 0) {
      m_pShared[m_nShared].store(m_nWork, std::memory_order_relaxed);
      uint64_t others = 0;
      for (int k = 0; k < m_nShared; ++k) others += m_pShared[k].load(std::memory_order_relaxed);
      m_nBudget = std::min(m_nBudget, m_nBase - std::min(m_nBase, others));
      return m_nWork > m_nBudget;
    }
    return false;
  }
 private:
  mutable uint64_t m_nPolls = 0;
 public:
  uint64_t m_nBase = UINT64_MAX;  // the budget given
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
  // Per row, one bit per word of m_Bits: set where the word has a set texel.
  int m_nOccWords = 0;
  std::vector<uint64_t> m_Occ;
};

}  // namespace

// ---- the pack --------------------------------------------------------------------------------

namespace {

// The masks of every chart at one scale, built when first asked for (or
// all at once beforehand, see BuildMasks): the orders tried share them.
// Slot 4 i + t is chart i turned by t quarters.
using MaskCache = std::vector<std::unique_ptr<ChartMask>>;

// Whether the chart's extent at the scale lies within the map (a pack fails
// at a chart that does not).
bool WithinMap(const Local& local, int mapSize) {
  return std::isfinite(local.w) && std::isfinite(local.h) && local.w <= mapSize + 1.0 && local.h <= mapSize + 1.0;
}

// Whether a chart (nearly) fills its box: it is placed unturned only, its
// mask the box.
bool FillsBox(const ADJACENT_TRIANGLE_GROUP& chart) {
  const double box = static_cast<double>(chart.m_max.x - chart.m_min.x) * (chart.m_max.y - chart.m_min.y);
  return box > 0.0 && chart.m_fArea >= kFullChart * box;
}

// The quarter turns tried: half turns (a ragged border meets its own kind
// turned over); quarter turns cost twice the search for a little more fill,
// and are tried for a few charts only. A chart that fills its box meets
// nothing new turned.
int TurnStep(const ChartList& charts) { return charts.size() <= kFewCharts ? 1 : 2; }
int TurnEnd(const ADJACENT_TRIANGLE_GROUP& chart) { return FillsBox(chart) ? 1 : 4; }

const ChartMask& MaskOf(MaskCache& masks, const ADJACENT_TRIANGLE_GROUP& chart, size_t i, const Local& local, int turn,
                        int padding) {
  std::unique_ptr<ChartMask>& slot = masks[4 * i + turn];
  if (!slot) slot = std::make_unique<ChartMask>(BuildMask(chart, local, turn, padding, FillsBox(chart)));
  return *slot;
}

// Every mask a pack may ask for, built beside each other. What a build
// throws (out of memory) is thrown on from here.
void BuildMasks(const ChartList& charts, int mapSize, int padding, double scale, MaskCache& masks) {
  std::vector<std::pair<size_t, int>> slots;
  const int step = TurnStep(charts);
  for (size_t i = 0; i < charts.size(); ++i) {
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
    if (chart.m_bInCorner || !WithinMap(Local(chart, scale, mapSize), mapSize)) continue;
    for (int turn = 0; turn < TurnEnd(chart); turn += step) slots.emplace_back(i, turn);
  }
  std::exception_ptr thrown;
#pragma omp parallel for schedule(dynamic, 1)
  for (size_t k = 0; k < slots.size(); ++k) {
    try {
      const ADJACENT_TRIANGLE_GROUP& chart = *charts[slots[k].first];
      MaskOf(masks, chart, slots[k].first, Local(chart, scale, mapSize), slots[k].second, padding);
    } catch (...) {
#pragma omp critical(chart_raster_thrown)
      thrown = std::current_exception();
    }
  }
  if (thrown) std::rethrow_exception(thrown);
}

// One pack of the charts in the given order; see RasterPackCharts.
struct OrderPack {
  bool fits = false, over = false, ended = true;  // ended: not dropped
  uint64_t work = 0;      // mask rows looked at
  size_t failed = SIZE_MAX;  // the chart that found no place
  std::vector<RasterPlace> places;
  // before[q]: the rows looked at before the q-th chart of the order (its
  // search depends on the places of the charts before it alone).
  std::vector<uint64_t> before;
};

// `dropped`, when given, is looked at before each chart: once it is true
// the pack ends (its result is not used). With `from` (a pack in the same
// order at the same scale), the charts before the `resume`-th keep their
// places from it and the search goes on from there as it went on in it.
// `shared`, when given, are the rows looked at by the packs beside this one
// (see Atlas::m_pShared).
OrderPack PackInOrder(const ChartList& charts, const std::vector<size_t>& order, int mapSize, int padding,
                      double scale, uint64_t budget, MaskCache& masks, const std::atomic<bool>* dropped = nullptr,
                      const OrderPack* from = nullptr, size_t resume = 0, std::atomic<uint64_t>* shared = nullptr,
                      int own = 0) {
  OrderPack out;
  out.places.assign(charts.size(), RasterPlace());
  out.before.reserve(order.size());
  Atlas atlas(mapSize, padding);
  atlas.m_nBudget = atlas.m_nBase = budget;
  atlas.m_pShared = shared, atlas.m_nShared = own;
  // Thousands of charts in a large map: the search of each starts where
  // masks of its size class went (see StartRow).
  atlas.m_bSizeClasses = static_cast<double>(charts.size()) * mapSize * mapSize > kExactSearch;
  // The reserved corner.
  {
    std::vector<uint8_t> corner(9, 1);
    atlas.Set(FromGrid(corner, 3, 3), 0, 0);
  }
  const int step = TurnStep(charts);
  for (size_t q = 0; q < order.size(); ++q) {
    const size_t i = order[q];
    if (dropped && dropped->load(std::memory_order_relaxed)) {
      out.ended = false;
      return out;
    }
    out.before.push_back(atlas.m_nWork);
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
    if (chart.m_bInCorner) continue;
    const Local local(chart, scale, mapSize);
    if (!WithinMap(local, mapSize)) return out;
    if (from && q < resume) {
      const RasterPlace& place = from->places[i];
      const ChartMask& mask = MaskOf(masks, chart, i, local, place.turn, padding);
      atlas.Set(mask.raw, place.x + mask.ox, place.y + mask.oy);
      atlas.NotePlaced(mask.grown, place.y + mask.oy);
      out.places[i] = place;
      atlas.m_nWork = out.work = from->before[q + 1];
      continue;
    }
    int bestRow = 1 << 30, bestX = 1 << 30, bestY = 0, bestTurn = -1;
    const ChartMask* best = nullptr;
    // Of the turns, the one whose texels' centre lies lowest wins: a curved
    // border that nests in the one below sinks deeper than one that bridges
    // it, though their boxes reach as high.
    for (int turn = 0; turn < TurnEnd(chart); turn += step) {
      const ChartMask& mask = MaskOf(masks, chart, i, local, turn, padding);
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
    out.work = atlas.m_nWork;
    if (atlas.m_nWork > atlas.m_nBudget) {
      out.over = true;
      return out;
    }
    if (bestTurn < 0) {
      out.failed = i;
      return out;
    }
    // The grown mask at margin (x, y) puts the raw one at map texel (x, y).
    atlas.Set(best->raw, bestX, bestY);
    atlas.NotePlaced(best->grown, bestY);
    out.places[i] = {bestX - best->ox, bestY - best->oy, bestTurn};
  }
  out.fits = true;
  return out;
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
  auto sortBy = [&](int key) {
    std::vector<size_t> order(charts.size());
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
    return order;
  };
  // Then, for a few charts, the chart that found no place goes first in
  // the taller-first order, and so on for the next that finds none: a few
  // such tries often fit what no sorted order did.
  const bool few = charts.size() <= kFewCharts;
  const int orders = few ? kFewOrders : 1, tries = few ? orders + kFirstTries : orders;
  MaskCache masks(4 * charts.size());
  // Where the team has threads, the masks are built beforehand beside each
  // other, and the sorted orders run beside each other with the whole
  // budget; each is then taken, in turn, as the pass after the ones before
  // it would have left it: the same pack where it stayed within the budget
  // then left (the budget only cuts a search short), else taken up again
  // with that budget from the last chart it began within it. The result is
  // that of one order after another.
  const bool team = !omp_in_parallel() && omp_get_max_threads() > 1;
  std::vector<OrderPack> ahead;
  if (team) {
    BuildMasks(charts, mapSize, padding, scale, masks);
    if (orders > 1) {
      ahead.resize(orders);
      std::vector<std::vector<size_t>> sorted(orders);
      for (int key = 0; key < orders; ++key) sorted[key] = sortBy(key);
      // Once an order fits, the ones after it are not needed.
      std::unique_ptr<std::atomic<bool>[]> dropped(new std::atomic<bool>[orders]);
      // What each has looked at: an order is taken after the ones before
      // it and given what they left of the budget, so one that has looked
      // at more than they leave would run out in turn; it ends there, and
      // is taken up again from the last chart it began within what is left.
      std::unique_ptr<std::atomic<uint64_t>[]> shared(new std::atomic<uint64_t>[orders]);
      for (int key = 0; key < orders; ++key) dropped[key] = false, shared[key] = 0;
      std::exception_ptr thrown;
#pragma omp parallel for schedule(dynamic, 1)
      for (int key = 0; key < orders; ++key) {
        try {
          ahead[key] =
              PackInOrder(charts, sorted[key], mapSize, padding, scale, budget, masks, &dropped[key], nullptr, 0,
                          shared.get(), key);
          shared[key] = ahead[key].work;
          if (ahead[key].fits)
            for (int later = key + 1; later < orders; ++later) dropped[later] = true;
        } catch (...) {
#pragma omp critical(chart_raster_thrown)
          thrown = std::current_exception();
        }
      }
      if (thrown) std::rethrow_exception(thrown);
    }
  }
  std::vector<size_t> order;
  uint64_t spent = 0;
  for (int key = 0; key < tries; ++key) {
    if (key < orders) order = sortBy(key);
    const uint64_t left = budget - std::min(budget, spent);
    OrderPack pack;
    if (key < static_cast<int>(ahead.size()) && ahead[key].ended && !ahead[key].over && ahead[key].work <= left) {
      pack = std::move(ahead[key]);
    } else if (key < static_cast<int>(ahead.size())) {
      // The same search up to the last chart it began within what is left.
      const std::vector<uint64_t>& before = ahead[key].before;
      const size_t within = static_cast<size_t>(std::upper_bound(before.begin(), before.end(), left) - before.begin());
      const size_t resume = within > 0 ? within - 1 : 0;
      pack = PackInOrder(charts, order, mapSize, padding, scale, left, masks, nullptr, &ahead[key], resume);
    } else {
      pack = PackInOrder(charts, order, mapSize, padding, scale, left, masks);
    }
    places.swap(pack.places);
    const bool fits = pack.fits;
    if (!fits && key + 1 >= orders && pack.failed == SIZE_MAX && !pack.over) break;  // a try in another order cannot help
    if (!fits && key + 1 >= orders && pack.failed != SIZE_MAX) {
      if (key + 1 == orders) order = sortBy(0);
      const auto at = std::find(order.begin(), order.end(), pack.failed);
      std::rotate(order.begin(), at, at + 1);
    }
    if (fits) {
      if (used) *used = spent + pack.work;
      return true;
    }
    spent += pack.work;
    if (used) *used = spent;
    if (pack.over) {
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
