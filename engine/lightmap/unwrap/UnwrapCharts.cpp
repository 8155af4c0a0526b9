#include "lightmap/unwrap/UnwrapCharts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "lightmap/data/LightMapedModel.h"

// ---- TRIANGLE_INDEX -----------------------------------------------------------

TRIANGLE_INDEX::TRIANGLE_INDEX(int index, LightMapedModel* model) : m_nIndex(index), m_pmodel(model) {
  if (model == nullptr) return;
  VERTEX3D c[3];
  if (model->getTriangleVertex(index, &c[0], &c[1], &c[2]) != S_OK) {
    std::printf("TRIANGLE_INDEX::TRIANGLE_INDEX::GetTriangleWorldCoords() : getTriangleVertex failed\n");
    return;
  }
  m_bValid = true;
  for (int i = 0; i < 3; ++i) model->localToWorld(&c[i], &m_corners[i]);
  VERTEX3D e1 = m_corners[2] - m_corners[0];
  VERTEX3D e2 = m_corners[1] - m_corners[0];
  e1.normalize();
  e2.normalize();
  m_normal = e1 ^ e2;
  m_normal.normalize();
}

HRESULT TRIANGLE_INDEX::GetTriangleNormal(VERTEX3D* out) const {
  if (!m_bValid) return E_FAIL;
  *out = m_normal;
  return S_OK;
}

HRESULT TRIANGLE_INDEX::GetTriangleWorldCoords(VERTEX3D* a, VERTEX3D* b, VERTEX3D* c) const {
  *a = m_corners[0];
  *b = m_corners[1];
  *c = m_corners[2];
  return S_OK;
}

// ---- ADJACENT_TRIANGLE_GROUP --------------------------------------------------

void ADJACENT_TRIANGLE_GROUP::AddTriangle(ref_pointer<TRIANGLE_INDEX> triangle) {
  if (!triangle) return;
  if (triangle->m_bValid) m_normalSum += triangle->m_normal;
  m_triangles.push_back(std::move(triangle));
}

void ADJACENT_TRIANGLE_GROUP::ClearTriangles() {
  m_triangles.clear();
  m_planarCoords.clear();
  m_lightmapUVs.clear();
  m_normalSum = VERTEX3D();
}

// ---- coordinate lists -----------------------------------------------------------

// Twice-signed areas are summed in double: the value equals the corners'
// triangle area (as ComputeAreaForTriangle would give) without its square
// roots, and stays exact for slivers.
float CoordTriangleArea(const std::vector<VERTEX2D>& coords) {
  double sum = 0.0;
  for (size_t i = 0; i + 2 < coords.size(); i += 3) {
    const double ax = coords[i + 1].x - static_cast<double>(coords[i].x);
    const double ay = coords[i + 1].y - static_cast<double>(coords[i].y);
    const double bx = coords[i + 2].x - static_cast<double>(coords[i].x);
    const double by = coords[i + 2].y - static_cast<double>(coords[i].y);
    const double twice = ax * by - ay * bx;
    if (std::isfinite(twice)) sum += std::fabs(twice);
  }
  return static_cast<float>(0.5 * sum);
}

void CoordBounds(const std::vector<VERTEX2D>& coords, VERTEX2D& min, VERTEX2D& max) {
  min = VERTEX2D(FLT_MAX, FLT_MAX);
  max = VERTEX2D(-FLT_MAX, -FLT_MAX);
  for (const VERTEX2D& p : coords) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
}

std::vector<VERTEX2D> ConvexHull(std::vector<VERTEX2D> points) {
  std::sort(points.begin(), points.end(),
            [](const VERTEX2D& a, const VERTEX2D& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const VERTEX2D& a, const VERTEX2D& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  auto cross = [](const VERTEX2D& o, const VERTEX2D& a, const VERTEX2D& b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
  };
  std::vector<VERTEX2D> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}
