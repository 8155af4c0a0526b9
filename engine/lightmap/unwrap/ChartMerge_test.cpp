// Joining small charts: a small chart is laid against its neighbour across
// their shared edge where their normals agree, keeps its texel density and
// overlaps nothing; charts at a crease sharper than a right angle, or large
// ones, stay apart.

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

ChartList Unwrap(FakeModel& model, float texelArea) {
  InputStageParam param;
  param.JoinRatio = 0.1f;
  param.TexelArea = texelArea;
  param.Padding = 4;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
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

}  // namespace
