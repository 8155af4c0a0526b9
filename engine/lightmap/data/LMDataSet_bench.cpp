// Throughput of the texel-set filters on a 2048 × 2048 lightmap (charts with
// gaps, half the texels brighter than 1), on one thread and on all threads:
// the 3×3 filter and the blur of a colour band and of an occlusion band, gap
// filling and dilation (6 passes, the default bleeding) into a float
// texture. The reference, run in the same process: a plain 3×3 filter of
// four-float texels, which decodes nothing. After the runs a table gives
// texels per second, the speed-up of all threads over one, and each
// operation's rate against the reference at the same thread count.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/core/MemManager.h"
#include "lightmap/data/LMDataSet.h"
#include "lightmap/data/TexelKernels.h"
#include "platform/OmpWaitPolicy.h"
#include "platform/Random.h"
#include "scenegraph/materials/TextureMap.h"

namespace {

using namespace LightMapData;

constexpr int kSide = 2048;
constexpr double kTexels = double(kSide) * kSide;

CMemManager& Manager() {
  static CMemManager manager;
  return manager;
}

struct Lightmap {
  ref_pointer<CLMDataSetSignedChar> states;
  ref_pointer<CLMDataSetColor> light;
  ref_pointer<CLMDataSetFloat_BYTE> occlusion;
  ref_pointer<TextureMap> texture;
  std::vector<PixelFloat> plain;  // the reference's texels
};

// Charts of 32 × 32 texels with 2-texel gaps between them, as packing
// leaves them.
Lightmap& Map() {
  static Lightmap map = [] {
    Manager();
    Lightmap m;
    m.states = new CLMDataSetSignedChar(kSide, kSide, nullptr, false);
    m.states->SetPixelStateSet(m.states.get());
    m.light = new CLMDataSetColor(kSide, kSide, m.states.get(), false);
    m.occlusion = new CLMDataSetFloat_BYTE(kSide, kSide, m.states.get(), false);
    m.plain.resize(size_t(kSide) * kSide);
    SeedRand(3);
    const CTexelView<signed char> states = m.states->Lock();
    const CTexelView<PixelFloat_RGBLogLuv> light = m.light->Lock();
    const CTexelView<FloatByte> occlusion = m.occlusion->Lock();
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        const bool covered = r % 34 < 32 && c % 34 < 32;
        states.At(r, c) = covered ? 2 : 0;
        const float v = float(NextRand()) / kRandMax * 2.0f;
        const PixelFloat colour(v, v * 0.8f, v * 0.6f, 1.0f);
        light.At(r, c) = PixelFloat_RGBLogLuv(colour);
        occlusion.At(r, c) = FloatByte(v * 0.5f);
        m.plain[size_t(r) * kSide + c] = colour;
      }
    }
    m.texture = new TextureMap(Manager(), false);
    m.texture->AllocByInternalFormat(GL_RGBA16F, kSide, kSide);
    return m;
  }();
  return map;
}

// "All threads": as many as OpenMP would use, taken before any run sets
// another number.
int AllThreads() {
  static const int all = omp_get_max_threads();
  return all;
}

std::map<std::string, double>& Rates() {
  static std::map<std::string, double> rates;
  return rates;
}

// Runs op in the timed loop on state.range(0) threads and records its rate.
template <class Op>
void Measure(benchmark::State& state, const char* name, Op&& op) {
  Map();
  const int threads = int(state.range(0));
  omp_set_num_threads(threads);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    op();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double rate = kTexels * double(state.iterations()) / seconds;
  state.counters["texels/s"] = rate;
  Rates()[std::string(name) + (threads == 1 ? "/1" : "/all")] = rate;
  omp_set_num_threads(AllThreads());
}

void BM_ReferencePlainFilter(benchmark::State& state) {
  std::vector<PixelFloat> out(Map().plain.size());
  const std::vector<PixelFloat>& in = Map().plain;
  const CTexelView<signed char> states = Map().states->Lock();
  Measure(state, "plain 3x3 (reference)", [&] {
#pragma omp parallel for schedule(static)
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        if (states.At(r, c) == 0) continue;
        const PixelFloat centre = in[size_t(r) * kSide + c];
        PixelFloat sum;
        for (const KernelTap& tap : kKernel3x3) {
          const int rr = ClampIndex(r + tap.dr, kSide), cc = ClampIndex(c + tap.dc, kSide);
          sum += (states.At(rr, cc) != 0 ? in[size_t(rr) * kSide + cc] : centre) * tap.weight;
        }
        out[size_t(r) * kSide + c] = sum;
      }
    }
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_ColourFilter(benchmark::State& state) {
  ref_pointer<CLMDataSetColor> out(new CLMDataSetColor(0, 0, nullptr, false));
  Measure(state, "colour 3x3", [&] { Map().light->Filter(*out); });
}

void BM_ColourBlur(benchmark::State& state) {
  // Blur leaves the vertical pass in its set: a copy keeps the map as it is.
  ref_pointer<CLMDataSetColor> work(new CLMDataSetColor(*Map().light));
  ref_pointer<CLMDataSetColor> out(new CLMDataSetColor(0, 0, nullptr, false));
  Measure(state, "colour blur", [&] { work->Blur(*out); });
}

void BM_OcclusionFilter(benchmark::State& state) {
  ref_pointer<CLMDataSetFloat_BYTE> out(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
  Measure(state, "occlusion 3x3", [&] { Map().occlusion->Filter(*out); });
}

void BM_OcclusionBlur(benchmark::State& state) {
  ref_pointer<CLMDataSetFloat_BYTE> work(new CLMDataSetFloat_BYTE(*Map().occlusion));
  ref_pointer<CLMDataSetFloat_BYTE> out(new CLMDataSetFloat_BYTE(0, 0, nullptr, false));
  Measure(state, "occlusion blur", [&] { work->Blur(*out); });
}

void BM_FillInvalidTexels(benchmark::State& state) {
  const PixelFloat fallback(0.5f, 0.5f, 0.5f, 1.0f);
  Map().light->WriteToTexture(Map().texture.get(), nullptr, nullptr);
  Measure(state, "fill gaps (1 pass)", [&] { Map().light->FillInvalidTexels(Map().texture.get(), &fallback); });
}

void BM_Dilate(benchmark::State& state) {
  const PixelFloat fallback(0.5f, 0.5f, 0.5f, 1.0f);
  Map().light->WriteToTexture(Map().texture.get(), nullptr, nullptr);
  Measure(state, "dilate (6 passes)", [&] { Map().light->Dilate(Map().texture.get(), &fallback, 6); });
}

void BM_WriteToTexture(benchmark::State& state) {
  Measure(state, "write to texture", [&] {
    Map().light->WriteToTexture(Map().texture.get(), nullptr, Map().occlusion.get());
  });
}

void Threads(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(AllThreads())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

BENCHMARK(BM_ReferencePlainFilter)->Apply(Threads);
BENCHMARK(BM_ColourFilter)->Apply(Threads);
BENCHMARK(BM_ColourBlur)->Apply(Threads);
BENCHMARK(BM_OcclusionFilter)->Apply(Threads);
BENCHMARK(BM_OcclusionBlur)->Apply(Threads);
BENCHMARK(BM_FillInvalidTexels)->Apply(Threads);
BENCHMARK(BM_Dilate)->Apply(Threads);
BENCHMARK(BM_WriteToTexture)->Apply(Threads);

void PrintTable() {
  const auto& rates = Rates();
  auto rate = [&](const std::string& key) {
    const auto it = rates.find(key);
    return it == rates.end() ? 0.0 : it->second;
  };
  const std::string reference = "plain 3x3 (reference)";
  std::printf("\n2048 x 2048 texels, %d threads for \"all\"\n", AllThreads());
  std::printf("%-24s %14s %14s %9s %12s %12s\n", "operation", "Mtexels/s 1", "Mtexels/s all", "speed-up",
              "vs ref (1)", "vs ref (all)");
  for (const char* name : {"plain 3x3 (reference)", "colour 3x3", "colour blur", "occlusion 3x3", "occlusion blur",
                           "fill gaps (1 pass)", "dilate (6 passes)", "write to texture"}) {
    const double one = rate(std::string(name) + "/1"), all = rate(std::string(name) + "/all");
    if (one == 0 || all == 0) continue;
    std::printf("%-24s %14.1f %14.1f %9.2f %12.2f %12.2f\n", name, one / 1e6, all / 1e6, all / one,
                one / rate(reference + "/1"), all / rate(reference + "/all"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
