#include "scenegraph/materials/TexelFormat.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace texel_format {
namespace {

struct InternalFormatRow {
  uint32_t internalFormat;
  TexelLayout layout;
};

// Internal formats accepted by AllocByInternalFormat and the layout their
// pixels get on the CPU.
constexpr InternalFormatRow kInternalFormats[] = {
    {GL_RGB, {GL_RGB, GL_UNSIGNED_BYTE, 3}},
    {GL_RGB8, {GL_RGB, GL_UNSIGNED_BYTE, 3}},
    {GL_RGBA, {GL_RGBA, GL_UNSIGNED_BYTE, 4}},
    {GL_RGBA8, {GL_RGBA, GL_UNSIGNED_BYTE, 4}},
    {GL_LUMINANCE, {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}},
    {GL_LUMINANCE8, {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}},
    {GL_ALPHA, {GL_ALPHA, GL_UNSIGNED_BYTE, 1}},
    {GL_ALPHA8, {GL_ALPHA, GL_UNSIGNED_BYTE, 1}},
    {GL_LUMINANCE_ALPHA, {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2}},
    {GL_LUMINANCE8_ALPHA8, {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2}},
    {GL_LUMINANCE16, {GL_LUMINANCE, GL_FLOAT, 4}},
    {GL_RGBA16, {GL_RGBA, GL_UNSIGNED_SHORT, 8}},
    {GL_ALPHA16F_ARB, {GL_ALPHA, GL_FLOAT, 4}},
    {GL_LUMINANCE16F_ARB, {GL_LUMINANCE, GL_FLOAT, 4}},
    {GL_LUMINANCE_ALPHA16F_ARB, {GL_LUMINANCE_ALPHA, GL_FLOAT, 8}},
    {GL_RGB16F, {GL_RGB, GL_FLOAT, 12}},
    {GL_RGBA16F, {GL_RGBA, GL_FLOAT, 16}},
    {GL_ALPHA32F_ARB, {GL_ALPHA, GL_FLOAT, 4}},
    {GL_LUMINANCE32F_ARB, {GL_LUMINANCE, GL_FLOAT, 4}},
    {GL_LUMINANCE_ALPHA32F_ARB, {GL_LUMINANCE_ALPHA, GL_FLOAT, 8}},
    {GL_RGB32F, {GL_RGB, GL_FLOAT, 12}},
    {GL_RGBA32F, {GL_RGBA, GL_FLOAT, 16}},
    {GL_R32F, {GL_RED, GL_FLOAT, 4}},
    {GL_R16F, {GL_RED, GL_FLOAT, 4}},
};

// Which PixelFloat channel (0 r, 1 g, 2 b, 3 a) each stored channel holds.
struct ChannelMap {
  int count = 0;
  int source[4] = {0, 0, 0, 0};
};

ChannelMap MapOf(uint32_t format) {
  switch (format) {
    case GL_RGB: return {3, {0, 1, 2, 0}};
    case GL_BGR: return {3, {2, 1, 0, 0}};
    case GL_RGBA: return {4, {0, 1, 2, 3}};
    case GL_BGRA: return {4, {2, 1, 0, 3}};
    case GL_LUMINANCE: return {1, {0, 0, 0, 0}};
    case GL_RED: return {1, {0, 0, 0, 0}};
    case GL_ALPHA: return {1, {3, 0, 0, 0}};
    case GL_LUMINANCE_ALPHA: return {2, {0, 3, 0, 0}};
    default: return {};
  }
}

float LoadChannel(const uint8_t* p, uint32_t dataType) {
  switch (dataType) {
    case GL_UNSIGNED_BYTE: return *p / 255.0f;
    case GL_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, sizeof v);
      return v / 65535.0f;
    }
    default: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

// Clamped to [0, 1]; NaN stores as 0.
float Unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

void StoreChannel(uint8_t* p, uint32_t dataType, float v) {
  switch (dataType) {
    case GL_UNSIGNED_BYTE: *p = static_cast<uint8_t>(Unit(v) * 255.0f + 0.5f); break;
    case GL_UNSIGNED_SHORT: {
      const uint16_t s = static_cast<uint16_t>(Unit(v) * 65535.0f + 0.5f);
      std::memcpy(p, &s, sizeof s);
      break;
    }
    default: std::memcpy(p, &v, sizeof v); break;
  }
}

}  // namespace

bool LayoutForInternalFormat(uint32_t internalFormat, TexelLayout& out) {
  for (const InternalFormatRow& row : kInternalFormats) {
    if (row.internalFormat == internalFormat) {
      out = row.layout;
      return true;
    }
  }
  return false;
}

int ChannelCount(uint32_t format) { return MapOf(format).count; }

int ChannelSize(uint32_t dataType) {
  switch (dataType) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_FLOAT: return 4;
    default: return 0;
  }
}

bool IsSupported(uint32_t format, uint32_t dataType, uint32_t bytesPerPixel) {
  const int channels = ChannelCount(format);
  const int size = ChannelSize(dataType);
  return channels > 0 && size > 0 && static_cast<uint32_t>(channels * size) <= bytesPerPixel;
}

bool ReadTexel(const uint8_t* texel, uint32_t format, uint32_t dataType, uint32_t bytesPerPixel,
               PixelFloat& out) {
  if (!IsSupported(format, dataType, bytesPerPixel)) return false;
  const ChannelMap map = MapOf(format);
  const int size = ChannelSize(dataType);
  float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int c = 0; c < map.count; ++c) rgba[map.source[c]] = LoadChannel(texel + c * size, dataType);
  if (format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA) rgba[1] = rgba[2] = rgba[0];
  out = PixelFloat(rgba[0], rgba[1], rgba[2], rgba[3]);
  return true;
}

bool WriteTexel(uint8_t* texel, uint32_t format, uint32_t dataType, uint32_t bytesPerPixel,
                const PixelFloat& value) {
  if (!IsSupported(format, dataType, bytesPerPixel)) return false;
  const ChannelMap map = MapOf(format);
  const int size = ChannelSize(dataType);
  const float* rgba = value.ptr();
  for (int c = 0; c < map.count; ++c) StoreChannel(texel + c * size, dataType, rgba[map.source[c]]);
  return true;
}

}  // namespace texel_format
