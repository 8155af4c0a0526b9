#include "BakeTables.h"

#include <array>
#include <cstring>

#include "PointSets.h"
#include "foundation/params/BakingParam.h"

namespace BakeTables {
namespace {

constexpr QualityPreset kPresets[kLevelCount] = {
    {0, 4, 32, 0.0f, 0.0f, 0.0f, 16, 16, 16, 256},
    {1, 4, 128, 0.6f, 0.9f, 0.6f, 64, 48, 64, 512},
    {1, 4, 512, 0.7f, 0.99f, 0.8f, 256, 128, 512, 1024},
    {1, 4, 512, 0.8f, 0.99f, 0.8f, 1024, 256, 1024, 1024},
};

constexpr QualityLevelValues kLevelValues[kLevelCount] = {
    {0.1f, 0.01f, 0.1f, 0.1f, 64, 64, 1},
    {0.01f, 0.0001f, 0.01f, 0.01f, 128, 128, 2},
    {0.001f, 0.00001f, 0.001f, 0.001f, 128, 128, 2},
    {0.0001f, 0.000001f, 0.0001f, 0.0001f, 128, 128, 3},
};

struct Tables {
  std::array<VERTEX2D, kPointCount> points;
  std::array<int, std::size(kPointSetSizes)> offsets;
  std::array<TileOrigin, kTileGridSide * kTileGridSide> grid;
};

Tables Build() {
  Tables t;
  int offset = 0;
  for (size_t s = 0; s < std::size(kPointSetSizes); ++s) {
    const int n = kPointSetSizes[s];
    const std::vector<VERTEX2D> set = GenNmsInternal(n);
    std::memcpy(&t.points[offset], set.data(), sizeof(VERTEX2D) * n);
    t.offsets[s] = offset;
    offset += n;
  }
  for (int r = 0; r < kTileGridSide; ++r)
    for (int c = 0; c < kTileGridSide; ++c) t.grid[r * kTileGridSide + c] = {kTileSize * r, kTileSize * c};
  return t;
}

const Tables& Get() {
  static const Tables tables = Build();
  return tables;
}

int SizeIndex(int n) {
  for (size_t s = 0; s < std::size(kPointSetSizes); ++s)
    if (kPointSetSizes[s] == n) return static_cast<int>(s);
  return -1;
}

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

const VERTEX2D* PointSet(int n) {
  const int s = SizeIndex(n);
  return s < 0 ? nullptr : &Get().points[Get().offsets[s]];
}

bool IsPointSetSize(int n) { return SizeIndex(n) >= 0; }

const QualityPreset* Preset(int level) {
  return level >= 1 && level <= kLevelCount ? &kPresets[level - 1] : nullptr;
}

const QualityLevelValues* LevelValues(int level) {
  return level >= 1 && level <= kLevelCount ? &kLevelValues[level - 1] : nullptr;
}

const TileOrigin* TileGrid() { return Get().grid.data(); }

std::string CheckSamplingParams(const BakingParam& param) {
  const struct {
    const char* name;
    int value;
  } counts[] = {
      {"occlusion rays", param.OcclusionRays},
      {"path samples", param.PathSamples},
      {"area-light samples", param.AreaLightSamples},
  };
  for (const auto& c : counts)
    if (c.value >= 1 && !IsPointSetSize(c.value))
      return "The bake setting " + std::string(c.name) + " is " + std::to_string(c.value) +
             "; it must be one of 16, 32, 48, 64, 128, 256, 512, 1024 or 2048.";
  if (param.FetchStep >= 1 && !IsPowerOfTwo(param.FetchStep))
    return "The bake setting fetch stride is " + std::to_string(param.FetchStep) +
           "; it must be a power of two (1, 2, 4, 8, ...), or some texels are never baked.";
  return {};
}

}  // namespace BakeTables
