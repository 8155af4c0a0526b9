// Page-out and page-in throughput of 64 MiB of texture-like data, beside
// zlib level 1 compression and inflation of the same bytes (the reference:
// the page files' own codec without any file).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/core/MemManager.h"
#include "platform/Guid.h"
#include "platform/Random.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kSide = 4096;  // an RGBA8 texture of 4096 × 4096 = 64 MiB
constexpr size_t kBytes = size_t{kSide} * kSide * 4;

// Smooth colour ramps with a little noise, as a baked or photographed
// texture has.
const std::vector<uint8_t>& TextureBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kBytes);
    SeedRand(1);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = &b[(size_t{static_cast<unsigned>(y)} * kSide + x) * 4];
        const int noise = NextRand() & 7;
        p[0] = static_cast<uint8_t>(x / 16 + noise);
        p[1] = static_cast<uint8_t>(y / 16 + noise);
        p[2] = static_cast<uint8_t>((x + y) / 32);
        p[3] = 255;
      }
    return b;
  }();
  return bytes;
}

CMemManager& Manager() {
  static CMemManager manager;
  return manager;
}

class TextureObject : public CMemObject {
 public:
  TextureObject() : CMemObject(Manager(), true), m_guid(NewGuid()) {}
  ~TextureObject() override { ClearDataInMemAndDisk(); }
  size_t GetSizeInByte() override { return kBytes; }
  std::string GenerateFileName() override { return PageFileNameForGuid(m_guid); }
  void* GetMemData() override { return m_data.get(); }
  void FreeMemData() override { m_data.reset(); }
  void AllocMemData() override { m_data.reset(new uint8_t[kBytes]); }
  void Fill() {
    if (!m_data) AllocMemData();
    std::memcpy(m_data.get(), TextureBytes().data(), kBytes);
    m_bInMem = true;
    SetModify(true);
  }

 private:
  _GUID m_guid;
  std::unique_ptr<uint8_t[]> m_data;
};

void BM_PageOut(benchmark::State& state) {
  TextureObject object;
  for (auto _ : state) {
    state.PauseTiming();
    object.Fill();
    state.ResumeTiming();
    object.PutToDisk();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_PageIn(benchmark::State& state) {
  TextureObject object;
  object.Fill();
  object.PutToDisk();
  for (auto _ : state) {
    object.PutToMem();
    benchmark::DoNotOptimize(object.GetMemData());
    state.PauseTiming();
    object.PutToDisk();  // unmodified: frees only
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_ZlibCompressLevel1(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = TextureBytes();
  std::vector<Bytef> packed(compressBound(kBytes));
  uLongf packedLength = 0;
  for (auto _ : state) {
    packedLength = packed.size();
    compress2(packed.data(), &packedLength, bytes.data(), kBytes, 1);
    benchmark::DoNotOptimize(packed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  state.counters["ratio"] = static_cast<double>(packedLength) / static_cast<double>(kBytes);
}

void BM_ZlibInflate(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = TextureBytes();
  std::vector<Bytef> packed(compressBound(kBytes));
  uLongf packedLength = packed.size();
  compress2(packed.data(), &packedLength, bytes.data(), kBytes, 1);
  std::vector<Bytef> out(kBytes);
  for (auto _ : state) {
    uLongf outLength = kBytes;
    uncompress(out.data(), &outLength, packed.data(), packedLength);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_PageOut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompressLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageIn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

TIRVANE_BENCHMARK_MAIN()
