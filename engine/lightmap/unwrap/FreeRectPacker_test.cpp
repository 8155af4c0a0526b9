// The free-rectangle packer: it holds more of a mixed set than the
// guillotine tree, and what it places stays apart and inside the map.

#include "lightmap/unwrap/FreeRectPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lightmap/unwrap/ChartPacker.h"

namespace {

// Rectangles of mixed sizes (walls, frames, steps), longest side first,
// from a fixed sequence.
std::vector<VERTEX2D> MixedRectangles(int count) {
  std::vector<VERTEX2D> out;
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < count; ++i) {
    const float w = 0.01f + 0.12f * next() * next(), h = 0.01f + 0.12f * next() * next();
    out.emplace_back(w, h);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const VERTEX2D& a, const VERTEX2D& b) { return std::max(a.x, a.y) > std::max(b.x, b.y); });
  return out;
}

struct Placed {
  VERTEX2D lo, hi;
};

// Inserts the rectangles in order until the first that finds no room; the
// area placed.
template <class Packer, class Ok>
double Fill(Packer& packer, const std::vector<VERTEX2D>& rects, Ok ok, std::vector<Placed>* placed) {
  double area = 0.0;
  for (const VERTEX2D& r : rects) {
    VERTEX2D pos;
    int turned = 0;
    if (!ok(packer.Insert(r, &pos, &turned))) break;
    const VERTEX2D size = turned ? VERTEX2D(r.y, r.x) : r;
    if (placed) placed->push_back({pos, pos + size});
    area += static_cast<double>(r.x) * r.y;
  }
  return area;
}

TEST(FreeRectPacking, HoldsMoreOfAMixedSetThanTheTreeAndKeepsRectanglesApart) {
  const std::vector<VERTEX2D> rects = MixedRectangles(2000);
  ChartPacker tree;
  tree.Reset(512);
  const double treeArea = Fill(tree, rects, [](HRESULT hr) { return hr == S_OK; }, nullptr);
  FreeRectPacker free(VERTEX2D(0, 0), VERTEX2D(1, 1));
  free.Reset(512);
  std::vector<Placed> placed;
  const double freeArea = Fill(free, rects, [](bool ok) { return ok; }, &placed);
  EXPECT_GT(freeArea, treeArea * 1.02);
  const float corner = 3.0f / 512;
  for (size_t a = 0; a < placed.size(); ++a) {
    const Placed& p = placed[a];
    EXPECT_TRUE(p.lo.x >= 0.0f && p.lo.y >= 0.0f && p.hi.x <= 1.0f && p.hi.y <= 1.0f) << a;
    EXPECT_FALSE(p.lo.x < corner && p.lo.y < corner) << a << " in the reserved corner";
    for (size_t b = a + 1; b < placed.size(); ++b) {
      const Placed& q = placed[b];
      const bool apart = p.hi.x <= q.lo.x || q.hi.x <= p.lo.x || p.hi.y <= q.lo.y || q.hi.y <= p.lo.y;
      EXPECT_TRUE(apart) << a << " and " << b << " overlap";
    }
  }
}

TEST(FreeRectPacking, TurnsARectangleThatFitsOnlyTurnedAndRefusesOneTooLarge) {
  FreeRectPacker free(VERTEX2D(0, 0), VERTEX2D(0.3f, 0.1f));
  VERTEX2D pos(-1, -1);
  int turned = 0;
  ASSERT_TRUE(free.Insert(VERTEX2D(0.1f, 0.3f), &pos, &turned));
  EXPECT_EQ(turned, 1);
  EXPECT_EQ(pos, VERTEX2D(0, 0));
  pos = VERTEX2D(-1, -1);
  EXPECT_FALSE(free.Insert(VERTEX2D(0.01f, 0.01f), &pos, &turned)) << "the space is full";
  EXPECT_EQ(pos, VERTEX2D(-1, -1));
}

}  // namespace

namespace {

TEST(FreeRectPacking, RoomGivenBackInsideAPlacedRectangleTakesSmallerOnes) {
  // A frame of 0.7² placed first gives back its inner 0.6²: squares of 0.28
  // go beside it (five) and into it (four), nine in all; the packer tells
  // which went into the room given back (the later ones into what is left
  // of it).
  FreeRectPacker packer(VERTEX2D(0, 0), VERTEX2D(1, 1));
  VERTEX2D pos;
  int turned = 0;
  bool frameInHole = true;
  ASSERT_TRUE(packer.Insert(VERTEX2D(0.7f, 0.7f), &pos, &turned, &frameInHole));
  EXPECT_FALSE(frameInHole);
  packer.AddFree(pos + VERTEX2D(0.05f, 0.05f), pos + VERTEX2D(0.65f, 0.65f));
  packer.AddFree(VERTEX2D(0.5f, 0.5f), VERTEX2D(0.5f, 0.9f));  // empty: nothing
  int inHole = 0;
  for (int i = 0; i < 9; ++i) {
    VERTEX2D at;
    bool told = false;
    ASSERT_TRUE(packer.Insert(VERTEX2D(0.28f, 0.28f), &at, &turned, &told)) << i;
    const bool inside = at.x >= pos.x + 0.05f && at.y >= pos.y + 0.05f && at.x + 0.28f <= pos.x + 0.65f &&
                        at.y + 0.28f <= pos.y + 0.65f;
    EXPECT_EQ(told, inside) << i;
    inHole += inside;
  }
  EXPECT_EQ(inHole, 4);
  VERTEX2D at;
  EXPECT_FALSE(packer.Insert(VERTEX2D(0.28f, 0.28f), &at, &turned));
}

}  // namespace
