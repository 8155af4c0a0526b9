#include "scenegraph/geometry/Similarity.h"

#include <algorithm>

bool IsSimilar(float a, float b, float ratio) {
  const float hi = std::max(a, b);
  if (hi == 0.0f) return true;
  return std::min(a, b) / hi > ratio;
}

bool IsSimilar(const PixelFloat& a, const PixelFloat& b, float ratio) {
  return IsSimilar(a.r, b.r, ratio) && IsSimilar(a.g, b.g, ratio) && IsSimilar(a.b, b.b, ratio) &&
         IsSimilar(a.a, b.a, ratio);
}

bool IsSimilar(int16_t a, int16_t b, float ratio) {
  return IsSimilar(static_cast<float>(a), static_cast<float>(b), ratio);
}

namespace {
template <class T>
bool AllPairs(const T& a, const T& b, const T& c, const T& d, float ratio) {
  return IsSimilar(a, b, ratio) && IsSimilar(a, c, ratio) && IsSimilar(a, d, ratio) && IsSimilar(b, c, ratio) &&
         IsSimilar(b, d, ratio) && IsSimilar(c, d, ratio);
}
}  // namespace

bool IsSimilar4(float a, float b, float c, float d, float ratio) { return AllPairs(a, b, c, d, ratio); }

bool IsSimilar4(const PixelFloat& a, const PixelFloat& b, const PixelFloat& c, const PixelFloat& d, float ratio) {
  return AllPairs(a, b, c, d, ratio);
}

bool IsSimilar4(int16_t a, int16_t b, int16_t c, int16_t d, float ratio) { return AllPairs(a, b, c, d, ratio); }
