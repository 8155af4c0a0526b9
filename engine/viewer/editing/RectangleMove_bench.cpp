// Editing many objects as a user would: a rectangle dragged over every box
// of a scene of N boxes selects them all, an X-arrow drag moves them, the
// move is undone and redone, then they are grouped and the group exploded.
// Everything goes through the operation engine's messages, with a scripted
// top-down view whose window spans the whole row of boxes.
//
// The reference, run in the same process, is the same work on 1,000 boxes;
// the program prints the time per box at 10,000 and 100,000 boxes over the
// reference's, and the growth of the peak resident memory per box. Linear
// work keeps the time ratios near 1 and the memory per box flat.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/core/MemManager.h"
#include "platform/Messages.h"
#include "testing/BenchmarkTimes.h"
#include "render/GroundSkyDom.h"
#include "viewer/editing/EditingTestSupport.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/TransformStates.h"

namespace {

using editing_test::BoxNames;

LPARAM Point(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF));
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_RectangleMoveUndoGroupExplode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The boxes stand 2 units apart along x: window x 0..1000 covers them all.
  const float sx = 2.0f * static_cast<float>(n) / 1000.0f;
  for (auto _ : state) {
    state.PauseTiming();
    auto* viewer = new editing_test::ScriptedViewer([sx](int x, int y, VERTEX3D* from, VERTEX3D* to) {
      *from = VERTEX3D(x * sx, y * 0.01f, 50.0f);
      *to = VERTEX3D(x * sx, y * 0.01f, -50.0f);
    });
    auto scene = std::make_unique<editing_test::EditingScene>(BoxNames(n), viewer);
    scene->scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
    auto& e = scene->Engine();
    SGNode* last = scene->scene->GetRoot()->Children().back().get();
    const float lastX = last->GetBoundingBox().Center().x;
    state.ResumeTiming();

    e.HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(-5, -50));
    e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(500, 100));
    e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(1010, 150));
    const size_t selected = e.GetSelectionSet().GetSelectionList().size();

    // The X arrow grabbed at x = 0, dragged by 10 window pixels.
    e.SetState(new OperaStateMachine::OperaStateMove(*viewer, OperaStateMachine::AxisX, VERTEX3D(0, 0, 0)));
    e.HandleMessages(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Point(10, 50));
    e.HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(10, 50));
    const float moved = last->GetBoundingBox().Center().x;
    e.Undo();
    const float undone = last->GetBoundingBox().Center().x;
    e.Redo();
    e.MakeComponent();
    e.ExplodeSelection();

    state.PauseTiming();
    const auto& children = scene->scene->GetRoot()->Children();
    if (selected != static_cast<size_t>(n)) state.SkipWithError("the rectangle missed boxes");
    if (std::fabs(undone - lastX) > 1e-3f || std::fabs(moved - undone) < 1e-3f)
      state.SkipWithError("the move or its undo did not reach the last box");
    if (children.size() != static_cast<size_t>(n)) state.SkipWithError("lost boxes");
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
}

BENCHMARK(BM_RectangleMoveUndoGroupExplode)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RectangleMoveUndoGroupExplode)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RectangleMoveUndoGroupExplode)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  CMemManager memory;
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  const long before = PeakKiB();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = reporter.Time("BM_RectangleMoveUndoGroupExplode/1000/iterations:10") / 1000.0;
  for (auto [n, runs] : {std::pair{10000, 2}, std::pair{100000, 1}}) {
    const std::string name =
        "BM_RectangleMoveUndoGroupExplode/" + std::to_string(n) + "/iterations:" + std::to_string(runs);
    const double per = reporter.Time(name) / n;
    std::printf("%d boxes: time per box over 1000 boxes' %.2f\n", n, reference > 0 ? per / reference : 0.0);
  }
  std::printf("peak memory grew by %.2f KiB per box at 100000 boxes\n",
              static_cast<double>(PeakKiB() - before) / 100000.0);
  benchmark::Shutdown();
  return 0;
}
