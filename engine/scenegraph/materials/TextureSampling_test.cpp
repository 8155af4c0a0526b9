#include "scenegraph/materials/TextureSampling.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The default level samples as the samplers always did; lower levels take
// a positive bias of (4 - detail) / 2, higher ones a negative bias down to
// -1; the anisotropy follows within what the device allows.
TEST(TextureSampling, EachDetailLevelGivesItsBiasAndAnisotropy) {
  const struct {
    float detail, maxAnisotropy, bias, anisotropy;
  } cases[] = {
      {4, 16, 0, 8},     {0, 16, 2, 1}, {2, 16, 1, 4.5f},  {10, 16, -1, 16}, {7, 16, -0.5f, 12},
      {-3, 16, 2, 1},    {25, 16, -1, 16},      {4, 1, 0, 1},      {10, 0, -1, 1},   {10, 4, -1, 4},
      {std::nanf(""), 16, 0, 8}, {INFINITY, 16, 0, 8},
  };
  for (const auto& c : cases) {
    const TextureSampling s = TextureSamplingForDetail(c.detail, c.maxAnisotropy);
    EXPECT_FLOAT_EQ(s.lodBias, c.bias) << "detail " << c.detail;
    EXPECT_FLOAT_EQ(s.anisotropy, c.anisotropy) << "detail " << c.detail << " device " << c.maxAnisotropy;
  }
}

}  // namespace
