// Charts of curved meshes that are no grids: grown by cones of normals, few
// and large, flat without folds, with bounded stretch; creases beyond the
// link angle stay borders; welded and unwelded copies chart alike.

#include "lightmap/unwrap/ConeCharts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "lightmap/unwrap/ChartSplit.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"
#include "lightmap/unwrap/HeldOutTestScenes.h"
#include "lightmap/unwrap/ModelUnwraper.h"

namespace {

using lightmap_test::FakeModel;
using lightmap_test::Stretch;

std::vector<VERTEX3D> Corners(const ref_pointer<SGGeometryTri>& g) {
  g->ConvertToArrays();
  return g->Vertices();
}

// The model charted by cones alone.
ChartList ConeUnwrap(FakeModel& model, const InputStageParam& param) {
  InputStageParam own = param;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &own);
  u->m_bConeCharts = true;
  u->m_bGridCharts = false;
  EXPECT_EQ(u->BuildAndPack(), 0);
  EXPECT_GT(u->m_nConeCharts, 0u);
  return u->m_groups;
}

InputStageParam Unbounded() {
  InputStageParam p;
  p.JoinRatio = 0.1f;
  return p;
}

// Every triangle in one chart, none turned over or overlapping, every
// texel within the hard bound and nearly all within the cone's.
void ExpectFlatAndBounded(const ChartList& charts, const std::vector<VERTEX3D>& world, const char* what) {
  std::vector<int> chartOf(world.size() / 3, -1);
  size_t beyondCone = 0;
  const float cone = 1.0f / std::cos(kConeChartAngle), hard = 1.0f / std::cos(kConeChartHardAngle);
  for (size_t c = 0; c < charts.size(); ++c) {
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[c];
    EXPECT_FALSE(ChartOverlapsItself(chart)) << what;
    ASSERT_EQ(chart.m_planarCoords.size(), 3 * chart.m_triangles.size());
    int turned[2] = {0, 0};
    for (size_t i = 0; i < chart.m_triangles.size(); ++i) {
      const int t = chart.m_triangles[i]->m_nIndex;
      EXPECT_EQ(chartOf[t], -1) << what;
      chartOf[t] = static_cast<int>(c);
      const VERTEX2D* p = &chart.m_planarCoords[3 * i];
      const double twice = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
      ++turned[twice < 0.0];
      const float s = Stretch(&world[3 * t], p);
      EXPECT_LE(s, hard * 1.001f) << what << " triangle " << t;
      beyondCone += s > cone * 1.001f;
    }
    EXPECT_EQ(std::min(turned[0], turned[1]), 0) << what << ": a triangle turned over";
  }
  for (int c : chartOf) ASSERT_GE(c, 0) << what;
  EXPECT_LE(beyondCone, chartOf.size() / 50) << what;
}

TEST(ConeCharts, ASubdividedSphereFallsIntoAFewCapsFlatAndWithBoundedStretch) {
  const std::vector<VERTEX3D> world = Corners(held_out::Icosphere(4));  // 5,120 triangles
  FakeModel model(world);
  const ChartList charts = ConeUnwrap(model, Unbounded());
  // Caps of 60°: a dozen cover the sphere (box projection gives six
  // regions whose outlines fill their boxes poorly; here the count is
  // bounded from above, the caps are large).
  EXPECT_LE(charts.size(), 14u);
  size_t largest = 0;
  for (const auto& c : charts) largest = std::max(largest, c->m_triangles.size());
  EXPECT_GE(largest, world.size() / 3 / 8);
  ExpectFlatAndBounded(charts, world, "icosphere");
}

// A gently rolling sheet 4 × 4, jittered and flipped: no quad grid.
std::vector<VERTEX3D> RollingSheet() {
  held_out::SoupMesh m;
  m.Irregular([](float u, float v) {
    return VERTEX3D(4.0f * u, 4.0f * v, 0.2f * std::sin(3.0f * u) * std::cos(2.0f * v));
  }, 60, 60, false, false, 0.35f, 5);
  m.FlipEdges(0.3f, 2, 6);
  return Corners(m.Build());
}

// A planned map of mapSize texels across 2 units.
InputStageParam PlannedMap(int mapSize) {
  InputStageParam param = Unbounded();
  param.LightmapSize = mapSize;
  param.TexelArea = (2.0f / mapSize) * (2.0f / mapSize);
  param.Padding = 2;
  return param;
}

TEST(ConeCharts, AJitteredFlippedSurfaceGrowsIntoSquaresOfTheGivenSide) {
  const std::vector<VERTEX3D> world = RollingSheet();
  FakeModel model(world);
  // Squares of the map share of the planned map.
  const InputStageParam param = PlannedMap(256);
  const ChartList charts = ConeUnwrap(model, param);
  const float side = kConeChartMapShare * 2.0f;
  for (const auto& c : charts) {
    VERTEX2D lo, hi;
    CoordBounds(c->m_planarCoords, lo, hi);
    // Turned to its smallest box; small charts joined to their neighbours
    // may reach a little further than a square's diagonal.
    EXPECT_LE(std::max(hi.x - lo.x, hi.y - lo.y), 3.0f * side);
  }
  // A 4 × 4 sheet in squares of a side of 0.25: 256 and a few, not
  // thousands of slivers.
  EXPECT_LE(charts.size(), 300u);
  ExpectFlatAndBounded(charts, world, "sheet");
}

TEST(ConeCharts, ACreaseSharperThanTheLinkAngleStaysABorder) {
  // Two irregular flat halves meeting along x = 0 at 50°, within the cone
  // but beyond the link angle.
  const float bend = 50.0f * 3.14159265f / 180.0f;
  held_out::SoupMesh m;
  m.Irregular([=](float u, float v) {
    const float s = 2.0f * u - 1.0f;
    const VERTEX3D p = s < 0.0f ? VERTEX3D(s, 2.0f * v, 0.0f) : VERTEX3D(s * std::cos(bend), 2.0f * v, s * std::sin(bend));
    return p;
  }, 40, 40, false, false, 0.0f, 9);
  const std::vector<VERTEX3D> world = Corners(m.Build());
  FakeModel model(world);
  const ChartList charts = ConeUnwrap(model, Unbounded());
  for (const auto& c : charts) {
    int side[2] = {0, 0};
    for (const auto& t : c->m_triangles) {
      const VERTEX3D centre = (t->m_corners[0] + t->m_corners[1] + t->m_corners[2]) * (1.0f / 3.0f);
      ++side[centre.x > 0.0f];
    }
    EXPECT_EQ(std::min(side[0], side[1]), 0);
  }
  EXPECT_EQ(charts.size(), 2u);
}

TEST(ConeCharts, WeldedAndUnweldedCopiesChartAlike) {
  held_out::SoupMesh welded;
  held_out::RoundedBox(welded, VERTEX3D(0, 0, 0), VERTEX3D(1.0f, 0.6f, 0.4f), 0.1f, 0.04f, 0.35f, 3, false);
  welded.FlipEdges(0.3f, 1, 4);
  held_out::SoupMesh soup = welded;
  soup.Unweld();
  const ref_pointer<SGGeometryTri> a = welded.Build(), b = soup.Build();
  ASSERT_LT(a->Vertices().size(), b->Vertices().size());
  FakeModel ma(Corners(a)), mb(Corners(b));
  InputStageParam param = Unbounded();
  param.LightmapSize = 256;
  param.TexelArea = (1.5f / 256) * (1.5f / 256);
  param.Padding = 2;
  const ChartList ca = ConeUnwrap(ma, param), cb = ConeUnwrap(mb, param);
  ASSERT_EQ(ca.size(), cb.size());
  // About 70 squares of 0.19 on 2.5 square units, and the pieces of the
  // rounded edges.
  EXPECT_LE(ca.size(), 160u);
  for (size_t c = 0; c < ca.size(); ++c) {
    ASSERT_EQ(ca[c]->m_triangles.size(), cb[c]->m_triangles.size());
    for (size_t i = 0; i < ca[c]->m_triangles.size(); ++i)
      EXPECT_EQ(ca[c]->m_triangles[i]->m_nIndex, cb[c]->m_triangles[i]->m_nIndex);
    EXPECT_EQ(ca[c]->m_planarCoords, cb[c]->m_planarCoords);
  }
}

}  // namespace

// Charts of the box directions on a jittered, flipped sheet cut at squares:
// no triangle is left jutting into a neighbouring chart that two of its
// edge neighbours belong to and whose plane holds it.
TEST(ConeCharts, ChartsAlongTheAxesLeaveNoTeethOnTheirBorders) {
  held_out::SoupMesh m;
  m.Irregular([](float u, float v) {
    return VERTEX3D(2.0f * u, 2.0f * v, 0.3f * std::sin(4.0f * u) * std::cos(3.0f * v));
  }, 40, 40, false, false, 0.35f, 7);
  m.FlipEdges(0.3f, 2, 8);
  const std::vector<VERTEX3D> world = Corners(m.Build());
  FakeModel model(world);
  const size_t n = world.size() / 3;
  TriangleList triangles;
  for (size_t t = 0; t < n; ++t) triangles.push_back(new TRIANGLE_INDEX(static_cast<int>(t), &model));
  // Edge neighbours of one winding: a directed edge meets its reverse.
  auto key = [](const VERTEX3D& a, const VERTEX3D& b) {
    return std::make_tuple(a.x, a.y, a.z, b.x, b.y, b.z);
  };
  std::map<std::tuple<float, float, float, float, float, float>, uint32_t> directed;
  for (uint32_t t = 0; t < n; ++t)
    for (int k = 0; k < 3; ++k) directed[key(world[3 * t + k], world[3 * t + (k + 1) % 3])] = t;
  std::vector<uint32_t> start(n + 1, 0), next;
  for (uint32_t t = 0; t < n; ++t) {
    for (int k = 0; k < 3; ++k) {
      const auto it = directed.find(key(world[3 * t + (k + 1) % 3], world[3 * t + k]));
      if (it != directed.end()) next.push_back(it->second);
    }
    start[t + 1] = static_cast<uint32_t>(next.size());
  }
  const std::vector<ConeChart> charts = GrowConeCharts(triangles, start, next, start, next, 0.4f, true);
  ASSERT_GT(charts.size(), 4u);
  std::vector<int> chartOf(n, -1);
  for (size_t c = 0; c < charts.size(); ++c)
    for (uint32_t t : charts[c].triangles) chartOf[t] = static_cast<int>(c);
  const float hardDot = std::cos(kConeChartHardAngle);
  for (uint32_t t = 0; t < n; ++t) {
    ASSERT_GE(chartOf[t], 0);
    for (uint32_t k = start[t]; k < start[t + 1]; ++k) {
      const int other = chartOf[next[k]];
      if (other == chartOf[t]) continue;
      int same = 0;
      for (uint32_t j = start[t]; j < start[t + 1]; ++j) same += chartOf[next[j]] == other;
      EXPECT_FALSE(same >= 2 && triangles[t]->m_normal * charts[other].normal >= hardDot)
          << "triangle " << t << " juts into chart " << other;
    }
  }
}

// A curved mesh is charted about the box directions in squares of two
// sizes, for the packer to choose: the smaller squares are bounded by
// their share of the side and cover the sheet once, flat and bounded, in
// more charts.
TEST(ConeCharts, ACurvedMeshIsAlsoChartedInSmallerSquares) {
  const std::vector<VERTEX3D> world = RollingSheet();
  FakeModel model(world);
  // Squares of either size are far above the small charts' side (which
  // joins small pieces to their neighbours).
  InputStageParam param = PlannedMap(1024);
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  ASSERT_EQ(u->BuildAndPack(), 0);
  ASSERT_FALSE(u->m_axisConeGroups.empty());
  ASSERT_FALSE(u->m_smallAxisConeGroups.empty());
  // The median of the charts' longer sides (a few joined or left-over
  // pieces reach further).
  auto medianSide = [](const ChartList& charts) {
    std::vector<float> sides;
    for (const auto& c : charts) {
      VERTEX2D lo, hi;
      CoordBounds(c->m_planarCoords, lo, hi);
      sides.push_back(std::max(hi.x - lo.x, hi.y - lo.y));
    }
    std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
    return sides[sides.size() / 2];
  };
  const float side = kSmallConeChartShare * kConeChartMapShare * 2.0f;
  // Turned to its smallest box, a square spans at most its diagonal.
  EXPECT_LE(medianSide(u->m_smallAxisConeGroups), 1.42f * side);
  EXPECT_LT(medianSide(u->m_smallAxisConeGroups), 0.9f * medianSide(u->m_axisConeGroups));
  EXPECT_GT(u->m_smallAxisConeGroups.size(), u->m_axisConeGroups.size());
  ExpectFlatAndBounded(u->m_smallAxisConeGroups, world, "sheet in smaller squares");
}
