#include "lightmap/unwrap/FreeRectPacker.h"

#include <algorithm>
#include <cfloat>

FreeRectPacker::FreeRectPacker(VERTEX2D min, VERTEX2D max) { Clear(min, max); }

void FreeRectPacker::Clear(VERTEX2D min, VERTEX2D max) {
  m_Free.assign(1, Rect{min.x, min.y, max.x, max.y});
  m_fNarrowest = 0.0f;
}

void FreeRectPacker::DropNarrowerThan(float side) {
  if (!(side > m_fNarrowest)) return;
  m_fNarrowest = side;
  std::erase_if(m_Free, [side](const Rect& f) { return std::min(f.x1 - f.x0, f.y1 - f.y0) < side; });
}

void FreeRectPacker::AddFree(VERTEX2D min, VERTEX2D max) {
  if (!(max.x > min.x && max.y > min.y)) return;
  if (std::min(max.x - min.x, max.y - min.y) < m_fNarrowest) return;
  m_Free.push_back(Rect{min.x, min.y, max.x, max.y, true});
}

void FreeRectPacker::Reset(int mapSize, float margin) {
  Clear(VERTEX2D(-margin, -margin), VERTEX2D(1, 1));
  const float corner = 3.0f / static_cast<float>(mapSize);
  Take(Rect{-margin, -margin, corner, corner});
}

bool FreeRectPacker::Insert(VERTEX2D size, VERTEX2D* pos, int* rotated, bool* inHole) {
  float bestShort = FLT_MAX, bestLong = FLT_MAX;
  int best = -1, bestTurn = 0;
  for (size_t i = 0; i < m_Free.size(); ++i) {
    const Rect& f = m_Free[i];
    const float fw = f.x1 - f.x0, fh = f.y1 - f.y0;
    for (int turn = 0; turn < 2; ++turn) {
      const float w = turn ? size.y : size.x, h = turn ? size.x : size.y;
      if (w > fw || h > fh) continue;
      const float s = std::min(fw - w, fh - h), l = std::max(fw - w, fh - h);
      const bool better = s < bestShort || (s == bestShort && (l < bestLong || (l == bestLong && best >= 0 &&
                                                                              (f.y0 < m_Free[best].y0 ||
                                                                               (f.y0 == m_Free[best].y0 && f.x0 < m_Free[best].x0)))));
      if (best < 0 || better) {
        bestShort = s, bestLong = l, best = static_cast<int>(i), bestTurn = turn;
      }
    }
  }
  if (best < 0) return false;
  const Rect& f = m_Free[best];
  const float w = bestTurn ? size.y : size.x, h = bestTurn ? size.x : size.y;
  *pos = VERTEX2D(f.x0, f.y0);
  *rotated = bestTurn;
  if (inHole) *inHole = f.hole;
  Take(Rect{f.x0, f.y0, f.x0 + w, f.y0 + h});
  return true;
}

void FreeRectPacker::Take(const Rect& used) {
  // Split every free rectangle that the used one overlaps into the parts
  // left, right, below and above it.
  m_New.clear();
  m_Touching.clear();
  size_t kept = 0;
  for (size_t i = 0; i < m_Free.size(); ++i) {
    const Rect f = m_Free[i];
    if (used.x0 >= f.x1 || used.x1 <= f.x0 || used.y0 >= f.y1 || used.y1 <= f.y0) {
      if (f.x1 == used.x0 || f.x0 == used.x1 || f.y1 == used.y0 || f.y0 == used.y1) m_Touching.push_back(f);
      m_Free[kept++] = f;
      continue;
    }
    if (used.x0 > f.x0) m_New.push_back(Rect{f.x0, f.y0, used.x0, f.y1, f.hole});
    if (used.x1 < f.x1) m_New.push_back(Rect{used.x1, f.y0, f.x1, f.y1, f.hole});
    if (used.y0 > f.y0) m_New.push_back(Rect{f.x0, f.y0, f.x1, used.y0, f.hole});
    if (used.y1 < f.y1) m_New.push_back(Rect{f.x0, used.y1, f.x1, f.y1, f.hole});
  }
  m_Free.resize(kept);
  // The rectangles kept hold none another; a new part may lie inside one of
  // them or inside another new part (no kept one lies inside a new part:
  // that part came from a free rectangle that would have held it). A kept
  // one that holds a new part reaches across the used one's side that bounds
  // the part without entering it: it ends on that side.
  auto inside = [](const Rect& a, const Rect& b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
  };
  for (size_t i = 0; i < m_New.size(); ++i) {
    const Rect& n = m_New[i];
    bool drop = std::min(n.x1 - n.x0, n.y1 - n.y0) < m_fNarrowest;
    for (size_t k = 0; k < m_Touching.size() && !drop; ++k) drop = inside(n, m_Touching[k]);
    // Of two equal new parts the first stays.
    for (size_t k = 0; k < m_New.size() && !drop; ++k)
      drop = k != i && inside(n, m_New[k]) && (!inside(m_New[k], n) || k < i);
    if (!drop) m_Free.push_back(n);
  }
}
