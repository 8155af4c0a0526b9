// Chart packing: the reserved corner, the padding, turned placements, the
// texel area, and packs that cannot fit.

#include "lightmap/unwrap/ChartPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lightmap/unwrap/ArchTestScenes.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"
#include "lightmap/unwrap/ModelUnwraper.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace {

using lightmap_test::FakeModel;

// A chart of one w × h rectangle (two triangles of the model, appended).
ref_pointer<ADJACENT_TRIANGLE_GROUP> Rectangle(FakeModel& model, float w, float h) {
  ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
  const int first = model.getTriangleCount();
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(w, 0, 0), VERTEX3D(w, h, 0));
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(w, h, 0), VERTEX3D(0, h, 0));
  for (int t = first; t < first + 2; ++t) chart->AddTriangle(new TRIANGLE_INDEX(t, &model));
  chart->m_planarCoords = {{0, 0}, {w, 0}, {w, h}, {0, 0}, {w, h}, {0, h}};
  return chart;
}

struct Packed {
  ChartList toPack, inCorner;
};

Packed Sort(ChartList charts, int mapSize) {
  Packed p;
  EXPECT_EQ(SortChartsForPacking(InputStageParam(), mapSize, charts, p.toPack, p.inCorner), 0);
  return p;
}

TEST(ChartPacking, ChartsWithoutAreaGoToTheReservedCorner) {
  FakeModel model;
  ChartList charts{Rectangle(model, 0, 1), Rectangle(model, 1, 1)};
  Packed p = Sort(charts, 512);
  ASSERT_EQ(p.inCorner.size(), 1u);
  ASSERT_EQ(p.toPack.size(), 1u);
  const VERTEX2D corner(0.0029296875f, 0.0029296875f);  // 1.5 / 512
  for (int k = 0; k < 6; ++k) EXPECT_EQ(model.m_UVs[k], corner);
  float texelArea = 0;
  ASSERT_EQ(PackCharts(p.toPack, 512, 1.0f, 4, &texelArea), 0);
  // Too tall for the strip right of the corner cell: placed above it, with
  // 4 texels of padding below the chart; the band left of it lies off the
  // map, where no chart is.
  EXPECT_FLOAT_EQ(p.toPack[0]->m_packPos.x, 0.0f);
  EXPECT_FLOAT_EQ(p.toPack[0]->m_packPos.y, 3.0f / 512 + 0.0078125f);
}

TEST(ChartPacking, TheStartingScaleSetsTheTexelAreaOfAChartThatFitsAtOnce) {
  struct Case {
    float areaPerMap;
    double scale;
  };
  // 2.5 × sqrt(1 / area); without an area the scale starts at 1.
  const Case cases[] = {{100.0f, 0.25}, {0.0f, 1.0}, {-5.0f, 1.0}};
  // A thorough pack keeps the starting scale too.
  for (const bool thorough : {false, true})
  for (const Case& k : cases) {
    FakeModel model;
    ChartList charts{Rectangle(model, 0.1f, 0.1f)};
    Packed p = Sort(charts, 256);
    float texelArea = 0;
    PackReport report;
    ASSERT_EQ(PackCharts(p.toPack, 256, k.areaPerMap, 2, &texelArea, &report, kPackShrinkPasses, thorough), 0);
    EXPECT_EQ(report.passes, 1);
    EXPECT_FLOAT_EQ(texelArea, static_cast<float>(1.0 / (256.0 * 256.0) / (k.scale * k.scale)));
    // The chart's UVs span its size at that scale.
    EXPECT_NEAR(model.m_UVs[1].x - model.m_UVs[0].x, 0.1 * k.scale, 1e-6);
  }
}

TEST(ChartPacking, ARectangleThatFitsOnlyTurnedIsTurned) {
  ChartPacker node(VERTEX2D(0, 0), VERTEX2D(0.3f, 0.1f));
  VERTEX2D pos(-1, -1);
  int rotated = 0;
  ASSERT_EQ(node.Insert(VERTEX2D(0.1f, 0.3f), &pos, &rotated), 0);
  EXPECT_EQ(rotated, 1);
  EXPECT_EQ(pos, VERTEX2D(0, 0));
  EXPECT_NE(node.Insert(VERTEX2D(0.1f, 0.3f), &pos, &rotated), 0);
}

TEST(ChartPacking, ManyChartsKeepTheirPaddingAndStayInsideTheMap) {
  FakeModel model;
  ChartList charts;
  for (int i = 0; i < 300; ++i) charts.push_back(Rectangle(model, 0.2f + 0.013f * (i % 37), 0.1f + 0.021f * (i % 11)));
  Packed p = Sort(charts, 256);
  PackReport report;
  ASSERT_EQ(PackCharts(p.toPack, 256, 10.0f, 2, nullptr, &report), 0);
  const float e = 2.0f / 256;
  for (size_t a = 0; a < p.toPack.size(); ++a) {
    VERTEX2D lo, hi;
    CoordBounds(p.toPack[a]->m_lightmapUVs, lo, hi);
    EXPECT_GE(lo.x, 0.0f);
    EXPECT_LE(hi.x, 1.0f);
    EXPECT_GE(lo.y, 0.0f);
    EXPECT_LE(hi.y, 1.0f);
    EXPECT_FALSE(lo.x < 3.0f / 256 && lo.y < 3.0f / 256) << "in the reserved corner";
    for (size_t b = a + 1; b < p.toPack.size(); ++b) {
      VERTEX2D lo2, hi2;
      CoordBounds(p.toPack[b]->m_lightmapUVs, lo2, hi2);
      const float gapX = std::max(lo2.x - hi.x, lo.x - hi2.x), gapY = std::max(lo2.y - hi.y, lo.y - hi2.y);
      EXPECT_GE(std::max(gapX, gapY), e * 0.999f) << a << " and " << b;
    }
  }
}

TEST(ChartPacking, ManyRectanglesOfMixedSizesFillMostOfTheMapAndKeepThePadding) {
  // Walls, frames and steps: where the tree's cuts leave room unused, the
  // free rectangles reach a larger scale.
  FakeModel model;
  ChartList charts;
  uint32_t state = 777;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 400; ++i)
    charts.push_back(Rectangle(model, 0.1f + 2.0f * next() * next(), 0.1f + 2.0f * next() * next()));
  Packed p = Sort(charts, 512);
  PackReport report;
  ASSERT_EQ(PackCharts(p.toPack, 512, 10.0f, 4, nullptr, &report), 0);
  const float e = 4.0f / 512;
  double cells = 0.0;
  for (size_t a = 0; a < p.toPack.size(); ++a) {
    VERTEX2D lo, hi;
    CoordBounds(p.toPack[a]->m_lightmapUVs, lo, hi);
    cells += static_cast<double>(hi.x - lo.x + e) * (hi.y - lo.y + e);
    for (size_t b = a + 1; b < p.toPack.size(); ++b) {
      VERTEX2D lo2, hi2;
      CoordBounds(p.toPack[b]->m_lightmapUVs, lo2, hi2);
      const float gapX = std::max(lo2.x - hi.x, lo.x - hi2.x), gapY = std::max(lo2.y - hi.y, lo.y - hi2.y);
      ASSERT_GE(std::max(gapX, gapY), e * 0.999f) << a << " and " << b;
    }
  }
  // The tree alone: 89 % of the map in cells.
  EXPECT_GT(cells, 0.93);
}

// A chart of the quads [x0, x1] × [y0, y1] (two triangles each) of the
// model, its flat coordinates turned by `angle` about the origin.
ref_pointer<ADJACENT_TRIANGLE_GROUP> Quads(FakeModel& model, const std::vector<std::array<float, 4>>& quads,
                                           float angle = 0.0f) {
  ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
  const float c = std::cos(angle), s = std::sin(angle);
  for (const auto& q : quads) {
    const VERTEX2D p[4] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[3]}};
    for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      model.Add(VERTEX3D(p[t[0]].x, p[t[0]].y, 0), VERTEX3D(p[t[1]].x, p[t[1]].y, 0), VERTEX3D(p[t[2]].x, p[t[2]].y, 0));
      chart->AddTriangle(new TRIANGLE_INDEX(model.getTriangleCount() - 1, &model));
      for (int k : t) chart->m_planarCoords.emplace_back(c * p[k].x - s * p[k].y, s * p[k].x + c * p[k].y);
    }
  }
  return chart;
}

TEST(ChartPacking, AChartTurnedInItsPlaneIsPackedInItsSmallestBox) {
  // A floor of 2 × 1 turned by a few degrees fills 88 % of the box of the
  // axes; packed, it fills its cell, and the turn is rigid: the texel
  // density is that of the scale.
  for (const float angle : {0.05f, 0.1f, -0.3f}) {
    FakeModel model;
    ChartList charts{Quads(model, {{0, 0, 2, 1}}, angle)};
    Packed p = Sort(charts, 256);
    PackReport report;
    ASSERT_EQ(PackCharts(p.toPack, 256, 200.0f, 2, nullptr, &report), 0);
    const ADJACENT_TRIANGLE_GROUP& chart = *p.toPack[0];
    VERTEX2D lo, hi;
    CoordBounds(chart.m_lightmapUVs, lo, hi);
    const double uvArea = CoordTriangleArea(chart.m_lightmapUVs);
    EXPECT_NEAR(uvArea, 2.0 * report.scale * report.scale, 1e-3 * uvArea) << angle;
    EXPECT_GT(uvArea / ((hi.x - lo.x) * (hi.y - lo.y)), 0.999) << angle;
  }
}

TEST(ChartPacking, SmallChartsFillTheHoleOfAWall) {
  // A wall of 4 × 4 around a window of 2 × 2, two beams of 4 × 1 and nine
  // panes of 0.45², most of them rectangles (so packed as rectangles): panes
  // go into the window, where no rectangle packer would place a chart in
  // another's cell otherwise; every texel stays clean.
  FakeModel model;
  ChartList charts{Quads(model, {{0, 0, 4, 1}, {0, 3, 4, 4}, {0, 1, 1, 3}, {3, 1, 4, 3}})};
  for (int i = 0; i < 2; ++i) charts.push_back(Quads(model, {{0, 0, 4, 1}}));
  for (int i = 0; i < 9; ++i) charts.push_back(Quads(model, {{0, 0, 0.45f, 0.45f}}));
  Packed p = Sort(charts, 256);
  PackReport report;
  ASSERT_EQ(PackCharts(p.toPack, 256, 22.0f, 2, nullptr, &report), 0);
  const ADJACENT_TRIANGLE_GROUP* wall = nullptr;
  for (const auto& chart : p.toPack)
    if (chart->m_triangles.size() == 8) wall = chart.get();
  ASSERT_NE(wall, nullptr);
  VERTEX2D lo, hi;
  CoordBounds(wall->m_lightmapUVs, lo, hi);
  int inside = 0;
  for (const auto& chart : p.toPack) {
    VERTEX2D a, b;
    CoordBounds(chart->m_lightmapUVs, a, b);
    inside += chart.get() != wall && a.x > lo.x && a.y > lo.y && b.x < hi.x && b.y < hi.y;
  }
  EXPECT_GE(inside, 4);
  const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(p.toPack, 256, 2);
  EXPECT_EQ(rep.doubleCovered, 0);
  EXPECT_EQ(rep.tooClose, 0);
  EXPECT_EQ(rep.uvOutside, 0);
}

TEST(ChartPacking, ChartsInTheHoleOfAWallKeepThePaddingFromASliverInIt) {
  // The wall and panes above, the wall with one more triangle: a sliver on
  // a line of the grid its holes are found on (an eighth of a unit), so
  // thin that it lies within the trace of a cell that a triangle must enter
  // to take it: across the middle of the window (on the line y = 2, across
  // it, just below or above it); or a triangle of the jamb or the sill
  // whose tip reaches a trace into the window. Every pane placed in the
  // window still stays the padding clear of it.
  struct Case {
    VERTEX2D a, b, c;
  };
  const Case cases[] = {{{1, 2.0f}, {3, 2.0f}, {2, 2.0f + 1e-5f}},
                        {{1, 2.0f - 5e-6f}, {3, 2.0f - 5e-6f}, {2, 2.0f + 5e-6f}},
                        {{1, 2.0f - 1e-5f}, {3, 2.0f - 1e-5f}, {2, 2.0f}},
                        {{1, 2.0f + 2e-6f}, {3, 2.0f + 2e-6f}, {2, 2.0f + 9e-6f}},
                        {{0.5f, 1}, {1 + 1e-5f, 2}, {0.5f, 3}},
                        {{1, 0.5f}, {2, 1 + 1e-5f}, {3, 0.5f}}};
  for (const Case& k : cases) {
    FakeModel model;
    ref_pointer<ADJACENT_TRIANGLE_GROUP> wall = Quads(model, {{0, 0, 4, 1}, {0, 3, 4, 4}, {0, 1, 1, 3}, {3, 1, 4, 3}});
    model.Add(VERTEX3D(k.a.x, k.a.y, 0), VERTEX3D(k.b.x, k.b.y, 0), VERTEX3D(k.c.x, k.c.y, 0));
    wall->AddTriangle(new TRIANGLE_INDEX(model.getTriangleCount() - 1, &model));
    wall->m_planarCoords.insert(wall->m_planarCoords.end(), {k.a, k.b, k.c});
    ChartList charts{wall};
    for (int i = 0; i < 2; ++i) charts.push_back(Quads(model, {{0, 0, 4, 1}}));
    for (int i = 0; i < 9; ++i) charts.push_back(Quads(model, {{0, 0, 0.45f, 0.45f}}));
    Packed p = Sort(charts, 256);
    ASSERT_EQ(PackCharts(p.toPack, 256, 22.0f, 2, nullptr), 0);
    const std::vector<VERTEX2D>& uv = wall->m_lightmapUVs;
    ASSERT_EQ(uv.size(), 27u);
    VERTEX2D sliverLo, sliverHi, wallLo, wallHi;
    CoordBounds(std::vector<VERTEX2D>(uv.end() - 3, uv.end()), sliverLo, sliverHi);
    CoordBounds(uv, wallLo, wallHi);
    const float e = 2.0f / 256, slack = 2e-7f;
    int inWindow = 0;
    for (const auto& chart : p.toPack) {
      if (chart.get() == wall.get()) continue;
      VERTEX2D lo, hi;
      CoordBounds(chart->m_lightmapUVs, lo, hi);
      inWindow += lo.x > wallLo.x && lo.y > wallLo.y && hi.x < wallHi.x && hi.y < wallHi.y;
      const float gapX = std::max(lo.x - sliverHi.x, sliverLo.x - hi.x);
      const float gapY = std::max(lo.y - sliverHi.y, sliverLo.y - hi.y);
      EXPECT_TRUE(gapX >= e - slack || gapY >= e - slack)
          << "a chart at " << lo.x * 256 << ", " << lo.y * 256 << " meets the sliver at " << k.c.x << ", " << k.c.y;
    }
    // The window (or its halves above and below the sliver) still holds panes.
    EXPECT_GE(inWindow, 2) << k.c.x << ", " << k.c.y;
    const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(p.toPack, 256, 2);
    EXPECT_EQ(rep.tooClose, 0);
    EXPECT_EQ(rep.uvOutside, 0);
  }
}

TEST(ChartPacking, APackThatCannotFitFailsAndSaysWhatToRetryWith) {
  struct Case {
    const char* what;
    int charts;
    float w, h;
    int passes;  // shrink passes allowed
    bool retryHelps;
  };
  const Case cases[] = {
      // 40 000 cells of 2 texels cannot share a 256² map.
      {"padding alone fills the map", 40000, 1.0f, 1.0f, kPackShrinkPasses, false},
      // The starting scale is far too large and one pass may shrink it once.
      {"too few passes", 200, 1.0f, 0.5f, 1, true},
  };
  for (const Case& k : cases) {
    FakeModel model;
    ChartList charts;
    for (int i = 0; i < k.charts; ++i) charts.push_back(Rectangle(model, k.w, k.h));
    Packed p = Sort(charts, 256);
    const std::vector<VERTEX2D> before = model.m_UVs;
    PackReport report;
    EXPECT_EQ(PackCharts(p.toPack, 256, 0.5f, 2, nullptr, &report, k.passes), E_FAIL) << k.what;
    EXPECT_FALSE(report.fitted);
    EXPECT_FALSE(report.message.empty()) << k.what;
    EXPECT_EQ(model.m_UVs, before) << k.what << ": nothing is written";
    if (!k.retryHelps) {
      EXPECT_EQ(report.retryAreaPerMap, 0.0f) << k.what;
      continue;
    }
    ASSERT_GT(report.retryAreaPerMap, 0.5f) << k.what << ": a lower density";
    EXPECT_EQ(PackCharts(p.toPack, 256, report.retryAreaPerMap, 2, nullptr, &report), 0) << k.what;
  }
}

TEST(ChartPacking, CornersThatAreNotNumbersStillLandInTheMap) {
  FakeModel model;
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(1, 1, 0));
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 0), VERTEX3D(0, 1, 0));
  model.Add(VERTEX3D(0, 0, 0), VERTEX3D(NAN, 0, 0), VERTEX3D(0, 1, 0));
  model.Add(VERTEX3D(2, 0, 0), VERTEX3D(3, 0, 0), VERTEX3D(INFINITY, 1, 0));
  model.Add(VERTEX3D(2, 0, 0), VERTEX3D(3, 0, 0), VERTEX3D(2, 1e30f, 0));
  model.AddRef();  // lives on the stack
  InputStageParam param;
  ChartList charts, toPack, inCorner;
  ASSERT_EQ(UnwrapModels(param, charts, {&model}), 0);
  ASSERT_EQ(SortChartsForPacking(param, 64, charts, toPack, inCorner), 0);
  EXPECT_EQ(PackCharts(toPack, 64, 1.0f, 2, nullptr), 0);
  for (const VERTEX2D& uv : model.m_UVs) {
    EXPECT_TRUE(uv.x >= 0.0f && uv.x <= 1.0f) << uv.x;
    EXPECT_TRUE(uv.y >= 0.0f && uv.y <= 1.0f) << uv.y;
  }
}

TEST(ChartPacking, ComparisonFunctorsOrderLargerFirstAndRefuseNull) {
  ref_pointer<ADJACENT_TRIANGLE_GROUP> a = new ADJACENT_TRIANGLE_GROUP(), b = new ADJACENT_TRIANGLE_GROUP();
  a->m_fMaxSide = 2, b->m_fMaxSide = 1;
  MaxSideCompareFunctor bySide;
  EXPECT_TRUE(bySide(a, b));
  EXPECT_FALSE(bySide(b, a));
  EXPECT_FALSE(bySide(a, nullptr));

  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  g->Vertices() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ref_pointer<SGRenderable> small = new SGRenderable(g.get(), nullptr), large = new SGRenderable(g.get(), nullptr);
  large->GetOrCreateTransform() = MATH_LIB::Matrixd::scale(2, 2, 2);
  root->AddChild(small);
  root->AddChild(large);
  ref_pointer<SGRenderableInstance> s = new SGRenderableInstance({root.get(), small.get()});
  ref_pointer<SGRenderableInstance> l = new SGRenderableInstance({root.get(), large.get()});
  DestCompareFunctor byArea;
  EXPECT_TRUE(byArea(l, s));
  EXPECT_FALSE(byArea(s, l));
  EXPECT_FALSE(byArea(nullptr, l));
}

TEST(ChartPacking, AtlasCheckSortsTheEmptyTexelsByWhereTheyLie) {
  // A 32² map, padding 2, one chart placed by hand with texel corners
  // (10.25, 10.25) and (20.25, 20.25) (no texel centre on an edge): a
  // square, or the half of it below its diagonal. Its UV box spans texels
  // 10..20.
  struct Case {
    const char* name;
    bool half;
    long covered, padding, inBox, top, between;
  };
  const Case cases[] = {
      // 10 × 10 covered, the ring of 14² - 10², rows 20..31 less the ring's
      // two rows there, the rest beside and below.
      {"square", false, 100, 96, 0, 12 * 32 - 2 * 14, 1024 - 100 - 96 - (12 * 32 - 2 * 14)},
      // i + j ≤ 9 covered (55); of the other 66 texels of the box, those of
      // i + j = 10..13 lie within two texels of it (38), the other 28 are
      // the box's empty corner.
      {"half", true, 55, -1, 28, -1, -1},
  };
  for (const Case& k : cases) {
    FakeModel model;
    ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
    const float a = 10.25f / 32, b = 20.25f / 32;
    const VERTEX2D p00(a, a), p10(b, a), p11(b, b), p01(a, b);
    model.Add(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), p00, p10, p01);
    chart->AddTriangle(new TRIANGLE_INDEX(0, &model));
    chart->m_lightmapUVs = {p00, p10, p01};
    if (!k.half) {
      model.Add(VERTEX3D(1, 0, 0), VERTEX3D(1, 1, 0), VERTEX3D(0, 1, 0), p10, p11, p01);
      chart->AddTriangle(new TRIANGLE_INDEX(1, &model));
      chart->m_lightmapUVs.insert(chart->m_lightmapUVs.end(), {p10, p11, p01});
    }
    const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(ChartList{chart}, 32, 2);
    EXPECT_EQ(rep.covered, k.covered) << k.name;
    EXPECT_EQ(rep.covered + rep.emptyPadding + rep.emptyInBox + rep.emptyTop + rep.emptyBetween, 32 * 32) << k.name;
    EXPECT_EQ(rep.emptyInBox, k.inBox) << k.name;
    if (k.padding >= 0) {
      EXPECT_EQ(rep.emptyPadding, k.padding) << k.name;
    }
    if (k.top >= 0) {
      EXPECT_EQ(rep.emptyTop, k.top) << k.name;
    }
    if (k.between >= 0) {
      EXPECT_EQ(rep.emptyBetween, k.between) << k.name;
    }
  }
}

}  // namespace
