#pragma once
// The built-in bake tables: the Hammersley point sets of the supported sizes,
// the four quality presets and the 80 x 80 grid of tile origins. They are
// built once, on first use, and never change afterwards, so any thread may
// read them.
//
// Also here: the check that a bake setting asks only for what the tables
// hold (sample counts of the stored point-set sizes, a fetch stride that
// halves down to 1).

#include <cstdint>
#include <string>

#include "foundation/math/VertexTypes.h"

class BakingParam;

// One quality level as it is written into BakingParam (ten 32-bit fields).
struct QualityPreset {
  int32_t EdgeFilterOn;
  int32_t FetchStep;
  int32_t QualityCount;
  float EdgeThreshold;
  float QualityScale;
  float InterpThreshold;
  int32_t AreaLightSamples;
  int32_t OcclusionRays;
  int32_t PathSamples;
  int32_t QualityCountD;
};

// The radiosity and path settings a quality level sets on top of its preset.
struct QualityLevelValues {
  float RefineFraction;
  float PruneFraction;
  float LinkThreshold;
  float LevelThreshold;
  int32_t PatchGridLimit;
  int32_t LevelCount;
  int32_t PathDepth;
};

struct TileOrigin {
  int32_t x;
  int32_t y;
};

namespace BakeTables {

constexpr int kPointSetSizes[] = {16, 32, 48, 64, 128, 256, 512, 1024, 2048};
constexpr int kPointCount = 4128;
constexpr int kTileGridSide = 80;
constexpr int kTileSize = 256;
constexpr int kLevelCount = 4;

// The start of the stored set of n points; null for an unsupported n.
const VERTEX2D* PointSet(int n);
bool IsPointSetSize(int n);
// The preset and level values of quality level 1 .. 4; null for any other.
const QualityPreset* Preset(int level);
const QualityLevelValues* LevelValues(int level);
// The kTileGridSide² tile origins, (256 r, 256 c) at entry 80 r + c.
const TileOrigin* TileGrid();

// Empty when every sample count of the setting (occlusion rays, path
// samples, area-light samples) is a stored point-set size or not set (below
// 1), and the fetch stride is below 1 (counts as 1) or a power of two;
// otherwise a message naming the first setting that is not.
std::string CheckSamplingParams(const BakingParam& param);

}  // namespace BakeTables
