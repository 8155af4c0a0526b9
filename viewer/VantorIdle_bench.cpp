// Processor time of the viewer per second of wall time, with the sample open
// under a private X server: while nothing moves (the loop waits for events)
// against the same viewer drawing continuously ("Always Update"). The ratio
// is the idle viewer's share of a drawing one; near zero is the goal.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

#include "api/IScene.h"
#include "testing/BenchmarkTimes.h"
#include "testing/XvfbServer.h"
#include "viewer/VantorApp.h"

namespace {

vantor::CVantorApp* g_app = nullptr;
wxEventLoop* g_loop = nullptr;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct CpuUse {
  double process = 0.0;   // every thread: the loop, the GL driver's, sound
  double uiThread = 0.0;  // the loop's own
};

// Runs the real event loop for one second of wall time; the processor
// seconds used meanwhile.
CpuUse CpuOfOneSecond() {
  wxTimer stop;
  stop.Bind(wxEVT_TIMER, [](wxTimerEvent&) { g_loop->Exit(0); });
  const double process = CpuSeconds(RUSAGE_SELF);
  const double thread = CpuSeconds(RUSAGE_THREAD);
  stop.StartOnce(1000);
  g_loop->Run();
  return {CpuSeconds(RUSAGE_SELF) - process, CpuSeconds(RUSAGE_THREAD) - thread};
}

void RunViewer(benchmark::State& state, bool alwaysUpdate) {
  g_app->Program()->Scene()->GetRenderingParam().AlwaysUpdate = alwaysUpdate ? 1 : 0;
  wxWakeUpIdle();
  CpuOfOneSecond();  // settle: the frames of the switch itself
  double uiThread = 0.0;
  for (auto _ : state) {
    const CpuUse use = CpuOfOneSecond();
    state.SetIterationTime(use.process);
    uiThread += use.uiThread;
  }
  state.counters["ui_thread_ms_per_s"] = 1000.0 * uiThread / static_cast<double>(state.iterations());
  g_app->Program()->Scene()->GetRenderingParam().AlwaysUpdate = 0;
}

void BM_ViewerIdle(benchmark::State& state) { RunViewer(state, false); }
void BM_ViewerDrawing(benchmark::State& state) { RunViewer(state, true); }
BENCHMARK(BM_ViewerIdle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerDrawing)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto server = std::make_unique<testing_support::XvfbServer>(1280, 900);
  if (!server->Running()) {
    std::fprintf(stderr, "no X server: %s\n", server->Error().c_str());
    return 1;
  }
  setenv("DISPLAY", server->DisplayName().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("TIRVANE_MESSAGE_BOXES", "stderr", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  g_app = new vantor::CVantorApp();
  wxApp::SetInstance(g_app);
  static char name[] = "vantor";
  static char scene[] = TIRVANE_SAMPLE_SCENE;
  static char* args[] = {name, scene, nullptr};
  int count = 2;
  if (!wxEntryStart(count, args)) return 1;
  g_loop = new wxEventLoop();
  {
    wxEventLoopActivator activator(g_loop);
    if (!g_app->CallOnInit()) return 1;
    for (int i = 0; i < 6000; ++i) {
      TirvaneEngineAPI::IScene* s = g_app->IsStarted() ? g_app->Program()->Scene() : nullptr;
      if (s && s->HasRenderables()) break;
      g_loop->YieldFor(wxEVT_CATEGORY_ALL);
      g_app->ProcessPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bench_support::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double idle = reporter.Time("BM_ViewerIdle/iterations:3/manual_time");
    const double drawing = reporter.Time("BM_ViewerDrawing/iterations:3/manual_time");
    std::printf("processor ms per wall second: idle %.2f, drawing %.2f; idle/drawing ratio %.4f\n", idle, drawing,
                drawing > 0 ? idle / drawing : 0.0);
    std::fflush(stdout);
    g_app->Frame()->Close(true);
    for (int i = 0; i < 20; ++i) g_loop->YieldFor(wxEVT_CATEGORY_ALL);
  }
  delete g_loop;
  g_app->OnExit();
  wxEntryCleanup();
  // The display libraries' exit handlers would talk to the stopped server:
  // the program ends without them.
  server.reset();
  std::fflush(nullptr);
  _exit(0);
}
