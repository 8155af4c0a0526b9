// The light that each kind sends to a surface point during baking, and the
// radiance samples of the area light.
//
// Single precision throughout unless a step says double, so that baked
// values match the lights the renderer draws. Degenerate settings give the
// nearest sensible light and never a division by zero: no range or a point
// on the light gives no light, a negative attenuation counts as none, a spot
// whose inner cone is not narrower than its outer cone is lit evenly inside
// the outer cone, and an area light without area has no samples. A value
// that is not a number (a damaged setting) gives no light rather than
// spreading through the lightmap. Cones and rectangles are laid out about
// the unit direction, so a light carried by a scaled node keeps its shape.

#include <algorithm>
#include <cmath>

#include "foundation/math/MathHelpers.h"
#include "lightmap/rays/SGIntersectorKD.h"
#include "objects/ies/IesLuminaire.h"
#include "objects/lights/LightSources.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// Limited to [0, 1]; NaN gives 0.
float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// 1 / (d x a + 0.3) in double, with a negative or NaN attenuation taken as 0.
float Attenuate(float d, float attenuation) {
  const float a = attenuation > 0.0f ? attenuation : 0.0f;
  return static_cast<float>(1.0 / (static_cast<double>(d * a) + 0.3));
}

// Light worth a shadow ray: a positive channel sum (not NaN).
bool Lit(const PixelFloat& c) { return c.r + c.g + c.b > 0.0f; }

PixelFloat BackFaced(const PixelFloat& c, float backFaceWeight) {
  return c * static_cast<float>(1.0 - static_cast<double>(backFaceWeight));
}

}  // namespace

// ---- point ------------------------------------------------------------------------

PixelFloat LightSource_Point::CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                                             CSceneIntersecter* intersecter) {
  const VERTEX3D toLight = m_Position - point;
  const float d = toLight.length();
  if (!(d < m_fRange)) return PixelFloat();
  const float cosTheta = (toLight / d) * normal;
  if (cosTheta < 0.0f && backFaceWeight >= 1.0f) return PixelFloat();
  const float k = Attenuate(d, m_fAttenuation) * std::max(0.0f, (m_fRange - d) / m_fRange);
  const float e = Clamp01(std::fabs(cosTheta));
  PixelFloat c = m_Color * e * k * m_fIntensity;
  if (!Lit(c)) return PixelFloat();
  if (cosTheta < 0.0f) c = BackFaced(c, backFaceWeight);
  if (intersecter) intersecter->IsOccluded(point, m_Position, c, normal);
  return c;
}

// ---- spot and IES -------------------------------------------------------------------

template <class ConeFactor>
PixelFloat LightSource_Spot::SpotLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                                       CSceneIntersecter* intersecter, float coneCos, ConeFactor factor) {
  const VERTEX3D fromLight = point - m_Position;
  const float d = fromLight.length();
  if (!(d < m_fRange)) return PixelFloat();
  const VERTEX3D u = fromLight / d;
  const float cosTheta = -u * normal;
  if (!(cosTheta > 0.0f || backFaceWeight < 1.0f)) return PixelFloat();
  VERTEX3D axis = m_Direction;
  axis.normalize();
  const float cosAxis = u * axis;
  if (!(cosAxis > coneCos)) return PixelFloat();
  const float k = Attenuate(d, m_fAttenuation) * ((m_fRange - d) / m_fRange);
  const float g = factor(u, cosAxis);
  const float e = Clamp01(std::fabs(cosTheta));
  PixelFloat c = m_Color * e * k * g * m_fIntensity;
  if (cosTheta <= 0.0f) c = BackFaced(c, backFaceWeight);
  if (!Lit(c)) return PixelFloat();
  if (intersecter) intersecter->IsOccluded(point, m_Position, c, normal);
  return c;
}

PixelFloat LightSource_Spot::CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                                            CSceneIntersecter* intersecter) {
  const float h = std::cos(m_fOuterCone * 0.5f);
  const float band = Clamp01(std::cos(m_fInnerCone * 0.5f) - h);
  auto edge = [this, h, band](const VERTEX3D&, float cosAxis) {
    // Without a band between the cones the edge is hard.
    if (!(band > 0.0f)) return 1.0f;
    return std::fabs(std::pow(Clamp01(cosAxis - h) / band, m_fFalloff));
  };
  return SpotLight(point, normal, backFaceWeight, intersecter, h, edge);
}

MATH_LIB::Matrixd LightSource_IES::ToLuminaireFrame() {
  if (m_bFrameCached && m_fCachedRoll == m_fRoll && m_CachedDirection == m_Direction) return m_ToLuminaire;
  // The luminaire's frame turned onto the node frame is a rotation: its
  // inverse is its transpose.
  return MATH_LIB::Matrixd::transposed(GenLocalRotMatrix());
}

void LightSource_IES::Update(bool) {
  m_ToLuminaire = MATH_LIB::Matrixd::transposed(GenLocalRotMatrix());
  m_fCachedRoll = m_fRoll;
  m_CachedDirection = m_Direction;
  m_bFrameCached = true;
}

PixelFloat LightSource_IES::CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                                           CSceneIntersecter* intersecter) {
  const IesLuminaire* luminaire = m_Luminaire.get();
  if (!luminaire) return PixelFloat();
  const MATH_LIB::Matrixd toLuminaire = ToLuminaireFrame();
  auto distribution = [luminaire, &toLuminaire](const VERTEX3D& u, float) {
    return luminaire->GetIntensity(u * toLuminaire, 0.0f, 0.0f);
  };
  // The cone test of the spot with a full turn keeps every direction but
  // the exact opposite of the axis.
  return SpotLight(point, normal, backFaceWeight, intersecter, std::cos(kTwoPi * 0.5f), distribution);
}

// ---- directional ------------------------------------------------------------------------

PixelFloat LightSource_Directional::CalculateLight(VERTEX3D point, VERTEX3D normal, float backFaceWeight,
                                                   CSceneIntersecter* intersecter) {
  const float e = m_Direction * normal;
  if (e >= 0.0f && backFaceWeight >= 1.0f) return PixelFloat(0.0f, 0.0f, 0.0f, 1.0f);
  PixelFloat c = m_Color * static_cast<float>(std::fabs(static_cast<double>(e))) * m_fIntensity;
  if (e >= 0.0f) c = BackFaced(c, backFaceWeight);
  if (!Lit(c)) return PixelFloat();
  if (intersecter) intersecter->IsOccludedToward(point, -m_Direction, c, normal);
  return c;
}

// ---- area -----------------------------------------------------------------------------

PixelFloat LightSource_Area::CalculateLight(VERTEX3D point, VERTEX3D normal, float,
                                            CSceneIntersecter* intersecter) {
  PixelFloat sum;
  for (const CRadiance& sample : m_Samples) {
    PixelFloat c;
    if (!sample.ComputeRadiance(point, normal, c, true)) continue;
    if (intersecter) intersecter->IsOccluded(point, sample.m_Position, c, normal);
    sum += c;
  }
  return sum;
}

std::vector<CRadiance> LightSource_Area::GenRadianceList(bool atLeastFour) const {
  int m = m_nDivisions;
  if (atLeastFour && m < 4) m = 4;
  const float area = std::fabs(m_fWidth * m_fHeight);
  const bool knownShape = m_Shape == SUBDIV_SQUARE || m_Shape == SUBDIV_HORIZONTAL || m_Shape == SUBDIV_VERTICAL;
  if (m < 1 || !knownShape || !(area > 0.0f) || !std::isfinite(area)) return {};
  m = std::min(m, kMaxDivisions);

  VERTEX3D right, up;
  RectangleAxes(m_Direction, m_fRoll, right, up);
  const VERTEX3D hw = right * m_fWidth * 0.5f, hh = up * m_fHeight * 0.5f;
  const VERTEX3D sw = right * m_fWidth / static_cast<float>(m), sh = up * m_fHeight / static_cast<float>(m);

  float r = m_fIntensity * m_Color.r, g = m_fIntensity * m_Color.g, b = m_fIntensity * m_Color.b;
  PixelFloat_RGBLogLuv colour;
  LogLuvEncode_ToBYTE(r, g, b, colour.c[0], colour.c[1], colour.c[2], colour.c[3]);
  VERTEX3D normal = m_Direction;
  normal.normalize();
  const VERTEX3D_SignedChar packedNormal(normal);

  std::vector<CRadiance> samples;
  auto add = [&](const VERTEX3D& position, float sampleArea) {
    samples.emplace_back(position, packedNormal, colour, sampleArea, RADIANCE_TEXEL);
  };
  if (m_Shape == SUBDIV_SQUARE) {
    samples.reserve(static_cast<size_t>(m) * static_cast<size_t>(m));
    const float each = area * static_cast<float>(1.0 / (static_cast<double>(m) * m));
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j)
        add(m_Position - hw - hh + sw * static_cast<float>(j) + sh * static_cast<float>(i) + sw * 0.5f + sh * 0.5f,
            each);
  } else {
    samples.reserve(static_cast<size_t>(m));
    const float each = area * static_cast<float>(1.0 / m);
    const VERTEX3D start = m_Shape == SUBDIV_HORIZONTAL ? m_Position - hw : m_Position - hh;
    const VERTEX3D step = m_Shape == SUBDIV_HORIZONTAL ? sw : sh;
    for (int i = 0; i < m; ++i) add(start + step * static_cast<float>(i) + step * 0.5f, each);
  }
  return samples;
}
