#pragma once
// Neighbourhoods of a texel, as (column offset, row offset), visited in the
// order listed; sums over them are taken in this order.

namespace LightMapData {

struct TexelOffset {
  int dc;  // column offset
  int dr;  // row offset
};

// The eight neighbours.
inline constexpr TexelOffset kNeighbours8[8] = {{0, 1},  {0, -1},  {1, 0}, {-1, 0},
                                                {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

struct KernelTap {
  int dc;
  int dr;
  float weight;
};

// The 3×3 smoothing kernel; the weights sum to 1.
inline constexpr KernelTap kKernel3x3[9] = {
    {-1, -1, 0.05f}, {-1, 1, 0.05f}, {1, -1, 0.05f}, {1, 1, 0.05f}, {0, 0, 0.2f},
    {0, 1, 0.15f},   {0, -1, 0.15f}, {1, 0, 0.15f},  {-1, 0, 0.15f}};

// The blur line of radius 5 without its centre: offsets and weights by
// position. With the centre's own value the weights add up to 5.106 while
// the blur scales by kBlurScale, so each pass raises a uniform area by 2.12 %.
inline constexpr int kBlurOffsets[10] = {-5, -4, -3, -2, -1, 1, 2, 3, 4, 5};
inline constexpr float kBlurWeights[10] = {0.1f, 0.22f, 0.358f, 0.532f, 0.843f,
                                           0.843f, 0.532f, 0.358f, 0.22f, 0.1f};
inline constexpr float kBlurScale = 0.2f;
inline constexpr int kBlurRadius = 5;

inline int ClampIndex(int i, int size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

}  // namespace LightMapData
