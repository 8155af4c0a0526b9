#pragma once
// Normal maps derived from diffuse textures: the Sobel gradient of the
// luminance (0.27 r + 0.67 g + 0.06 b), wrapped at the borders since
// textures tile, packed as n = (−dx, −dy, 1) / |(dx, dy, 1)| with each
// component stored as (n + 1) / 2 in an RGB8 store. The bump strength is
// applied by the renderer, not baked in.

#include <string>

#include "foundation/core/Refobj.h"
#include "scenegraph/materials/SGTextureImage.h"

// The name of the normal map derived from a texture of this name.
std::string DerivedNormalMapName(const std::string& diffuseName);

// A new texture with the derived normal map of the diffuse texture's pixels
// (same size), named DerivedNormalMapName; null when the diffuse texture has
// no pixels.
ref_pointer<SGTextureImage> BuildNormalMapFromDiffuse(SGTextureImage& diffuse);
