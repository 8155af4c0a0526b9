#pragma once
// The records of lightmap UV unwrapping and chart packing.
//
//   TRIANGLE_INDEX          one triangle of a model with its world corners
//                           and normal
//   ADJACENT_TRIANGLE_GROUP one chart: edge-connected triangles of similar
//                           orientation, their flat coordinates (three per
//                           member, in member order) and, once packed, their
//                           place and lightmap UVs
//   helpers                 triangle area and bounds of a coordinate list
//
// Ownership: a chart holds its triangles; a triangle points at its model
// without owning it, so the models must outlive the charts.

#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

class LightMapedModel;

class TRIANGLE_INDEX : public Refobj {
 public:
  // Reads the triangle's corners through the model and takes them to world
  // space; without model, or when the corners cannot be read, the triangle
  // is not valid (and keeps zero corners and normal).
  TRIANGLE_INDEX(int index, LightMapedModel* model);

  // E_FAIL when not valid.
  HRESULT GetTriangleNormal(VERTEX3D* out) const;
  HRESULT GetTriangleWorldCoords(VERTEX3D* a, VERTEX3D* b, VERTEX3D* c) const;

  int m_nIndex;
  // normalize(normalize(c2 - c0) x normalize(c1 - c0)): the face assignment
  // and the normal comparisons of the unwrapper use this direction.
  VERTEX3D m_normal;
  VERTEX3D m_corners[3];  // rewritten in place when the chart is aligned
  bool m_bValid = false;
  LightMapedModel* m_pmodel;  // not owned
};

using TriangleList = std::vector<ref_pointer<TRIANGLE_INDEX>>;

class ADJACENT_TRIANGLE_GROUP : public Refobj {
 public:
  // Appends the triangle and adds its normal (when valid) to the sum.
  void AddTriangle(ref_pointer<TRIANGLE_INDEX> triangle);
  // Empties the members, the flat coordinates and the UVs; zero normal sum.
  void ClearTriangles();

  // ---- unwrapping --------------------------------------------------------
  TriangleList m_triangles;
  VERTEX3D m_normalSum;
  int m_BoxFaceType = -1;               // 0..5, the box face of the chart
  // The flat coordinates were laid out as the chart grew (an unrolled grid,
  // GridCharts.h; a cone chart, ConeCharts.h): the chart is neither turned
  // to its face nor projected.
  bool m_bUnrolled = false;
  std::vector<VERTEX2D> m_planarCoords;  // world units
  VERTEX2D m_min;
  VERTEX2D m_max;
  float m_fScale = 1.0f;   // enlargement of small charts
  float m_fScaleU = 1.0f;  // stretch of thin charts, first coordinate
  float m_fScaleV = 1.0f;  // second coordinate

  // ---- packing -----------------------------------------------------------
  std::vector<VERTEX2D> m_scaledCoords;
  std::vector<VERTEX2D> m_lightmapUVs;
  VERTEX2D m_packPos;
  int m_bRotated = 0;
  int m_bInCorner = 0;
  float m_fArea = -1.0f;
  float m_fMaxSide = -1.0f;
};

using ChartList = std::vector<ref_pointer<ADJACENT_TRIANGLE_GROUP>>;

// Sum of the triangle areas of consecutive triples of the list taken as
// points (x, y, 0).
float CoordTriangleArea(const std::vector<VERTEX2D>& coords);
// Per-coordinate minimum and maximum; (+FLT_MAX, +FLT_MAX) and (-FLT_MAX,
// -FLT_MAX) for an empty list.
void CoordBounds(const std::vector<VERTEX2D>& coords, VERTEX2D& min, VERTEX2D& max);
// The corners of the points' convex hull, counter-clockwise, without
// collinear ones (monotone chain).
std::vector<VERTEX2D> ConvexHull(std::vector<VERTEX2D> points);
