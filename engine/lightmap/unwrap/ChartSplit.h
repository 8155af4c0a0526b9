#pragma once
// Keeps flat charts free of self-overlap.
//
// A chart that grew by edge adjacency can still overlap itself once it is
// flat: a triangle folded back over its neighbour, or a surface that winds
// over itself (a spiral ramp seen from above). Such a chart is grown again
// from its first triangle over shared edges, taking a triangle only when it
// keeps the chart's orientation and overlaps none of the triangles taken;
// what is left over starts further charts the same way. Every chart that
// results is connected and free of overlap, and keeps the flat coordinates
// it had (the split needs no new projection).
//
// Threads: works on the charts given; no shared state.

#include "lightmap/unwrap/UnwrapCharts.h"

// A triangle of a flat chart: its corners, box and signed twice area.
struct FlatTri {
  double x[3], y[3];
  double minX, minY, maxX, maxY;
  double twiceArea;
};
FlatTri MakeFlatTri(const VERTEX2D* corners);

// Separating-axis test over the six edge normals: the triangles overlap
// when their projections overlap by more than eps on every axis, so that
// triangles sharing an edge or a corner do not count.
bool FlatTrisOverlap(const FlatTri& a, const FlatTri& b, double eps);

// True when two flat triangles of the chart overlap in more than their
// edges, or a triangle is turned against the others.
bool ChartOverlapsItself(const ADJACENT_TRIANGLE_GROUP& chart);

// Replaces every chart of the list that overlaps itself by the charts of its
// split, in place and in order; returns the number of charts added.
int SplitOverlappingCharts(ChartList& charts);
