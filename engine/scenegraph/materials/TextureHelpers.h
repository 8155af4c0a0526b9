#pragma once
// Reserved texture names and small colour helpers shared by the texture
// code.

#include <string>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/SGTypes.h"

class SGTextureImage;

// The renderer's built-in random normal map (the leaf-map and water
// prefixes are in SGNames).
inline constexpr const char* kRandNormalMapName = "randnormalmap";

// True when the name begins with the leaf-map prefix.
bool IsLeafMapTexture(const std::string& name);

// The name prefixes of the snapshots of tree imposters (a billboard's views
// and the cluster quads' pictures), which are render results.
inline constexpr const char* kImposterViewTexturePrefix = "Imposters Of";
inline constexpr const char* kClusterQuadTexturePrefix = "TreeTex Of";

// True for textures that are uploaded without compression and without
// generated mipmaps: the water maps, the random normal map and the
// imposter snapshots.
bool IsUncompressedTextureName(const std::string& name);

// The water prefix followed by a running decimal number (one counter per
// process, starting at 0; safe from any thread).
void GenWaterTextureName(std::string& name);

// A new lightmap texture name: "LightMap_" and the text of a fresh GUID, so
// names stay unique across sessions and saved scenes.
void GenLightMapTextureName(std::string& name);
// Gives the texture such a name (nothing for null).
void GenLightMapTextureName(SGTextureImage* image);

// Converts hue, saturation and lightness (r, g, b of the input, each 0..1;
// hue 1 is a full turn) to red, green, blue; alpha is kept.
PixelFloat HSLToRGB(const PixelFloat& hsl);
