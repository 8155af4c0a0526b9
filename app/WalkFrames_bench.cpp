// A scripted walk at 1280 x 720 on the process's GL driver (llvmpipe on a
// machine without a GPU): the camera moves along a fixed path through a
// scene, drawing fast frames, adaptive frames (the program's own adaptive
// step, as both programs take it on a software driver) and full frames,
// beside the fill floor of the same run (one full-screen quad a frame).
// glFinish ends every frame: the driver drops frames nobody waits for.
//
// Two scenes: the sample, and the generated model of 1,280,000 triangles
// (the project's archive generator, 1,280 textured grid meshes), imported
// and baked into lightmaps (direct light of one lamp, "Low") before the
// walk; the baked scene is kept in the temporary folder for later runs.
// The adaptive walk starts from the still view's full frame, as the
// programs show it before the camera moves. On the sample the camera swings
// forward and back about its start view; through the model it flies from
// outside its near end into it and along it, low over its parts and
// looking ahead and down, so that the model fills most of the view. The
// model is walked a second time among its meshes at eye height.
//
// After the table, for each walk: frames per second of each mode, each
// mode's frame time over the floor's, the full frame over the fast one, the
// first, median, 90th-percentile and slowest fast and adaptive frames, how
// long after the walk stops the adaptive step shows its full frame (goal on
// the large model: adaptive >= 30 fps while moving, the full frame within
// 1 s of stopping), what each mode drew per frame (triangles and parts of
// the scene), so that no figure is that of an empty view, and whether a
// still view drawn again and again gives the same picture each time; for
// the sample also the full frame over the fast one from interleaved frames
// (medians of many rounds, beside the fill floor),
// how long after the scene is loaded its first full frame is drawn, and
// what one plane probe on the house's floor adds to the full frame (its
// mirror image is drawn again at every step, the view having moved).

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <GL/glx.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/EngineRoot.h"
#include "api/IBakeEngine.h"
#include "api/ILightSourceMan.h"
#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/OperateableObject.h"
#include "app/core/MainLoop.h"
#include "bake/BakingProfile.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/lights/LightSources.h"
#include "objects/probe/IRefProbe.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/SubProcessors/LightingPasses.h"
#include "render/GLContext.h"
#include "render/IRenderScene.h"
#include "render/VertexBufferObjects.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphVisitor.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "testing/BenchmarkTimes.h"
#include "testing/RgbaTarget.h"
#include "viewer/SceneViewer.h"

extern char** environ;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPathSteps = 48;
constexpr int kLargeTriangles = 1280000;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string f = std::filesystem::temp_directory_path().string() + "/tirvane-walk-bench/";
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

// The generated model archive (made once per run).
std::string LargeArchive() {
  const std::string file = Folder() + "large.kmz";
  std::vector<std::string> args = {TIRVANE_PYTHON, TIRVANE_KMZ_GENERATOR, "--large", file, "--triangles",
                                   std::to_string(kLargeTriangles)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  if (status != 0) {
    std::fprintf(stderr, "the archive generator failed\n");
    return {};
  }
  return file;
}

// Direct light of one lamp above the middle of the scene, at "Low", into
// lightmaps.
bool BakeLamp(TirvaneEngineAPI::iTirvaneEngine& root, TirvaneEngineAPI::IScene& scene) {
  const SGBoundingBox box = scene.GetBoundBox();
  const VERTEX3D lo = box.Min(), hi = box.Max();
  const float reach = std::max(hi.x - lo.x, hi.y - lo.y);
  auto* lamp = new LightSource_Point(VERTEX3D(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), hi.z + 0.2f * reach),
                                     PixelFloat{1.0f, 0.9f, 0.8f, 1.0f}, 2.0f * reach, 0.5f / reach, 0.0f, 1.0f);
  lamp->m_bParticipateInBake = true;
  ref_pointer<Attatchment> light = lamp;
  scene.GetRoot()->Attatch(light, &scene);
  scene.GetLightSourceMan()->Add(light);
  scene.Notify(SceneChange::kLightAdded);
  ref_pointer<TirvaneEngineAPI::IBakeEngine> bake = root.CreateBakeEngine(&scene, nullptr);
  if (!bake) return false;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> input = bake->CreateProfile();
  input->SetProfie(1, 0, 1);
  if (bake->BuildInput(input.get(), &root) < 0) return false;
  BakingParam& param = scene.GetBakingParam();
  param.OutputMask = static_cast<uint32_t>(input->ChooseLightMapFormat(&scene));
  input->EstimateBakingParam(param, scene.GetBoundBox());
  if (bake->RunInputStages(input.get()) < 0) return false;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> run = bake->CreateProfile();
  run->SetProfie(1, 0, 1);
  if (bake->Start(run.get(), TirvaneEngineAPI::kBakeDirectLight) < 0) return false;
  for (int slice = 0; bake->Running() && slice < 1000000; ++slice) bake->Generate(0.5f);
  if (bake->Running()) return false;
  // As the program ends a bake: the composed lightmaps go to the scene.
  bake->Stop();
  bake->ApplyCurrentData();
  return true;
}

// Instances drawn with a lightmap, of all, and the lightmaps they use.
struct Lightmapped {
  size_t lit = 0, all = 0, lightmaps = 0;
};
Lightmapped LightmappedInstances(TirvaneEngineAPI::IScene& scene) {
  SGRenIncCollector collector(1);
  scene.GetRoot()->accept(collector);
  Lightmapped count;
  std::vector<const void*> maps;
  for (auto& instance : collector.m_Instances) {
    BakeInfo* info = instance->GetBakInfo();
    if (info && info->LightMapUVSize() > 0 && info->Lightmap()) {
      ++count.lit;
      if (std::find(maps.begin(), maps.end(), info->Lightmap().get()) == maps.end()) {
        maps.push_back(info->Lightmap().get());
      }
    }
  }
  count.all = collector.m_Instances.size();
  count.lightmaps = maps.size();
  return count;
}

struct Walk {
  std::unique_ptr<CTirvaneEngine> root;
  ref_pointer<CSceneViewer> viewer;
  std::unique_ptr<testing_support::RgbaTarget> target;
  bool ready = false;

  // One scene with its start view and its own adaptive step.
  struct Scene {
    ref_pointer<TirvaneEngineAPI::IScene> scene;
    VERTEX3D eye, centre, up;
    std::unique_ptr<CAdaptiveRenderer> adaptive;
    int step = 0;
    // The path: through the model (else about the start view).
    bool through = false;
    // The load (file, viewer, the frame's preparation), the preparation
    // alone and the first full frame after the load; the bake.
    double loadSeconds = 0.0, prepareSeconds = 0.0, firstFrameSeconds = 0.0, bakeSeconds = 0.0;
  };
  // inside: the generated model again, walked among its meshes (its own
  // start view sees most of them too far off for the fast frame).
  Scene sample, large, inside;
  Scene* current = nullptr;

  Walk() {
    // The root's own memory manager (the model importer pages through it).
    setenv("TMPDIR", Folder().c_str(), 1);
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    root = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(root.get());
    if (FAILED(viewer->BindOffscreen())) return;
    target = std::make_unique<testing_support::RgbaTarget>(kWidth, kHeight);
    ready = Load(sample, TIRVANE_SAMPLE_SCENE, false);
  }
  ~Walk() {
    target.reset();  // while the context lives
    viewer = nullptr;
    sample.scene = nullptr;
    large.scene = nullptr;
    root.reset();
  }

  // Loads the file, shows it as both programs do (the frame's preparation
  // is part of the load) and draws its first full frame; with bake, bakes
  // it after that.
  bool Load(Scene& s, const std::string& file, bool bake) {
    if (file.empty()) return false;
    s.scene = root->CreateScene(nullptr);
    bool noView = false;
    const double loadStart = Seconds();
    if (const long result = s.scene->LoadFile(file.c_str(), &noView); result < 0) {
      std::fprintf(stderr, "%s could not be loaded (0x%08lx)\n", file.c_str(), static_cast<unsigned long>(result));
      return false;
    }
    viewer->SetScene(s.scene.get());
    viewer->ResetView(noView);
    viewer->UpdateFrame(kWidth, kHeight, false);
    // The off-screen context has no framebuffer of its own: the frame's
    // preparation draws into the target too, as a program's into its window.
    if (!target->Begin()) return false;
    const double prepareStart = Seconds();
    viewer->PrepareFrame();
    s.loadSeconds = Seconds() - loadStart;
    s.prepareSeconds = Seconds() - prepareStart;
    viewer->GetCameraControl()->GetView(&s.eye, &s.centre, &s.up);
    const double frameStart = Seconds();
    viewer->Render(false);
    glFinish();
    s.firstFrameSeconds = Seconds() - frameStart;
    target->End();
    if (bake) {
      const double bakeStart = Seconds();
      if (!BakeLamp(*root, *s.scene)) {
        std::fprintf(stderr, "%s could not be baked\n", file.c_str());
        return false;
      }
      s.bakeSeconds = Seconds() - bakeStart;
      viewer->MakeCurrent();
    }
    s.adaptive = std::make_unique<CAdaptiveRenderer>([] { return Seconds(); });
    current = &s;
    return true;
  }

  // Draws that scene from now on.
  bool Use(Scene& s) {
    if (!ready || !s.scene) return false;
    if (current != &s) {
      if (!current || current->scene != s.scene) viewer->SetScene(s.scene.get());
      viewer->GetCameraControl()->SetView(&s.eye, &s.centre, &s.up);
      current = &s;
    }
    return true;
  }

  // The next view of the path: forward and back along the start view's
  // direction, turning a little; or through the model.
  void Advance() {
    Scene& s = *current;
    const float t = static_cast<float>(s.step++ % kPathSteps) / kPathSteps;
    if (s.through) {
      Through(s, t);
      return;
    }
    const float swing = std::sin(t * 6.2831853f);
    VERTEX3D d = s.centre - s.eye;
    const float radius = s.scene->GetRadius();
    VERTEX3D at = s.eye + d * (0.02f * swing * radius / std::max(d.length(), 1e-6f));
    VERTEX3D look = at + VERTEX3D(d.x * std::cos(0.3f * swing) - d.y * std::sin(0.3f * swing),
                                  d.x * std::sin(0.3f * swing) + d.y * std::cos(0.3f * swing), d.z);
    VERTEX3D u = s.up;
    viewer->GetCameraControl()->SetView(&at, &look, &u);
  }

  // At t of the path through the model (z up): from 15 % of its length
  // before its near end to 85 % along it, at a twentieth of its width above
  // its top, weaving across its middle and looking 20 degrees down (the
  // whole view below the horizon), turning from side to side.
  void Through(Scene& s, float t) {
    const SGBoundingBox box = s.scene->GetBoundBox();
    const VERTEX3D lo = box.Min(), hi = box.Max();
    const bool alongX = hi.x - lo.x >= hi.y - lo.y;
    const float length = alongX ? hi.x - lo.x : hi.y - lo.y, width = alongX ? hi.y - lo.y : hi.x - lo.x;
    const float along = (alongX ? lo.x : lo.y) + length * (t - 0.15f);
    const float across = 0.5f * ((alongX ? lo.y + hi.y : lo.x + hi.x) + width * 0.2f * std::sin(t * 6.2831853f));
    VERTEX3D at = alongX ? VERTEX3D(along, across, hi.z + 0.05f * width) : VERTEX3D(across, along, hi.z + 0.05f * width);
    const float turn = 0.3f * std::sin(t * 2.0f * 6.2831853f), down = 0.35f;
    const float ahead = std::cos(turn) * std::cos(down), side = std::sin(turn) * std::cos(down);
    VERTEX3D look = at + (alongX ? VERTEX3D(ahead, side, -std::sin(down)) : VERTEX3D(side, ahead, -std::sin(down)));
    VERTEX3D u(0, 0, 1);
    viewer->GetCameraControl()->SetView(&at, &look, &u);
  }
};

Walk& TheWalk() {
  static Walk walk;
  return walk;
}

Walk::Scene& SampleScene() { return TheWalk().sample; }

// The baked model is kept as a scene file beside the archive: later runs
// open it instead of baking again (minutes on a software driver's machine)
// while it is newer than the generator; one that does not open is baked
// again.
std::string BakedLargeScene() {
  const std::string file = Folder() + "large-" + std::to_string(kLargeTriangles) + "-baked.kqv";
  std::error_code error;
  const auto baked = std::filesystem::last_write_time(file, error);
  if (error) return {};
  const auto made = std::filesystem::last_write_time(TIRVANE_KMZ_GENERATOR, error);
  return error || made > baked ? std::string() : file;
}

Walk::Scene& LargeScene() {
  static bool tried = false;
  Walk& walk = TheWalk();
  if (!tried && walk.ready) {
    tried = true;
    std::string baked = BakedLargeScene();
    if (!baked.empty() && !walk.Load(walk.large, baked, false)) baked.clear();
    const bool loaded = !baked.empty() || walk.Load(walk.large, LargeArchive(), true);
    walk.large.through = true;
    if (!loaded) {
      std::fprintf(stderr, "the generated model could not be loaded and baked\n");
      walk.large.scene = nullptr;
    } else if (baked.empty()) {
      const std::string file = Folder() + "large-" + std::to_string(kLargeTriangles) + "-baked.kqv";
      if (walk.large.scene->SaveFile(file, walk.viewer.get()) < 0) std::fprintf(stderr, "%s not written\n", file.c_str());
      walk.viewer->MakeCurrent();
    }
  }
  return walk.large;
}

// The generated model at eye height above its surfaces (they rise and fall
// by a quarter of a unit about 0) in the middle of it, looking along its
// rows.
Walk::Scene& InsideScene() {
  Walk& walk = TheWalk();
  Walk::Scene& large = LargeScene();
  Walk::Scene& inside = walk.inside;
  if (large.scene && !inside.scene) {
    inside.scene = large.scene;
    const SGBoundingBox box = large.scene->GetBoundBox();
    const VERTEX3D c = box.Center();
    inside.eye = VERTEX3D(c.x, c.y, 1.7f);
    inside.centre = inside.eye + VERTEX3D(10.0f, 0.0f, -1.0f);
    inside.up = VERTEX3D(0.0f, 0.0f, 1.0f);
    inside.adaptive = std::make_unique<CAdaptiveRenderer>([] { return Seconds(); });
  }
  return inside;
}

// The seconds of every timed frame, by benchmark name.
std::map<std::string, std::vector<double>>& FrameSeconds() {
  static std::map<std::string, std::vector<double>> seconds;
  return seconds;
}

// kind: the mode's name in the benchmark names ("FastFrame", ...).
void Frame(benchmark::State& state, Walk::Scene& scene, const char* kind, const std::function<void()>& draw) {
  Walk& walk = TheWalk();
  if (!walk.Use(scene) || !walk.target->Begin()) {
    state.SkipWithError("the scene could not be drawn off-screen");
    return;
  }
  const char* prefix = &scene == &TheWalk().large ? "BM_Large" : &scene == &TheWalk().inside ? "BM_Inside" : "BM_";
  std::vector<double>& seconds = FrameSeconds()[prefix + std::string(kind)];
  seconds.clear();
  for (auto _ : state) {
    const double start = Seconds();
    walk.Advance();
    draw();
    glFinish();
    seconds.push_back(Seconds() - start);
    state.SetIterationTime(seconds.back());
  }
  walk.target->End();
}

// One full-screen quad: what any frame costs at the least.
void DrawFillFloor() {
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.5f, 0.6f, 0.7f, 1.0f);
  glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
}

void DrawWalkFrame(bool fast) {
  TheWalk().viewer->FrameMove(fast);
  TheWalk().viewer->Render(fast);
}

void FillFloor(benchmark::State& state, Walk::Scene& scene) { Frame(state, scene, "FillFloor", DrawFillFloor); }

void FastFrame(benchmark::State& state, Walk::Scene& scene) {
  Frame(state, scene, "FastFrame", [] { DrawWalkFrame(true); });
}

void FullFrame(benchmark::State& state, Walk::Scene& scene) {
  Frame(state, scene, "FullFrame", [] { DrawWalkFrame(false); });
}

// The adaptive step while the camera moves, starting from the still view's
// full frame (drawn before the timing, as the program showed it).
void AdaptiveFrame(benchmark::State& state, Walk::Scene& scene) {
  Walk& walk = TheWalk();
  if (walk.Use(scene) && walk.target->Begin()) {
    scene.adaptive->Step(*walk.viewer, false);
    glFinish();
    walk.target->End();
  }
  Frame(state, scene, "AdaptiveFrame", [&scene] { scene.adaptive->Step(*TheWalk().viewer, false); });
}

// After the walk: turns of the adaptive step until its full frame is drawn.
double SecondsToFullFrameAfterStop(Walk::Scene& scene) {
  Walk& walk = TheWalk();
  if (!walk.Use(scene) || !scene.adaptive->FastFramePending() || !walk.target->Begin()) return 0.0;
  const double stop = Seconds();
  while (scene.adaptive->FastFramePending() && Seconds() - stop < 10.0) {
    scene.adaptive->Step(*walk.viewer, false);
    glFinish();
  }
  walk.target->End();
  return Seconds() - stop;
}

void BM_FillFloor(benchmark::State& state) { FillFloor(state, SampleScene()); }
void BM_FastFrame(benchmark::State& state) { FastFrame(state, SampleScene()); }
void BM_FullFrame(benchmark::State& state) { FullFrame(state, SampleScene()); }
void BM_AdaptiveFrame(benchmark::State& state) { AdaptiveFrame(state, SampleScene()); }
void BM_LargeFillFloor(benchmark::State& state) { FillFloor(state, LargeScene()); }
void BM_LargeFastFrame(benchmark::State& state) { FastFrame(state, LargeScene()); }
void BM_LargeFullFrame(benchmark::State& state) { FullFrame(state, LargeScene()); }
void BM_LargeAdaptiveFrame(benchmark::State& state) { AdaptiveFrame(state, LargeScene()); }
void BM_InsideFillFloor(benchmark::State& state) { FillFloor(state, InsideScene()); }
void BM_InsideFastFrame(benchmark::State& state) { FastFrame(state, InsideScene()); }
void BM_InsideFullFrame(benchmark::State& state) { FullFrame(state, InsideScene()); }
void BM_InsideAdaptiveFrame(benchmark::State& state) { AdaptiveFrame(state, InsideScene()); }

// The full frame with one plane probe (the default detail) at the height of
// the house's floor, placed through its handle and taken away afterwards.
void BM_FullFrameWithPlaneProbe(benchmark::State& state) {
  Walk& walk = TheWalk();
  Walk::Scene& sample = SampleScene();
  ref_pointer<TirvaneEngineAPI::OperateableObject> handle;
  if (walk.ready && sample.scene) {
    TirvaneEngineAPI::IRefProbeManager* probes = sample.scene->GetRefProbeManager();
    ref_pointer<TirvaneEngineAPI::IRefProbe> probe =
        probes ? probes->CreateProbe(TirvaneEngineAPI::REF_PROBE_PLANE, nullptr) : nullptr;
    handle = probe ? probe->CreateOpera(*sample.scene) : nullptr;
  }
  if (handle) {
    const SGBoundingBox box = sample.scene->GetBoundBox();
    handle->SetPostion(VERTEX3D(box.Center().x, box.Center().y, box.Min().z + 0.01f));
    handle->SetDirection(VERTEX3D(0, 0, 1));
    handle->OnAdd(sample.scene->GetRoot());
  }
  FullFrame(state, sample);
  if (handle) handle->OnDelete(sample.scene->GetRoot());
}

BENCHMARK(BM_FillFloor)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameWithPlaneProbe)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFillFloor)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFastFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFullFrame)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeAdaptiveFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsideFillFloor)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsideFastFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsideFullFrame)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsideAdaptiveFrame)->UseManualTime()->Iterations(kPathSteps)->Unit(benchmark::kMillisecond);

// The figures of one scene's runs (names with the prefix).
void PrintScene(const bench_support::TimesReporter& reporter, const char* title, const std::string& prefix,
                int fullIterations, Walk::Scene& scene) {
  auto time = [&reporter, &prefix](const char* name, int iterations) {
    return reporter.Time(prefix + name + "/iterations:" + std::to_string(iterations) + "/manual_time");
  };
  const double fill = time("FillFloor", kPathSteps), fast = time("FastFrame", kPathSteps);
  const double full = time("FullFrame", fullIterations), adaptive = time("AdaptiveFrame", kPathSteps);
  if (fill <= 0) return;
  auto fps = [](double ms) { return ms > 0 ? 1000.0 / ms : 0.0; };
  auto over = [fill](double ms) { return ms / fill; };
  std::printf("%s, frames per second at %d x %d: fill floor %.1f, fast %.1f, adaptive while moving %.1f, full %.2f\n",
              title, kWidth, kHeight, fps(fill), fps(fast), fps(adaptive), fps(full));
  std::printf("  frame time over the fill floor: fast %.1f, adaptive %.1f, full %.1f; full over fast %.1f\n",
              over(fast), over(adaptive), over(full), fast > 0 ? full / fast : 0.0);
  // The mean hides how the frames spread: the first frame of a kind builds
  // the driver's code for its states, and a shared machine delays some.
  for (const char* name : {"FastFrame", "AdaptiveFrame"}) {
    std::vector<double> v = FrameSeconds()[prefix + name];
    if (v.size() < 2) continue;
    const double first = v.front();
    std::sort(v.begin(), v.end());
    std::printf("  %s frames (ms): first %.1f, median %.1f, 90th percentile %.1f, slowest %.1f\n",
                name[0] == 'F' ? "fast" : "adaptive", first * 1000.0, v[v.size() / 2] * 1000.0,
                v[v.size() * 9 / 10] * 1000.0, v.back() * 1000.0);
  }
  std::printf("  full frame shown %.2f s after the walk stopped\n", SecondsToFullFrameAfterStop(scene));
}

// Frames of one still view drawn again and again must not differ: the
// distinct pictures among `frames` fast and `frames` full frames of the
// scene's start view (1 each when nothing flickers).
void PrintStillView(Walk::Scene& scene, int frames) {
  Walk& walk = TheWalk();
  if (!walk.Use(scene)) return;
  walk.viewer->GetCameraControl()->SetView(&scene.eye, &scene.centre, &scene.up);
  auto distinct = [&walk, frames](bool fast) {
    std::vector<std::vector<uint8_t>> seen;
    for (int i = 0; i < frames; ++i) {
      std::vector<uint8_t> picture = walk.target->Draw([fast] { DrawWalkFrame(fast); });
      if (std::find(seen.begin(), seen.end(), picture) == seen.end()) seen.push_back(std::move(picture));
    }
    return seen.size();
  };
  const size_t fast = distinct(true), full = distinct(false);
  std::printf("  the still start view drawn %d times: %zu distinct fast pictures, %zu distinct full pictures\n",
              frames, fast, full);
}

// Where the sample's full frame goes: frames along the path with glFinish
// before and after every pass (the driver drops work nobody waits for),
// printed as the median of each step in milliseconds (the machine may be
// shared: the median leaves out the frames another process slowed down).
void PrintSamplePasses(int frames) {
  Walk& walk = TheWalk();
  Walk::Scene& sample = SampleScene();
  CEffectsProcessor* processor = walk.viewer ? walk.viewer->GetFrameRenderer().GetEffectsProcessor() : nullptr;
  if (processor == nullptr || !walk.Use(sample) || !walk.target->Begin()) return;
  std::vector<std::pair<std::string, std::vector<double>>> steps;
  double mark = 0.0;
  size_t index = 0;
  auto add = [&](const std::string& name) {
    glFinish();
    const double now = Seconds();
    if (index == steps.size()) steps.emplace_back(name, std::vector<double>());
    steps[index++].second.push_back(now - mark);
    mark = now;
  };
  processor->SetRunObserver([&] { add("before the passes (shadow maps, probes, set-up)"); });
  // What the lights passes did in the last frame (shaded, in group draws,
  // culled), by step.
  std::map<size_t, std::string> notes;
  processor->SetPassObserver([&](const CSubProcessor& pass) {
    add(pass.Describe());
    if (const auto* lights = dynamic_cast<const CDefLightsProcessor*>(&pass)) {
      notes[index - 1] = " (" + std::to_string(lights->ShadedCount()) + " lights shaded, " +
                         std::to_string(lights->GroupDrawCount()) + " group draws, " +
                         std::to_string(lights->CulledCount()) + " culled)";
    }
  });
  for (int i = 0; i < frames; ++i) {
    walk.Advance();
    walk.viewer->FrameMove(false);
    glFinish();
    mark = Seconds();
    index = 0;
    walk.viewer->Render(false);
    add("after the passes");
  }
  processor->SetRunObserver(nullptr);
  processor->SetPassObserver(nullptr);
  walk.target->End();
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double total = 0.0;
  for (const auto& step : steps) total += median(step.second);
  std::printf("  the sample's full frame, step by step (ms, median of %d frames; %.1f in all):\n", frames,
              total * 1000.0);
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto note = notes.find(i);
    std::printf("    %8.2f  %s%s\n", median(steps[i].second) * 1000.0, steps[i].first.c_str(),
                note == notes.end() ? "" : note->second.c_str());
  }
}

// The sample's full frame over its fast frame, measured so that one run
// on a shared machine shows it: at each of `rounds` views of the path the
// fill floor, the fast and the full frame are drawn one after the other
// (their order turning from round to round), each ended by glFinish, and
// the medians of each kind and of the rounds' full-over-fast ratios are
// printed: a stretch of time another process took slows every kind alike,
// and the median leaves out the rounds it fell into.
void PrintSampleRatio(int rounds) {
  Walk& walk = TheWalk();
  Walk::Scene& sample = SampleScene();
  if (!walk.Use(sample) || !walk.target->Begin()) return;
  auto timed = [](const std::function<void()>& draw) {
    glFinish();
    const double start = Seconds();
    draw();
    glFinish();
    return Seconds() - start;
  };
  auto floor = DrawFillFloor;
  auto fast = [] { DrawWalkFrame(true); };
  auto full = [] { DrawWalkFrame(false); };
  std::vector<double> floors, fasts, fulls, ratios;
  for (int i = 0; i < rounds; ++i) {
    walk.Advance();
    double tFast = 0.0, tFull = 0.0;
    if (i % 2 == 0) {
      tFast = timed(fast);
      tFull = timed(full);
    } else {
      tFull = timed(full);
      tFast = timed(fast);
    }
    floors.push_back(timed(floor));
    fasts.push_back(tFast);
    fulls.push_back(tFull);
    ratios.push_back(tFast > 0.0 ? tFull / tFast : 0.0);
  }
  walk.target->End();
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  };
  const double mFloor = median(floors), mFast = median(fasts), mFull = median(fulls);
  std::printf("  interleaved, median of %d rounds (ms): fill floor %.2f, fast %.2f, full %.2f\n", rounds,
              mFloor * 1000.0, mFast * 1000.0, mFull * 1000.0);
  std::printf("  full over fast %.2f (median of the rounds' ratios; goal <= 8), over the fill floor: fast %.1f, "
              "full %.1f\n",
              median(ratios), mFloor > 0.0 ? mFast / mFloor : 0.0, mFloor > 0.0 ? mFull / mFloor : 0.0);
}

// The parts of the scene the last culling left in view: instances drawn one
// by one and merged buffers, neither culled nor hidden.
class InView : public RavelStateGraph::SGStateNodeVisitor {
 public:
  using RavelStateGraph::SGStateNodeVisitor::apply;
  void apply(RavelStateGraph::SGStateNodeSameGeometry& node) override {
    for (const auto& instance : node.Instances()) {
      count += (instance->State() & (RenIncStateMask::kCulled | RenIncStateMask::kHidden)) == 0;
    }
    traverse(node);
  }
  void apply(RavelStateGraph::SGStateNodeMergedRens& node) override {
    for (const auto& buffers : node.m_Buffers) count += buffers && !buffers->m_bCulled;
    traverse(node);
  }
  size_t count = 0;
};

size_t PartsInView(TirvaneEngineAPI::IScene& scene) {
  auto* data = dynamic_cast<IRenderScene*>(&scene);
  RavelStateGraph::SGStateGraph* graph = data ? data->GetStateGraph() : nullptr;
  if (graph == nullptr) return 0;
  InView inView;
  for (RavelStateGraph::SGStateNode* root : {graph->GetOpaqueRoot(), graph->GetTransparentRoot()}) {
    if (root) root->accept(inView);
  }
  return inView.count;
}

// What each mode drew per frame along the path, on average: the triangles
// the driver was given (every pass of the frame: a full frame's shadow maps
// count too) and the parts of the scene in view. Frames spread over the
// whole path; the adaptive step starts from the still view's full frame.
void PrintDrawn(Walk::Scene& scene) {
  // The driver's query calls (the benchmark links the GL library alone).
  auto entry = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
  const auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(entry("glGenQueries"));
  const auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(entry("glDeleteQueries"));
  const auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(entry("glBeginQuery"));
  const auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(entry("glEndQuery"));
  const auto queryResult = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(entry("glGetQueryObjectui64v"));
  Walk& walk = TheWalk();
  if (!genQueries || !deleteQueries || !beginQuery || !endQuery || !queryResult) return;
  if (!walk.Use(scene) || !walk.target->Begin()) return;
  GLuint query = 0;
  genQueries(1, &query);
  auto drawn = [&](const std::function<void()>& draw, int frames) {
    double triangles = 0.0, parts = 0.0;
    for (int i = 0; i < frames; ++i) {
      scene.step = i * (kPathSteps / frames);
      walk.Advance();
      beginQuery(GL_PRIMITIVES_GENERATED, query);
      draw();
      endQuery(GL_PRIMITIVES_GENERATED);
      GLuint64 n = 0;
      queryResult(query, GL_QUERY_RESULT, &n);
      triangles += static_cast<double>(n);
      parts += static_cast<double>(PartsInView(*scene.scene));
    }
    return std::pair(triangles / frames, parts / frames);
  };
  const auto fast = drawn([] { DrawWalkFrame(true); }, kPathSteps);
  const auto full = drawn([] { DrawWalkFrame(false); }, 4);
  scene.adaptive->Step(*walk.viewer, false);
  const auto adaptive = drawn([&scene] { scene.adaptive->Step(*TheWalk().viewer, false); }, kPathSteps);
  deleteQueries(1, &query);
  // The fast frame's picture beside the full frame's at views along the
  // path: the mean difference of a colour channel (0..255).
  constexpr int kViews = 4;
  double difference = 0.0;
  for (int i = 0; i < kViews; ++i) {
    std::vector<uint8_t> pictures[2];
    for (int mode = 0; mode < 2; ++mode) {
      scene.step = i * (kPathSteps / kViews);
      walk.Advance();
      DrawWalkFrame(mode == 0);
      glFinish();
      pictures[mode] = walk.target->Read();
    }
    double sum = 0.0;
    for (size_t p = 0; p < pictures[0].size(); p += 4) {
      for (size_t c = 0; c < 3; ++c) sum += std::abs(pictures[0][p + c] - pictures[1][p + c]);
    }
    difference += sum / (3.0 * kWidth * kHeight) / kViews;
  }
  walk.target->End();
  std::printf("  drawn per frame along the path (triangles of all passes, parts in view): fast %.0f, %.0f; "
              "adaptive %.0f, %.0f; full %.0f, %.0f\n",
              fast.first, fast.second, adaptive.first, adaptive.second, full.first, full.second);
  std::printf("  fast frame beside the full frame at %d views: mean difference %.1f of 255 per channel\n", kViews,
              difference);
}

}  // namespace

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintScene(reporter, "the sample", "BM_", 8, SampleScene());
  if (reporter.Time("BM_FastFrame/iterations:" + std::to_string(kPathSteps) + "/manual_time") > 0) PrintDrawn(SampleScene());
  const double full = reporter.Time("BM_FullFrame/iterations:8/manual_time");
  const double probed = reporter.Time("BM_FullFrameWithPlaneProbe/iterations:8/manual_time");
  if (probed > 0) {
    std::printf("  one plane probe on the floor: full frame %.1f ms beside %.1f ms without it, %.2f times\n", probed,
                full, full > 0 ? probed / full : 0.0);
  }
  if (reporter.Time("BM_FullFrame/iterations:8/manual_time") > 0) {
    PrintSampleRatio(31);
    PrintSamplePasses(15);
    PrintStillView(SampleScene(), 6);
  }
  const Walk::Scene& sample = SampleScene();
  std::printf("  scene loaded in %.2f s (%.2f s of it preparing the first frame); first full frame %.2f s after it\n",
              sample.loadSeconds, sample.prepareSeconds, sample.firstFrameSeconds);
  Walk::Scene& large = TheWalk().large;
  if (large.scene) {
    const Lightmapped lit = LightmappedInstances(*large.scene);
    std::printf("the generated model (%d triangles): loaded in %.2f s, %s, %zu of %zu instances with lightmaps "
                "(%zu lightmaps)\n",
                kLargeTriangles, large.loadSeconds,
                large.bakeSeconds > 0 ? ("baked in " + std::to_string(static_cast<int>(large.bakeSeconds + 0.5)) + " s").c_str()
                                      : "baked in an earlier run",
                lit.lit, lit.all, lit.lightmaps);
    PrintScene(reporter, "the generated model", "BM_Large", 4, large);
    PrintDrawn(large);
    PrintStillView(large, 6);
    PrintScene(reporter, "the generated model walked among its meshes", "BM_Inside", 4, InsideScene());
    if (reporter.Time("BM_InsideFastFrame/iterations:" + std::to_string(kPathSteps) + "/manual_time") > 0) {
      PrintDrawn(InsideScene());
    }
    PrintStillView(InsideScene(), 6);
  }
  std::fflush(stdout);
  return 0;
}
