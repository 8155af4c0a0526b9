#include "foundation/params/BakingParam.h"

namespace {
// GL internal formats, spelled out so the foundation needs no GL header.
constexpr unsigned kGL_ALPHA8 = 0x803C;
constexpr unsigned kGL_LUMINANCE8 = 0x8040;
constexpr unsigned kGL_LUMINANCE8_ALPHA8 = 0x8045;
constexpr unsigned kGL_RGB8 = 0x8051;
constexpr unsigned kGL_RGBA8 = 0x8058;
constexpr unsigned kGL_RGBA16F = 0x881A;
constexpr unsigned kGL_RGB16F = 0x881B;
constexpr unsigned kGL_ALPHA16F = 0x881C;
constexpr unsigned kGL_LUMINANCE16F = 0x881E;
constexpr unsigned kGL_LUMINANCE_ALPHA16F = 0x881F;
}  // namespace

BakingParam::~BakingParam() = default;

// Colour without light counts as no light. With 16-bit data and neither
// light nor occlusion the texture stays 8-bit luminance.
unsigned BakingParam::GenOutTextureFormatByMask() const {
  const bool high = OutputMask & kOutHighDetail;
  const bool light = OutputMask & kOutLighten;
  const bool colour = OutputMask & kOutColorize;
  const bool occlusion = OutputMask & kOutAmbientOcc;
  if (!light) {
    if (!occlusion) return kGL_LUMINANCE8;
    return high ? kGL_ALPHA16F : kGL_ALPHA8;
  }
  if (!colour) {
    if (high) return occlusion ? kGL_LUMINANCE_ALPHA16F : kGL_LUMINANCE16F;
    return occlusion ? kGL_LUMINANCE8_ALPHA8 : kGL_LUMINANCE8;
  }
  if (high) return occlusion ? kGL_RGBA16F : kGL_RGB16F;
  return occlusion ? kGL_RGBA8 : kGL_RGB8;
}
