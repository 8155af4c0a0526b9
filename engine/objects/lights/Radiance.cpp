#include "objects/lights/Radiance.h"

#include <algorithm>
#include <cmath>

#include "foundation/math/MathHelpers.h"

CRadiance::CRadiance(VERTEX3D position, VERTEX3D_SignedChar normal, PixelFloat_RGBLogLuv colour, float area,
                     RadianceState state)
    : m_Position(position), m_fArea(area), m_Normal(normal.ToUnit()), m_State(state), m_Color(colour) {}

bool CRadiance::ComputeRadiance(VERTEX3D point, VERTEX3D normal, PixelFloat& light, bool clampToArea) const {
  VERTEX3D v = m_Position - point;
  const float d2 = v.length2();
  const float r2 = clampToArea && m_fArea > d2 ? m_fArea : d2;
  v.normalize();
  const float cosE = v * m_Normal;
  if (cosE > 0.0f) return false;
  const float cosR = v * normal;
  if (cosR < 0.0f) return false;
  // A receiver on the patch centre of a patch without area sees no light
  // (rather than 0 / 0).
  const float f = r2 > 0.0f ? static_cast<float>(std::fabs(double(cosE * cosR / (r2 * 3.1415927f)))) : 0.0f;
  light = m_Color.Get() * f * m_fArea;
  return Illumin(light) > 0.0f;
}

float CRadiance::GetEffectRange(float power) const {
  const PixelFloat c = m_Color.Get();
  return std::sqrt(std::max({c.r, c.g, c.b}) * power / 0.03141593f);
}
