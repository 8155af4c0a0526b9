// Light evaluation for baking at scale: CLightSourceManager::CalculateLight
// for texel-like points on the floors of a generated building of about
// 100,000 triangles, lit by point, spot, IES, area and directional lights,
// on 1 thread and on all threads, without and with shadow rays.
//
// The reference, run in the same process: the bare kd-tree occlusion test
// (CKdTree::Occluded) of exactly the shadow segments the evaluation casts.
// After the runs the program prints light evaluations per second (one light
// at one point), the thread scaling, and the shadowed evaluation's time over
// the reference's: the cost of the lights and of the transmittance walk on
// top of the rays themselves.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <string>

#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/rays/RayTestScenes.h"
#include "objects/lights/LightSourceManager.h"
#include "platform/Random.h"
#include "testing/BenchmarkTimes.h"

namespace {

using namespace ray_scenes;

constexpr int kPoints = 8192;

struct Bench {
  ref_pointer<SceneData> scene;
  std::unique_ptr<CLightSourceManager> lights;
  std::vector<VERTEX3D> points;
  std::vector<TestRay> shadowRays;  // what the evaluation of every point casts
  int triangles = 0;
  int lightCount = 0;
};

// The building as renderables of 10,000 triangles each.
void AddBuilding(SceneData& scene, const CKdTriangleSoup& soup) {
  const int perPiece = 30000;
  for (size_t start = 0; start < soup.m_Corners.size(); start += perPiece) {
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    const size_t end = std::min(soup.m_Corners.size(), start + perPiece);
    g->Vertices().assign(soup.m_Corners.begin() + start, soup.m_Corners.begin() + end);
    for (size_t i = 0; i < end - start; ++i) g->Indices().push_back(static_cast<uint32_t>(i));
    g->ReBuildBoundBox();
    scene.GetRoot()->AddChild(new SGRenderable(g.get(), nullptr));
  }
}

// In room (i, j) of the ground floor: a point light, a spot and an IES
// downlight under the ceiling; two area lights and the sun for all.
void AddLights(SceneData& scene, int rooms) {
  const float cell = 5.2f;
  SGNode* root = scene.GetRoot();
  const PixelFloat white(1, 1, 1, 1);
  const VERTEX3D down(0, 0, -1);
  ref_pointer<IesLuminaire> downlight = new IesLuminaire();
  downlight->SetStoredDistribution("down.ies", {0.0f, 45.0f, 90.0f, 180.0f}, 4, {0.0f}, 1, 100.0f,
                                   {{1.0f, 0.8f, 0.3f, 0.0f}});
  for (int i = 0; i < rooms; ++i) {
    for (int j = 0; j < rooms; ++j) {
      const VERTEX3D c(i * cell + 2.5f, j * cell + 2.5f, 2.8f);
      switch ((i + j) % 3) {
        case 0: root->Attatch(new LightSource_Point(c, white, 8, 0, 0.1f, 1), &scene); break;
        case 1: root->Attatch(new LightSource_Spot(c, down, white, 8, 2.0f, 1.2f, 1, 0, 0.1f, 1), &scene); break;
        default: {
          ref_pointer<LightSource_IES> ies = new LightSource_IES();
          ies->m_Position = c;
          ies->m_Direction = down;
          ies->m_Color = white;
          ies->m_fRange = 8;
          ies->m_Luminaire = downlight;
          root->Attatch(ies.get(), &scene);
        }
      }
    }
  }
  for (int k = 0; k < 2; ++k)
    root->Attatch(new LightSource_Area(VERTEX3D(2.5f + k * cell, 2.5f, 2.9f), down, white, 0.1f, 1, 1, 5, 1), &scene);
  root->Attatch(new LightSource_Directional(VERTEX3D(0.3f, 0.2f, -1), white, 1), &scene);
}

// The shadow segments the evaluation of one point casts: every light that
// reaches it without shadows, towards the light (each area sample, the sun
// across the scene).
void CollectShadowRays(Bench& b, const VERTEX3D& p, const VERTEX3D& n) {
  const float reach = 2.0f * b.scene->GetRadius();
  for (size_t i = 0; i < b.lights->GetLightCount(); ++i) {
    Local_LightSource* light = b.lights->GetLight(i);
    if (auto* area = dynamic_cast<LightSource_Area*>(light)) {
      for (const CRadiance& s : area->m_Samples) {
        PixelFloat c;
        if (s.ComputeRadiance(p, n, c, true)) b.shadowRays.push_back({p, s.m_Position});
      }
      continue;
    }
    const PixelFloat c = light->CalculateLight(p, n, 1, nullptr);
    if (c.r + c.g + c.b <= 0.0f) continue;
    if (auto* sun = dynamic_cast<LightSource_Directional*>(light)) {
      b.shadowRays.push_back({p, p - sun->m_Direction * reach});
    } else {
      b.shadowRays.push_back({p, light->GetPos()});
    }
  }
}

Bench& TheBench() {
  static Bench b = [] {
    Bench b;
    const int rooms = 6;
    const CKdTriangleSoup soup = Architecture(2, rooms, 0.4f, 7);
    b.triangles = soup.TriangleCount();
    b.scene = new SceneData(nullptr, nullptr);
    b.scene->GetRoot()->ClearChildren();
    AddBuilding(*b.scene, soup);
    AddLights(*b.scene, rooms);
    b.lights = std::make_unique<CLightSourceManager>(b.scene.get(), 0);
    b.lightCount = static_cast<int>(b.lights->GetLightCount());
    SeedRand(11);
    const VERTEX3D up(0, 0, 1);
    for (int i = 0; i < kPoints; ++i) {
      const VERTEX3D p(Uniform(0.2f, rooms * 5.2f - 0.4f), Uniform(0.2f, rooms * 5.2f - 0.4f), 0.05f);
      b.points.push_back(p);
      CollectShadowRays(b, p, up);
    }
    return b;
  }();
  return b;
}

int Threads(const benchmark::State& state) { return state.range(0) == 0 ? omp_get_max_threads() : 1; }

// Arguments: threads (1, or 0 for all), shadows (0 or 1).
void BM_LightEvaluation(benchmark::State& state) {
  Bench& b = TheBench();
  const int threads = Threads(state);
  const bool shadows = state.range(1) != 0;
  const VERTEX3D up(0, 0, 1);
  double sum = 0;
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 64) reduction(+ : sum)
    for (int i = 0; i < kPoints; ++i) {
      const VERTEX3D& p = b.points[i];
      PixelFloat out;
      if (shadows) {
        VERTEX3D n = up;
        b.lights->CalculateLight(out, p, n, 1, true);
      } else {
        // The same loop over the list, without the intersecter.
        for (size_t k = 0; k < b.lights->GetLightCount(); ++k)
          out += b.lights->GetLight(k)->CalculateLight(p, up, 1, nullptr);
      }
      sum += out.r;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["evals/s"] = benchmark::Counter(double(kPoints) * b.lightCount * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_KdReference(benchmark::State& state) {
  Bench& b = TheBench();
  const int threads = Threads(state);
  const CKdTree* tree = b.scene->GetSceneIntersecter()->GetTree();
  const long n = static_cast<long>(b.shadowRays.size());
  long blocked = 0;
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 256) reduction(+ : blocked)
    for (long i = 0; i < n; ++i) blocked += tree->Occluded(b.shadowRays[i].from, b.shadowRays[i].to) ? 1 : 0;
  }
  benchmark::DoNotOptimize(blocked);
  state.counters["rays/s"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LightEvaluation)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdReference)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);


void PrintSummary(const bench_support::TimesReporter& r) {
  Bench& b = TheBench();
  const double evals = double(kPoints) * b.lightCount;
  auto rate = [&](const char* name) {
    const double ms = r.Time(name);
    return ms > 0 ? evals / (ms * 1e-3) : 0.0;
  };
  std::printf("\n%d triangles, %d lights, %d points, %zu shadow rays per pass, %d threads\n", b.triangles,
              b.lightCount, kPoints, b.shadowRays.size(), omp_get_max_threads());
  const char* runs[][2] = {{"BM_LightEvaluation/1/0/real_time", "1 thread, no shadows"},
                           {"BM_LightEvaluation/1/1/real_time", "1 thread, shadows"},
                           {"BM_LightEvaluation/0/0/real_time", "all threads, no shadows"},
                           {"BM_LightEvaluation/0/1/real_time", "all threads, shadows"}};
  for (auto& run : runs) std::printf("%-26s %8.2f M light evaluations/s\n", run[1], rate(run[0]) * 1e-6);
  auto ratio = [&](const char* a, const char* b) { return r.Ratio(a, b); };
  std::printf("scaling, all threads over 1: no shadows x%.2f, shadows x%.2f\n",
              ratio("BM_LightEvaluation/1/0/real_time", "BM_LightEvaluation/0/0/real_time"),
              ratio("BM_LightEvaluation/1/1/real_time", "BM_LightEvaluation/0/1/real_time"));
  std::printf("shadowed evaluation over the bare kd occlusion test of its rays: 1 thread %.2f, all threads %.2f\n",
              ratio("BM_LightEvaluation/1/1/real_time", "BM_KdReference/1/real_time"),
              ratio("BM_LightEvaluation/0/1/real_time", "BM_KdReference/0/real_time"));
}

}  // namespace

int main(int argc, char** argv) {
  CMemManager memory;
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  TheBench();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
