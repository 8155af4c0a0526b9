#include "scenegraph/materials/TextureSampling.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDefaultDetail = 4.0f, kMostDetail = 10.0f;
constexpr float kDefaultAnisotropy = 8.0f, kMostAnisotropy = 16.0f;
}  // namespace

TextureSampling TextureSamplingForDetail(float detail, float maxAnisotropy) {
  const float d = std::isfinite(detail) ? std::clamp(detail, 0.0f, kMostDetail) : kDefaultDetail;
  TextureSampling s;
  float anisotropy = 1.0f;
  if (d <= kDefaultDetail) {
    s.lodBias = (kDefaultDetail - d) * 0.5f;
    anisotropy = 1.0f + (kDefaultAnisotropy - 1.0f) * d / kDefaultDetail;
  } else {
    const float t = (d - kDefaultDetail) / (kMostDetail - kDefaultDetail);
    s.lodBias = -t;
    anisotropy = kDefaultAnisotropy + (kMostAnisotropy - kDefaultAnisotropy) * t;
  }
  s.anisotropy = maxAnisotropy > 1.0f ? std::min(anisotropy, maxAnisotropy) : 1.0f;
  return s;
}
