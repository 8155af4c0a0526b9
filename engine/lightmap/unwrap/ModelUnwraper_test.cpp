// Box-projection charting: which triangles join, which box face they take,
// how charts are turned and scaled, and that no chart overlaps itself once
// flat (folds and surfaces winding over themselves are split).

#include "lightmap/unwrap/ModelUnwraper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "lightmap/unwrap/ArchTestScenes.h"
#include "lightmap/unwrap/ChartSplit.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"
#include "lightmap/unwrap/MeshTestScenes.h"
#include "platform/MessageBox.h"

namespace {

using lightmap_test::FakeModel;

// The charts of one model, unwrapped with a join tolerance.
ChartList Unwrap(FakeModel& model, float tolerance = 0.1f) {
  InputStageParam param;
  param.JoinRatio = tolerance;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  u->BuildAndPack();
  return u->m_groups;
}

// Member triangle indices of each chart.
std::vector<std::vector<int>> Members(const ChartList& charts) {
  std::vector<std::vector<int>> out;
  for (const auto& c : charts) {
    out.emplace_back();
    for (const auto& t : c->m_triangles) out.back().push_back(t->m_nIndex);
  }
  return out;
}

TEST(BoxCharts, TrianglesJoinOverLongSharedEdgesWithTheSameWinding) {
  const VERTEX3D a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
  struct Case {
    const char* what;
    std::vector<VERTEX3D> corners;
    size_t charts;
  };
  const Case cases[] = {
      {"quad, consistent winding", {a, b, c, a, c, d}, 1},
      {"quad, second triangle reversed", {a, b, c, a, d, c}, 2},
      {"touching in one corner only", {a, b, c, c, VERTEX3D(2, 1, 0), VERTEX3D(2, 2, 0)}, 2},
      // The shared edge (0.05 long) is under 0.1 × the longest edge (1.0).
      {"short shared edge",
       {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(1, 0.05f, 0), VERTEX3D(1, 0.05f, 0), VERTEX3D(1, 0, 0),
        VERTEX3D(2, 0.02f, 0)},
       2},
      {"bent by 30 degrees", {a, b, c, a, c, VERTEX3D(0, 1.0f, -0.577f)}, 2},
      {"bent by 10 degrees", {a, b, c, a, c, VERTEX3D(0, 1.0f, -0.176f)}, 1},
  };
  for (const Case& k : cases) {
    FakeModel model(k.corners);
    EXPECT_EQ(Unwrap(model).size(), k.charts) << k.what;
  }
  // Without a tolerance any shared edge joins.
  FakeModel shortEdge(cases[3].corners);
  EXPECT_EQ(Unwrap(shortEdge, 0.0f).size(), 1u);
}

TEST(BoxCharts, AClosedBoxGivesOneChartPerSide) {
  arch_test::MeshBuilder mesh;
  mesh.Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 2, 3));
  ref_pointer<SGGeometryTri> g = mesh.Build();
  g->ConvertToArrays();
  FakeModel model(g->Vertices());
  const ChartList charts = Unwrap(model);
  ASSERT_EQ(charts.size(), 6u);
  std::set<int> faces;
  for (const auto& c : charts) {
    EXPECT_EQ(c->m_triangles.size(), 2u);
    faces.insert(c->m_BoxFaceType);
  }
  EXPECT_EQ(faces.size(), 6u);
}

TEST(BoxCharts, ATriangleJoiningTwoChartsMergesThemOnce) {
  // 0 and 1 share no edge; 2 shares an edge with each.
  const VERTEX3D a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0), e(2, 0, 0);
  FakeModel model({a, b, d, b, e, c, b, c, d});
  const ChartList charts = Unwrap(model);
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(Members(charts), (std::vector<std::vector<int>>{{0, 1, 2}}));
}

TEST(BoxCharts, FacesGoToTheClosestAxisAndTiesToTheLowerFace) {
  const float s = std::sqrt(0.5f);
  struct Case {
    VERTEX3D normal;
    int face;
  };
  const Case cases[] = {{{1, 0, 0}, 0}, {{-1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, -1, 0}, 3}, {{0, 0, 1}, 4},
                        {{0, 0, -1}, 5}, {{s, s, 0}, 0},  {{0, -s, -s}, 3}, {{-s, 0, s}, 1}, {{0, 0, 0}, 0},
                        {{NAN, 0, 1}, 0}};
  for (const Case& k : cases)
    EXPECT_EQ(BoxFaceOfNormal(k.normal), k.face) << k.normal.x << " " << k.normal.y << " " << k.normal.z;
}

TEST(BoxCharts, ChartsAreTurnedToTheirSmallestBox) {
  // A full square stays as it is.
  std::vector<VERTEX2D> square{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  const std::vector<VERTEX2D> before = square;
  OptimizeChartRotation(square);
  EXPECT_EQ(square, before);
  // A thin rectangle at 45° ends axis-aligned.
  const float s = std::sqrt(0.5f);
  auto at = [&](float u, float v) { return VERTEX2D(s * u - s * v, s * u + s * v); };
  std::vector<VERTEX2D> thin{at(0, 0), at(4, 0), at(4, 0.2f), at(0, 0), at(4, 0.2f), at(0, 0.2f)};
  OptimizeChartRotation(thin);
  VERTEX2D lo, hi;
  CoordBounds(thin, lo, hi);
  EXPECT_NEAR((hi.x - lo.x) * (hi.y - lo.y), 0.8f, 0.01f);
  // A needle between two steps of the search (at 46.2°, 1.2° past the
  // nearest) ends axis-aligned too: at the search's angle its box would be
  // 100 × 2.2.
  for (float degrees : {46.2f, 1.2f, 91.2f}) {
    const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), d = std::sin(a);
    auto needleAt = [&](float u, float v) { return VERTEX2D(c * u - d * v, d * u + c * v); };
    std::vector<VERTEX2D> needle{needleAt(0, 0),    needleAt(100, 0),   needleAt(100, 0.1f),
                                 needleAt(0, 0),    needleAt(100, 0.1f), needleAt(0, 0.1f)};
    OptimizeChartRotation(needle);
    CoordBounds(needle, lo, hi);
    EXPECT_NEAR((hi.x - lo.x) * (hi.y - lo.y), 10.0f, 0.1f) << degrees << "°";
    EXPECT_NEAR(CoordTriangleArea(needle), 10.0f, 0.01f) << degrees << "°";  // turned, not distorted
  }
}

TEST(BoxCharts, ThinChartsAreStretchedAndSmallOnesEnlarged) {
  InputStageParam param;
  param.ThinChartOn = 1;
  param.ThinChartRatio = 6.0f;
  param.ThinChartMaxStretch = 15.0f;
  param.TexelArea = 0.01f;  // eight texels are 0.8 wide
  param.SmallChartArea = 1.0f;
  param.SmallChartScale = 2.0f;
  struct Case {
    const char* what;
    float w, h;
    float scale, u, v;
  };
  const Case cases[] = {
      {"thin, 0.5 x 5", 0.5f, 5.0f, 1.0f, 1.6f, 1.0f},
      {"small, area 0.25 (capped)", 0.5f, 0.5f, 4.0f, 1.0f, 1.0f},
      {"small, area 0.9", 0.9f, 1.0f, 2.2222f, 1.0f, 1.0f},
      {"large", 2.0f, 2.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& k : cases) {
    ADJACENT_TRIANGLE_GROUP chart;
    chart.m_planarCoords = {{0, 0}, {k.w, 0}, {k.w, k.h}, {0, 0}, {k.w, k.h}, {0, k.h}};
    ComputeChartScales(param, chart);
    EXPECT_NEAR(chart.m_fScale, k.scale, 1e-4f) << k.what;
    EXPECT_NEAR(chart.m_fScaleU, k.u, 1e-4f) << k.what;
    EXPECT_NEAR(chart.m_fScaleV, k.v, 1e-4f) << k.what;
  }
}

TEST(BoxCharts, FoldsAndSelfOverlappingSurfacesAreSplit) {
  struct Case {
    const char* what;
    arch_test::MeshBuilder mesh;
  };
  std::vector<Case> cases(3);
  cases[0].what = "spiral ramp of one and a half turns";
  cases[0].mesh.HelicalRamp(0.2f, 1.0f, 1.5f, 2.0f, 32);
  cases[1].what = "ridge across a cube diagonal";
  {
    // A profile along u = (1, 1, 0)/sqrt 2, extruded along (1, -1, 0)/sqrt 2:
    // fifty slopes whose normals lean 53° one way, then five turning 20° at
    // a time to 47° the other way. All face +Z and join, but once the mean
    // normal (near the many first slopes) is turned onto +Z the last slope
    // leans past the vertical and folds back.
    const VERTEX3D u(0.7071068f, 0.7071068f, 0), along(0.7071068f, -0.7071068f, 0), z(0, 0, 1);
    std::vector<float> degrees(50, 53.0f);
    degrees.insert(degrees.end(), {33, 13, -7, -27, -47});
    VERTEX3D p(0, 0, 0);
    for (float d : degrees) {
      const float a = d * 3.1415927f / 180.0f;
      // Rising along u at angle a keeps the normal (-sin a u + cos a z).
      const VERTEX3D q = p + (u * std::cos(a) + z * std::sin(a)) * 0.3f;
      cases[1].mesh.Quad(p, p + along * 4.0f, q + along * 4.0f, q);
      p = q;
    }
  }
  cases[2].what = "tight spiral of three turns";
  cases[2].mesh.HelicalRamp(0.1f, 0.5f, 3.0f, 0.5f, 16);
  for (Case& k : cases) {
    ref_pointer<SGGeometryTri> g = k.mesh.Build();
    g->ConvertToArrays();
    FakeModel model(g->Vertices());
    const ChartList charts = Unwrap(model);
    size_t members = 0;
    for (const auto& c : charts) {
      EXPECT_FALSE(ChartOverlapsItself(*c)) << k.what;
      members += c->m_triangles.size();
    }
    EXPECT_EQ(members, static_cast<size_t>(model.getTriangleCount())) << k.what;
    EXPECT_GT(charts.size(), 1u) << k.what;
  }
}

// A flat ring (a washer, as the top of a fin or a bolt's collar) fills
// little of its box: it is cut into arcs that fill theirs, each part keeps
// its flat coordinates and no triangle is lost or taken twice; a full
// square, and parts already shorter than the limit, stay whole.
TEST(BoxCharts, SparseChartsAreCutIntoPartsThatFillTheirBoxes) {
  auto ring = [](int segments, float inner, float outer) {
    ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
    chart->m_BoxFaceType = 4;
    for (int i = 0; i < segments; ++i) {
      const float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
      const VERTEX2D p0(inner * std::cos(a0), inner * std::sin(a0)), p1(outer * std::cos(a0), outer * std::sin(a0));
      const VERTEX2D p2(outer * std::cos(a1), outer * std::sin(a1)), p3(inner * std::cos(a1), inner * std::sin(a1));
      for (const VERTEX2D& p : {p0, p1, p2, p0, p2, p3}) chart->m_planarCoords.push_back(p);
      for (int k = 0; k < 2; ++k) chart->m_triangles.push_back(new TRIANGLE_INDEX(2 * i + k, nullptr));
    }
    return chart;
  };
  struct Case {
    const char* what;
    ref_pointer<ADJACENT_TRIANGLE_GROUP> chart;
    float minSide;
    bool cut;
  };
  ref_pointer<ADJACENT_TRIANGLE_GROUP> square = new ADJACENT_TRIANGLE_GROUP();
  square->m_planarCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  square->m_triangles = {new TRIANGLE_INDEX(0, nullptr), new TRIANGLE_INDEX(1, nullptr)};
  // A full strip of w x 1 in unit cells.
  auto strip = [](int w) {
    ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
    for (int i = 0; i < w; ++i) {
      const float x = static_cast<float>(i);
      for (const VERTEX2D& p : {VERTEX2D(x, 0), VERTEX2D(x + 1, 0), VERTEX2D(x + 1, 1), VERTEX2D(x, 0),
                                VERTEX2D(x + 1, 1), VERTEX2D(x, 1)})
        chart->m_planarCoords.push_back(p);
      for (int k = 0; k < 2; ++k) chart->m_triangles.push_back(new TRIANGLE_INDEX(2 * i + k, nullptr));
    }
    return chart;
  };
  const Case cases[] = {
      {"washer", ring(64, 0.8f, 1.0f), 0.1f, true},
      {"washer shorter than the limit", ring(64, 0.8f, 1.0f), 2.5f, false},
      {"full square", square, 0.01f, false},
      {"strip 40 long", strip(40), 1.0f, true},
      {"strip 40 long, shorter than the strip limit", strip(40), 7.0f, false},
      {"strip 5 long", strip(5), 0.1f, false},
  };
  for (const Case& c : cases) {
    const size_t triangles = c.chart->m_triangles.size();
    const float area = CoordTriangleArea(c.chart->m_planarCoords);
    ChartList charts{c.chart};
    const int added = SplitSparseCharts(charts, c.minSide);
    EXPECT_EQ(added > 0, c.cut) << c.what;
    EXPECT_EQ(charts.size(), static_cast<size_t>(added) + 1) << c.what;
    std::set<int> seen;
    float partArea = 0.0f;
    for (const auto& part : charts) {
      ASSERT_EQ(part->m_planarCoords.size(), 3 * part->m_triangles.size()) << c.what;
      for (const auto& t : part->m_triangles) EXPECT_TRUE(seen.insert(t->m_nIndex).second) << c.what;
      partArea += CoordTriangleArea(part->m_planarCoords);
      EXPECT_EQ(part->m_BoxFaceType, c.chart->m_BoxFaceType) << c.what;
      VERTEX2D lo, hi;
      CoordBounds(part->m_planarCoords, lo, hi);
      const float w = hi.x - lo.x, h = hi.y - lo.y;
      if (c.cut && std::max(w, h) >= c.minSide && part->m_triangles.size() > 1) {
        EXPECT_GE(CoordTriangleArea(part->m_planarCoords), kSparseChartFill * w * h) << c.what;
        EXPECT_TRUE(std::max(w, h) < kLongChartAspect * std::min(w, h) * 1.001f ||
                    std::max(w, h) < kLongChartSides * c.minSide)
            << c.what << ": a part of " << w << " x " << h;
      }
      EXPECT_FALSE(ChartOverlapsItself(*part)) << c.what;
    }
    EXPECT_EQ(seen.size(), triangles) << c.what;
    EXPECT_NEAR(partArea, area, 1e-4f * area) << c.what;  // turned, not distorted
  }
}

// Flat charts given directly: a fan of slivers (each covers much of the
// chart's box), rings, and charts that cover some part twice with loops
// that cross or nest.
TEST(BoxCharts, OverlapIsFoundWhateverTheTrianglesShape) {
  using Flat = std::vector<VERTEX2D>;
  auto fan = [](int n, VERTEX2D centre, float radius, bool closed) {
    Flat out;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, b = 2 * M_PI * (closed ? (i + 1) % n : i + 1) / n;
      out.insert(out.end(), {centre, VERTEX2D(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)),
                             VERTEX2D(centre.x + radius * std::cos(b), centre.y + radius * std::sin(b))});
    }
    return out;
  };
  auto square = [](float x0, float y0, float x1, float y1) {
    return Flat{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
  };
  Flat ring;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      if (i < 3 || i > 4 || j < 3 || j > 4) {
        const Flat q = square(i, j, i + 1, j + 1);
        ring.insert(ring.end(), q.begin(), q.end());
      }
  auto join = [](Flat a, const Flat& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Flat turned = fan(64, {0, 0}, 10, true);
  std::swap(turned[7], turned[8]);
  const struct {
    const char* what;
    Flat coords;
    bool overlaps;
  } cases[] = {
      {"closed fan", fan(64, {0, 0}, 10, true), false},
      {"fan with a hair's gap at its last spoke", fan(64, {0, 0}, 10, false), false},
      {"ring of squares around a hole", ring, false},
      {"square inside a fan", join(fan(64, {0, 0}, 10, true), square(-1, -1, 1, 1)), true},
      {"square in the ring's hole", join(ring, square(3.2f, 3.2f, 4.8f, 4.8f)), false},
      {"square across the ring's inner edge", join(ring, square(2.5f, 3.2f, 4.8f, 4.8f)), true},
      {"two fans that cross", join(fan(64, {0, 0}, 10, true), fan(64, {5, 0}, 10, true)), true},
      {"fan with one triangle turned over", turned, true},
  };
  for (const auto& k : cases) {
    ADJACENT_TRIANGLE_GROUP chart;
    chart.m_planarCoords = k.coords;
    for (size_t t = 0; t < k.coords.size() / 3; ++t) chart.AddTriangle(new TRIANGLE_INDEX(static_cast<int>(t), nullptr));
    EXPECT_EQ(ChartOverlapsItself(chart), k.overlaps) << k.what;
  }
}

TEST(BoxCharts, AnUnreadableTriangleLeavesItsChartAndTheLaterOnesFlatless) {
  FakeModel model({VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)});
  model.m_nExtraTriangles = 1;  // triangle 1 cannot be read
  InputStageParam param;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  EXPECT_EQ(u->BuildAndPack(), E_FAIL);
  ASSERT_EQ(u->m_groups.size(), 2u);
  // The unreadable triangle has no normal and goes to face 0 (+X), before
  // the readable one's face.
  EXPECT_TRUE(u->m_groups[0]->m_planarCoords.empty());
  EXPECT_TRUE(u->m_groups[1]->m_planarCoords.empty());
  ChartList charts;
  std::vector<ref_pointer<LightMapedModel>> models{&model};
  model.AddRef();  // the fake lives on the stack
  EXPECT_EQ(UnwrapModels(param, charts, models), 0);
  EXPECT_EQ(charts.size(), 2u);
}

TEST(BoxCharts, AChartWithoutFaceIsReportedWithoutAsking) {
  int boxes = 0;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
    ++boxes;
    return IDOK;
  });
  FakeModel model({VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)});
  InputStageParam param;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  ADJACENT_TRIANGLE_GROUP chart;
  chart.AddTriangle(new TRIANGLE_INDEX(0, &model));
  const VERTEX3D before = chart.m_triangles[0]->m_corners[1];
  u->AlignGroupToFace(chart);
  EXPECT_EQ(chart.m_triangles[0]->m_corners[1], before);
  EXPECT_EQ(boxes, 0);
  SetMessageBoxHandler(previous);
}

// The charts of a smooth closed surface that box projection grows, before
// any split: per chart its face, and per triangle its chart.
struct FaceCharts {
  ChartList charts;
  std::vector<int> chartOf;
};
FaceCharts GrowFaceCharts(FakeModel& model) {
  InputStageParam param;
  param.JoinRatio = 0.1f;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  // The box faces themselves: grid charts would take a grid first.
  u->m_bGridCharts = false;
  TriangleList triangles;
  for (int i = 0; i < model.getTriangleCount(); ++i) triangles.push_back(new TRIANGLE_INDEX(i, &model));
  EXPECT_EQ(u->BuildAndSortAdjacentGroup(triangles), 0);
  FaceCharts out{u->m_groups, std::vector<int>(triangles.size(), -1)};
  for (size_t c = 0; c < out.charts.size(); ++c)
    for (const auto& t : out.charts[c]->m_triangles) out.chartOf[t->m_nIndex] = static_cast<int>(c);
  return out;
}

// A sphere (open at its poles) turned off the axes, so that the borders
// between its faces run obliquely through the rows of its grid: each face
// is one chart, without islands of another face in it, and no triangle
// juts out of its chart into the next (at most one of the edge neighbours
// of a triangle lies in another chart, save where three faces meet).
TEST(BoxCharts, ASmoothSurfaceTakesOneChartPerFaceWithStraightBorders) {
  mesh_test::GridMesh mesh;
  constexpr float kPi = 3.14159265f;
  mesh.Grid([=](float u, float v) {
    const float a = 2 * kPi * u, b = kPi * (0.02f + 0.96f * v);
    return VERTEX3D(std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), -std::cos(b));
  }, 96, 48, true, false);
  ref_pointer<SGGeometryTri> g = mesh.Build();
  g->ConvertToArrays();
  const MATH_LIB::Matrixd turn = MATH_LIB::Matrixd::rotate(0.35f, 0.3f, 0.5f, 0.8f);
  std::vector<VERTEX3D> corners;
  for (const VERTEX3D& v : g->Vertices()) corners.push_back(turn.preMult(v));
  FakeModel model(corners);
  const FaceCharts grown = GrowFaceCharts(model);
  std::set<int> faces;
  for (const auto& c : grown.charts) faces.insert(c->m_BoxFaceType);
  EXPECT_EQ(grown.charts.size(), 6u);
  EXPECT_EQ(faces.size(), 6u);
  // Neighbours by shared corners (the grid shares them exactly).
  const size_t n = corners.size() / 3;
  std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, std::vector<size_t>> edges;
  auto key = [](const VERTEX3D& v) { return std::array<float, 3>{v.x, v.y, v.z}; };
  for (size_t t = 0; t < n; ++t)
    for (int k = 0; k < 3; ++k) {
      auto a = key(corners[3 * t + k]), b = key(corners[3 * t + (k + 1) % 3]);
      if (b < a) std::swap(a, b);
      edges[{a, b}].push_back(t);
    }
  std::vector<int> foreign(n, 0);
  for (const auto& [edge, tris] : edges)
    if (tris.size() == 2 && grown.chartOf[tris[0]] != grown.chartOf[tris[1]]) ++foreign[tris[0]], ++foreign[tris[1]];
  int jutting = 0;
  for (size_t t = 0; t < n; ++t) jutting += foreign[t] >= 2;
  // Where three faces meet a triangle may border two others: a few at each
  // of the eight corners.
  EXPECT_LE(jutting, 8 * 3);
}

// A long strip of quads three cells high is cut across its length; the cut
// runs between two columns of cells, so that no part keeps half a quad.
TEST(BoxCharts, ACutAcrossATessellatedStripRunsBetweenItsCells) {
  ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
  int index = 0;
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 41; ++i) {
      const float x = static_cast<float>(i), y = static_cast<float>(row);
      for (const VERTEX2D& p : {VERTEX2D(x, y), VERTEX2D(x + 1, y), VERTEX2D(x + 1, y + 1), VERTEX2D(x, y),
                                VERTEX2D(x + 1, y + 1), VERTEX2D(x, y + 1)})
        chart->m_planarCoords.push_back(p);
      for (int k = 0; k < 2; ++k) chart->m_triangles.push_back(new TRIANGLE_INDEX(index++, nullptr));
    }
  ChartList charts{chart};
  ASSERT_GT(SplitSparseCharts(charts, 1.0f), 0);
  std::vector<int> partOf(static_cast<size_t>(index), -1);
  for (size_t p = 0; p < charts.size(); ++p)
    for (const auto& t : charts[p]->m_triangles) partOf[t->m_nIndex] = static_cast<int>(p);
  for (int q = 0; q < index / 2; ++q) EXPECT_EQ(partOf[2 * q], partOf[2 * q + 1]) << "quad " << q;
  for (const auto& part : charts) {
    // Whole cells fill their box.
    VERTEX2D lo, hi;
    CoordBounds(part->m_planarCoords, lo, hi);
    EXPECT_NEAR(CoordTriangleArea(part->m_planarCoords), (hi.x - lo.x) * (hi.y - lo.y), 1e-3f);
  }
}

}  // namespace
