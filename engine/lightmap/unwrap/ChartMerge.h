#pragma once
// Joins small charts to their neighbours.
//
// A chart only a few texels across loses most of its cell in the map to the
// padding around it: bolts, mouldings and frames give hundreds of them. Such
// a chart is laid against a neighbouring chart of the same model across an
// edge they share, turned (and mirrored where need be) about that edge like
// a page, so that it keeps its own flat shape and texel density, and the two
// are packed as one. A join is taken only where the charts' mean normals lie
// within kMergeAngle of each other (light stays smooth across the joined
// edge), the joined chart overlaps none of its own triangles, and its padded
// bounding box is no larger than the two padded boxes were.
//
// Threads: works on the charts given; no shared state.

#include "lightmap/unwrap/UnwrapCharts.h"

constexpr float kMergeAngle = 1.0471976f;  // 60°: the sides of a hexagon join
// Charts whose longer side is below this many paddings are joined.
constexpr float kSmallChartPaddings = 8.0f;

// Joins every chart of the list whose longer side is below smallSide (world
// units) to a neighbour where the rules above allow it, smallest charts
// first; joined charts are turned to their smallest box again. `padding` is
// the padding in world units. Charts of one model only. Returns the number
// of charts joined away (removed from the list; the order of the others is
// kept).
int MergeSmallCharts(ChartList& charts, float smallSide, float padding);
