// Decode and encode throughput of a 4096 × 4096 picture as JPEG and PNG,
// beside references on the same RGBA bytes in the same process: a plain
// copy (memory bandwidth) and zlib at PNG's default level (the
// compression inside PNG). Rates are of the 64 MiB of RGBA pixels.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/Random.h"
#include "scenegraph/images/ImageCodec.h"
#include "testing/BenchmarkTimes.h"

namespace {

constexpr int kSide = 4096;

// Smooth colour ramps with a little noise, as a photographed texture has.
const RgbaImage& Picture() {
  static const RgbaImage image = [] {
    RgbaImage img;
    img.width = img.height = kSide;
    img.pixels.resize(img.ByteSize());
    SeedRand(1);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = &img.pixels[(size_t{static_cast<unsigned>(y)} * kSide + x) * 4];
        const int noise = NextRand() & 7;
        p[0] = static_cast<uint8_t>(x / 16 + noise);
        p[1] = static_cast<uint8_t>(y / 16 + noise);
        p[2] = static_cast<uint8_t>((x + y) / 32);
        p[3] = 255;
      }
    return img;
  }();
  return image;
}

const std::vector<uint8_t>& Encoded(int type) {
  static std::vector<uint8_t> png, jpg;
  std::vector<uint8_t>& bytes = type == IMAGE_TYPE_PNG ? png : jpg;
  if (bytes.empty()) image_codec::EncodeToMemory(Picture(), type, bytes);
  return bytes;
}

void Encode(benchmark::State& state, int type) {
  const RgbaImage& image = Picture();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    if (FAILED(image_codec::EncodeToMemory(image, type, out))) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.ByteSize()));
  state.counters["encoded_MiB"] = static_cast<double>(out.size()) / (1 << 20);
}

void Decode(benchmark::State& state, int type) {
  const std::vector<uint8_t>& bytes = Encoded(type);
  RgbaImage out;
  for (auto _ : state) {
    if (FAILED(image_codec::DecodeMemory(bytes.data(), bytes.size(), out))) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Picture().ByteSize()));
}

void BM_EncodeJpeg(benchmark::State& state) { Encode(state, IMAGE_TYPE_JPG); }
void BM_EncodePng(benchmark::State& state) { Encode(state, IMAGE_TYPE_PNG); }
void BM_DecodeJpeg(benchmark::State& state) { Decode(state, IMAGE_TYPE_JPG); }
void BM_DecodePng(benchmark::State& state) { Decode(state, IMAGE_TYPE_PNG); }

void BM_ReferenceMemcpy(benchmark::State& state) {
  const RgbaImage& image = Picture();
  std::vector<uint8_t> copy(image.ByteSize());
  for (auto _ : state) {
    std::memcpy(copy.data(), image.pixels.data(), copy.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.ByteSize()));
}

void BM_ReferenceZlibCompress(benchmark::State& state) {
  const RgbaImage& image = Picture();
  std::vector<Bytef> out(compressBound(static_cast<uLong>(image.ByteSize())));
  uLongf size = 0;
  for (auto _ : state) {
    size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, image.pixels.data(), static_cast<uLong>(image.ByteSize()), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.ByteSize()));
  state.counters["encoded_MiB"] = static_cast<double>(size) / (1 << 20);
}

void BM_ReferenceZlibUncompress(benchmark::State& state) {
  const RgbaImage& image = Picture();
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(image.ByteSize())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, image.pixels.data(), static_cast<uLong>(image.ByteSize()),
            Z_DEFAULT_COMPRESSION);
  std::vector<Bytef> out(image.ByteSize());
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &size, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.ByteSize()));
}

BENCHMARK(BM_ReferenceMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceZlibCompress)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReferenceZlibUncompress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

TIRVANE_BENCHMARK_MAIN()
