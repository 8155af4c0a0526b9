#include "render/SharedImages.h"

#include <GL/glew.h>

#include <string_view>

#include "render/EngineResources.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/images/TextureLoaders.h"

const SharedImageSource kSharedImageSources[kSharedImageCount] = {
    {kImageRamp1, "BITMAP", 18134, "ramp1"},         {kImageRamp2, "BITMAP", 18135, "ramp2"},
    {kImageRamp3, "BITMAP", 18136, "ramp3"},         {kImageNightSky, "BITMAP", 18089, "nightsky"},
    {kImageDaySky, "BITMAP", 18088, "daysky"},       {kImageSunsetSky, "BITMAP", 18090, "sunsetsky"},
    {kImageClouds, "BITMAP", 18092, "clouds"},       {kImageFreeMove, "PNG", 131, "FreeMove"},
    {kImageRotate, "PNG", 130, "Rotate"},            {kImageRotatePoint, "PNG", 134, "RotatePoint"},
    {kImageRotateBack, "PNG", 133, "RotateBack"},    {kImageScale, "PNG", 132, "Scale"},
    {kImageScaleInput, "PNG", 135, "ScaleInput"},
};

namespace {

ref_pointer<SGTextureImage> LoadBitmap(std::span<const unsigned char> bytes, const char* name) {
  RgbaImage picture;
  if (image_codec::DecodeMemory(bytes.data(), bytes.size(), picture) != 0) return nullptr;
  for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
  picture.hasAlpha = false;
  ref_pointer<SGTextureImage> image = new SGTextureImage(false, GL_TEXTURE_2D);
  if (image->GetTextureMap() == nullptr || image->GetTextureMap()->FromRgbaImage(picture) != 0) return nullptr;
  image->SetName(name);
  image->SetNoCompress(true);
  image->BuildGLTextureObj(false, false, true);
  return image;
}

ref_pointer<SGTextureImage> LoadPng(std::span<const unsigned char> bytes, const char* name) {
  ref_pointer<SGTextureImage> image = LoadTextureImageFromBuffer(bytes.data(), bytes.size(), name, nullptr, false);
  if (image) image->BuildGLTextureObj();
  return image;
}

}  // namespace

ref_pointer<SGTextureImage> LoadSharedImage(const SharedImageSource& source) {
  const std::span<const unsigned char> bytes = FindEngineResource(source.type, source.resourceId);
  if (bytes.empty()) return nullptr;
  return std::string_view(source.type) == "PNG" ? LoadPng(bytes, source.name) : LoadBitmap(bytes, source.name);
}
