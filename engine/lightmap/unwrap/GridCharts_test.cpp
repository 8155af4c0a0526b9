// Charts of curved grids: rectangles of the grid's quads, bordered by its
// rows, within the cone about their mean normal, flat without folds.

#include "lightmap/unwrap/GridCharts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "lightmap/unwrap/ChartSplit.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"
#include "lightmap/unwrap/MeshTestScenes.h"
#include "lightmap/unwrap/ModelUnwraper.h"

namespace {

using lightmap_test::FakeModel;
constexpr float kPi = 3.14159265f;

std::vector<VERTEX3D> Corners(const ref_pointer<SGGeometryTri>& g) {
  g->ConvertToArrays();
  return g->Vertices();
}

ChartList Unwrap(FakeModel& model) {
  InputStageParam param;
  param.JoinRatio = 0.1f;
  ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, &param);
  EXPECT_EQ(u->BuildAndPack(), 0);
  return u->m_groups;
}

struct Surface {
  const char* what;
  std::vector<VERTEX3D> corners;
  size_t maxCharts;
  // Every triangle in a rectangle (the knot leaves a few to box projection
  // where its bends close the cone).
  bool allRows = true;
};

std::vector<Surface> CurvedSurfaces() {
  std::vector<Surface> out;
  {
    // An open cylinder of 48 × 8 cells: strips of up to 120° about the box
    // directions.
    mesh_test::GridMesh m;
    m.Revolution(VERTEX3D(0, 0, 0), [](float) { return 1.0f; }, 2.0f, 48, 8);
    out.push_back({"cylinder", Corners(m.Build()), 4});
  }
  {
    // A band of a sphere between 40° south and north, turned off the axes.
    mesh_test::GridMesh m;
    m.Grid([](float u, float v) {
      const float a = 2 * kPi * u, b = (v - 0.5f) * 80.0f * kPi / 180.0f;
      return VERTEX3D(std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b));
    }, 64, 16, true, false);
    const MATH_LIB::Matrixd turn = MATH_LIB::Matrixd::rotate(0.35f, 0.3f, 0.5f, 0.8f);
    std::vector<VERTEX3D> corners = Corners(m.Build());
    for (VERTEX3D& c : corners) c = turn.preMult(c);
    out.push_back({"sphere band", corners, 12});
  }
  // A tube wound about a torus: 32 cells around, 320 along.
  out.push_back({"knot", Corners(mesh_test::Knot()), 130, false});
  return out;
}

using lightmap_test::Stretch;

TEST(GridCharts, ACurvedGridIsChartedAlongItsRowsWithoutFoldsAndWithBoundedStretch) {
  for (const Surface& s : CurvedSurfaces()) {
    FakeModel model(s.corners);
    std::vector<VERTEX3D> world(s.corners);
    const ChartList charts = Unwrap(model);
    EXPECT_LE(charts.size(), s.maxCharts) << s.what;
    std::vector<int> chartOf(world.size() / 3, -1);
    for (size_t c = 0; c < charts.size(); ++c) {
      const ADJACENT_TRIANGLE_GROUP& chart = *charts[c];
      EXPECT_FALSE(ChartOverlapsItself(chart)) << s.what;
      ASSERT_EQ(chart.m_planarCoords.size(), 3 * chart.m_triangles.size());
      int turned[2] = {0, 0};
      for (size_t i = 0; i < chart.m_triangles.size(); ++i) {
        const int t = chart.m_triangles[i]->m_nIndex;
        chartOf[t] = static_cast<int>(c);
        const VERTEX2D* p = &chart.m_planarCoords[3 * i];
        const double twice = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        ++turned[twice < 0.0];
        // Within the 60° cone a texel spans at most twice its width.
        EXPECT_LE(Stretch(&world[3 * t], p), 2.0f * 1.001f) << s.what << " triangle " << t;
      }
      EXPECT_EQ(std::min(turned[0], turned[1]), 0) << s.what << ": a triangle turned over";
    }
    for (size_t t = 0; t < chartOf.size(); ++t) ASSERT_GE(chartOf[t], 0) << s.what;
    if (!s.allRows) continue;
    // Borders run along the grid's rows: a triangle borders another chart on
    // at most one edge, save at the corners of the rectangles.
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, std::vector<size_t>> edges;
    auto key = [](const VERTEX3D& v) { return std::array<float, 3>{v.x, v.y, v.z}; };
    for (size_t t = 0; t < chartOf.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        auto a = key(world[3 * t + k]), b = key(world[3 * t + (k + 1) % 3]);
        if (b < a) std::swap(a, b);
        edges[{a, b}].push_back(t);
      }
    std::vector<int> foreign(chartOf.size(), 0);
    for (const auto& [edge, tris] : edges)
      if (tris.size() == 2 && chartOf[tris[0]] != chartOf[tris[1]]) ++foreign[tris[0]], ++foreign[tris[1]];
    size_t cornered = 0;
    for (int f : foreign) cornered += f >= 2;
    EXPECT_LE(cornered, 2 * charts.size()) << s.what;
  }
}

// A flat grid, and a grid of creases sharper than the chart angle, are left
// to box projection: no grid chart, so flat faces keep their charts.
TEST(GridCharts, FlatGridsAndCreasesAreLeftToTheBoxProjection) {
  struct Case {
    const char* what;
    std::vector<VERTEX3D> corners;
  };
  std::vector<Case> cases;
  {
    mesh_test::GridMesh m;
    m.Grid([](float u, float v) { return VERTEX3D(4 * u, 3 * v, 0); }, 8, 6, false, false);
    cases.push_back({"flat grid", Corners(m.Build())});
  }
  {
    // A hexagonal prism: every side a crease of 60°.
    mesh_test::GridMesh m;
    m.Revolution(VERTEX3D(0, 0, 0), [](float) { return 1.0f; }, 2.0f, 6, 4);
    cases.push_back({"hexagonal prism", Corners(m.Build())});
  }
  for (const Case& k : cases) {
    FakeModel model(k.corners);
    // Alignment turns the triangles' corners: each unwrapper reads its own.
    auto grow = [&](bool grid) {
      TriangleList triangles;
      for (int i = 0; i < model.getTriangleCount(); ++i) triangles.push_back(new TRIANGLE_INDEX(i, &model));
      ref_pointer<CModelUnwraper_Box> u = new CModelUnwraper_Box(&model, nullptr);
      u->m_bGridCharts = grid;
      EXPECT_EQ(u->BuildAndSortAdjacentGroup(triangles), 0);
      std::vector<std::vector<int>> members;
      for (const auto& c : u->m_groups) {
        members.emplace_back();
        for (const auto& t : c->m_triangles) members.back().push_back(t->m_nIndex);
      }
      return members;
    };
    EXPECT_EQ(grow(true), grow(false)) << k.what;
  }
}

}  // namespace

// A group mostly of curved grids gets the box charts alone beside its grid
// charts, for the packer to choose: every triangle once in each set, each
// set flat and whole; a group of flat faces gets none.
TEST(GridCharts, UnwrappingOffersTheBoxChartsBesideAGroupOfGrids) {
  mesh_test::GridMesh m;
  m.Revolution(VERTEX3D(0, 0, 0), [](float) { return 1.0f; }, 2.0f, 48, 8);
  arch_test::MeshBuilder flat;
  flat.Box(VERTEX3D(0, 0, 0), VERTEX3D(1, 2, 3));
  struct Case {
    const char* what;
    std::vector<VERTEX3D> corners;
    bool offered;
  };
  const Case cases[] = {{"cylinder", Corners(m.Build()), true}, {"box", Corners(flat.Build()), false}};
  for (const Case& k : cases) {
    ref_pointer<FakeModel> model = new FakeModel(k.corners);
    InputStageParam param;
    param.JoinRatio = 0.1f;
    ChartList charts, boxOnly;
    ASSERT_EQ(UnwrapModels(param, charts, {model.get()}, &boxOnly), 0);
    EXPECT_EQ(!boxOnly.empty(), k.offered) << k.what;
    for (const ChartList* set : {&charts, &boxOnly}) {
      if (set->empty()) continue;
      std::vector<int> seen(static_cast<size_t>(model->getTriangleCount()), 0);
      for (const auto& c : *set) {
        EXPECT_FALSE(ChartOverlapsItself(*c)) << k.what;
        EXPECT_EQ(c->m_planarCoords.size(), 3 * c->m_triangles.size()) << k.what;
        for (const auto& t : c->m_triangles) ++seen[t->m_nIndex];
      }
      for (int s : seen) EXPECT_EQ(s, 1) << k.what;
    }
    if (!k.offered) continue;
    // The offer is what box projection alone makes of the model.
    ref_pointer<CModelUnwraper_Box> box = new CModelUnwraper_Box(model.get(), &param);
    box->m_bGridCharts = false;
    ASSERT_EQ(box->BuildAndPack(), 0);
    auto members = [](const ChartList& set) {
      std::vector<std::vector<int>> out;
      for (const auto& c : set) {
        out.emplace_back();
        for (const auto& t : c->m_triangles) out.back().push_back(t->m_nIndex);
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(members(boxOnly), members(box->m_groups)) << k.what;
    EXPECT_NE(members(charts), members(boxOnly)) << k.what;
  }
}

// The model charted and packed with box projection, grids unrolled or not;
// null when that fails.
static ref_pointer<CModelUnwraper_Box> Unwrapped(FakeModel& model, InputStageParam& param, bool unrollGrids) {
  ref_pointer<CModelUnwraper_Box> unwraper = new CModelUnwraper_Box(&model, &param);
  unwraper->m_bUnrollGrids = unrollGrids;
  return unwraper->BuildAndPack() == 0 ? unwraper : nullptr;
}

// A finned cylinder (fins of two rows of wall and two of face, creases of
// about 80° between them), unrolled: its grid crosses the creases and winds
// about the axis, so box projection's thin bands of wall and rings of face
// become a few sheets; each sheet is a tiling of rectangles (no fold, no
// overlap) whose sides along the grid lines keep their surface lengths
// within √kGridUnrollRatio; the flat sheets are offered beside the charts.
TEST(GridCharts, AFinnedCylinderUnrollsAcrossItsCreasesIntoFewSheets) {
  mesh_test::GridMesh m;
  m.Revolution(VERTEX3D(0, 0, 0), [](float v) { return std::fmod(v * 12.0f, 1.0f) < 0.5f ? 1.0f : 1.4f; }, 5.0f, 48,
               48);
  ref_pointer<FakeModel> model = new FakeModel(Corners(m.Build()));
  const size_t n = static_cast<size_t>(model->getTriangleCount());
  InputStageParam param;
  ref_pointer<CModelUnwraper_Box> box = Unwrapped(*model, param, false);
  ref_pointer<CModelUnwraper_Box> unroll = Unwrapped(*model, param, true);
  ASSERT_TRUE(box && unroll);
  const ChartList& sheets = unroll->m_groups;
  EXPECT_LE(sheets.size(), 4u);
  EXPECT_GT(box->m_groups.size(), 10 * sheets.size());
  std::vector<int> seen(n, 0);
  const float bound = std::sqrt(kGridUnrollRatio) * 1.0001f;
  for (const auto& c : sheets) {
    EXPECT_TRUE(c->m_bUnrolled);
    ASSERT_EQ(c->m_planarCoords.size(), 3 * c->m_triangles.size());
    EXPECT_FALSE(ChartOverlapsItself(*c));
    for (size_t i = 0; i < c->m_triangles.size(); ++i) {
      const TRIANGLE_INDEX& t = *c->m_triangles[i];
      ++seen[t.m_nIndex];
      VERTEX3D w[3];
      ASSERT_EQ(model->getTriangleVertex(t.m_nIndex, &w[0], &w[1], &w[2]), 0);
      const VERTEX2D* p = &c->m_planarCoords[3 * i];
      // The two shorter flat sides are the quad's, along grid lines.
      float flat[3], surface[3];
      int longest = 0;
      for (int k = 0; k < 3; ++k) {
        flat[k] = std::hypot(p[(k + 1) % 3].x - p[k].x, p[(k + 1) % 3].y - p[k].y);
        surface[k] = (w[(k + 1) % 3] - w[k]).length();
        if (flat[k] > flat[longest]) longest = k;
      }
      for (int k = 0; k < 3; ++k) {
        if (k == longest) continue;
        EXPECT_LE(flat[k], bound * surface[k]) << "triangle " << t.m_nIndex;
        EXPECT_LE(surface[k], bound * flat[k]) << "triangle " << t.m_nIndex;
      }
    }
  }
  for (size_t t = 0; t < n; ++t) EXPECT_EQ(seen[t], 1) << "triangle " << t;
  // Offered by UnwrapModels beside the charts it makes.
  ChartList charts, boxOnly, unrolled;
  ASSERT_EQ(UnwrapModels(param, charts, {model.get()}, &boxOnly, &unrolled), 0);
  EXPECT_EQ(unrolled.size(), sheets.size());
}

// A hexagonal bolt of 6 × 4 quads (sides bending by 60°, a collar between
// its two widths): too few quads for a projected rectangle, it unrolls into
// one sheet where box projection cuts it into several pieces.
TEST(GridCharts, ASmallBoltUnrollsIntoOneSheet) {
  mesh_test::GridMesh m;
  m.Revolution(VERTEX3D(0, 0, 0), [](float v) { return v < 0.5f ? 0.006f : 0.004f; }, 0.015f, 6, 4);
  ref_pointer<FakeModel> model = new FakeModel(Corners(m.Build()));
  InputStageParam param;
  ref_pointer<CModelUnwraper_Box> box = Unwrapped(*model, param, false);
  ref_pointer<CModelUnwraper_Box> unroll = Unwrapped(*model, param, true);
  ASSERT_TRUE(box && unroll);
  EXPECT_GT(box->m_groups.size(), 2u);
  ASSERT_EQ(unroll->m_groups.size(), 1u);
  const ADJACENT_TRIANGLE_GROUP& sheet = *unroll->m_groups[0];
  EXPECT_TRUE(sheet.m_bUnrolled);
  EXPECT_EQ(sheet.m_triangles.size(), static_cast<size_t>(model->getTriangleCount()));
  EXPECT_FALSE(ChartOverlapsItself(sheet));
}
