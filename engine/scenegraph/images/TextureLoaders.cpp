#include "scenegraph/images/TextureLoaders.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "scenegraph/images/ImageCodec.h"

namespace {

// Builds the texture from a decoded picture, applying the minimum size and
// the side limit.
SGTextureImage* MakeTexture(RgbaImage& image, const std::string& name, CMemManager* manager, bool limit,
                            const std::string& source) {
  if (image.width < 2 || image.height < 2) {
    std::printf("%s: the picture is smaller than 2 x 2 pixels\n", source.c_str());
    return nullptr;
  }
  if (limit && (image.width > kLimitedTextureSide || image.height > kLimitedTextureSide)) {
    RgbaImage scaled;
    const int w = std::min(image.width, kLimitedTextureSide);
    const int h = std::min(image.height, kLimitedTextureSide);
    if (FAILED(image_codec::Resize(image, w, h, scaled))) {
      std::printf("%s: cannot scale the picture down\n", source.c_str());
      return nullptr;
    }
    image = std::move(scaled);
  }
  if (manager == nullptr && CMemManager::getSingletonPtr() == nullptr) {
    std::printf("%s: no memory manager for the texture\n", source.c_str());
    return nullptr;
  }
  auto* texture = new SGTextureImage(manager, GL_TEXTURE_2D);
  if (texture->GetTextureMap() == nullptr || FAILED(texture->GetTextureMap()->FromRgbaImage(image))) {
    std::printf("%s: cannot allocate the texture's pixels\n", source.c_str());
    delete texture;
    return nullptr;
  }
  texture->SetName(name);
  return texture;
}

}  // namespace

SGTextureImage* LoadTextureImageFromBuffer(const unsigned char* data, unsigned long length,
                                           const std::string& name, CMemManager* manager, bool limit) {
  RgbaImage image;
  std::string error;
  if (FAILED(image_codec::DecodeMemory(data, length, image, &error))) {
    std::printf("LoadTextureImageFromBuffer(\"%s\"): %s\n", name.c_str(), error.c_str());
    return nullptr;
  }
  return MakeTexture(image, name, manager, limit, "picture \"" + name + "\"");
}

SGTextureImage* LoadTextureImageFromFile(const std::string& path, CMemManager* manager, bool limit) {
  RgbaImage image;
  std::string error;
  if (FAILED(image_codec::DecodeFile(path, image, &error))) {
    std::printf("LoadTextureImageFromFile: %s\n", error.c_str());
    return nullptr;
  }
  return MakeTexture(image, path, manager, limit, "image file " + path);
}

void EncodeTextureMap(void** data, int* size, TextureMap* map, int imageType) {
  if (data == nullptr || size == nullptr || map == nullptr) return;
  std::vector<uint8_t> bytes;
  if (FAILED(image_codec::EncodeToMemory(map->ToRgbaImage(), imageType, bytes))) return;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return;
  void* buffer = std::malloc(bytes.size());
  if (buffer == nullptr) return;
  std::memcpy(buffer, bytes.data(), bytes.size());
  *data = buffer;
  *size = static_cast<int>(bytes.size());
}

void SaveTextureMap(const std::string& path, TextureMap* map, int imageType) {
  if (map == nullptr) return;
  std::string error;
  if (FAILED(image_codec::WriteFile(path, map->ToRgbaImage(), imageType, &error))) {
    std::printf("SaveTextureMap: %s\n", error.c_str());
  }
}
