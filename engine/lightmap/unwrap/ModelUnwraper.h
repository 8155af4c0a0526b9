#pragma once
// Lightmap UV unwrapping by box projection.
//
// Every triangle goes to the one of the six axis directions closest to its
// normal; within one direction, triangles that share an edge (a long enough
// one) and bend by less than 22.5° grow into one chart. A chart is turned so
// that its mean normal points along its axis and is projected onto that
// axis's plane; a chart whose flat triangles would overlap (a fold, or a
// surface winding over itself) is split into charts that do not. Each flat
// chart is finally turned in its plane to the angle of the smallest bounding
// box, and UnwrapModels gives thin and small charts their scale factors for
// the packer.
//
//   CModelUnwraper        the unwrapper of one model
//   CModelUnwraper_Box    the box projection (the one the system makes)
//   UnwrapModels          every model of a lightmap group into one chart list
//
// All coordinates are floats; flat coordinates are in world units.
// Threads: one unwrapper is used by one thread; UnwrapModels spreads the
// models over the OpenMP threads (the models only read their geometry).

#include <vector>

#include "foundation/params/BakingParam.h"
#include "foundation/core/Refobj.h"
#include "lightmap/unwrap/UnwrapCharts.h"

class LightMapedModel;

class CModelUnwraper : public Refobj {
 public:
  // The model and the parameters are not owned and outlive the unwrapper.
  CModelUnwraper(LightMapedModel* model, InputStageParam* param) : m_pSourceModel(model), m_pParam(param) {}
  ~CModelUnwraper() override = default;

  // Builds m_groups from the model's triangles (in model order): charts
  // with world corners aligned to their faces. 0 or the failing step's code.
  virtual HRESULT BuildAndSortAdjacentGroup(const TriangleList& triangles) = 0;
  // The chart's world corners, three per member, projected onto the plane
  // of its face (or, without face, of its mean normal's dominant axis).
  // E_FAIL (out untouched) when a member is not valid or the axis is
  // undefined.
  virtual HRESULT ConvertWorldToUv(ADJACENT_TRIANGLE_GROUP* chart, std::vector<VERTEX2D>* out);

  // The model's charts with flat, non-overlapping, oriented coordinates and
  // their bounds. 0, or the failing step's code: the chart that failed and
  // every later one then keep empty coordinates. Where grid charts were
  // made, the charts of box projection alone are built as well, into
  // m_boxGroups.
  HRESULT BuildAndPack();

  LightMapedModel* m_pSourceModel;  // not owned
  ChartList m_groups;
  InputStageParam* m_pParam;  // not owned
  // Curved grids are charted along their rows first (GridCharts.h); off,
  // every triangle goes by box projection.
  bool m_bGridCharts = true;
  // Grid charts among m_groups and their triangles
  // (BuildAndSortAdjacentGroup sets them).
  size_t m_nGridCharts = 0;
  size_t m_nGridTriangles = 0;
  // With grid charts: the model's charts by box projection alone.
  ChartList m_boxGroups;
  // Curved meshes (at least kCurvedShareForUnroll of the triangles bend
  // against a smooth neighbour) are also charted with their grids unrolled
  // (GridCharts.h: across creases, laid out along the rows) and box
  // projection for the rest, into m_unrolledGroups; m_bUnrollGrids makes
  // BuildAndSortAdjacentGroup chart that way.
  bool m_bUnrollGrids = false;
  float m_fCurvedShare = 0.0f;
  ChartList m_unrolledGroups;
  // Curved meshes are also charted by cones of normals (ConeCharts.h), into
  // m_coneGroups, and by cones about the box directions, into
  // m_axisConeGroups, and again about the box directions in smaller squares
  // (kSmallConeChartShare), into m_smallAxisConeGroups: a few large curved
  // charts leave gaps in the map that depend on their shapes, and charts of
  // another size may fill it better; m_bConeCharts (and m_bConeAlongAxes,
  // m_bSmallCones) make
  // BuildAndSortAdjacentGroup chart that way (with m_bGridCharts off),
  // m_nConeCharts counts those charts.
  // (where at least kCurvedShareForUnroll of the triangles bend by a
  // quarter of a degree against a smooth neighbour: m_fBentShare)
  bool m_bConeCharts = false;
  bool m_bConeAlongAxes = false;
  bool m_bSmallCones = false;
  float m_fBentShare = 0.0f;
  size_t m_nConeCharts = 0;
  ChartList m_coneGroups;
  ChartList m_axisConeGroups;
  ChartList m_smallAxisConeGroups;

 private:
  HRESULT BuildFlatCharts();
};

class CModelUnwraper_Box : public CModelUnwraper {
 public:
  CModelUnwraper_Box(LightMapedModel* model, InputStageParam* param);

  HRESULT BuildAndSortAdjacentGroup(const TriangleList& triangles) override;

  // Turns the chart's corners so that its mean normal points along its
  // face; a chart without face is reported on standard output and left as
  // it is (nothing waits for an answer: this may run inside a bake).
  void AlignGroupToFace(ADJACENT_TRIANGLE_GROUP& group);

  // Face i: +X, -X, +Y, -Y, +Z, -Z.
  VERTEX3D m_faces[6];

 private:
  void InitFaces();
};

// Charts of every model, in model order, with their scale factors. Prints
// "unwraping..." and the number of enlarged charts. Always 0: a model whose
// unwrapping failed keeps empty coordinates for the charts it could not
// flatten, which the packer maps to the reserved corner.
// boxOnly (when given): where grid charts hold at least kGridShareForChoice
// of the triangles, the same models charted by box projection alone, with
// their scale factors, for the caller to pack as well and keep whichever
// set packs at the finer texel; else empty.
// unrolled (when given): likewise where curved models that were charted with
// unrolled grids hold at least kGridShareForChoice of the triangles, the
// charts of every model with those models' unrolled charts; else empty.
// grown, grownOnAxes (when given): the same with the curved models' cone
// charts, about their seeds' normals and about the box directions.
// smallOnAxes (when given): the same with cone charts about the box
// directions in the smaller squares.
constexpr double kGridShareForChoice = 0.25;
constexpr float kCurvedShareForUnroll = 0.5f;
// A cone chart's side is at most this share of its planned map's.
constexpr float kConeChartMapShare = 0.125f;
// The smaller squares' side, as a share of kConeChartMapShare.
constexpr float kSmallConeChartShare = 0.72f;
int UnwrapModels(const InputStageParam& param, ChartList& charts,
                 const std::vector<ref_pointer<LightMapedModel>>& models, ChartList* boxOnly = nullptr,
                 ChartList* unrolled = nullptr, ChartList* grown = nullptr, ChartList* grownOnAxes = nullptr,
                 ChartList* smallOnAxes = nullptr);

// ---- steps, for the unwrapper and its tests ---------------------------------------

// The box face (0..5) whose direction is closest to the normal; equal angles
// go to the lower face, a zero or non-finite normal to face 0.
int BoxFaceOfNormal(const VERTEX3D& normal);
// Some directed edge of a equals a directed edge of b taken the other way
// (positions compared exactly).
bool IsEdgeNeighbour(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b);
// The shared edge is at least threshold × the longest edge of a and b;
// always true for a threshold ≤ 0.
bool IsSharedEdgeLongEnough(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b, float threshold);
// Turns the flat coordinates about the origin to the angle (searched in
// steps of 45° then 2.5°, then along the edges of their convex hull) whose
// bounding box is smallest; a list that fills more than 80 % of its box
// stays as it is.
void OptimizeChartRotation(std::vector<VERTEX2D>& coords);

// Cuts flat, turned charts that fill less than kSparseChartFill of their
// bounding box (a band that curves, a ring), and strips more than
// kLongChartAspect times longer than wide and longer than kLongChartSides ×
// minSide, across the longer side of the box, at the median of the
// triangles' area, until each part fills its box and is no such strip, or
// is shorter than minSide (world units), or holds one triangle; each part
// is turned on its own. The parts keep their flat coordinates, so a chart
// free of overlap gives parts free of overlap. Returns the number of
// charts added.
constexpr float kSparseChartFill = 0.5f;
constexpr float kLongChartAspect = 6.0f;
constexpr float kLongChartSides = 6.0f;
int SplitSparseCharts(ChartList& charts, float minSide);
// The chart's thin-chart stretch or small-chart enlargement from its flat
// coordinates (which set m_min/m_max); true when the chart was enlarged.
bool ComputeChartScales(const InputStageParam& param, ADJACENT_TRIANGLE_GROUP& chart);
