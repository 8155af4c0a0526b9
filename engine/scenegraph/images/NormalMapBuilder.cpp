#include "scenegraph/images/NormalMapBuilder.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

std::string DerivedNormalMapName(const std::string& diffuseName) { return diffuseName + "#normalmap"; }

namespace {

std::vector<float> Luminance(TextureMap& map) {
  const int w = map.Width(), h = map.Height();
  std::vector<float> lum(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const PixelFloat p = map.GetFloatData(r, c);
      lum[static_cast<size_t>(r) * w + c] = 0.27f * p.r + 0.67f * p.g + 0.06f * p.b;
    }
  }
  return lum;
}

}  // namespace

ref_pointer<SGTextureImage> BuildNormalMapFromDiffuse(SGTextureImage& diffuse) {
  TextureMap* source = diffuse.GetTextureMap();
  if (source == nullptr || source->GetData() == nullptr || source->GetSizeInByte() == 0) return {};
  const int w = source->Width(), h = source->Height();
  const std::vector<float> lum = Luminance(*source);
  ref_pointer<SGTextureImage> normalMap = new SGTextureImage(false, GL_TEXTURE_2D);
  TextureMap* out = normalMap->GetTextureMap();
  if (out == nullptr || FAILED(out->AllocByInternalFormat(GL_RGB8, w, h))) return {};
  auto at = [&](int r, int c) { return lum[static_cast<size_t>((r + h) % h) * w + (c + w) % w]; };
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const float dx = (at(r - 1, c + 1) + 2 * at(r, c + 1) + at(r + 1, c + 1)) -
                       (at(r - 1, c - 1) + 2 * at(r, c - 1) + at(r + 1, c - 1));
      const float dy = (at(r + 1, c - 1) + 2 * at(r + 1, c) + at(r + 1, c + 1)) -
                       (at(r - 1, c - 1) + 2 * at(r - 1, c) + at(r - 1, c + 1));
      const float l = std::sqrt(dx * dx + dy * dy + 1.0f);
      out->SetFloatData(r, c, PixelFloat((-dx / l + 1) / 2, (-dy / l + 1) / 2, (1 / l + 1) / 2, 1.0f));
    }
  }
  normalMap->SetName(DerivedNormalMapName(diffuse.GetName()));
  return normalMap;
}
