#include "scenegraph/materials/TextureHelpers.h"

#include <atomic>
#include <cmath>

#include "foundation/text/GuidText.h"
#include "platform/Guid.h"
#include "scenegraph/materials/SGTextureImage.h"

bool IsLeafMapTexture(const std::string& name) { return name.rfind(SGNames::kLeafMapPrefix, 0) == 0; }

bool IsUncompressedTextureName(const std::string& name) {
  return name.rfind(SGNames::kWaterTexturePrefix, 0) == 0 || name == kRandNormalMapName ||
         name.rfind(kImposterViewTexturePrefix, 0) == 0 || name.rfind(kClusterQuadTexturePrefix, 0) == 0;
}

void GenWaterTextureName(std::string& name) {
  static std::atomic<unsigned> counter{0};
  name = std::string(SGNames::kWaterTexturePrefix) + std::to_string(counter.fetch_add(1));
}

void GenLightMapTextureName(std::string& name) { name = "LightMap_" + GuidToText(NewGuid()); }

void GenLightMapTextureName(SGTextureImage* image) {
  if (image == nullptr) return;
  std::string name;
  GenLightMapTextureName(name);
  image->SetName(name);
}

namespace {

// One channel of the usual two-value HSL construction; t is the hue shifted
// by ±1/3 for red and blue.
float HueToChannel(float p, float q, float t) {
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

}  // namespace

PixelFloat HSLToRGB(const PixelFloat& hsl) {
  const float h = hsl.r - std::floor(hsl.r);
  const float s = hsl.g;
  const float l = hsl.b;
  if (s <= 0.0f) return PixelFloat(l, l, l, hsl.a);
  const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;
  return PixelFloat(HueToChannel(p, q, h + 1.0f / 3.0f), HueToChannel(p, q, h),
                    HueToChannel(p, q, h - 1.0f / 3.0f), hsl.a);
}
