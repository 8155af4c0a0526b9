#pragma once
// Charts of curved, tessellated surfaces grown along the mesh's own edges.
//
// A curved surface from a modelling program is a grid: quads (each two
// triangles) in rows and columns. Projected onto one of six
// box directions, such a surface is cut where the box faces meet, along
// curves that run obliquely through the grid's rows, so that a chart's
// border is a staircase of cells and each step costs padding in the map.
// Here a chart is a rectangle of the grid instead: from a seed quad it grows
// a whole row or column at a time, on each side in turn, while the new row
// continues the grid (every quad of it reached straight across its
// neighbour, the rows linked to each other), crosses no crease (quads link
// only over edges of one winding that bend by at most kGridLinkAngle), and
// keeps every triangle within kGridChartCone of the box direction of its
// seed (the direction box projection gives the seed). The chart is
// projected onto the plane of its mean normal when every triangle lies
// within the cone of that too, else onto its face's plane: no triangle
// turns over, and a texel spans at most 1 / cos(kGridChartCone) = 2 times
// its width along the surface. Its borders are grid lines: straight rows of
// edges, smooth outlines.
//
// Quads pair two triangles over the edge that makes the squarest quad (both
// triangles choosing it). Seeds go first where a quad faces its box
// direction squarely, so that a rectangle spreads evenly to the cone. A
// rectangle is given up when it holds fewer than kGridChartMinQuads quads
// or is narrower than kGridChartMinSide (a strip between its neighbours),
// stays flat (within kGridChartFlat: box projection does as well there, and
// flat faces keep their charts), or closes on itself (a ring about a pole,
// which box projection charts as one cap); its quads seed no other
// rectangle, so each quad is grown from once.
//
// Curved meshes are also charted with their grids unrolled (see
// GrowGridCharts): rectangles that cross creases and wind about an axis,
// laid out along their rows instead of projected.
//
// Threads: a pure function of its input.

#include <cstdint>
#include <vector>

#include "lightmap/unwrap/UnwrapCharts.h"

constexpr float kGridChartCone = 1.0471976f;  // 60°
// Quads of a grid link over edges that bend by up to this: a coarse
// tessellation of a rolling surface bends by more than the box charts'
// 22.5° between rows, and the cone bounds the chart as a whole.
constexpr float kGridLinkAngle = 0.7853982f;  // 45°
constexpr float kGridChartFlat = 0.0872665f;  // 5°
constexpr int kGridChartMinQuads = 32;
constexpr int kGridChartMinSide = 3;

struct GridChart {
  std::vector<uint32_t> triangles;  // ascending
  int face = 0;                     // the box face of its seed
  // Every triangle lies within the cone about the chart's mean normal too:
  // it is projected onto that plane, else onto the face's.
  bool alongMean = true;
  // Unrolled charts: the flat corners, three per triangle in the order of
  // `triangles`, in world units.
  std::vector<VERTEX2D> coords;
};

// across[3 t + k]: the corner slot (3 u + l) of the triangle u on the other
// side of edge k of triangle t (corner k to k + 1) when the two are smooth
// neighbours of one winding over that edge, else -1. face[t]: the box face
// (0..5, BoxFaceOfNormal) of triangle t; seeds go first where a quad faces
// its box direction squarely. Returns the grid charts in the
// order they were grown.
//
// unrollSide > 0: the rectangles are unrolled instead of projected: laid
// out cell by cell, each column as wide as its quads are long along the
// rows and each row as high as they are across (geometric means), so that
// a rectangle may wind about an axis and cross creases (a finned cylinder
// unrolls into one sheet). A line joins only when every column's and row's
// lengths stay within kGridUnrollRatio of each other (a texel on the
// surface within √kGridUnrollRatio of the planned one either way), its quads'
// corners are within acos(kGridUnrollSkew) of right angles, and the chart
// stays within unrollSide (world units) on either side. Its flat corners
// come in `coords`. Rows closed on themselves are kept (the chart is cut
// along one grid line), and so are rectangles of fewer than
// kGridChartMinQuads quads that are kGridChartMinSide quads across.
constexpr float kGridUnrollRatio = 2.0f;
// Unrolled grids link over edges that bend by up to this (a fin's side
// and its face). A chart's side is at most this share of its planned map's:
// a tube or a body unrolls into sheets as long as the map, and a few such
// sheets leave bands of the map empty where pieces of a sixteenth of it
// pack closely.
constexpr float kGridUnrollCrease = 1.5882496f;  // 91°
constexpr float kGridUnrollMapShare = 0.25f;
constexpr float kGridUnrollSkew = 0.26f;  // cos 75°
std::vector<GridChart> GrowGridCharts(const TriangleList& triangles, const std::vector<int64_t>& across,
                                      const std::vector<int>& face, float unrollSide = 0.0f);
