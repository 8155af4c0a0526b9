// The Interior(GI) bake, stage by stage, on the sample house and on a
// generated scene of about 100,000 triangles (a town of closed rooms), and
// the cost of the radiosity gather against its number of patches.
//
//   InteriorGI/<scene>   seconds spent in each stage, printed as counters
//                        (the sample is read from $TIRVANE_SAMPLE or
//                        bin/../samples/house.kqv and skipped when missing)
//   RadiosityScaling/n   build and gather over a floor of n × n texels
//                        under a lit ceiling; per_nlogn is the time per
//                        n² log2(n²) patches, divided by that of the first
//                        size, in wall-clock and in processor time (want
//                        <= about 1: no worse than n log n)
//   RadiosityManyMaps/m  the same over m × m rooms, each floor and each
//                        ceiling a lightmap of 8 × 8 texels: the gather
//                        through the tree over the top cells, per n log n
//                        patches against the first size, and against
//                        walking the top of every lightmap (vs_every_map,
//                        the time of that walk over the tree's)

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/ILightSourceMan.h"
#include "root/TirvaneEngine.h"
#include "bake/BakeTestSupport.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "bake/RadianceManager.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "lightmap/input/RadLMGroup.h"
#include "objects/lights/LightSources.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "testing/BenchmarkTimes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// rooms × rooms closed rooms (inner and outer faces), a lamp in every
// fourth one: 384 triangles a room.
ref_pointer<SceneData> Town(int rooms) {
  ref_pointer<SceneData> scene = bake_test::SceneWith(nullptr);
  for (int i = 0; i < rooms; ++i)
    for (int j = 0; j < rooms; ++j) {
      const VERTEX3D lo(i * 7.0f, j * 7.0f, 0), hi = lo + VERTEX3D(6, 6, 3);
      scene->GetRoot()->AddChild(bake_test::Box(lo, hi, true));
      scene->GetRoot()->AddChild(bake_test::Box(lo - VERTEX3D(0.2f, 0.2f, 0.2f), hi + VERTEX3D(0.2f, 0.2f, 0.2f), false));
      if ((i + j) % 4) continue;
      ref_pointer<SGNode> holder = new SGNode();
      holder->GetOrCreateTransform().makeTranslate(lo + VERTEX3D(3, 3, 2.5f));
      scene->GetRoot()->AddChild(holder);
      ref_pointer<LightSource_Point> lamp = new LightSource_Point(VERTEX3D(), PixelFloat(1, 0.9f, 0.8f, 1), 8, 0.2f, 1, 1);
      lamp->m_bParticipateInBake = true;
      holder->Attatch(lamp.get(), scene.get());
      scene->GetLightSourceMan()->Add(lamp.get());
    }
  return scene;
}

ref_pointer<SceneData> Sample() {
  const char* given = std::getenv("TIRVANE_SAMPLE");
  std::string path = given ? given : "";
  if (path.empty()) {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.find_last_of('/'));
    path = dir + "/../samples/house.kqv";
  }
  TirvaneEngineAPI::iTirvaneEngine* engine = InitGlobalEngineObject(nullptr);
  ref_pointer<TirvaneEngineAPI::IScene> scene = engine ? engine->CreateScene(nullptr) : nullptr;
  bool view = false;
  if (!scene || scene->LoadFile(path, &view) < 0) return nullptr;
  return ref_pointer<SceneData>(dynamic_cast<SceneData*>(scene.get()));
}

// The flags the main program gives an Interior(GI) bake with direct and
// indirect light on.
constexpr uint32_t kInteriorGI = TirvaneEngineAPI::kBakeDirectLight | TirvaneEngineAPI::kBakeEdgeFilter |
                                 TirvaneEngineAPI::kBakeRadiosity | TirvaneEngineAPI::kBakeSunLight;

void BakeInteriorGI(benchmark::State& state, ref_pointer<SceneData> scene) {
  if (!scene) {
    state.SkipWithError("the scene could not be read");
    return;
  }
  CMemManager memory;
  for (auto _ : state) {
    ref_pointer<RavelPipeline::CPipeline> pipeline = new RavelPipeline::CPipeline(scene.get(), nullptr, nullptr);
    ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = pipeline->CreateProfile();
    profile->SetProfie(5, 0, 1);
    std::map<std::string, double> seconds;
    auto start = Clock::now();
    if (pipeline->BuildInput(profile.get(), nullptr) != 0 || pipeline->RunInputStages(profile.get()) != 0) {
      state.SkipWithError("the bake input could not be built");
      return;
    }
    seconds["input"] = Seconds(start);
    if (pipeline->Start(profile.get(), kInteriorGI) != 0) {
      state.SkipWithError("the bake did not start");
      return;
    }
    for (;;) {
      const std::string stage = pipeline->GetCurrentStageName();
      start = Clock::now();
      const HRESULT r = pipeline->Generate(1.0f);
      seconds[stage] += Seconds(start);
      if (r == TirvaneEngineAPI::kBakeFinished) break;
    }
    // Burned out: lightmap pixels white in every channel at the exposure.
    long white = 0, pixels = 0;
    for (int i = 0; auto* g = pipeline->GetBakeGroup(i); ++i) {
      auto* lm = dynamic_cast<RavelPipeline::RadLMGroup*>(g);
      SGTextureImage* image = lm ? lm->GetLightMapTexture() : nullptr;
      TextureMap* map = image ? image->GetTextureMap() : nullptr;
      if (!map) continue;
      CLightMapInfo& record = lm->GetRecord();
      for (int r = 0; r < record.m_nHeight; ++r)
        for (int c = 0; c < record.m_nWidth; ++c) {
          if (record.GetPixelState(r, c) == 0) continue;
          const PixelFloat p = map->GetFloatData(r, c);
          ++pixels;
          white += p.r >= 0.99f && p.g >= 0.99f && p.b >= 0.99f;
        }
    }
    std::printf("burned out: %ld of %ld covered lightmap pixels\n", white, pixels);
    state.counters["burned_out_share"] = pixels ? static_cast<double>(white) / pixels : 0.0;
    double total = 0.0;
    for (const auto& [name, s] : seconds) {
      std::printf("%-24s %8.2f s\n", name.c_str(), s);
      total += s;
    }
    std::printf("%-24s %8.2f s, %d lightmaps\n", "total", total, static_cast<int>(pipeline->GetLightMapCount()));
    state.counters["total_s"] = total;
    state.counters["radiosity_s"] = seconds["Radiosity"];
    state.counters["lightmaps"] = static_cast<double>(pipeline->GetLightMapCount());
  }
}

void BM_InteriorGISample(benchmark::State& state) { BakeInteriorGI(state, Sample()); }
void BM_InteriorGITown(benchmark::State& state) { BakeInteriorGI(state, Town(static_cast<int>(state.range(0)))); }

// A lit n × n ceiling (area 16) one unit over an n × n floor.
std::vector<CRadiance> Grid(int n, float z, float nz) {
  std::vector<CRadiance> texels(static_cast<size_t>(n) * n);
  const float side = 4.0f / n;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      CRadiance& p = texels[static_cast<size_t>(r) * n + c];
      p.m_Position = VERTEX3D((c + 0.5f) * side, (r + 0.5f) * side, z);
      p.m_Normal = VERTEX3D(0, 0, nz);
      p.m_fArea = side * side;
      p.m_Color = PixelFloat_RGBLogLuv(PixelFloat(1, 1, 1, 1));
      p.m_State = RADIANCE_TEXEL;
    }
  return texels;
}

double g_FirstPerNLogN = 0.0, g_FirstCpuPerNLogN = 0.0;

void BM_RadiosityScaling(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<CRadiance> floor = Grid(n, 0, 1);
  double perNLogN = 0.0, cpuPerNLogN = 0.0;
  size_t links = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    RavelPipeline::CRadianceManager patches;
    patches.AddLightMap(Grid(n, 1, -1), n, n, 128);
    patches.AddLightMap(floor, n, n, 128);
    patches.Prune(0.0f);
    links = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : links)
    for (int i = 0; i < n * n; ++i) {
      thread_local std::vector<RavelPipeline::RadianceLink> list;
      list.clear();
      patches.GatherLinks(list, floor[static_cast<size_t>(i)].m_Position, VERTEX3D(0, 0, 1), 0.01f, 0.01f);
      links += list.size();
    }
    const double patchesCount = 2.0 * n * n;
    perNLogN = Seconds(start) / (patchesCount * std::log2(patchesCount));
    cpuPerNLogN = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / (patchesCount * std::log2(patchesCount));
  }
  if (g_FirstPerNLogN == 0.0) g_FirstPerNLogN = perNLogN, g_FirstCpuPerNLogN = cpuPerNLogN;
  state.counters["patches"] = 2.0 * n * n;
  state.counters["links_per_texel"] = static_cast<double>(links) / (static_cast<double>(n) * n);
  state.counters["per_nlogn"] = perNLogN / g_FirstPerNLogN;
  // Processor time, which other work on a shared machine does not inflate.
  state.counters["per_nlogn_cpu"] = cpuPerNLogN / g_FirstCpuPerNLogN;
}

// A floor (up) and a lit ceiling (down) of 8 × 8 texels for each of m × m
// rooms of 2 × 2 units; every floor texel receives.
void BM_RadiosityManyMaps(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  constexpr int kTexels = 8;
  std::vector<std::vector<CRadiance>> maps;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j)
      for (const float z : {0.0f, 3.0f}) {
        std::vector<CRadiance> tile = Grid(kTexels, z, z > 0 ? -1.0f : 1.0f);
        for (CRadiance& p : tile) p.m_Position = p.m_Position * 0.5f + VERTEX3D(i * 2.0f, j * 2.0f, 0), p.m_fArea *= 0.25f;
        maps.push_back(std::move(tile));
      }
  const double patchCount = static_cast<double>(maps.size()) * kTexels * kTexels;
  auto gather = [&](float farRatio, size_t receivers, size_t& links) {
    const auto start = Clock::now();
    RavelPipeline::CRadianceManager patches;
    patches.SetFarRatio(farRatio);
    for (const auto& tile : maps) patches.AddLightMap(tile, kTexels, kTexels, 128);
    patches.Prune(0.0f);
    links = 0;
    const long count = static_cast<long>(receivers);
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : links)
    for (long i = 0; i < count; ++i) {
      const CRadiance& at = maps[static_cast<size_t>(i / (kTexels * kTexels)) * 2][static_cast<size_t>(i % (kTexels * kTexels))];
      thread_local std::vector<RavelPipeline::RadianceLink> list;
      list.clear();
      patches.GatherLinks(list, at.m_Position, VERTEX3D(0, 0, 1), 0.01f, 0.01f);
      links += list.size();
    }
    return Seconds(start);
  };
  const size_t receivers = maps.size() / 2 * kTexels * kTexels;
  size_t links = 0, everyLinks = 0;
  double seconds = 0.0;
  for (auto _ : state) seconds = gather(0.25f, receivers, links);
  // The walk over every lightmap, timed on a share of the receivers.
  const size_t share = std::max<size_t>(receivers / 16, 1);
  const double every = gather(0.0f, share, everyLinks) * (static_cast<double>(receivers) / share);
  static double first = 0.0;
  const double perNLogN = seconds / (patchCount * std::log2(patchCount));
  if (first == 0.0) first = perNLogN;
  state.counters["patches"] = patchCount;
  state.counters["lightmaps"] = static_cast<double>(maps.size());
  state.counters["links_per_texel"] = static_cast<double>(links) / receivers;
  state.counters["per_nlogn"] = perNLogN / first;
  state.counters["vs_every_map"] = every / seconds;
}

BENCHMARK(BM_RadiosityManyMaps)->Arg(16)->Arg(32)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadiosityScaling)->Arg(128)->Arg(256)->Arg(512)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InteriorGISample)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_InteriorGITown)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

TIRVANE_BENCHMARK_MAIN()
