// The bake inside the program's loop: the program runs on the sample scene
// (or the one TIRVANE_BAKE_LOOP_SCENE names) under a private X server and
// bakes it ("Interior(GI)" at "Low", or the accuracy 0-3 that
// TIRVANE_BAKE_LOOP_ACCURACY gives) through the progress window, one loop
// turn per iteration.
//   generate_share   wall time inside the bake's Generate / wall time of the
//                    turns (the slice budget is 0.1 s per turn; the rest is
//                    the frame, the messages and the progress window)
//   frame_ms         time of a turn outside Generate: what the view costs
//                    while the bake runs, beside BM_IdleTurn, a turn of the
//                    same program without a bake (the reference)
//   BM_BakePace      the bake's stage progress per second in loop turns
//                    beside the same bake in back-to-back slices of the
//                    engine alone (the reference)
// After the table: frame_ms while baking / frame_ms idle, and the pace ratio.

#include <benchmark/benchmark.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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
    // TIRVANE_BAKE_LOOP_SCENE names another scene to bake (a large one).
    static std::string scene = std::getenv("TIRVANE_BAKE_LOOP_SCENE") ? std::getenv("TIRVANE_BAKE_LOOP_SCENE")
                                                                      : TIRVANE_SAMPLE_SCENE;
    // A model (.kmz, .dae) is imported: the second argument says so.
    static char import[] = "1";
    const bool model = scene.size() > 4 && scene.compare(scene.size() - 4, 4, ".kqv") != 0;
    static char* argv[] = {name, scene.data(), model ? import : nullptr, nullptr};
    int argc = model ? 3 : 2;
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
    // TIRVANE_BAKE_LOOP_ACCURACY: 0 (low, the default) to 3 (highest).
    const char* level = std::getenv("TIRVANE_BAKE_LOOP_ACCURACY");
    const UINT accuracy = kAccuracyLow + static_cast<UINT>(std::clamp(level ? std::atoi(level) : 0, 0, 3));
    RunBakeSequence(CurrentBakeContext(), host, accuracy);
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

// The bake's pace in the loop beside the engine driven alone: the same bake
// runs for a while in loop turns, then for as long in back-to-back slices of
// the same budget with no turn between them (the reference), and the stage
// progress each made per second is compared.
double g_LoopPace = 0.0, g_EnginePace = 0.0;
int g_PaceStage = -1;

void BM_BakePace(benchmark::State& state) {
  Program& p = TheProgram();
  if (!p.ready || !p.StartBake()) {
    state.SkipWithError("no bake started");
    return;
  }
  TirvaneEngineAPI::IBakeEngine* engine = p.app->GetBakeEngine();
  const double period = static_cast<double>(state.range(0));
  // Progress per second within one stage; -1 when the stage changed.
  const auto paced = [&](auto&& advance) {
    const int stage = engine->GetCurrentStageIndex();
    const double from = engine->GetStageProgress(), start = Seconds();
    while (Seconds() - start < period && p.Baking() && engine->GetCurrentStageIndex() == stage) advance();
    if (!p.Baking() || engine->GetCurrentStageIndex() != stage) return -1.0;
    return (engine->GetStageProgress() - from) / (Seconds() - start);
  };
  for (auto _ : state) {
    // The first stage that lasts through both measurements.
    for (int tries = 0; tries < 10 && p.Baking(); ++tries) {
      // Past the stage's first slices (trees and tables are built there).
      for (int i = 0; i < 5 && p.Baking(); ++i) p.Turn();
      g_PaceStage = engine->GetCurrentStageIndex();
      g_LoopPace = paced([&] { p.Turn(); });
      g_EnginePace = g_LoopPace < 0 ? -1.0 : paced([&] {
        engine->Generate(CBakeJob::SliceSeconds(CBakeJob::kMaxBalance));
      });
      if (g_LoopPace > 0 && g_EnginePace > 0) break;
    }
  }
  state.counters["stage"] = g_PaceStage;
  state.counters["loop_per_s"] = g_LoopPace;
  state.counters["engine_per_s"] = g_EnginePace;
}
BENCHMARK(BM_BakePace)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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
  if (g_LoopPace > 0 && g_EnginePace > 0)
    std::printf("bake pace in the loop over the engine alone (stage %d): %.2f\n", g_PaceStage + 1,
                g_LoopPace / g_EnginePace);
  else if (g_PaceStage >= 0)
    std::printf("bake pace: the stage ended inside the measurement (stage %d)\n", g_PaceStage + 1);
  benchmark::Shutdown();
  std::fflush(stdout);
  std::_Exit(0);  // the toolkit and the engine are left to the process's end
}
