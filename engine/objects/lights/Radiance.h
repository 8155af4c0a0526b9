#pragma once
// One emitting patch of the bake: a lightmap texel that reflects light, a
// merged patch of the radiosity pyramid, or a radiance sample of an area
// light. A value type, copied freely; evaluation only reads it, so any
// number of threads may evaluate one patch at once.

#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"

enum RadianceState : int {
  RADIANCE_MERGED = 0,  // made by merging finer patches
  RADIANCE_FINAL = 1,   // a link to it is taken without refining
  RADIANCE_TEXEL = 2,   // a texel patch, or an area-light sample
};

struct CRadiance {
  VERTEX3D m_Position;                  // world position of the patch centre
  float m_fArea = -1.0f;                // world area; -1 no patch, 0 children failed to merge
  VERTEX3D m_Normal;                    // unit normal
  RadianceState m_State = RADIANCE_MERGED;
  PixelFloat_RGBLogLuv m_Color{0, 0, 0, 255};  // light leaving per unit area; black by default

  CRadiance() = default;
  // The normal is unpacked (bytes / 127) and normalised when its length is
  // above 0; a zero normal stays zero.
  CRadiance(VERTEX3D position, VERTEX3D_SignedChar normal, PixelFloat_RGBLogLuv colour, float area,
            RadianceState state);

  // The light this patch sends to a receiving point with the unit normal:
  // area x colour x |cos_e x cos_r / (r^2 x pi)|, r^2 the squared distance
  // (at least the area with clampToArea). Writes light only when the patch
  // and the receiver face each other; true when its luminance is above 0.
  bool ComputeRadiance(VERTEX3D point, VERTEX3D normal, PixelFloat& light, bool clampToArea) const;

  // The distance at which the brightest channel of the colour times power
  // falls to 0.01 by the inverse square law: sqrt(max(r, g, b) x power /
  // (pi / 100)).
  float GetEffectRange(float power) const;
};
