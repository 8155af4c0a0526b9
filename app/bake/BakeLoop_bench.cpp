// The bake inside the program's loop: the program runs on the sample scene
// under a private X server and bakes it ("Interior(GI)" at "Low") through the
// progress window, one loop turn per iteration.
//   generate_share   wall time inside the bake's Generate / wall time of the
//                    turns (the slice budget is 0.1 s per turn; the rest is
//                    the frame, the messages and the progress window)
//   frame_ms         time of a turn outside Generate: what the view costs
//                    while the bake runs, beside BM_IdleTurn, a turn of the
//                    same program without a bake (the reference)
// After the table: frame_ms while baking / frame_ms idle.

#include <benchmark/benchmark.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "BenchmarkTimes.h"
#include "XvfbServer.h"
#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "app/core/MainLoop.h"
#include "app/TirSoftApp.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeTestHost.h"
#include "app/bake/ComputeProcessCtrl.h"

namespace {

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The frame's host, with "Bake Prepare" answered by OK.
struct Program {
  testing_support::XvfbServer server{1024, 768};
  CTirSoftApp* app = nullptr;
  wxEventLoop* loop = nullptr;
  std::unique_ptr<wxEventLoopActivator> activator;
  bool ready = false;

  Program() {
    if (!server.Running()) return;
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("TIRVANE_MESSAGE_BOXES", "stderr", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    app = new CTirSoftApp();
    wxApp::SetInstance(app);
    static char name[] = "tirvane";
    static char scene[] = TIRVANE_SAMPLE_SCENE;
    static char* argv[] = {name, scene, nullptr};
    int argc = 2;
    if (!wxEntryStart(argc, argv)) return;
    loop = new wxEventLoop();
    activator = std::make_unique<wxEventLoopActivator>(loop);
    if (!app->CallOnInit()) return;
    for (int i = 0; i < 3000 && !(app->IsStarted() && app->GetScene() && app->GetScene()->HasRenderables()); ++i) {
      Turn();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = app->IsStarted() && app->GetScene();
  }
  void Turn() {
    loop->YieldFor(wxEVT_CATEGORY_ALL);
    app->ProcessPendingEvents();
    app->RunTurn();
  }
  bool Baking() {
    IBakeLoopStep* step = GetBakeLoopStep();
    return step && step->JobActive();
  }
  // Starts a bake of the sample unless one runs.
  bool StartBake() {
    if (Baking()) return true;
    static CScriptedBakeHost host;
    app->FastProcessMode = 5;
    RunBakeSequence(CurrentBakeContext(), host, kAccuracyLow);
    return Baking();
  }
};

double g_BakingFrameMs = 0.0;
double g_GenerateShare = 0.0;

Program& TheProgram() {
  static Program* program = new Program();  // lives to the end of the process
  return *program;
}

void BM_IdleTurn(benchmark::State& state) {
  Program& p = TheProgram();
  if (!p.ready) {
    state.SkipWithError("the program did not start under Xvfb");
    return;
  }
  for (auto _ : state) p.Turn();
}
BENCHMARK(BM_IdleTurn)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_BakingTurn(benchmark::State& state) {
  Program& p = TheProgram();
  if (!p.ready || !p.StartBake()) {
    state.SkipWithError("no bake started");
    return;
  }
  double generate = 0.0, wall = 0.0;
  for (auto _ : state) {
    if (!p.StartBake()) {
      state.SkipWithError("the bake could not be restarted");
      break;
    }
    auto* window = CComputeProcessCtrl::getSingletonPtr();
    const double before = window->Job().GenerateSeconds();
    const double start = Seconds();
    p.Turn();
    wall += Seconds() - start;
    // A bake that ended in this turn was bound anew; count this turn's share.
    const double after = window->Job().GenerateSeconds();
    generate += after >= before ? after - before : after;
  }
  g_GenerateShare = wall > 0 ? generate / wall : 0.0;
  g_BakingFrameMs = 1000.0 * (wall - generate) / static_cast<double>(state.iterations());
  state.counters["generate_share"] = g_GenerateShare;
  state.counters["frame_ms"] = g_BakingFrameMs;
}
BENCHMARK(BM_BakingTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double idle = reporter.Time("BM_IdleTurn");
  std::printf("share of the baking loop's wall time inside Generate: %.3f\n", g_GenerateShare);
  std::printf("view frame while baking: %.2f ms; idle turn (reference): %.2f ms; ratio %.2f\n", g_BakingFrameMs,
              idle, idle > 0 ? g_BakingFrameMs / idle : 0.0);
  benchmark::Shutdown();
  std::fflush(stdout);
  std::_Exit(0);  // the toolkit and the engine are left to the process's end
}
