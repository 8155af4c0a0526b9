#pragma once
// Packing charts by their texel footprint.
//
// The bounding rectangle of a curved chart (a box-projected patch of a
// rounded surface) holds much empty space: ragged borders and notches. Here
// every chart is rasterised at the packing scale into a bit mask of the
// texels it may cover (a texel whose centre lies inside one of its
// triangles, with a small margin for rounding; for a chart that fills its
// box, the box), tried as it is and turned by 180 degrees (a group of a few
// hundred charts by every quarter turn, and in seven orders), and placed at
// whole-texel offsets where its mask, grown by the padding, meets no texel
// of a chart placed before: charts interlock, and any two covered texels of
// different charts are more than the padding apart (in rows and columns).
// Placement is first fit: each turn of a chart goes to its lowest place,
// then leftmost, and of the turns the one whose texels' centre lies lowest
// wins (a curved border then nests in the one below). The masks are grown
// once, so two neighbours keep one gap of the padding between them, not
// one around each, and a mask may reach past the map's edge. Rows without
// a free run as wide as the mask's are skipped at once; with thousands of
// charts in a large map, a chart's search starts at the row where masks of
// its size class last went. Where none of the three orders fits a few
// hundred charts, a few more tries move the chart that found no place to
// the front each time.
//
// Threads: one call works on its own charts and atlases; no shared state.
// Called outside a parallel region, it builds the charts' masks and packs
// the orders it tries on the OpenMP team, with the result of one order
// after another; inside one, on the calling thread alone.

#include <cstdint>
#include <vector>

#include "lightmap/unwrap/UnwrapCharts.h"

// Where one chart went: its local texel coordinates (see RasterChartUV) are
// turned by `turn` quarter turns and shifted by (x, y) texels.
struct RasterPlace {
  int x = 0, y = 0;
  int turn = 0;
};

// Packs the charts (m_scaledCoords with bounds m_min/m_max; charts marked
// m_bInCorner are skipped) into a mapSize² map at `scale` UV units per
// world unit, charts in list order; the reserved 3 × 3 corner stays free.
// True when every chart found a place; places[i] is that of charts[i].
// The search gives up (false, *overBudget set) once it has looked at
// `budget` mask rows: the cost grows with the charts times the positions
// tried for each, and a caller that has a fallback bounds it. *used: the
// rows looked at.
bool RasterPackCharts(const ChartList& charts, int mapSize, int padding, double scale,
                      std::vector<RasterPlace>& places, uint64_t budget = UINT64_MAX, bool* overBudget = nullptr,
                      uint64_t* used = nullptr);

// The lightmap UV of a point of the chart's scaled coordinates under its
// placement.
VERTEX2D RasterChartUV(const ADJACENT_TRIANGLE_GROUP& chart, const RasterPlace& place, double scale, int mapSize,
                       const VERTEX2D& point);
