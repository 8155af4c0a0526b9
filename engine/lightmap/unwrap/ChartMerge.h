#pragma once
// Joins small charts to their neighbours.
//
// A chart only a few texels across loses most of its cell in the map to the
// padding around it: bolts, mouldings and frames give hundreds of them. Such
// a chart is laid against a neighbouring chart of the same model (one not
// much larger) across an edge they share, turned (and mirrored where need
// be) about that edge like a page and enlarged a little so that the edge
// closes, so that it keeps its flat shape and at least its texel density,
// and the two are packed as one. A join is taken only where the charts'
// mean normals lie within kMergeAngle of each other, the joined chart
// overlaps none of its own triangles, and its padded bounding box is no
// larger than the two padded boxes were. Light may differ across a joined
// crease: at a few texels per side the filter's blur there is below what
// the padding around each piece would cost.
//
// Slivers (a chart whose flat area is below tinyArea: the rings of a
// surface of revolution that close onto its axis, a decimator's needles)
// cover next to no texel of their own, yet each would be stretched to a
// thin chart's width and cost a band of padding: they join any neighbour
// across an edge they share, whatever its size or direction, scaled so
// that the edge closes, as long as they overlap none of its triangles.
//
// Threads: works on the charts given; no shared state.

#include "lightmap/unwrap/UnwrapCharts.h"

// Up to a little over a right angle: the pieces are only a few texels
// across (a frame's edge, a step's riser, a bolt's sides and head).
constexpr float kMergeAngle = 1.5882496f;  // 91°
// A small chart joins a neighbour shorter than this many small sizes.
constexpr float kMergeTargetSides = 2.0f;
// Charts whose longer side is below this many paddings are joined.
constexpr float kSmallChartPaddings = 8.0f;
// Charts of less than this many texels of area are slivers.
constexpr float kSliverChartTexels = 0.5f;

// Joins every chart of the list whose longer side is below smallSide (world
// units) to a neighbour where the rules above allow it, smallest charts
// first; joined charts are turned to their smallest box again. `padding` is
// the padding in world units. Charts of one model only. Returns the number
// of charts joined away (removed from the list; the order of the others is
// kept).
// tinyArea: flat area (world units) below which a chart is a sliver; 0 for
// none.
int MergeSmallCharts(ChartList& charts, float smallSide, float padding, float tinyArea = 0.0f);
