#pragma once
// A rectangle packer that keeps every maximal free rectangle of the map
// (they overlap): a rectangle goes where the shorter side left over of the
// free rectangle it takes is smallest (then lowest, then leftmost), as it is
// or turned; every free rectangle it overlaps is split into the parts around
// it, and parts inside another free rectangle are dropped. With many charts
// of mixed sizes (buildings) it fills more of the map than the guillotine
// tree, whose cuts fix the free space early.
//
// Threads: one object per pack; no shared state.

#include <vector>

#include "lightmap/unwrap/UnwrapCharts.h"

class FreeRectPacker {
 public:
  // The free space [min, max].
  FreeRectPacker(VERTEX2D min, VERTEX2D max);
  // The map [0, 1]² with the reserved corner (3/mapSize)² taken; with a
  // margin, the free space reaches `margin` past the map's lower and left
  // edges (see ChartPacker::Reset).
  void Reset(int mapSize, float margin = 0.0f);
  // Places a rectangle of size.x × size.y: *pos is its lower corner (of the
  // turned rectangle when *rotated = 1). False when no free rectangle holds
  // it either way; nothing changes then. *inHole (when given): whether it
  // went into room added by AddFree.
  bool Insert(VERTEX2D size, VERTEX2D* pos, int* rotated, bool* inHole = nullptr);
  // Adds [min, max] to the free space: room that a placed rectangle leaves
  // inside itself (a hole of the chart it stands for). It must overlap no
  // free rectangle nor anything placed. Nothing is added when it is
  // narrower than the narrowest kept (see DropNarrowerThan) or empty.
  void AddFree(VERTEX2D min, VERTEX2D max);
  // Forgets the free rectangles narrower than `side`, and keeps none from
  // now on: no rectangle still to come has a shorter side (the list stays
  // short with many small rectangles). Only ever raised until Reset.
  void DropNarrowerThan(float side);

 private:
  struct Rect {
    float x0, y0, x1, y1;
    bool hole = false;  // room added by AddFree, or part of it
  };
  void Clear(VERTEX2D min, VERTEX2D max);
  void Take(const Rect& used);

  std::vector<Rect> m_Free, m_New, m_Touching;
  float m_fNarrowest = 0.0f;
};
