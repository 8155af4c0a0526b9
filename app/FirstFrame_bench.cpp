// How long after the sample is loaded its first full frame is shown, with
// cold and with warm caches, beside one warm full frame of the same run.
//
// Each measurement runs in a process of its own (the program cache and the
// GL driver's shader cache are on disk and read once per process): a first
// process on empty cache folders (the program cache and the driver's own
// shader cache), a second one on the folders the first left. Each loads the
// sample as both programs do (the file, the viewer's start view, the
// frame's preparation), counts the delay from the end of the file's load
// until the frame drawn at the load (at 1280 x 720; both programs show it
// as their first) and the loop's next full frame are finished, and then
// draws one more full frame as the reference. It prints where the delay went: the
// effect stages compiled, the programs linked or taken from the cache, and
// the rest (drawing, which includes the driver's code generation for each
// new combination of program and GL state). A third process, on empty
// folders again, draws the cold first frame pass by pass.
//
// Then both programs are started on the sample under a private X server,
// each first on empty cache folders and then twice on the folders the
// first run left, and their frame logs (TIRVANE_FRAME_LOG) tell how long
// after the end of the file's read the first frame was presented, at which
// size, and how many full frames were drawn before the view stayed still.

#include <GL/glew.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "api/EngineRoot.h"
#include "app/core/FrameLog.h"
#include "api/IScene.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/SubProcessors/SubProcessor.h"
#include "render/GLContext.h"
#include "render/effects/ShaderFx.h"
#include "testing/RgbaTarget.h"
#include "viewer/SceneViewer.h"
#include "XvfbServer.h"

extern char** environ;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One process's figures, printed by the child on one line.
struct Figures {
  double load = 0, delay = 0, prepare = 0, full = 0;
  EffectBuildTotals costs;
};

// With `passes`, the first full frame is drawn pass by pass instead (with
// glFinish after each) and each step's time is printed.
int Child(bool passes) {
  CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
  parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
  auto root = std::make_unique<CTirvaneEngine>(nullptr, parts);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(root.get());
  if (FAILED(viewer->BindOffscreen())) return 2;
  testing_support::RgbaTarget target(kWidth, kHeight);
  Figures f;
  ref_pointer<TirvaneEngineAPI::IScene> scene = root->CreateScene(nullptr);
  bool noView = false;
  const double start = Seconds();
  if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return 3;
  const double loaded = Seconds();
  f.load = loaded - start;
  // What both programs do once the file is read.
  viewer->SetScene(scene.get());
  viewer->ResetView(noView);
  viewer->UpdateFrame(kWidth, kHeight, false);
  if (passes) {
    if (!target.Begin()) return 4;
    double mark = Seconds();
    auto lap = [&](const std::string& what) {
      glFinish();
      const double now = Seconds();
      std::printf("PASS %.6f %s\n", now - mark, what.c_str());
      mark = now;
    };
    // The frame's prerequisites once, which makes the pass chain.
    TirvaneEngineAPI::IShaderState state = viewer->GetShaderState();
    viewer->GetFrameRenderer().BeginFrame(state, *scene);
    viewer->GetFrameRenderer().EndFrame();
    lap("shadow maps, probes and the pass chain's set-up");
    CEffectsProcessor* processor = viewer->GetFrameRenderer().GetEffectsProcessor();
    if (!processor) return 6;
    processor->SetRunObserver([&] { lap("the frame's set-up again"); });
    processor->SetPassObserver([&](const CSubProcessor& pass) { lap(pass.Describe()); });
    viewer->Render(false);
    lap("after the passes (overlays)");
    processor->SetRunObserver(nullptr);
    processor->SetPassObserver(nullptr);
    target.End();
    std::fflush(stdout);
    return 0;
  }
  // The off-screen context has no framebuffer of its own: the frame's
  // preparation draws into the target too, as a program's into its window.
  if (!target.Begin()) return 4;
  viewer->PrepareFrame();
  f.prepare = Seconds() - loaded;
  viewer->Render(false);
  glFinish();
  f.delay = Seconds() - loaded;
  f.costs = EffectBuildCosts();
  const double again = Seconds();
  viewer->FrameMove(false);
  viewer->Render(false);
  glFinish();
  f.full = Seconds() - again;
  target.End();
  const EffectBuildTotals& c = f.costs;
  std::printf("FIGURES %.6f %.6f %.6f %.6f %d %d %d %d %.6f %.6f %.6f %.6f %d\n", f.load, f.delay, f.prepare, f.full,
              c.compiles, c.links, c.cacheLoads, c.cacheStores, c.compileSeconds, c.linkSeconds, c.cacheLoadSeconds,
              c.cacheStoreSeconds, c.knownFailures);
  std::fflush(stdout);
  viewer = nullptr;
  scene = nullptr;
  root.reset();
  return 0;
}

// Runs this program as a child on the cache folders; false when it failed.
// With `passes`, the step lines (seconds, step) go to `steps`.
bool RunChild(const char* self, const std::string& cache, const std::string& driverCache, bool passes, Figures& f,
              std::vector<std::pair<double, std::string>>* steps = nullptr) {
  const std::string out = cache + "figures.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    if (item.rfind("TIRVANE_CACHE_DIR=", 0) == 0 || item.rfind("MESA_SHADER_CACHE_DIR=", 0) == 0 ||
        item.rfind("MESA_GLSL_CACHE_DIR=", 0) == 0)
      continue;
    env.push_back(item);
  }
  env.push_back("TIRVANE_CACHE_DIR=" + cache);
  env.push_back("MESA_SHADER_CACHE_DIR=" + driverCache);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string selfPath = self, flag = passes ? "--child-passes" : "--child", outPath = out;
  char* argv[] = {selfPath.data(), flag.data(), outPath.data(), nullptr};
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return false;
  waitpid(pid, &status, 0);
  if (status != 0) {
    std::fprintf(stderr, "the measuring process failed (status %d)\n", status);
    return false;
  }
  FILE* in = std::fopen(out.c_str(), "r");
  if (!in) return false;
  char line[512];
  bool ok = false;
  while (std::fgets(line, sizeof line, in)) {
    EffectBuildTotals& c = f.costs;
    // The engine's own lines may leave a blank before ours.
    if (std::sscanf(line, " FIGURES %lf %lf %lf %lf %d %d %d %d %lf %lf %lf %lf %d", &f.load, &f.delay, &f.prepare,
                    &f.full, &c.compiles, &c.links, &c.cacheLoads, &c.cacheStores, &c.compileSeconds, &c.linkSeconds,
                    &c.cacheLoadSeconds, &c.cacheStoreSeconds, &c.knownFailures) == 13)
      ok = true;
    double seconds = 0;
    int used = 0;
    if (steps && std::sscanf(line, " PASS %lf %n", &seconds, &used) == 1 && used > 0) {
      std::string what = line + used;
      while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
      steps->emplace_back(seconds, what);
      ok = true;
    }
  }
  std::fclose(in);
  return ok;
}

void Print(const char* what, const Figures& f) {
  const EffectBuildTotals& c = f.costs;
  // The frame drawn at the load is the one both programs show first.
  std::printf("%-12s file read in %.3f s; first full frame (drawn at the load) %.3f s after it (%.2f times one warm "
              "full frame of %.3f s), the loop's next one %.3f s after it\n",
              what, f.load, f.prepare, f.full > 0 ? f.prepare / f.full : 0.0, f.full, f.delay);
  std::printf("%-12s   of it: %d stage compiles %.3f s, %d links %.3f s, %d programs from the cache %.3f s (and %d "
              "passes it knows not to link), %d stored %.3f s; the rest (drawing, the driver's code generation) %.3f s\n",
              "", c.compiles, c.compileSeconds, c.links, c.linkSeconds, c.cacheLoads, c.cacheLoadSeconds,
              c.knownFailures, c.cacheStores, c.cacheStoreSeconds,
              f.prepare - c.compileSeconds - c.linkSeconds - c.cacheLoadSeconds - c.cacheStoreSeconds);
}

// One start of a program on the sample, read from its frame log.
struct ProgramFrames {
  bool ok = false;
  double firstMs = -1, firstFullMs = -1;  // after the end of the file's read
  int firstWidth = 0, firstHeight = 0, lastWidth = 0, lastHeight = 0;
  int fullFrames = 0, frames = 0;
  // The steps on the way to the first frame, as the log names them.
  std::vector<frame_log::StepMark> steps;
};

ProgramFrames ReadFrameLog(const std::string& path) {
  ProgramFrames f;
  for (const frame_log::Frame& frame : frame_log::ReadFramesAfterLoad(path)) {
    if (f.frames++ == 0) {
      f.firstMs = frame.ms;
      f.firstWidth = frame.width;
      f.firstHeight = frame.height;
    }
    if (frame.full && f.fullFrames++ == 0) f.firstFullMs = frame.ms;
    f.lastWidth = frame.width;
    f.lastHeight = frame.height;
  }
  f.ok = f.fullFrames > 0;
  f.steps = frame_log::ReadStepsAfterLoad(path);
  return f;
}

// Starts the program on the sample with the cache folders, waits until its
// frame log holds a full frame and has not grown for 3 s (at most 3
// minutes), and ends it.
ProgramFrames RunProgram(const std::string& program, const std::string& display, const std::string& folder,
                         const std::string& cache, const std::string& driverCache) {
  const std::string log = folder + "frames.txt";
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  std::vector<std::string> env;
  const char* replaced[] = {"DISPLAY=",        "TIRVANE_CACHE_DIR=",      "MESA_SHADER_CACHE_DIR=", "MESA_GLSL_CACHE_DIR=",
                            "TIRVANE_FRAME_LOG=", "TIRVANE_MESSAGE_BOXES=", "TIRVANE_CONFIG_DIR=",    "XDG_DATA_HOME="};
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    bool skip = false;
    for (const char* name : replaced) skip = skip || item.rfind(name, 0) == 0;
    if (!skip) env.push_back(item);
  }
  for (const std::string& item :
       {"DISPLAY=" + display, "TIRVANE_CACHE_DIR=" + cache, "MESA_SHADER_CACHE_DIR=" + driverCache,
        "TIRVANE_FRAME_LOG=" + log, std::string("TIRVANE_MESSAGE_BOXES=stderr"), "TIRVANE_CONFIG_DIR=" + folder + "config",
        "XDG_DATA_HOME=" + folder + "data", std::string("NO_AT_BRIDGE=1"), std::string("ALSOFT_DRIVERS=null")})
    env.push_back(item);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program, scene = TIRVANE_SAMPLE_SCENE;
  char* argv[] = {path.data(), scene.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (folder + "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return {};
  ProgramFrames f;
  std::uintmax_t size = 0;
  int still = 0;
  for (int i = 0; i < 720 && still < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      break;
    }
    const std::uintmax_t now = std::filesystem::exists(log) ? std::filesystem::file_size(log, ignored) : 0;
    f = ReadFrameLog(log);
    still = f.ok && now == size ? still + 1 : 0;
    size = now;
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  f = ReadFrameLog(log);
  if (!f.ok) std::fprintf(stderr, "%s showed no full frame (see %s)\n", program.c_str(), folder.c_str());
  return f;
}

void PrintProgram(const char* program, const char* what, const ProgramFrames& f) {
  std::printf("%-8s %-12s first frame %4.0f ms after the read (%d x %d), first full frame %4.0f ms; %d full of %d "
              "frames until still, last %d x %d%s\n",
              program, what, f.firstMs, f.firstWidth, f.firstHeight, f.firstFullMs, f.fullFrames, f.frames,
              f.lastWidth, f.lastHeight,
              f.firstWidth == f.lastWidth && f.firstHeight == f.lastHeight ? "" : " (resized after the first)");
}

// Both programs, alternating, each cold then warm twice, on one X server.
bool RunPrograms(const std::string& base) {
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) {
    std::fprintf(stderr, "no private X server: %s\n", server.Error().c_str());
    return false;
  }
  const std::pair<const char*, std::string> programs[] = {{"tirvane", TIRVANE_PROGRAM}, {"vantor", TIRVANE_VANTOR}};
  std::vector<ProgramFrames> runs[2];
  for (int round = 0; round < 3; ++round) {
    for (int p = 0; p < 2; ++p) {
      const std::string folder = base + "program-" + programs[p].first + "/";
      const std::string run = folder + std::to_string(round) + "/";
      std::filesystem::create_directories(run);
      std::filesystem::create_directories(folder + "cache/");
      std::filesystem::create_directories(folder + "driver/");
      runs[p].push_back(RunProgram(programs[p].second, server.DisplayName(), run, folder + "cache/", folder + "driver/"));
    }
  }
  std::printf("Both programs started on the sample under a private X server (1280 x 900; under load the figures "
              "vary from run to run)\n");
  for (int p = 0; p < 2; ++p) {
    for (int round = 0; round < 3; ++round)
      PrintProgram(programs[p].first, round == 0 ? "cold caches" : "warm caches", runs[p][static_cast<size_t>(round)]);
  }
  // The main program beside the viewer, which draws the same first frame
  // with no panels around it.
  const auto warm = [&](int p) { return (runs[p][1].firstMs + runs[p][2].firstMs) / 2.0; };
  if (runs[0][0].ok && runs[1][0].ok)
    std::printf("tirvane's first frame: cold %.2f times vantor's, warm %.2f times (the mean of the two warm starts)\n",
                runs[0][0].firstMs / runs[1][0].firstMs, warm(1) > 0 ? warm(0) / warm(1) : 0.0);
  // Where the main program's time went before its last warm first frame.
  const ProgramFrames& last = runs[0][2];
  double before = 0;
  std::printf("tirvane, last warm start: the steps from the end of the read to the first frame (ms)\n");
  for (const frame_log::StepMark& step : last.steps) {
    std::printf("  %7.1f  %s\n", step.ms - before, step.what.c_str());
    before = step.ms;
  }
  if (last.ok) std::printf("  %7.1f  the frame drawn and presented\n", last.firstMs - before);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool passes = argc == 3 && std::strcmp(argv[1], "--child-passes") == 0;
  if (passes || (argc == 3 && std::strcmp(argv[1], "--child") == 0)) {
    // The figures go to a file: the engine writes its own lines to stdout.
    if (!std::freopen(argv[2], "w", stdout)) return 5;
    return Child(passes);
  }
  const std::string base =
      std::filesystem::temp_directory_path().string() + "/tirvane-first-frame-" + std::to_string(getpid()) + "/";
  if (argc == 2 && std::strcmp(argv[1], "--programs") == 0) {
    // Only the programs' part.
    const bool programs = RunPrograms(base);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return programs ? 0 : 1;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  Figures cold, warm, stepwise;
  std::vector<std::pair<double, std::string>> steps;
  bool ok = true;
  for (int run = 0; run < 2 && ok; ++run) {
    const std::string folder = base + std::to_string(run) + "/";
    const std::string cache = folder + "cache/", driverCache = folder + "driver/";
    std::filesystem::create_directories(cache);
    std::filesystem::create_directories(driverCache);
    if (run == 0)
      ok = RunChild(self.c_str(), cache, driverCache, false, cold) &&
           RunChild(self.c_str(), cache, driverCache, false, warm);
    else
      ok = RunChild(self.c_str(), cache, driverCache, true, stepwise, &steps);
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  if (!ok) return 1;
  std::printf("The sample's first full frame after its load, %d x %d (goal: within 0.5 s)\n", kWidth, kHeight);
  Print("cold caches", cold);
  Print("warm caches", warm);
  std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double total = 0;
  for (const auto& step : steps) total += step.first;
  std::printf("the cold first frame step by step (ms, %.1f in all, longest first):\n", total * 1000.0);
  for (const auto& [seconds, what] : steps) std::printf("  %8.1f  %s\n", seconds * 1000.0, what.c_str());
  std::fflush(stdout);
  const bool programs = RunPrograms(base);
  std::filesystem::remove_all(base, ignored);
  return programs ? 0 : 1;
}
