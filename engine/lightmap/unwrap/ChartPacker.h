#pragma once
// Chart packing: the flat charts of one lightmap group are placed side by
// side in one square lightmap, and their lightmap UVs are written back to
// the models.
//
//   SortChartsForPacking   scales the charts and sets aside those without
//                          area (their UVs go to the reserved corner)
//   PackCharts             turns every chart to its smallest box, finds the
//                          largest common scale at which every chart fits a
//                          guillotine tree of free rectangles or the maximal
//                          free rectangles (FreeRectPacker.h; charts with
//                          holes give them back for smaller ones), or, for
//                          ragged charts, the texel footprint pack
//   ChartPacker            the tree
//   MaxSideCompareFunctor  charts, longest side first
//   DestCompareFunctor     renderable instances, larger estimated area first
//
// UV space: u and v in [0, 1] span the map; texel (row r, column c) covers
// u in [c/size, (c+1)/size] and v in [r/size, (r+1)/size]. The reserved
// corner is [0, 3/size]². Every placed chart occupies the upper right part
// of its cell, with a band of the padding below and left of it, so two
// charts are at least the padding apart; along the map's lower and left
// edges the band lies off the map. A chart placed in another's hole keeps
// the padding to its triangles.
//
// Threads: one call works on its own charts; no shared state.

#include <string>
#include <vector>

#include "foundation/params/BakingParam.h"
#include "lightmap/unwrap/UnwrapCharts.h"

class SGRenderableInstance;

// The free rectangle of a node of the packing tree, with its children. A
// node that received a rectangle gets two children: the space right of it
// and the space above it. The tree is owned by its root.
class ChartPacker {
 public:
  // An empty root leaf of [0, 1]²; Reset makes it ready for a map.
  ChartPacker();
  // A root leaf with the free rectangle [min, max].
  ChartPacker(VERTEX2D min, VERTEX2D max);
  ChartPacker(const ChartPacker&) = delete;
  ChartPacker& operator=(const ChartPacker&) = delete;

  // Frees the tree; the root becomes the leaf [0, 1]², and the reserved
  // corner (3/mapSize)² takes its bottom-left cell.
  void Reset(int mapSize) { Reset(mapSize, 0.0f); }
  // The same with the root [-margin, 1]² and the corner cell [-margin,
  // 3/mapSize]²: the band of padding below and left of a cell (margin
  // wide) may then lie off the map on its lower and left edges, where no
  // chart is.
  void Reset(int mapSize, float margin);
  // Places a rectangle of size w × h (size.x, size.y) in the first leaf,
  // depth first, that holds it as it is or turned (then *rotated = 1 and
  // *pos is the corner of the turned rectangle). 0 or E_FAIL.
  HRESULT Insert(VERTEX2D size, VERTEX2D* pos, int* rotated);

 private:
  struct Node {
    VERTEX2D min, max;
    int child[2] = {-1, -1};  // both -1 for a leaf
    int parent = -1;
    // The largest shorter and longer side of a free leaf below: a rectangle
    // that exceeds either fits nowhere in the subtree.
    float maxShort = 0.0f, maxLong = 0.0f;
  };
  void Clear(VERTEX2D min, VERTEX2D max);
  void Refresh(int node);

  std::vector<Node> m_Nodes;  // the root first
  std::vector<int> m_Stack;   // scratch of Insert
};

// How a pack ended.
struct PackReport {
  bool fitted = false;
  int passes = 0;               // walks over the charts
  double scale = 0.0;           // UV units per world unit of the result
  // On failure: why, for the log and the user; and the area per map that a
  // new try should start from (a lower texel density), or 0 when no density
  // can help (the charts do not fit even as points, their padding fills the
  // map).
  std::string message;
  float retryAreaPerMap = 0.0f;
};

// Scales every chart's flat coordinates by its factors into m_scaledCoords
// and sets its bounds, area and longest side; a chart of at most the
// parameters' corner-chart area goes to inCorner with all its UVs at the
// reserved corner's centre, the others to toPack. 0, or E_FAIL when a corner
// chart has a triangle without model.
HRESULT SortChartsForPacking(const InputStageParam& param, int mapSize, ChartList& charts, ChartList& toPack,
                             ChartList& inCorner);

// Packs toPack (reordered, longest side first) into a map of mapSize², with
// padding texels between charts, and writes every chart's UVs to its models.
// Each chart's packing coordinates (m_scaledCoords) are first turned rigidly
// in their plane to the angle of their smallest bounding box.
// The scale (UV units per world unit) starts at 2.5 × sqrt(1 / areaPerMap)
// (1 when areaPerMap ≤ 0), or lower where the charts' cells could not cover
// the map or the longest chart would not fit across it; it shrinks until
// every chart fits the tree, at most maxShrinkPasses times, and is then
// raised again as far as a few more passes find room; where the tree did not
// fit at the starting scale, the maximal free rectangles search between its
// scale and the start (a few hundred charts in several orders), and the
// larger scale stands; where charts leave holes in their boxes (windows,
// steps, inner corners), the free rectangles take those back once a chart is
// placed and search on above that scale, up to 2.5 × sqrt(1 / areaPerMap)
// even where that passes the bound the cells alone set (such a pack stands
// only where, checked texel by texel, no texel is claimed by two charts and
// none lies within the padding of another chart's). Charts that cover less than 80 % of
// their bounding boxes (curved surfaces) are then also packed by their texel
// footprints (ChartRaster.h), which interlock: where that covers more texels
// within a bounded search, its placements are the result (m_bRotated then
// counts quarter turns). On success *texelArea (when given)
// is the world area of one texel. E_FAIL when the charts do not fit
// (nothing is written; the report says why and what to retry with) or a
// chart has a triangle without model.
// `thorough` (for scenes of a few lightmaps, where time is not short): a
// group of up to a few hundred charts that did not fit at the starting
// scale is also packed by footprint, whatever its charts' shapes.
constexpr int kPackShrinkPasses = 24;
HRESULT PackCharts(ChartList& toPack, int mapSize, float areaPerMap, int padding, float* texelArea,
                   PackReport* report = nullptr, int maxShrinkPasses = kPackShrinkPasses, bool thorough = false);

struct MaxSideCompareFunctor {
  bool operator()(const ref_pointer<ADJACENT_TRIANGLE_GROUP>& a, const ref_pointer<ADJACENT_TRIANGLE_GROUP>& b) const {
    return a && b && a->m_fMaxSide > b->m_fMaxSide;
  }
};

struct DestCompareFunctor {
  bool operator()(const ref_pointer<SGRenderableInstance>& a, const ref_pointer<SGRenderableInstance>& b) const;
};
