// Scene files with many sounds and hot spots: saving and opening a scene of
// N nodes, each carrying one sound and one hot spot, at two sizes, beside
// the reference of the same scene without them; the sounds share one
// sound file, or each has a sound file (and its data block) of its own. After the runs the program
// prints each growth ratio (linear is the ratio of the sizes) and the time
// over the reference at the larger size.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/hotspots/HotSpots.h"
#include "objects/sound/Audio.h"
#include "platform/Paths.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/BenchmarkTimes.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::string f = GetTempFolder() + "sounds-bench-XXXXXX";
    return mkdtemp(f.data()) ? f + "/" : std::string("./");
  }();
  return folder;
}

CMemManager& Memory() {
  static CMemManager memory([] {
    mkdir((Folder() + "pages").c_str(), 0700);
    return Folder() + "pages";
  }());
  return memory;
}

enum Kind { kPlain, kShared, kOwn };

// The file of a scene of n nodes; with objects, each node carries a sound
// (all sharing one missing sound file, or each with a buffer of its own)
// and a hot spot.
const std::string& SceneFile(int n, Kind kind) {
  const bool objects = kind != kPlain;
  static std::map<std::pair<int, Kind>, std::string> files;
  std::string& path = files[{n, kind}];
  if (!path.empty()) return path;
  Memory();
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  scene->GetRoot()->ClearChildren();
  auto* sounds = dynamic_cast<CSoundManager*>(scene->GetObjectManager(ATT_SOUND).get());
  ref_pointer<CAudioBuf> buffer = sounds->GetOrCreateBuffer(Folder() + "missing.wav");
  for (int i = 0; i < n; ++i) {
    ref_pointer<SGNode> node = new SGNode();
    scene->GetRoot()->AddChild(node);
    if (!objects) continue;
    ref_pointer<CAudio> sound = new CAudio();
    if (kind == kOwn) {
      sound->m_Buffer = new CAudioBuf(nullptr);
      sound->m_Buffer->m_Path = Folder() + "sound-" + std::to_string(i) + ".wav";
      sound->m_Buffer->AdoptData(new unsigned char[16](), 16);  // a few bytes of sound data each
    } else {
      sound->m_Buffer = buffer;
    }
    sound->m_Position = VERTEX3D(float(i), 0, 0);
    node->Attatch(sound.get(), scene.get());
    node->Attatch(new C360HotSpot(VERTEX3D(float(i), 1, 0), 1.0f), scene.get());
  }
  path = Folder() + "scene-" + std::to_string(kind) + "-" + std::to_string(n) + ".kqv";
  if (scene->SaveFile(path, nullptr) != 0) std::printf("the bench scene cannot be saved\n");
  return path;
}

void Open(benchmark::State& state, Kind kind) {
  const bool objects = kind != kPlain;
  const int n = static_cast<int>(state.range(0));
  const std::string& path = SceneFile(n, kind);
  for (auto _ : state) {
    ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
    if (scene->LoadFile(path, nullptr) != 0) state.SkipWithError("the scene does not open");
    if (objects && scene->GetObjectManager(ATT_HOT_SPOT)->GetAttachments().size() != size_t(n))
      state.SkipWithError("hot spots lost");
  }
}

void Save(benchmark::State& state, Kind kind) {
  const int n = static_cast<int>(state.range(0));
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  if (scene->LoadFile(SceneFile(n, kind), nullptr) != 0) state.SkipWithError("the scene does not open");
  const std::string out = Folder() + "saved.kqv";
  for (auto _ : state)
    if (scene->SaveFile(out, nullptr) != 0) state.SkipWithError("the scene cannot be saved");
}

void BM_OpenReference(benchmark::State& state) { Open(state, kPlain); }
void BM_OpenWithObjects(benchmark::State& state) { Open(state, kShared); }
void BM_OpenWithOwnSoundData(benchmark::State& state) { Open(state, kOwn); }
void BM_SaveReference(benchmark::State& state) { Save(state, kPlain); }
void BM_SaveWithObjects(benchmark::State& state) { Save(state, kShared); }
void BM_SaveWithOwnSoundData(benchmark::State& state) { Save(state, kOwn); }

constexpr int kSmall = 50000, kLarge = 100000;
BENCHMARK(BM_OpenReference)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenWithObjects)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenWithOwnSoundData)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveReference)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveWithObjects)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveWithOwnSoundData)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintGrowth(const bench_support::TimesReporter& r, const char* name, const char* reference) {
  auto at = [&](const char* n, int size) { return r.Time(std::string(n) + "/" + std::to_string(size) + "/iterations:1"); };
  const double a = at(name, kSmall), b = at(name, kLarge);
  if (a <= 0.0 || b <= 0.0) return;
  std::printf("%-20s %6d -> %6d nodes: time x%.2f (linear x%.2f); %.2f x the reference at %d\n", name, kSmall,
              kLarge, b / a, double(kLarge) / kSmall, b / at(reference, kLarge), kLarge);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGrowth(reporter, "BM_OpenReference", "BM_OpenReference");
  PrintGrowth(reporter, "BM_OpenWithObjects", "BM_OpenReference");
  PrintGrowth(reporter, "BM_OpenWithOwnSoundData", "BM_OpenReference");
  PrintGrowth(reporter, "BM_SaveReference", "BM_SaveReference");
  PrintGrowth(reporter, "BM_SaveWithObjects", "BM_SaveReference");
  PrintGrowth(reporter, "BM_SaveWithOwnSoundData", "BM_SaveReference");
  benchmark::Shutdown();
  return 0;
}
