// Rasterising lightmap triangles: the walk along each row's span against
// the reference walk over every texel of the triangle's box, on one thread.
//   BM_Span/<shape>, BM_Box/<shape>   a 2048² map's worth of triangles:
//                                     0 long diagonal slivers (about 1 texel
//                                     thick), 1 ordinary chart triangles
//   span_over_box                     time of the span walk / the box walk
//                                     for the same triangles (want < 1 for
//                                     slivers, about 1 for the others)
//   BM_WalkGroup                      the walk over a lightmap group's
//                                     worth of triangles (512² map)
//   BM_FillScene                      FillPosNM of one scene instance
//                                     holding those triangles (turned and
//                                     moved), into a record whose texels
//                                     are already in memory
//   fill_over_walk                    its time / the walk's: what writing
//                                     a covered texel costs beside finding
//                                     it

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/core/MemManager.h"
#include "lightmap/LightMapInfo.h"
#include "lightmap/data/LightMapedModel.h"
#include "lightmap/input/TexelRaster.h"
#include "platform/Random.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "testing/BenchmarkTimes.h"

namespace {

using LightMapRaster::Triangle;

constexpr int kSize = 2048;
constexpr int kGroupSize = 512;

// Triangles of about cells² / 2 texels scattered over a size² map, drawn
// from the random numbers as they come.
std::vector<Triangle> ChartTriangles(int count, int size, float cells) {
  std::vector<Triangle> list;
  auto unit = [] { return (NextRand() % 10001) / 10000.0f; };
  const float cell = cells / size;
  for (int n = 0; n < count; ++n) {
    Triangle t;
    const VERTEX2D a(unit() * (1 - cell), unit() * (1 - cell));
    t.uv[0] = a;
    t.uv[1] = VERTEX2D(a.x + cell * (0.5f + unit() * 0.5f), a.y + cell * unit() * 0.3f);
    t.uv[2] = VERTEX2D(a.x + cell * unit() * 0.3f, a.y + cell * (0.5f + unit() * 0.5f));
    if (LightMapRaster::SetRange(t, size, size)) list.push_back(t);
  }
  return list;
}

// Shape 0: 2,000 slivers from one map edge towards the opposite one, one
// texel thick; shape 1: 200,000 triangles of about 20 texels, tiling
// the map.
const std::vector<Triangle>& Triangles(int shape) {
  static std::vector<Triangle> lists[2];
  std::vector<Triangle>& list = lists[shape];
  if (!list.empty()) return list;
  SeedRand(7);
  auto unit = [] { return (NextRand() % 10001) / 10000.0f; };
  if (shape == 0) {
    for (int n = 0; n < 2000; ++n) {
      Triangle t;
      const VERTEX2D a(unit() * 0.1f, unit()), b(0.9f + unit() * 0.1f, unit());
      const VERTEX2D d = b - a;
      const float s = 1.0f / (std::sqrt(d.x * d.x + d.y * d.y) * kSize);
      t.uv[0] = a;
      t.uv[1] = b;
      t.uv[2] = VERTEX2D(a.x - d.y * s + d.x * 0.5f, a.y + d.x * s + d.y * 0.5f);
      if (LightMapRaster::SetRange(t, kSize, kSize)) list.push_back(t);
    }
  } else {
    list = ChartTriangles(200000, kSize, 6.0f);
  }
  return list;
}

// The reference: every texel of the box tested.
long long BoxWalk(const Triangle& t) {
  const LightMapRaster::Weights weights(t, kSize, kSize);
  if (!weights.Valid()) return 0;
  long long hits = 0;
  VERTEX3D w;
  for (int r = t.row0; r < t.row1; ++r)
    for (int c = t.col0; c < t.col1; ++c) hits += weights.Inside(r, c, w);
  return hits;
}

void BM_Box(benchmark::State& state) {
  const std::vector<Triangle>& tris = Triangles(static_cast<int>(state.range(0)));
  long long hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Triangle& t : tris) hits += BoxWalk(t);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["texels"] = static_cast<double>(hits);
}

void BM_Span(benchmark::State& state) {
  const std::vector<Triangle>& tris = Triangles(static_cast<int>(state.range(0)));
  long long hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Triangle& t : tris)
      hits += LightMapRaster::ForEachTexelOf(t, kSize, kSize, 0, kSize, [](int, int, const VERTEX3D&) { return true; });
    benchmark::DoNotOptimize(hits);
  }
  state.counters["texels"] = static_cast<double>(hits);
}

// A lightmap group's worth: 6,000 triangles of about 25 texels on a 512²
// map.
std::vector<Triangle> GroupTriangles() {
  SeedRand(11);
  return ChartTriangles(6000, kGroupSize, 10.0f);
}

void BM_FillScene(benchmark::State& state) {
  static CMemManager manager;
  const std::vector<Triangle> tris = GroupTriangles();
  ref_pointer<SGGeometryTri> geometry(new SGGeometryTri());
  for (const Triangle& t : tris)
    for (const VERTEX2D& uv : t.uv) {
      geometry->Vertices().push_back(VERTEX3D(uv.x * 40.0f, uv.y * 40.0f, 0.3f * uv.x * uv.y));
      VERTEX3D n(0.1f * uv.x, -0.2f * uv.y, 1.0f);
      n.normalize();
      geometry->Normals().push_back(n);
    }
  ref_pointer<SGNode> root(new SGNode());
  ref_pointer<SGRenderable> renderable(new SGRenderable(geometry.get(), nullptr));
  root->AddChild(renderable);
  renderable->GetOrCreateTransform() =
      MATH_LIB::Matrixd::rotate(0.4f, VERTEX3D(0, 0, 1)) * MATH_LIB::Matrixd::translate(12.0f, -3.0f, 2.5f);
  ref_pointer<SGRenderableInstance> instance(new SGRenderableInstance({root.get(), renderable.get()}));
  ref_pointer<LightMapedModel_RavelSG> model = LightMapedModel_RavelSG::ForInstance(*instance, true);
  for (size_t k = 0; k < tris.size(); ++k)
    model->setTriangleUV(static_cast<int>(k), tris[k].uv[0], tris[k].uv[1], tris[k].uv[2]);
  CLightMapInfo record;
  record.Init(TirvaneEngineAPI::DB_POSITION | TirvaneEngineAPI::DB_NORMAL, kGroupSize, kGroupSize);
  model->FillPosNM(record, false);  // the texels paged in once
  for (auto _ : state) {
    record.m_nTexelCount = 0;
    model->FillPosNM(record, false);
  }
  state.counters["texels"] = record.m_nTexelCount;
}

void BM_WalkGroup(benchmark::State& state) {
  const std::vector<Triangle> tris = GroupTriangles();
  long long hits = 0;
  for (auto _ : state) {
    hits = LightMapRaster::ForEachCoveredTexel(tris, kGroupSize, kGroupSize, false,
                                               [](int, int, int, const VERTEX3D&) { return true; });
    benchmark::DoNotOptimize(hits);
  }
  state.counters["texels"] = static_cast<double>(hits);
}

BENCHMARK(BM_Box)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Span)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("span_over_box slivers %.3f, chart triangles %.3f\n", reporter.Ratio("BM_Span/0", "BM_Box/0"),
              reporter.Ratio("BM_Span/1", "BM_Box/1"));
  std::printf("fill_over_walk %.3f\n", reporter.Ratio("BM_FillScene", "BM_WalkGroup"));
  benchmark::Shutdown();
  return 0;
}
