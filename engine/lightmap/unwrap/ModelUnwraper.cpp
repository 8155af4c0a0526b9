// Sections: neighbour tests; face assignment and chart growing; alignment
// and projection; orientation; the model's build; UnwrapModels with the
// chart scales.

#include "lightmap/unwrap/ModelUnwraper.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "foundation/math/MathLib.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/unwrap/ChartMerge.h"
#include "lightmap/unwrap/ChartSplit.h"
#include "lightmap/unwrap/ConeCharts.h"
#include "lightmap/unwrap/GridCharts.h"

namespace {

constexpr float kChartAngle = 0.3926991f;  // 22.5° in radians
// Pairs of triangles looked at along one edge shared by many (a fan of
// degenerate triangles); past it the edge joins nothing, which is always safe.
constexpr size_t kMaxPairsPerEdge = 4096;

bool Finite(const VERTEX3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- union-find over the triangles of one model -------------------------------------

class DisjointSets {
 public:
  explicit DisjointSets(size_t n) : m_parent(n) { std::iota(m_parent.begin(), m_parent.end(), 0u); }
  uint32_t Find(uint32_t a) {
    while (m_parent[a] != a) a = m_parent[a] = m_parent[m_parent[a]];
    return a;
  }
  // The smaller root survives, so a set's root is its first triangle.
  void Join(uint32_t a, uint32_t b) {
    a = Find(a), b = Find(b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    m_parent[a] = b;
  }

 private:
  std::vector<uint32_t> m_parent;
};

// One identifier per distinct world position (bits compared, -0 as +0).
struct PointBits {
  uint32_t v[3];
  bool operator==(const PointBits& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
};
struct PointBitsHash {
  size_t operator()(const PointBits& p) const {
    uint64_t h = p.v[0] * 0x9E3779B97F4A7C15ull;
    h ^= (p.v[1] + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (p.v[2] + 0x165667B19E3779F9ull) * 0x85EBCA77C2B2AE63ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

PointBits BitsOf(const VERTEX3D& p) {
  PointBits b;
  for (int i = 0; i < 3; ++i) {
    const float f = p[i] == 0.0f ? 0.0f : p[i];
    std::memcpy(&b.v[i], &f, 4);
  }
  return b;
}

// An edge of a triangle: the undirected key of its two corner identifiers
// and whether it runs from the larger to the smaller.
struct EdgeEntry {
  uint64_t key;
  uint32_t triangle;
  uint16_t reversed;
  uint16_t corner;  // the edge runs from this corner of the triangle
  bool operator<(const EdgeEntry& o) const { return key != o.key ? key < o.key : triangle < o.triangle; }
};

}  // namespace

// ---- neighbour tests ----------------------------------------------------------------

bool IsEdgeNeighbour(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a.m_corners[i] == b.m_corners[(j + 1) % 3] && a.m_corners[(i + 1) % 3] == b.m_corners[j]) return true;
  return false;
}

bool IsSharedEdgeLongEnough(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b, float threshold) {
  if (threshold <= 0.0f) return true;
  VERTEX3D shared[2];
  int count = 0;
  for (int i = 0; i < 3 && count < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a.m_corners[i] == b.m_corners[j]) {
        shared[count++] = a.m_corners[i];
        break;
      }
    }
  }
  if (count == 0) return false;
  const float len = (shared[0] - shared[1]).length();
  float longest = 0.0f;
  for (const TRIANGLE_INDEX* t : {&a, &b})
    for (int i = 0; i < 3; ++i) longest = std::max(longest, (t->m_corners[i] - t->m_corners[(i + 1) % 3]).length());
  return !(threshold > len / longest);
}

int BoxFaceOfNormal(const VERTEX3D& n) {
  if (!Finite(n)) return 0;
  // acos falls as the dot product rises: the largest dot is the smallest
  // angle; the strict comparison keeps the lower face on equal angles.
  const float dots[6] = {n.x, -n.x, n.y, -n.y, n.z, -n.z};
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (dots[i] > dots[best]) best = i;
  return best;
}

// ---- face assignment and chart growing -------------------------------------------------

CModelUnwraper_Box::CModelUnwraper_Box(LightMapedModel* model, InputStageParam* param)
    : CModelUnwraper(model, param) {
  InitFaces();
}

void CModelUnwraper_Box::InitFaces() {
  m_faces[0] = VERTEX3D(1, 0, 0);
  m_faces[1] = VERTEX3D(-1, 0, 0);
  m_faces[2] = VERTEX3D(0, 1, 0);
  m_faces[3] = VERTEX3D(0, -1, 0);
  m_faces[4] = VERTEX3D(0, 0, 1);
  m_faces[5] = VERTEX3D(0, 0, -1);
}

// Where a curved surface passes from one box face to the next, the
// triangles of its tessellation go to either face by a hair's difference in
// their normals (a bump, the two halves of a quad): the border between the
// two charts is a saw, with islands of one face in the other, and every
// tooth and island costs a band of padding around it in the map. So the
// face of a triangle of a smooth surface is that of the mean normal of its
// neighbourhood (its normal averaged with those of its smooth neighbours,
// see the pairs of BuildAndSortAdjacentGroup, kBorderRounds times over: the
// weights spread a few rings out), and then a triangle most of whose smooth
// neighbours lie on another face goes over to it, in a few passes; either
// only where the triangle's own normal lies within kBorderTilt of the new
// face's direction (a corner where three faces meet lies within 54.7° of
// each), so that no triangle is projected at a grazing angle. Creases
// sharper than the chart angle join no smooth neighbours, so flat-faced
// solids keep their faces.
namespace {

// The neighbours of each of n triangles, from a list of neighbour pairs:
// those of t are next[start[t] .. start[t + 1]).
struct NeighbourLists {
  std::vector<uint32_t> start, next;
  NeighbourLists(size_t n, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) : start(n + 1, 0) {
    for (const auto& [a, b] : pairs) ++start[a + 1], ++start[b + 1];
    for (size_t t = 0; t < n; ++t) start[t + 1] += start[t];
    next.resize(start[n]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [a, b] : pairs) next[fill[a]++] = b, next[fill[b]++] = a;
  }
};

constexpr float kBorderTilt = 1.0471976f;  // 60°
constexpr int kBorderRounds = 30;
constexpr int kBorderPasses = 4;

float FaceDot(const VERTEX3D& n, int face) {
  const float v = face < 2 ? n.x : face < 4 ? n.y : n.z;
  return face % 2 ? -v : v;
}

void StraightenFaceBorders(const TriangleList& triangles, const std::vector<std::pair<uint32_t, uint32_t>>& smooth,
                           std::vector<int>& face) {
  const size_t n = triangles.size();
  const NeighbourLists near(n, smooth);
  const std::vector<uint32_t>& start = near.start;
  const std::vector<uint32_t>& next = near.next;
  if (next.empty()) return;
  const float minDot = std::cos(kBorderTilt);
  // The neighbourhood's mean normal: each round adds the neighbours' means
  // to a triangle's own, normalised.
  std::vector<VERTEX3D> mean(n);
  for (size_t t = 0; t < n; ++t) mean[t] = triangles[t]->m_bValid ? triangles[t]->m_normal : VERTEX3D();
  AverageNormals(mean, start, next, kBorderRounds);
  for (size_t t = 0; t < n; ++t) {
    if (!triangles[t]->m_bValid || start[t + 1] == start[t]) continue;
    const int f = BoxFaceOfNormal(mean[t]);
    if (FaceDot(triangles[t]->m_normal, f) >= minDot) face[t] = f;
  }
  for (int pass = 0; pass < kBorderPasses; ++pass) {
    bool changed = false;
    for (size_t t = 0; t < n; ++t) {
      if (start[t + 1] - start[t] < 2) continue;
      int count[6] = {};
      for (uint32_t k = start[t]; k < start[t + 1]; ++k) ++count[face[next[k]]];
      int best = face[t];
      for (int f = 0; f < 6; ++f)
        if (count[f] > count[best]) best = f;
      if (best == face[t] || count[best] < 2) continue;
      if (FaceDot(triangles[t]->m_normal, best) < minDot) continue;
      face[t] = best;
      changed = true;
    }
    if (!changed) break;
  }
}

}  // namespace

// Two triangles of one face join when they are edge neighbours over a long
// enough edge and their normals lie within 22.5°; a chart is a connected set
// of such joins. The pairs are found through a sorted list of edges, so the
// cost grows with n log n whatever the number of charts.
HRESULT CModelUnwraper_Box::BuildAndSortAdjacentGroup(const TriangleList& triangles) {
  m_groups.clear();
  const size_t n = triangles.size();
  std::vector<int> face(n, 0);
  std::unordered_map<PointBits, uint32_t, PointBitsHash> ids;
  ids.reserve(n * 2);
  std::vector<EdgeEntry> edges;
  edges.reserve(3 * n);
  for (size_t t = 0; t < n; ++t) {
    const TRIANGLE_INDEX& tri = *triangles[t];
    face[t] = BoxFaceOfNormal(tri.m_bValid ? tri.m_normal : VERTEX3D());
    if (!tri.m_bValid || !Finite(tri.m_corners[0]) || !Finite(tri.m_corners[1]) || !Finite(tri.m_corners[2])) continue;
    uint32_t corner[3];
    for (int k = 0; k < 3; ++k)
      corner[k] = ids.emplace(BitsOf(tri.m_corners[k]), static_cast<uint32_t>(ids.size())).first->second;
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = corner[k], b = corner[(k + 1) % 3];
      if (a == b) continue;
      const uint32_t lo = std::min(a, b), hi = std::max(a, b);
      edges.push_back({(static_cast<uint64_t>(lo) << 32) | hi, static_cast<uint32_t>(t),
                       static_cast<uint16_t>(a > b ? 1 : 0), static_cast<uint16_t>(k)});
    }
  }
  std::sort(edges.begin(), edges.end());

  const float tolerance = m_pParam ? m_pParam->JoinRatio : 0.0f;
  const float minDot = std::cos(kChartAngle);
  // The pairs of triangles that may join: edge neighbours of one winding
  // over a long enough edge whose normals lie within the chart angle.
  std::vector<std::pair<uint32_t, uint32_t>> smooth;
  smooth.reserve(3 * n / 2);
  // The same over edges of exactly two triangles, slot by slot, for the
  // grid charts.
  std::vector<int64_t> across(m_bGridCharts ? 3 * n : 0, -1);
  const float gridDot = std::cos(kGridLinkAngle);
  // The same up to the sharpest crease an unrolled grid crosses.
  std::vector<int64_t> unrollAcross(m_bUnrollGrids ? 3 * n : 0, -1);
  const float unrollDot = std::cos(kGridUnrollCrease);
  // Smooth neighbours for cone charts.
  std::vector<std::pair<uint32_t, uint32_t>> conePairs, touchPairs;
  const float coneDot = std::cos(kConeLinkAngle);
  // Triangles that bend against a smooth neighbour (a curved surface).
  std::vector<char> curved(n, 0);
  const float curvedDot = std::cos(0.0174533f);  // 1°
  // The same by a quarter of a degree (a finely subdivided sphere).
  std::vector<char> bent(n, 0);
  const float bentDot = std::cos(0.0043633f);
  for (size_t run = 0; run < edges.size();) {
    size_t end = run + 1;
    while (end < edges.size() && edges[end].key == edges[run].key) ++end;
    size_t pairs = 0;
    for (size_t i = run; i < end && pairs < kMaxPairsPerEdge; ++i) {
      for (size_t j = i + 1; j < end && pairs < kMaxPairsPerEdge; ++j, ++pairs) {
        const uint32_t a = edges[i].triangle, b = edges[j].triangle;
        if (edges[i].reversed == edges[j].reversed || a == b) continue;
        const TRIANGLE_INDEX& ta = *triangles[a];
        const TRIANGLE_INDEX& tb = *triangles[b];
        if (tolerance > 0.0f && !IsSharedEdgeLongEnough(ta, tb, tolerance)) continue;
        const float dot = ta.m_normal * tb.m_normal;
        if (minDot <= dot) smooth.emplace_back(a, b);
        if (m_bConeCharts && coneDot <= dot) conePairs.emplace_back(a, b);
        if (m_bConeCharts) touchPairs.emplace_back(a, b);
        if (minDot <= dot && dot < curvedDot) curved[a] = curved[b] = 1;
        if (minDot <= dot && dot < bentDot) bent[a] = bent[b] = 1;
        if (end - run == 2 && !unrollAcross.empty() && unrollDot <= dot) {
          unrollAcross[3 * a + edges[i].corner] = 3 * static_cast<int64_t>(b) + edges[j].corner;
          unrollAcross[3 * b + edges[j].corner] = 3 * static_cast<int64_t>(a) + edges[i].corner;
        }
        if (end - run == 2 && !across.empty() && gridDot <= dot) {
          across[3 * a + edges[i].corner] = 3 * static_cast<int64_t>(b) + edges[j].corner;
          across[3 * b + edges[j].corner] = 3 * static_cast<int64_t>(a) + edges[i].corner;
        }
      }
    }
    run = end;
  }
  m_fCurvedShare = n > 0 ? static_cast<float>(std::count(curved.begin(), curved.end(), 1)) / n : 0.0f;
  m_fBentShare = n > 0 ? static_cast<float>(std::count(bent.begin(), bent.end(), 1)) / n : 0.0f;
  // Curved grids take charts that follow their rows; box projection charts
  // the rest.
  StraightenFaceBorders(triangles, smooth, face);
  std::vector<char> inGrid(n, 0);
  // Unrolled grids (charts of curved meshes laid out along their rows,
  // across creases), each within its share of the planned map.
  const float texel = m_pParam && m_pParam->TexelArea > 0.0f ? std::sqrt(m_pParam->TexelArea) : 0.0f;
  float unrollSide = 0.0f;
  if (m_bUnrollGrids)
    unrollSide = texel > 0.0f && m_pParam->LightmapSize > 0
                     ? kGridUnrollMapShare * static_cast<float>(m_pParam->LightmapSize) * texel
                     : FLT_MAX;
  if (m_bConeCharts) {
    const NeighbourLists near(n, conePairs), touch(n, touchPairs);
    const float side = texel > 0.0f && m_pParam->LightmapSize > 0
                           ? (m_bSmallCones ? kSmallConeChartShare : 1.0f) * kConeChartMapShare *
                                 static_cast<float>(m_pParam->LightmapSize) * texel
                           : FLT_MAX;
    for (ConeChart& cone : GrowConeCharts(triangles, near.start, near.next, touch.start, touch.next, side, m_bConeAlongAxes)) {
      ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
      for (uint32_t t : cone.triangles) {
        chart->AddTriangle(triangles[t]);
        inGrid[t] = 1;
      }
      chart->m_BoxFaceType = BoxFaceOfNormal(cone.normal);
      chart->m_normalSum = cone.normal;
      chart->m_planarCoords.swap(cone.coords);
      chart->m_bUnrolled = true;
      m_groups.push_back(chart);
      ++m_nConeCharts;
    }
  }
  const std::vector<int64_t>& links = m_bUnrollGrids ? unrollAcross : across;
  if (!links.empty()) {
    for (GridChart& grid : GrowGridCharts(triangles, links, face, unrollSide)) {
      ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
      for (uint32_t t : grid.triangles) {
        chart->AddTriangle(triangles[t]);
        inGrid[t] = 1;
      }
      chart->m_BoxFaceType = grid.face;
      if (m_bUnrollGrids) {
        chart->m_planarCoords.swap(grid.coords);
        chart->m_bUnrolled = true;
      }
      if (!grid.alongMean) chart->m_normalSum = m_faces[grid.face];
      m_groups.push_back(chart);
      ++m_nGridCharts;
      m_nGridTriangles += grid.triangles.size();
    }
  }
  DisjointSets sets(n);
  for (const auto& [a, b] : smooth)
    if (face[a] == face[b] && !inGrid[a] && !inGrid[b]) sets.Join(a, b);

  // Charts face by face, each face's charts in the order of their first
  // triangle, members in model order.
  std::vector<int> chartOf(n, -1);
  std::vector<ref_pointer<ADJACENT_TRIANGLE_GROUP>> byRoot;
  for (int f = 0; f < 6; ++f) {
    for (size_t t = 0; t < n; ++t) {
      if (face[t] != f || inGrid[t]) continue;
      const uint32_t root = sets.Find(static_cast<uint32_t>(t));
      if (chartOf[root] < 0) {
        chartOf[root] = static_cast<int>(m_groups.size());
        ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
        chart->m_BoxFaceType = f;
        m_groups.push_back(chart);
      }
      m_groups[chartOf[root]]->AddTriangle(triangles[t]);
    }
  }

  for (auto& group : m_groups)
    if (!group->m_bUnrolled) AlignGroupToFace(*group);
  return 0;
}

// ---- alignment and projection ------------------------------------------------------------

void CModelUnwraper_Box::AlignGroupToFace(ADJACENT_TRIANGLE_GROUP& group) {
  if (group.m_BoxFaceType < 0 || group.m_BoxFaceType > 5) {
    // Reported, never asked: the unwrapper may run inside a bake.
    std::printf("group.m_BoxFaceType<0\n");
    return;
  }
  VERTEX3D& mean = group.m_normalSum;
  mean.normalize();
  if (!Finite(mean) || mean.isZero()) return;
  MATH_LIB::Quat q;
  q.makeRotate(mean, m_faces[group.m_BoxFaceType]);
  MATH_LIB::Matrixd turn;
  turn.setRotate(q);
  for (auto& tri : group.m_triangles)
    for (VERTEX3D& c : tri->m_corners) c = turn.preMult(c);
}

HRESULT CModelUnwraper::ConvertWorldToUv(ADJACENT_TRIANGLE_GROUP* chart, std::vector<VERTEX2D>* out) {
  for (const auto& tri : chart->m_triangles) {
    if (!tri->m_bValid) {
      std::printf("pack(): GetTriangleWorldCoords failed\n");
      return E_FAIL;
    }
  }
  VERTEX3D n = chart->m_normalSum;
  n.normalize();
  chart->m_normalSum = n;
  // The face's axis; the mean normal's dominant axis names the same one
  // except on exact ties, where the face keeps the chart off its edge.
  int axis = chart->m_BoxFaceType >= 0 && chart->m_BoxFaceType <= 5 ? chart->m_BoxFaceType / 2 : -1;
  if (axis < 0) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az) axis = 0;
    else if (ay >= ax && ay >= az) axis = 1;
    else if (az >= ax && az >= ay) axis = 2;
    else {
      std::printf("PLANE_UNDEF\n");
      return E_FAIL;
    }
  }
  out->clear();
  out->reserve(3 * chart->m_triangles.size());
  for (const auto& tri : chart->m_triangles) {
    for (const VERTEX3D& c : tri->m_corners) {
      if (axis == 0) out->emplace_back(c.y, c.z);
      else if (axis == 1) out->emplace_back(c.x, c.z);
      else out->emplace_back(c.x, c.y);
    }
  }
  return 0;
}

// ---- orientation ----------------------------------------------------------------------------

namespace {

// The bounding-box area of the list turned by the matrix of angle (as
// Matrixd::rotate about z, points (x, y, 0) as row vectors).
struct Turn {
  float c0, c1, c4, c5;
  explicit Turn(float angle) {
    const MATH_LIB::Matrixd m = MATH_LIB::Matrixd::rotate(angle, 0.0f, 0.0f, 1.0f);
    c0 = m[0], c1 = m[1], c4 = m[4], c5 = m[5];
  }
  VERTEX2D operator()(const VERTEX2D& p) const { return {p.x * c0 + p.y * c4, p.x * c1 + p.y * c5}; }
};

float BoxMeasure(const std::vector<VERTEX2D>& coords, const Turn* turn) {
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (const VERTEX2D& p0 : coords) {
    const VERTEX2D p = turn ? (*turn)(p0) : p0;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  return std::fabs((maxX - minX) * (maxY - minY));
}

}  // namespace

void OptimizeChartRotation(std::vector<VERTEX2D>& coords) {
  if (coords.empty()) return;
  float best = BoxMeasure(coords, nullptr);
  if (CoordTriangleArea(coords) / best > 0.8f) return;
  float bestAngle = 0.0f;
  for (float a = 0.785398f; a < 3.1415927f; a = static_cast<float>(a + 0.7853981633974483)) {
    const Turn turn(a);
    const float m = BoxMeasure(coords, &turn);
    if (m < best) best = m, bestAngle = a;
  }
  // The window moves on with every improvement; the step count is bounded
  // so that rounding noise cannot keep it going.
  float a = bestAngle - 0.3926991f;
  for (int step = 0; step < 400; ++step) {
    a += 0.0436332f;
    const Turn turn(a);
    const float m = BoxMeasure(coords, &turn);
    if (m < best) best = m, bestAngle = a;
    if (!(static_cast<double>(bestAngle) + 0.3926991 >= static_cast<double>(a))) break;
  }
  // The smallest box has a side along an edge of the convex hull: a long
  // thin chart lying between two steps of the search is turned exactly.
  const std::vector<VERTEX2D> hull = ConvexHull(coords);
  for (size_t i = 0; i < hull.size(); ++i) {
    const VERTEX2D& p = hull[i];
    const VERTEX2D& q = hull[(i + 1) % hull.size()];
    const float angle = -std::atan2(q.y - p.y, q.x - p.x);
    const Turn turn(angle);
    const float m = BoxMeasure(hull, &turn);
    if (m < best * (1.0f - 1e-4f)) best = m, bestAngle = angle;
  }
  if (bestAngle == 0.0f) return;
  const Turn turn(bestAngle);
  for (VERTEX2D& p : coords) p = turn(p);
}

// ---- sparse charts -------------------------------------------------------------------------

namespace {

// A cut by the triangles' centres runs through the rows of a tessellation:
// of the two triangles of a quad on the cut line one goes to either side,
// and every row leaves a spike of one triangle jutting out of each part,
// with its band of padding in the map. A triangle of the flat chart most of
// whose edge neighbours lie on the other side of the cut goes over to it,
// and so does one with as many on either side whose neighbour across its
// longest edge (the other half of its quad) lies on the other side, in a few
// passes, as long as both sides keep a triangle.
void StraightenCut(const std::vector<VERTEX2D>& p, size_t n, std::vector<char>& side) {
  struct Edge {
    std::array<uint32_t, 4> key;
    uint32_t slot;  // 3 × triangle + edge
    bool operator<(const Edge& o) const { return key != o.key ? key < o.key : slot < o.slot; }
  };
  auto bits = [](float f) {
    uint32_t b;
    f = f == 0.0f ? 0.0f : f;
    std::memcpy(&b, &f, 4);
    return b;
  };
  std::vector<Edge> edges;
  edges.reserve(3 * n);
  std::vector<int> longest(n, 0);  // each triangle's longest edge
  for (size_t t = 0; t < n; ++t) {
    float best = -1.0f;
    for (int k = 0; k < 3; ++k) {
      const VERTEX2D& a = p[3 * t + k];
      const VERTEX2D& b = p[3 * t + (k + 1) % 3];
      const float length = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      if (length > best) best = length, longest[t] = k;
      std::array<uint32_t, 2> pa{bits(a.x), bits(a.y)}, pb{bits(b.x), bits(b.y)};
      if (pb < pa) std::swap(pa, pb);
      edges.push_back({{pa[0], pa[1], pb[0], pb[1]}, static_cast<uint32_t>(3 * t + k)});
    }
  }
  std::sort(edges.begin(), edges.end());
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // The neighbour across the longest edge: the other half of a quad.
  std::vector<int64_t> mate(n, -1);
  for (size_t run = 0; run < edges.size();) {
    size_t end = run + 1;
    while (end < edges.size() && edges[end].key == edges[run].key) ++end;
    const uint32_t a = edges[run].slot / 3, b = edges[run + 1 < end ? run + 1 : run].slot / 3;
    if (end - run == 2 && a != b) {
      pairs.emplace_back(a, b);
      if (static_cast<uint32_t>(longest[a]) == edges[run].slot % 3) mate[a] = b;
      if (static_cast<uint32_t>(longest[b]) == edges[run + 1].slot % 3) mate[b] = a;
    }
    run = end;
  }
  const NeighbourLists near(n, pairs);
  size_t count[2] = {0, 0};
  for (size_t t = 0; t < n; ++t) ++count[side[t] != 0];
  for (int pass = 0; pass < kBorderPasses; ++pass) {
    bool changed = false;
    for (size_t t = 0; t < n; ++t) {
      int same = 0, other = 0;
      for (uint32_t k = near.start[t]; k < near.start[t + 1]; ++k) (side[near.next[k]] == side[t] ? same : other)++;
      const int own = side[t] != 0;
      // A tie (a triangle on the chart's border) follows the other half of
      // its quad.
      const bool over = other > same ? other >= 2 : other == same && other > 0 && mate[t] >= 0 && side[mate[t]] != side[t];
      if (!over || count[own] <= 1) continue;
      side[t] = static_cast<char>(!own);
      --count[own], ++count[!own];
      changed = true;
    }
    if (!changed) break;
  }
}

// Splits one chart in two across the longer side of its bounds, or leaves
// the list empty when it should stay whole.
void SplitSparse(const ref_pointer<ADJACENT_TRIANGLE_GROUP>& chart, float minSide, ChartList& out) {
  const std::vector<VERTEX2D>& p = chart->m_planarCoords;
  const size_t n = std::min(chart->m_triangles.size(), p.size() / 3);
  if (n < 2) return;
  VERTEX2D lo, hi;
  CoordBounds(p, lo, hi);
  const float w = hi.x - lo.x, h = hi.y - lo.y;
  const float box = w * h;
  // A long strip (a limb, a rim) is cut as well: shorter pieces pack
  // side by side where one strip across the map leaves a band beside it.
  const bool strip = std::max(w, h) >= kLongChartAspect * std::min(w, h) && std::max(w, h) >= kLongChartSides * minSide;
  if (!(std::max(w, h) >= minSide) || !(box > 0.0f) || (!strip && CoordTriangleArea(p) >= kSparseChartFill * box))
    return;
  const bool alongX = w >= h;
  // Centres along the cut axis, with their areas.
  std::vector<std::pair<float, float>> at(n);
  double total = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const VERTEX2D& a = p[3 * i];
    const VERTEX2D& b = p[3 * i + 1];
    const VERTEX2D& c = p[3 * i + 2];
    const float centre = alongX ? (a.x + b.x + c.x) / 3.0f : (a.y + b.y + c.y) / 3.0f;
    const float area = 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    at[i] = {centre, std::isfinite(area) ? area : 0.0f};
    total += at[i].second;
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return at[a].first < at[b].first; });
  size_t cut = 0;
  double sum = 0.0;
  while (cut < n - 1 && (sum += at[order[cut]].second) < 0.5 * total) ++cut;
  ++cut;  // the first part holds order[0 .. cut)
  if (cut >= n) cut = n - 1;
  std::vector<char> first(n, 0);
  for (size_t k = 0; k < cut; ++k) first[order[k]] = 1;
  StraightenCut(p, n, first);
  for (int side = 1; side >= 0; --side) {
    ref_pointer<ADJACENT_TRIANGLE_GROUP> part = new ADJACENT_TRIANGLE_GROUP();
    part->m_BoxFaceType = chart->m_BoxFaceType;
    part->m_normalSum = chart->m_normalSum;
    for (size_t i = 0; i < n; ++i) {
      if (first[i] != side) continue;
      part->m_triangles.push_back(chart->m_triangles[i]);
      part->m_planarCoords.insert(part->m_planarCoords.end(), p.begin() + 3 * i, p.begin() + 3 * i + 3);
    }
    OptimizeChartRotation(part->m_planarCoords);
    CoordBounds(part->m_planarCoords, part->m_min, part->m_max);
    out.push_back(std::move(part));
  }
}

}  // namespace

int SplitSparseCharts(ChartList& charts, float minSide) {
  ChartList out;
  out.reserve(charts.size());
  int added = 0;
  std::vector<ref_pointer<ADJACENT_TRIANGLE_GROUP>> todo(charts.rbegin(), charts.rend());
  while (!todo.empty()) {
    ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = std::move(todo.back());
    todo.pop_back();
    ChartList parts;
    SplitSparse(chart, minSide, parts);
    if (parts.empty()) {
      out.push_back(std::move(chart));
      continue;
    }
    ++added;
    // Depth first: the parts take the chart's place in the order.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(std::move(*it));
  }
  charts.swap(out);
  return added;
}

// ---- the model's build -----------------------------------------------------------------------

HRESULT CModelUnwraper::BuildAndPack() {
  m_boxGroups.clear();
  m_unrolledGroups.clear();
  m_coneGroups.clear();
  m_axisConeGroups.clear();
  m_smallAxisConeGroups.clear();
  const HRESULT r = BuildFlatCharts();
  if (r != 0) return r;
  // A curved mesh may pack better with its grids unrolled: charted that way
  // as well, for the packer to choose.
  if (m_fCurvedShare >= kCurvedShareForUnroll && !m_bUnrollGrids && m_bGridCharts) {
    ChartList kept;
    kept.swap(m_groups);
    const size_t gridCharts = m_nGridCharts, gridTriangles = m_nGridTriangles;
    m_bUnrollGrids = true;
    // Offered only where some grid unrolled.
    if (BuildFlatCharts() == 0 && m_nGridCharts > 0) m_unrolledGroups.swap(m_groups);
    m_bUnrollGrids = false;
    m_groups.swap(kept);
    m_nGridCharts = gridCharts, m_nGridTriangles = gridTriangles;
  }
  // So may a curved mesh charted by cones of normals (ConeCharts.h).
  if (m_fBentShare >= kCurvedShareForUnroll && !m_bConeCharts && m_bGridCharts) {
    ChartList kept;
    kept.swap(m_groups);
    const size_t gridCharts = m_nGridCharts, gridTriangles = m_nGridTriangles;
    m_bConeCharts = true;
    m_bGridCharts = false;
    for (ChartList* out : {&m_coneGroups, &m_axisConeGroups, &m_smallAxisConeGroups}) {
      m_bConeAlongAxes = out != &m_coneGroups;
      m_bSmallCones = out == &m_smallAxisConeGroups;
      if (BuildFlatCharts() == 0 && m_nConeCharts > 0) out->swap(m_groups);
    }
    m_bConeAlongAxes = false;
    m_bSmallCones = false;
    m_bConeCharts = false;
    m_bGridCharts = true;
    m_groups.swap(kept);
    m_nGridCharts = gridCharts, m_nGridTriangles = gridTriangles;
  }
  if (m_nGridCharts == 0) return r;
  // Rows of a grid are the better border where the surface is a smooth
  // grid; where it is bumpy its rectangles stay small and box projection
  // may fill the map better: its charts are kept beside, for the packer to
  // choose.
  ChartList grid;
  grid.swap(m_groups);
  const size_t gridCharts = m_nGridCharts, gridTriangles = m_nGridTriangles;
  m_bGridCharts = false;
  if (BuildFlatCharts() == 0) m_boxGroups.swap(m_groups);
  m_bGridCharts = true;
  m_groups.swap(grid);
  m_nGridCharts = gridCharts, m_nGridTriangles = gridTriangles;
  return r;
}

HRESULT CModelUnwraper::BuildFlatCharts() {
  m_groups.clear();
  m_nGridCharts = 0;
  m_nGridTriangles = 0;
  m_nConeCharts = 0;
  TriangleList triangles;
  if (m_pSourceModel) {
    for (int i = 0; i < m_pSourceModel->getTriangleCount(); ++i) triangles.push_back(new TRIANGLE_INDEX(i, m_pSourceModel));
  }
  HRESULT r = BuildAndSortAdjacentGroup(triangles);
  if (r != 0) {
    std::printf("BuildAndSortAdjacentGroup failed\n");
    return r;
  }
  size_t projected = 0;
  for (; projected < m_groups.size(); ++projected) {
    ADJACENT_TRIANGLE_GROUP& chart = *m_groups[projected];
    if (chart.m_bUnrolled) continue;
    r = ConvertWorldToUv(&chart, &chart.m_planarCoords);
    if (r != 0) {
      std::printf("pack(): ConvertWorldToUv failed\n");
      break;
    }
  }
  // Charts are split before they are turned: the parts keep the projection
  // of their chart, and each part is turned on its own.
  ChartList flat(m_groups.begin(), m_groups.begin() + static_cast<std::ptrdiff_t>(projected));
  SplitOverlappingCharts(flat);
  for (auto& chart : flat) {
    OptimizeChartRotation(chart->m_planarCoords);
    CoordBounds(chart->m_planarCoords, chart->m_min, chart->m_max);
  }
  // Sparse charts waste most of their cell in the map; parts shorter than
  // 64 texels are not cut further (smaller parts lose more to their padding
  // than they save).
  if (m_pParam && m_pParam->TexelArea > 0.0f) {
    const float texel = std::sqrt(m_pParam->TexelArea);
    SplitSparseCharts(flat, 64.0f * texel);
    // Charts a few paddings across lose most of their cells to the padding:
    // they are joined to their neighbours.
    const float padding = static_cast<float>(std::max(m_pParam->Padding, 1)) * texel;
    // Slivers of a curved mesh (the rings that close onto the axis of a
    // turned surface, a scan's needles) join any neighbour; flat-faced
    // solids keep theirs, which are faces of mouldings and frames.
    const bool curved = m_bConeCharts || m_fCurvedShare >= kCurvedShareForUnroll || m_fBentShare >= kCurvedShareForUnroll;
    MergeSmallCharts(flat, kSmallChartPaddings * padding, padding,
                     curved ? kSliverChartTexels * m_pParam->TexelArea : 0.0f);
  }
  flat.insert(flat.end(), m_groups.begin() + static_cast<std::ptrdiff_t>(projected), m_groups.end());
  m_groups.swap(flat);
  return r;
}

// ---- UnwrapModels and the chart scales ---------------------------------------------------------

bool ComputeChartScales(const InputStageParam& param, ADJACENT_TRIANGLE_GROUP& chart) {
  const float area = CoordTriangleArea(chart.m_planarCoords);
  CoordBounds(chart.m_planarCoords, chart.m_min, chart.m_max);
  const float w = std::fabs(chart.m_max.x - chart.m_min.x), h = std::fabs(chart.m_max.y - chart.m_min.y);
  const float aspect = param.ThinChartRatio, stretch = param.ThinChartMaxStretch, texelArea = param.TexelArea;
  if (param.ThinChartOn && (h / w > aspect || w / h > aspect) && stretch > 0.0f && texelArea > 0.0f) {
    const float g = std::sqrt(texelArea) * 8.0f;  // eight texels
    if (g > w && w > 0.0f) chart.m_fScaleU = std::min(g / w, stretch);
    if (g > h && h > 0.0f) chart.m_fScaleV = std::min(g / h, stretch);
    return false;
  }
  if (param.SmallChartArea > area && area > 0.0f) {
    const float b = param.SmallChartScale;
    const float q = b * param.SmallChartArea / area;
    const float t = q > b * 2.0f ? b * 2.0f : q;
    chart.m_fScale = t < 1.0f ? 1.0f : t;
    return true;
  }
  return false;
}

int UnwrapModels(const InputStageParam& param, ChartList& charts, const std::vector<ref_pointer<LightMapedModel>>& models,
                 ChartList* boxOnly, ChartList* unrolled, ChartList* grown, ChartList* grownOnAxes,
                 ChartList* smallOnAxes) {
  InputStageParam own = param;
  std::vector<ref_pointer<CModelUnwraper>> unwrappers;
  unwrappers.reserve(models.size());
  for (const auto& model : models) unwrappers.push_back(new CModelUnwraper_Box(model.get(), &own));
  std::printf("unwraping...");
  charts.clear();
  if (boxOnly) boxOnly->clear();
  if (unrolled) unrolled->clear();
  if (grown) grown->clear();
  if (grownOnAxes) grownOnAxes->clear();
  if (smallOnAxes) smallOnAxes->clear();
  const int count = static_cast<int>(unwrappers.size());
  long long triangles = 0;
  for (const auto& model : models) triangles += model ? model->getTriangleCount() : 0;
  // A few thousand triangles are unwrapped faster than a team wakes.
#pragma omp parallel for schedule(dynamic, 1) if (count > 1 && triangles >= 4096)
  for (int i = 0; i < count; ++i) unwrappers[i]->BuildAndPack();
  size_t gridTriangles = 0, unrolledTriangles = 0, grownTriangles = 0, onAxesTriangles = 0, smallOnAxesTriangles = 0;
  for (size_t i = 0; i < unwrappers.size(); ++i) {
    const auto& u = unwrappers[i];
    charts.insert(charts.end(), u->m_groups.begin(), u->m_groups.end());
    gridTriangles += u->m_nGridTriangles;
    const size_t own = models[i] ? static_cast<size_t>(models[i]->getTriangleCount()) : 0;
    if (!u->m_unrolledGroups.empty()) unrolledTriangles += own;
    if (!u->m_coneGroups.empty()) grownTriangles += own;
    if (!u->m_axisConeGroups.empty()) onAxesTriangles += own;
    if (!u->m_smallAxisConeGroups.empty()) smallOnAxesTriangles += own;
  }
  // The alternative is worth a second pack only where grid charts hold a
  // good part of the group.
  if (boxOnly && static_cast<double>(gridTriangles) >= kGridShareForChoice * static_cast<double>(triangles)) {
    for (auto& u : unwrappers) {
      const ChartList& box = u->m_boxGroups.empty() ? u->m_groups : u->m_boxGroups;
      boxOnly->insert(boxOnly->end(), box.begin(), box.end());
    }
    for (auto& chart : *boxOnly) ComputeChartScales(param, *chart);
  }
  // The charts of every model with those of the given way where it was
  // charted so.
  auto offer = [&](ChartList* out, size_t share, ChartList CModelUnwraper::*way) {
    if (!out || !(static_cast<double>(share) >= kGridShareForChoice * static_cast<double>(triangles))) return;
    for (auto& u : unwrappers) {
      const ChartList& own = ((*u).*way).empty() ? u->m_groups : (*u).*way;
      out->insert(out->end(), own.begin(), own.end());
    }
    for (auto& chart : *out) ComputeChartScales(param, *chart);
  };
  offer(unrolled, unrolledTriangles, &CModelUnwraper::m_unrolledGroups);
  offer(grown, grownTriangles, &CModelUnwraper::m_coneGroups);
  offer(grownOnAxes, onAxesTriangles, &CModelUnwraper::m_axisConeGroups);
  offer(smallOnAxes, smallOnAxesTriangles, &CModelUnwraper::m_smallAxisConeGroups);
  int enlarged = 0;
  for (auto& chart : charts)
    if (ComputeChartScales(param, *chart)) ++enlarged;
  std::printf("scaled count %d all %d\n", enlarged, static_cast<int>(charts.size()));
  return 0;
}
