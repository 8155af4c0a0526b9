// The walk camera's step over scenes of many rooms: each step that moves
// probes a wall ahead and the ground below through the scene's picking
// intersector. Runs at 1,000, 10,000 and 50,000 rooms (a floor and four
// walls each, one renderable of ten triangles per room, under one group per
// row of rooms), beside the reference: the same step in a scene without ray
// queries. After the runs the program prints each run's time over the
// reference and the growth from one size to the next (linear would be the
// ratio of the sizes).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "platform/Messages.h"
#include "viewer/ViewerTestDoubles.h"
#include "viewer/cameras/CamConFirPer.h"
#include "testing/BenchmarkTimes.h"

namespace {

using namespace viewer_testing;

constexpr float kRoom = 5.0f;

// One room's floor and walls as one renderable (the walls 3 high).
ref_pointer<SGRenderable> Room(float x, float y) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  auto quad = [&](VERTEX3D p, VERTEX3D du, VERTEX3D dv) {
    const uint32_t base = static_cast<uint32_t>(g->Vertices().size());
    for (VERTEX3D v : {p, p + du, p + du + dv, p + dv}) g->Vertices().push_back(v);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g->Indices().push_back(base + i);
  };
  const VERTEX3D o(x, y, 0), ex(kRoom, 0, 0), ey(0, kRoom, 0), ez(0, 0, 3);
  quad(o, ex, ey);
  quad(o, ex, ez);
  quad(o + ey, ex, ez);
  quad(o, ey, ez);
  quad(o + ex, ey, ez);
  g->ReBuildBoundBox();
  return new SGRenderable(g.get(), nullptr);
}

ref_pointer<SceneData> Rooms(int rooms) {
  static std::map<int, ref_pointer<SceneData>> scenes;
  ref_pointer<SceneData>& scene = scenes[rooms];
  if (scene) return scene;
  scene = new SceneData(nullptr, nullptr);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rooms))));
  for (int row = 0, made = 0; row < side && made < rooms; ++row) {
    ref_pointer<SGNode> group = new SGNode();
    for (int column = 0; column < side && made < rooms; ++column, ++made)
      group->AddChild(Room(column * kRoom, row * kRoom).get());
    scene->GetRoot()->AddChild(group.get());
  }
  return scene;
}

// Walks back and forth inside the first room, 1.6 above its floor.
void Walk(benchmark::State& state, TirvaneEngineAPI::IScene* scene) {
  ScriptedWindowSystem windows;
  CameraTestViewer viewer;
  viewer.scene = scene;
  ref_pointer<CCamConFirPer> camera = new CCamConFirPer(&viewer);
  viewer.camera = camera.get();
  VERTEX3D eye(2.5f, 2.5f, 1.6f), centre(3.5f, 2.5f, 1.6f), up(0, 0, 1);
  camera->SetView(&eye, &centre, &up);
  camera->HandleMessage(&viewer.window, WM_KEYDOWN, 'W', 0);
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 40 == 0) camera->SetView(&eye, &centre, &up);
    camera->Update(0.01f);
    benchmark::DoNotOptimize(camera->GetEye());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WalkStepReference(benchmark::State& state) {
  PickScene noRays;
  Walk(state, &noRays);
}

void BM_WalkStep(benchmark::State& state) { Walk(state, Rooms(static_cast<int>(state.range(0))).get()); }

BENCHMARK(BM_WalkStepReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkStep)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = reporter.Time("BM_WalkStepReference");
  const int sizes[] = {1000, 10000, 50000};
  for (int i = 0; i < 3; ++i) {
    const double t = reporter.Time("BM_WalkStep/" + std::to_string(sizes[i]));
    if (t <= 0.0 || reference <= 0.0) continue;
    std::printf("walk step over %6d rooms: %.1f x the step without ray queries", sizes[i], t / reference);
    if (i > 0) {
      const double before = reporter.Time("BM_WalkStep/" + std::to_string(sizes[i - 1]));
      std::printf("; x%.2f from %d rooms (linear x%.1f)", t / before, sizes[i - 1],
                  double(sizes[i]) / sizes[i - 1]);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
