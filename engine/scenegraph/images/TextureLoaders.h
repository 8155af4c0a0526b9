#pragma once
// Loading textures from picture files and encoded pictures in memory, and
// writing pixel stores out as pictures.

#include <string>

#include "scenegraph/materials/SGTextureImage.h"

class CMemManager;

// Longest side of a texture loaded with the limit switch.
inline constexpr int kLimitedTextureSide = 1024;

// A new 2D texture (reference count 0) whose pageable store holds the
// picture as 8-bit RGBA (alpha 1 where the picture has none, the has-alpha
// flag from the picture), each side scaled down to at most 1024 when limit
// is set, named `name`. Null when the data is not a picture, is larger than
// the decoding size cap, or is less than 2 pixels wide or high. manager
// null means the process's memory manager.
SGTextureImage* LoadTextureImageFromBuffer(const unsigned char* data, unsigned long length,
                                           const std::string& name, CMemManager* manager, bool limit);

// The same from a picture file; the texture is named by the path.
SGTextureImage* LoadTextureImageFromFile(const std::string& path, CMemManager* manager, bool limit);

// Encodes the map as a picture of the image type (3 JPEG, 4 PNG; alpha kept
// when the map has it and the type can hold it) into a new buffer that the
// caller frees with free(). data and size are left untouched when the map is
// null or encoding fails.
void EncodeTextureMap(void** data, int* size, TextureMap* map, int imageType);

// Writes the map as a picture of the image type to path (texels to 8 bits as
// value × 255 + 0.5, alpha when the map has it). Nothing is reported; a
// failed write leaves any existing file unchanged.
void SaveTextureMap(const std::string& path, TextureMap* map, int imageType);
