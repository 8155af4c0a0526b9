// Packing by texel footprint: ragged charts interlock, every chart keeps the
// padding to the others texel by texel, turned placements keep the chart's
// shape, and a pack that cannot fit says so.

#include "lightmap/unwrap/ChartRaster.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "lightmap/LightMapInfo.h"
#include "lightmap/unwrap/ArchTestScenes.h"
#include "lightmap/unwrap/ChartPacker.h"
#include "lightmap/unwrap/FakeLightMapedModel.h"

namespace {

using lightmap_test::FakeModel;

// An L of two w × t bars at right angles (four triangles), its corner at
// the origin: most of its w × w bounding box is empty.
ref_pointer<ADJACENT_TRIANGLE_GROUP> Ell(FakeModel& model, float w, float t) {
  ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
  const VERTEX2D quads[2][4] = {{{0, 0}, {w, 0}, {w, t}, {0, t}}, {{0, t}, {t, t}, {t, w}, {0, w}}};
  constexpr int kCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& q : quads) {
    for (const auto& tri : kCorners) {
      const VERTEX2D a = q[tri[0]], b = q[tri[1]], c = q[tri[2]];
      model.Add(VERTEX3D(a.x, a.y, 0), VERTEX3D(b.x, b.y, 0), VERTEX3D(c.x, c.y, 0));
      chart->AddTriangle(new TRIANGLE_INDEX(model.getTriangleCount() - 1, &model));
      chart->m_planarCoords.insert(chart->m_planarCoords.end(), {a, b, c});
    }
  }
  return chart;
}

// A band bent into an arc: the ring sector between radii r and r + t over
// `angle` radians from the +x axis, in `segments` quads, as a curved
// surface's chart comes out of its box projection.
ref_pointer<ADJACENT_TRIANGLE_GROUP> Arc(FakeModel& model, float r, float t, float angle, int segments) {
  ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
  auto at = [&](float radius, int k) {
    const float a = angle * static_cast<float>(k) / static_cast<float>(segments);
    return VERTEX2D(radius * std::cos(a), radius * std::sin(a));
  };
  for (int k = 0; k < segments; ++k) {
    const VERTEX2D q[4] = {at(r, k), at(r + t, k), at(r + t, k + 1), at(r, k + 1)};
    for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      const VERTEX2D a = q[tri[0]], b = q[tri[1]], c = q[tri[2]];
      model.Add(VERTEX3D(a.x, a.y, 0), VERTEX3D(b.x, b.y, 0), VERTEX3D(c.x, c.y, 0));
      chart->AddTriangle(new TRIANGLE_INDEX(model.getTriangleCount() - 1, &model));
      chart->m_planarCoords.insert(chart->m_planarCoords.end(), {a, b, c});
    }
  }
  return chart;
}


// Forty arcs of a tube, of three lengths, ready for a 256² map.
ChartList TubeArcs(FakeModel& model) {
  ChartList charts, toPack, inCorner;
  for (int i = 0; i < 40; ++i) charts.push_back(Arc(model, 0.1f, 0.025f, 1.6f + 0.1f * (i % 3), 12));
  if (SortChartsForPacking(InputStageParam(), 256, charts, toPack, inCorner) != 0) toPack.clear();
  return toPack;
}

TEST(ChartFootprintPacking, RaggedChartsInterlockAndKeepThePadding) {
  // Eight Ls whose bounding boxes alone would take 8 × 0.38² = 1.16 of the
  // unit map: as rectangles they cannot fit at scale 1, as footprints they do.
  FakeModel model;
  ChartList charts;
  for (int i = 0; i < 8; ++i) charts.push_back(Ell(model, 0.38f, 0.08f));
  ChartList toPack, inCorner;
  ASSERT_EQ(SortChartsForPacking(InputStageParam(), 256, charts, toPack, inCorner), 0);
  std::vector<RasterPlace> places;
  ASSERT_TRUE(RasterPackCharts(toPack, 256, 4, 1.0, places));
  int turned = 0;
  for (size_t i = 0; i < toPack.size(); ++i) {
    ADJACENT_TRIANGLE_GROUP& chart = *toPack[i];
    turned += places[i].turn != 0;
    for (size_t k = 0; k < chart.m_triangles.size(); ++k) {
      VERTEX2D uv[3];
      for (int j = 0; j < 3; ++j) uv[j] = RasterChartUV(chart, places[i], 1.0, 256, chart.m_scaledCoords[3 * k + j]);
      model.setTriangleUV(chart.m_triangles[k]->m_nIndex, uv[0], uv[1], uv[2]);
      // A turn keeps every edge's length.
      for (int j = 0; j < 3; ++j) {
        const VERTEX2D& a = chart.m_scaledCoords[3 * k + j];
        const VERTEX2D& b = chart.m_scaledCoords[3 * k + (j + 1) % 3];
        EXPECT_NEAR(std::hypot(uv[(j + 1) % 3].x - uv[j].x, uv[(j + 1) % 3].y - uv[j].y), std::hypot(b.x - a.x, b.y - a.y),
                    1e-5f);
      }
    }
  }
  EXPECT_GT(turned, 0);
  const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(toPack, 256, 4);
  EXPECT_EQ(rep.doubleCovered, 0);
  EXPECT_EQ(rep.tooClose, 0);
  EXPECT_EQ(rep.uvOutside, 0);
  // Each L covers 2 × 0.38 × 0.08 - 0.08² of the map.
  EXPECT_NEAR(rep.covered, 8 * (2 * 0.38 * 0.08 - 0.08 * 0.08) * 256 * 256, 8 * 0.8 * 256 * 2);
}

TEST(ChartFootprintPacking, FailsWhenTheFootprintsExceedTheMap) {
  FakeModel model;
  ChartList charts;
  for (int i = 0; i < 8; ++i) charts.push_back(Ell(model, 0.4f, 0.2f));
  ChartList toPack, inCorner;
  ASSERT_EQ(SortChartsForPacking(InputStageParam(), 128, charts, toPack, inCorner), 0);
  std::vector<RasterPlace> places;
  // 8 × 0.12 of the map: too much at scale 1; at half the scale it fits.
  EXPECT_FALSE(RasterPackCharts(toPack, 128, 2, 1.0, places));
  EXPECT_TRUE(RasterPackCharts(toPack, 128, 2, 0.5, places));
  EXPECT_FALSE(RasterPackCharts(toPack, 128, 2, 0.0, places));
}

TEST(ChartFootprintPacking, PackChartsReachesALargerScaleForRaggedCharts) {
  // The same Ls through PackCharts: the texel area falls below what their
  // bounding boxes allow (at most the map over 8 boxes of 0.4²), the result
  // stays clean texel by texel, and a second run gives the same UVs.
  std::vector<VERTEX2D> first;
  for (int run = 0; run < 2; ++run) {
    FakeModel model;
    ChartList charts;
    for (int i = 0; i < 8; ++i) charts.push_back(Ell(model, 0.4f, 0.08f));
    ChartList toPack, inCorner;
    ASSERT_EQ(SortChartsForPacking(InputStageParam(), 256, charts, toPack, inCorner), 0);
    float texelArea = 0.0f;
    PackReport report;
    ASSERT_EQ(PackCharts(toPack, 256, 0.0f, 4, &texelArea, &report), 0);
    const double boxScale = 1.0 / std::sqrt(8 * 0.4 * 0.4);
    EXPECT_GT(report.scale, 1.1 * boxScale);
    EXPECT_FLOAT_EQ(texelArea, static_cast<float>(1.0 / (256.0 * 256.0) / (report.scale * report.scale)));
    const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(toPack, 256, 4);
    EXPECT_EQ(rep.doubleCovered, 0);
    EXPECT_EQ(rep.tooClose, 0);
    EXPECT_EQ(rep.uvOutside, 0);
    if (run == 0) first = model.m_UVs;
    else EXPECT_EQ(model.m_UVs, first);
  }
}

// Bands bent into arcs of one radius, as a tube's charts come out: turned
// the right way an arc nests in the one below it, and a chart that found no
// place in the sorted orders is tried first. At 1.5 the arcs' boxes would
// take more than the map, and placing the turn of the lowest top edge,
// without retries, reaches no further than 1.4; the footprints fit, fill
// over 40 % of the map, and keep every covered texel more than the padding
// from any other chart's.
TEST(ChartFootprintPacking, ArcsNestIntoOneAnother) {
  FakeModel model;
  const ChartList toPack = TubeArcs(model);
  ASSERT_EQ(toPack.size(), 40u);
  constexpr double kScale = 1.5;
  double boxes = 0.0;
  for (const auto& chart : toPack) boxes += (chart->m_max.x - chart->m_min.x) * (chart->m_max.y - chart->m_min.y);
  EXPECT_GT(boxes * kScale * kScale, 1.0);
  std::vector<RasterPlace> places;
  ASSERT_TRUE(RasterPackCharts(toPack, 256, 2, kScale, places));
  for (size_t i = 0; i < toPack.size(); ++i) {
    const ADJACENT_TRIANGLE_GROUP& chart = *toPack[i];
    for (size_t k = 0; k < chart.m_triangles.size(); ++k) {
      VERTEX2D uv[3];
      for (int j = 0; j < 3; ++j) {
        // Rounding may carry a corner on the map's edge a hair past it; the
        // write-back clamps it, as here.
        uv[j] = RasterChartUV(chart, places[i], kScale, 256, chart.m_scaledCoords[3 * k + j]);
        EXPECT_GT(uv[j].x, -1e-6f);
        EXPECT_GT(uv[j].y, -1e-6f);
        EXPECT_LT(uv[j].x, 1.0f + 1e-6f);
        EXPECT_LT(uv[j].y, 1.0f + 1e-6f);
        uv[j] = VERTEX2D(std::clamp(uv[j].x, 0.0f, 1.0f), std::clamp(uv[j].y, 0.0f, 1.0f));
      }
      model.setTriangleUV(chart.m_triangles[k]->m_nIndex, uv[0], uv[1], uv[2]);
    }
  }
  const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(toPack, 256, 2);
  EXPECT_EQ(rep.doubleCovered, 0);
  EXPECT_EQ(rep.tooClose, 0);
  EXPECT_EQ(rep.uvOutside, 0);
  EXPECT_GT(rep.covered, 0.4 * 256 * 256);
}

// Two neighbouring charts need the padding between them once, not around
// each: right of the reserved corner and its padding (3 + 4 texels), two
// rectangles 26 texels wide and 40 high fit side by side into a 64² map
// with padding 4 (7 + 26 + 4 + 26 = 63, where a gap counted twice would
// need 67), their texels exactly the padding apart; 27 texels wide they do
// not (nor one above the other).
TEST(ChartFootprintPacking, NeighboursShareOneGapOfThePadding) {
  for (const int width : {26, 27}) {
    FakeModel model;
    ChartList charts;
    for (int i = 0; i < 2; ++i) {
      ref_pointer<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP();
      const float w = width / 64.0f, h = 40 / 64.0f;
      model.Add(VERTEX3D(0, 0, 0), VERTEX3D(w, 0, 0), VERTEX3D(w, h, 0));
      model.Add(VERTEX3D(0, 0, 0), VERTEX3D(w, h, 0), VERTEX3D(0, h, 0));
      for (int t = 2 * i; t < 2 * i + 2; ++t) chart->AddTriangle(new TRIANGLE_INDEX(t, &model));
      chart->m_planarCoords = {{0, 0}, {w, 0}, {w, h}, {0, 0}, {w, h}, {0, h}};
      charts.push_back(chart);
    }
    ChartList toPack, inCorner;
    ASSERT_EQ(SortChartsForPacking(InputStageParam(), 64, charts, toPack, inCorner), 0);
    std::vector<RasterPlace> places;
    const bool fits = RasterPackCharts(toPack, 64, 4, 1.0, places);
    EXPECT_EQ(fits, width == 26) << width;
    if (!fits) continue;
    EXPECT_EQ(places[0].y, places[1].y);
    EXPECT_EQ(std::min(places[0].x, places[1].x), 7);
    EXPECT_EQ(std::abs(places[0].x - places[1].x), width + 4);
    for (size_t i = 0; i < toPack.size(); ++i) {
      const ADJACENT_TRIANGLE_GROUP& chart = *toPack[i];
      for (size_t k = 0; k < chart.m_triangles.size(); ++k) {
        VERTEX2D uv[3];
        for (int j = 0; j < 3; ++j) uv[j] = RasterChartUV(chart, places[i], 1.0, 64, chart.m_scaledCoords[3 * k + j]);
        model.setTriangleUV(chart.m_triangles[k]->m_nIndex, uv[0], uv[1], uv[2]);
      }
    }
    const arch_test::AtlasReport rep = arch_test::CheckAtlasUVs(toPack, 64, 4);
    EXPECT_EQ(rep.covered, 2 * width * 40);
    EXPECT_EQ(rep.tooClose, 0);
    EXPECT_EQ(rep.uvOutside, 0);
  }
}

// On a team of threads the pack builds the masks and tries the sorted
// orders beside each other; what it gives must be what one thread gives,
// for a pack that fits in the first order, one that needs a later order or
// a retry, one that cannot fit, and with budgets that run out during the
// first, the second or a later order (the rows looked at are part of the
// result: the scale search spends them).
TEST(ChartFootprintPacking, ATeamOfThreadsPacksAsOneThreadDoes) {
  FakeModel model;
  const ChartList toPack = TubeArcs(model);
  ASSERT_EQ(toPack.size(), 40u);
  const int threads = omp_get_max_threads();
  struct Result {
    bool fits = false, over = false;
    uint64_t used = 0;
    std::vector<RasterPlace> places;
  };
  auto pack = [&](int team, double scale, uint64_t budget) {
    omp_set_num_threads(team);
    Result r;
    r.fits = RasterPackCharts(toPack, 256, 2, scale, r.places, budget, &r.over, &r.used);
    omp_set_num_threads(threads);
    return r;
  };
  for (const double scale : {1.0, 1.5, 2.2}) {
    const Result whole = pack(1, scale, UINT64_MAX);
    EXPECT_EQ(whole.fits, scale < 2.0) << scale;
    for (const double share : {0.0, 0.1, 0.35, 0.6, 0.9}) {
      const uint64_t budget = share > 0.0 ? static_cast<uint64_t>(share * static_cast<double>(whole.used)) : UINT64_MAX;
      const Result one = pack(1, scale, budget), many = pack(4, scale, budget);
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", budget " << share);
      EXPECT_EQ(many.fits, one.fits);
      EXPECT_EQ(many.over, one.over);
      EXPECT_EQ(many.used, one.used);
      if (share > 0.0) {
        EXPECT_TRUE(one.over);
      }
      if (!one.fits) continue;
      ASSERT_EQ(many.places.size(), one.places.size());
      for (size_t i = 0; i < one.places.size(); ++i) {
        EXPECT_EQ(many.places[i].x, one.places[i].x) << i;
        EXPECT_EQ(many.places[i].y, one.places[i].y) << i;
        EXPECT_EQ(many.places[i].turn, one.places[i].turn) << i;
      }
    }
  }
}

}  // namespace
