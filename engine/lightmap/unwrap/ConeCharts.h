#pragma once
// Charts of curved meshes that are no grids, grown over their smooth edges.
//
// Box projection cuts a curved surface where its normals pass from one of
// six directions to the next: on an irregular triangulation (a scan, a
// decimated or subdivided mesh, rows of triangles turned against each
// other) those borders run in saws and islands, and a sphere falls into six
// pieces too large and too round to fill a map. Here charts are grown from
// seeds over edges between smooth neighbours of one winding, breadth first,
// so that they stay compact: a triangle joins while its normal, averaged
// over its neighbourhood, lies within kConeChartAngle of the chart's
// reference normal (the seed's averaged normal), its own normal within
// kConeChartHardAngle, and the chart's box in the reference plane stays
// within a square of `maxSide`. The chart is projected onto that plane: no
// triangle turns over, and a texel spans at most 1 / cos(kConeChartAngle)
// of its width along the surface where the surface is smooth (1 /
// cos(kConeChartHardAngle) on a noisy triangle). Charts are squares where the surface is gentle, cut by the cone
// where it bends; the next seed is a triangle next to the charts already
// grown, so that squares lie side by side. A chart that overlaps itself
// once flat (a surface folding back within the cone) is split by the
// unwrapper as box-projected charts are.
//
// Threads: a pure function of its input.

#include <cstdint>
#include <vector>

#include "lightmap/unwrap/UnwrapCharts.h"

constexpr float kConeChartAngle = 1.0471976f;  // 60°
// Normals are averaged over this many rings of smooth neighbours for the
// cone; a triangle's own normal may lie up to kConeChartHardAngle off the
// plane's (a texel then spans at most 1 / cos of it: 2.9 times its width).
constexpr int kConeSmoothRounds = 4;
constexpr float kConeChartHardAngle = 1.2217305f;  // 70°
// Smooth neighbours for the growth: edges that bend by at most this (creases
// beyond it stay chart borders).
constexpr float kConeLinkAngle = 0.7853982f;  // 45°

// Pieces of fewer triangles go over to a neighbouring chart whose cone
// holds them.
constexpr uint32_t kConeChartMinTriangles = 16;

struct ConeChart {
  std::vector<uint32_t> triangles;  // ascending
  std::vector<VERTEX2D> coords;     // three flat corners per triangle, world units
  VERTEX3D normal;                  // the plane's normal
};

// Each round adds the neighbours' normals to each triangle's own,
// normalised (a zero or non-finite sum keeps the normal): after r rounds a
// normal is the mean of about r rings about its triangle. The neighbours of
// t are next[start[t] .. start[t + 1]).
void AverageNormals(std::vector<VERTEX3D>& normals, const std::vector<uint32_t>& start,
                    const std::vector<uint32_t>& next, int rounds);

// start/next: the smooth neighbours of triangle t are next[start[t] ..
// start[t + 1]). Triangles that are not valid (or not finite) join no
// chart: the caller charts them otherwise. maxSide in world units (> 0).
// alongAxes: the reference normal is the box direction (±X, ±Y, ±Z) nearest
// the seed's averaged normal instead of that normal itself: a height field
// then goes into squares of its up direction whatever its slopes within
// the cone, a rounded box into its faces with their rounded edges (where
// the seed's own normal lies beyond kConeChartHardAngle of it, the seed's
// normal stands). Their borders keep no teeth: no triangle of at most three
// edge neighbours has two of them in one other chart whose plane holds it within
// kConeChartHardAngle.
// touchStart/touchNext: likewise every edge neighbour of one winding,
// however sharp the edge (small pieces go over to a chart across them).
std::vector<ConeChart> GrowConeCharts(const TriangleList& triangles, const std::vector<uint32_t>& start,
                                      const std::vector<uint32_t>& next, const std::vector<uint32_t>& touchStart,
                                      const std::vector<uint32_t>& touchNext, float maxSide, bool alongAxes = false);
