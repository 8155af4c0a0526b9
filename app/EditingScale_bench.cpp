// What a user does on a large scene in the main program, each step at N and
// 2N boxes (N = 50,000) in the same process, through the program's own
// code: a click in the view selects one box (the operation engine's mouse
// messages, a scripted top-down pick ray), the Objects tab classifies the
// selection and the model page reads its depth offset, the view's context
// menu is chosen and built (every item's update pass on the command road),
// "Delete" of the one box and "Undo" (the editing rows), and Select All,
// "Delete" of everything and "Undo".
//
// After the table the program prints each step's time at 2N over its time
// at N: linear work is near 2, quadratic work near 4; the click, the pages
// and the menu of one box should stay near 1.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "app/frame/ContextMenu.h"
#include "app/frame/EditCommands.h"
#include "app/pages/ObjectPages.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "foundation/core/MemManager.h"
#include "platform/Messages.h"
#include "render/GroundSkyDom.h"
#include "testing/BenchmarkTimes.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

constexpr int kN = 50000;

LPARAM Point(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y) << 16) | (static_cast<unsigned>(x) & 0xFFFF));
}

// A scene of n boxes 2 units apart along x, seen from above, with the
// editing rows on a command road. The pick ray goes down through the middle
// box wherever the window is clicked.
struct ProgramScene {
  explicit ProgramScene(int n)
      : viewer(new editing_test::ScriptedViewer([n](int, int, VERTEX3D* from, VERTEX3D* to) {
          const float x = 2.0f * static_cast<float>(n / 2) + 0.5f;
          *from = VERTEX3D(x, 0.5f, 50.0f);
          *to = VERTEX3D(x, 0.5f, -50.0f);
        })),
        s(editing_test::BoxNames(n), viewer) {
    s.scene->GetGround()->SetFlag(NodeFlag::kHidden, true);
    EditCommandHost host;
    host.targets = [this] {
      EditTargets t;
      t.scene = s.scene.get();
      t.viewer = s.viewer.get();
      t.opera = &s.Engine();
      return t;
    };
    host.messageBox = [](const std::string&, const std::string&, UINT) { return IDOK; };
    AddEditCommands(router, std::move(host));
  }
  void Click() {
    s.Engine().HandleMessages(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Point(100, 100));
    s.Engine().HandleMessages(nullptr, WM_LBUTTONUP, 0, Point(100, 100));
  }
  bool Run(UINT command) { return router.OnCommand(command, 0); }
  size_t Children() const { return s.scene->GetRoot()->Children().size(); }

  editing_test::ScriptedViewer* viewer;
  editing_test::EditingScene s;
  CCommandRouter router;
};

// One scene per size for the whole run (each step leaves it as it found it).
ProgramScene& SceneOf(int n) {
  static std::map<int, std::unique_ptr<ProgramScene>> scenes;
  auto& scene = scenes[n];
  if (!scene) scene = std::make_unique<ProgramScene>(n);
  return *scene;
}

void BM_ClickSelect(benchmark::State& state) {
  ProgramScene& p = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    p.s.Engine().SetSelection(nullptr);
    state.ResumeTiming();
    p.Click();
  }
  if (p.s.Selection().GetSelectionList().size() != 1) state.SkipWithError("the click selected no box");
}

void BM_ObjectPage(benchmark::State& state) {
  ProgramScene& p = SceneOf(static_cast<int>(state.range(0)));
  p.s.Engine().SetSelection(nullptr);
  p.Click();
  ObjectPageContext context;
  context.scene = p.s.scene.get();
  context.opera = &p.s.Engine();
  context.viewer = p.s.viewer.get();
  for (auto _ : state) {
    if (ClassifySelection(context.scene, context.opera) != kSelModels) state.SkipWithError("no model page");
    benchmark::DoNotOptimize(ObjectPages::SelectionDepth(context));
  }
}

void BM_ContextMenu(benchmark::State& state) {
  ProgramScene& p = SceneOf(static_cast<int>(state.range(0)));
  p.s.Engine().SetSelection(nullptr);
  p.Click();
  for (auto _ : state) {
    const ContextMenuChoice choice = ChooseContextMenu(p.s.Engine(), false);
    const std::vector<ContextMenuItem> menu = BuildContextMenu(
        choice.popup, NativeMenu(),
        [&p](UINT id) {
          CCmdUI ui(id);
          p.router.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
          return ui;
        },
        [&p](UINT id) { return p.router.HasHandler(id); });
    if (menu.empty()) state.SkipWithError("no menu");
  }
}

void BM_DeleteOneAndUndo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ProgramScene& p = SceneOf(n);
  for (auto _ : state) {
    state.PauseTiming();
    p.s.Engine().SetSelection(nullptr);
    p.Click();
    state.ResumeTiming();
    p.Run(Cmd::kDelete);
    const size_t after = p.Children();
    p.Run(Cmd::kUndo);
    state.PauseTiming();
    if (after != static_cast<size_t>(n - 1) || p.Children() != static_cast<size_t>(n))
      state.SkipWithError("the delete or its undo missed");
    state.ResumeTiming();
  }
}

void BM_SelectAllDeleteAndUndo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ProgramScene& p = SceneOf(n);
  for (auto _ : state) {
    p.s.Engine().SelectAll();
    p.Run(Cmd::kDelete);
    const size_t after = p.Children();
    p.Run(Cmd::kUndo);
    state.PauseTiming();
    if (after != 0 || p.Children() != static_cast<size_t>(n)) state.SkipWithError("the delete or its undo missed");
    p.s.Engine().SetSelection(nullptr);
    state.ResumeTiming();
  }
}

const char* const kSteps[] = {"BM_ClickSelect", "BM_ObjectPage", "BM_ContextMenu", "BM_DeleteOneAndUndo",
                              "BM_SelectAllDeleteAndUndo"};

BENCHMARK(BM_ClickSelect)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ObjectPage)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ContextMenu)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeleteOneAndUndo)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectAllDeleteAndUndo)->Arg(kN)->Arg(2 * kN)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  CMemManager memory;
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* step : kSteps) {
    const std::string iterations = std::string("/iterations:") +
                                   (std::string(step) == "BM_DeleteOneAndUndo"         ? "3"
                                    : std::string(step) == "BM_SelectAllDeleteAndUndo" ? "2"
                                                                                       : "5");
    const double small = reporter.Time(std::string(step) + "/" + std::to_string(kN) + iterations);
    const double large = reporter.Time(std::string(step) + "/" + std::to_string(2 * kN) + iterations);
    std::printf("%-28s %8.3f ms at %d, %8.3f ms at %d: ratio %.2f\n", step, small, kN, large, 2 * kN,
                small > 0 ? large / small : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
