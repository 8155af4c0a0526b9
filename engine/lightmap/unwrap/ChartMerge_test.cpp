// Joining small charts: a small chart is laid against its neighbour across
// their shared edge where their normals agree, keeps its texel density and
// overlaps nothing; charts at a crease sharper than a right angle, or large
// ones, stay apart. A sliver below a texel joins whatever neighbour it
// touches.

#include "lightmap/unwrap/ChartMerge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lightmap/unwrap/ChartSplit.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"
#include "lightmap/unwrap/ModelUnwraper.h"

namespace {

using lightmap_test::FakeModel;

// A unit square in z = 0 and a unit square folded up from its edge y = 1
// by `degrees`, both wound alike: the fold puts them on two box faces.
void Fold(FakeModel& model, float degrees) {
  const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
  const VERTEX3D p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const VERTEX3D q[4] = {{0, 1, 0}, {1, 1, 0}, {1, 1 + c, s}, {0, 1 + c, s}};
  for (const VERTEX3D* quad : {p, q}) {
    model.Add(quad[0], quad[1], quad[2]);
    model.Add(quad[0], quad[2], quad[3]);
  }
}

// cones: charted as a curved mesh, by cones of normals.
ChartList Unwrap(FakeModel& model, float texelArea, bool cones = false) {
  InputStageParam param;
  param.JoinRatio = 0.1f;
  param.TexelArea = texelArea;
  param.Padding = 4;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  // No planned map: cone charts are not cut into squares.
  if (cones) param.LightmapSize = 0;
  u->m_bConeCharts = cones;
  u->m_bGridCharts = !cones;
  u->BuildAndPack();
  return u->m_groups;
}

TEST(SmallChartJoins, ChartsJoinAcrossFoldsUpToARightAngle) {
  struct Case {
    float degrees;
    float texelArea;  // 0: no texel size known, nothing is joined
    size_t charts;
    const char* what;
  };
  const Case cases[] = {
      {50.0f, 0.01f, 1, "a 50° fold of two charts 10 texels wide"},
      {80.0f, 0.01f, 1, "an 80° crease"},
      {100.0f, 0.01f, 2, "a 100° crease"},
      {50.0f, 1e-5f, 2, "charts 300 texels wide are not small"},
      {50.0f, 0.0f, 2, "no texel size"},
  };
  for (const Case& c : cases) {
    FakeModel model;
    Fold(model, c.degrees);
    // Apart, the square in z = 0 keeps its area flat and the folded one is
    // foreshortened by its box projection.
    const float apart = 1.0f + std::cos((90.0f - c.degrees) * 3.14159265f / 180.0f);
    const ChartList charts = Unwrap(model, c.texelArea);
    ASSERT_EQ(charts.size(), c.charts) << c.what;
    float area = 0.0f;
    size_t triangles = 0;
    for (const auto& chart : charts) {
      EXPECT_FALSE(ChartOverlapsItself(*chart)) << c.what;
      area += CoordTriangleArea(chart->m_planarCoords);
      triangles += chart->m_triangles.size();
      ASSERT_EQ(chart->m_planarCoords.size(), 3 * chart->m_triangles.size());
    }
    EXPECT_EQ(triangles, 4u) << c.what;
    // Joined, every triangle keeps at least its texel density.
    EXPECT_GE(area, apart * 0.999f) << c.what;
    if (charts.size() == 1) {
      // The shared edge closes: its two corners have one flat position each.
      const ADJACENT_TRIANGLE_GROUP& chart = *charts[0];
      int matched = 0;
      for (size_t i = 0; i < chart.m_planarCoords.size(); ++i)
        for (size_t j = i + 1; j < chart.m_planarCoords.size(); ++j)
          if (i / 3 != j / 3 && chart.m_planarCoords[i] == chart.m_planarCoords[j]) ++matched;
      // Corners shared inside each square (2 pairs each) and across the fold.
      EXPECT_GE(matched, 6) << c.what;
    }
  }
}

// A square 100 texels wide in z = 0, fanned about its centre so that the
// edge (0.5, 1)-(0.4, 1) is an edge of its own, and a triangle on that edge
// folded up by `degrees` from the square's plane, `depth` deep.
void SquareWithFlap(FakeModel& model, float degrees, float depth) {
  const VERTEX3D centre(0.5f, 0.5f, 0.0f);
  const VERTEX3D rim[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}, {0.4f, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) model.Add(centre, rim[i], rim[(i + 1) % 6]);
  const float a = degrees * 3.14159265f / 180.0f;
  model.Add(rim[4], rim[3], VERTEX3D(0.45f, 1.0f + depth * std::cos(a), depth * std::sin(a)));
}

TEST(SmallChartJoins, SliversOfCurvedMeshesJoinTheirNeighbourWhateverTheFold) {
  struct Case {
    float degrees, depth;
    bool cones;
    size_t charts;
    const char* what;
  };
  // Texels of 0.01: the flap's area is depth × 500 texels.
  const Case cases[] = {
      {150.0f, 0.0005f, true, 1, "a sliver of a quarter texel folded back over the square"},
      {100.0f, 0.0005f, true, 1, "a sliver at a crease beyond a right angle"},
      {150.0f, 0.05f, true, 2, "a flap of 25 texels folded back keeps its own chart"},
      {150.0f, 0.0005f, false, 2, "box charts (architecture) keep their slivers"},
  };
  for (const Case& c : cases) {
    FakeModel model;
    SquareWithFlap(model, c.degrees, c.depth);
    const ChartList charts = Unwrap(model, 1e-4f, c.cones);
    ASSERT_EQ(charts.size(), c.charts) << c.what;
    size_t triangles = 0;
    for (const auto& chart : charts) {
      EXPECT_FALSE(ChartOverlapsItself(*chart)) << c.what;
      ASSERT_EQ(chart->m_planarCoords.size(), 3 * chart->m_triangles.size());
      triangles += chart->m_triangles.size();
    }
    EXPECT_EQ(triangles, 7u) << c.what;
    if (c.charts != 1) continue;
    // The square stays as it was (area 1) and the flap's edge closes on it:
    // both its corners on the edge have the position of the square's.
    const ADJACENT_TRIANGLE_GROUP& chart = *charts[0];
    float squareArea = 0.0f;
    const VERTEX2D* flap = nullptr;
    for (size_t i = 0; i < chart.m_triangles.size(); ++i) {
      std::vector<VERTEX2D> one(chart.m_planarCoords.begin() + 3 * i, chart.m_planarCoords.begin() + 3 * i + 3);
      if (chart.m_triangles[i]->m_nIndex == 6) flap = &chart.m_planarCoords[3 * i];
      else squareArea += CoordTriangleArea(one);
    }
    EXPECT_NEAR(squareArea, 1.0f, 1e-4f) << c.what;
    ASSERT_NE(flap, nullptr);
    int onEdge = 0;
    for (int k = 0; k < 2; ++k)
      for (size_t i = 0; i < chart.m_planarCoords.size(); ++i)
        if (i / 3 != static_cast<size_t>(&flap[0] - chart.m_planarCoords.data()) / 3 &&
            chart.m_planarCoords[i] == flap[k])
          ++onEdge;
    // Corner 0 at (0.4, 1) lies on two fan triangles, corner 1 at (0.5, 1)
    // on two.
    EXPECT_EQ(onEdge, 4) << c.what;
  }
}

}  // namespace
