#include "foundation/params/RenderingParam.h"

#include <cmath>

#include "foundation/math/MathHelpers.h"

namespace {

using RP = RenderingParamData;

template <class T>
void Add(RenderingParam::PageParamList& list, RP& owner, T RP::*field,
         IPageData::Blend blend = IPageData::kLinear) {
  list.emplace_back(new CPageData<T>(owner, field, blend));
}

// The page parameters: what a saved view (page) carries besides the camera
// is the look of the scene -- environment, sun and sky, fog, wind and
// clouds, post-effects. Editor switches, quality settings and scene
// properties (unit size, ground height, speeds) are not page parameters.
// Numbers and colours blend; switches, the flag word and the glare type jump.
void FillPageParams(RenderingParam::PageParamList& list, RP& r) {
  using B = IPageData::Blend;
  // Camera.
  Add(list, r, &RP::CameraEye);
  Add(list, r, &RP::CameraCenter);
  Add(list, r, &RP::CameraUp, B::kLinearNormalised);
  Add(list, r, &RP::FieldOfView);
  // Environment.
  Add(list, r, &RP::EnvironmentEnabled, B::kJump);
  Add(list, r, &RP::ShadowsOn, B::kJump);
  Add(list, r, &RP::FogDensity);
  Add(list, r, &RP::FogColor);
  Add(list, r, &RP::AmbientColor);
  Add(list, r, &RP::OverallBright);
  Add(list, r, &RP::GrayLevel);
  Add(list, r, &RP::ToneHSL);
  Add(list, r, &RP::UnbloomedFactor);
  // Sun and sky.
  Add(list, r, &RP::SunAttenuation);
  Add(list, r, &RP::SunBrightness);
  Add(list, r, &RP::SunPow1);
  Add(list, r, &RP::SunGlow1);
  Add(list, r, &RP::DuskIntensity);
  Add(list, r, &RP::SunTime);
  Add(list, r, &RP::SunAngleH);
  Add(list, r, &RP::SunLightColor);
  Add(list, r, &RP::SunLightBright);
  Add(list, r, &RP::SkyColor);
  Add(list, r, &RP::SkyLightBright);
  // Wind and clouds.
  Add(list, r, &RP::WindOn, B::kJump);
  Add(list, r, &RP::CloudShadowOn, B::kJump);
  Add(list, r, &RP::CloudDensity);
  Add(list, r, &RP::CloudSpeed);
  Add(list, r, &RP::WindAngleH);
  Add(list, r, &RP::WindAngleV);
  Add(list, r, &RP::WindSpeed);
  // Post-effects.
  Add(list, r, &RP::RenderFlags, B::kJump);
  Add(list, r, &RP::GreyColor);
  Add(list, r, &RP::GlareType, B::kJump);
  Add(list, r, &RP::GlareFilter);
  Add(list, r, &RP::GlareIntensity);
  Add(list, r, &RP::HDRBrightMiddle);
  Add(list, r, &RP::HDRBlur);
  Add(list, r, &RP::HDRBloom1);
  Add(list, r, &RP::HDRBloom2);
  Add(list, r, &RP::HDRBrightLimit);
  Add(list, r, &RP::HDRBrightOffset);
  Add(list, r, &RP::DOFBlur);
  Add(list, r, &RP::DOFFocalDist);
  Add(list, r, &RP::DOFFocalRange);
  Add(list, r, &RP::SSAOPower);
  Add(list, r, &RP::SSAOMultiplier);
  Add(list, r, &RP::SSAOTolerance);
  Add(list, r, &RP::SSAOLimit);
  Add(list, r, &RP::SSAORange);
}

// Z up, azimuth 0 toward +Y growing toward +X, elevation above the horizon.
VERTEX3D DirectionOf(float azimuthDeg, float elevationDeg) {
  const float a = DegToRad(azimuthDeg);
  const float e = DegToRad(elevationDeg);
  return {std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
}

}  // namespace

RenderingParam::RenderingParam() { BuildPageParams(); }

RenderingParam::RenderingParam(const RenderingParam& other) : RenderingParamData(other) {
  BuildPageParams();
}

RenderingParam& RenderingParam::operator=(const RenderingParam& other) {
  RenderingParamData::operator=(other);
  return *this;
}

RenderingParam::~RenderingParam() { delete m_pPageParams; }

void RenderingParam::BuildPageParams() const {
  auto* list = new PageParamList;
  // The list refers to this record's fields; building it does not change them.
  FillPageParams(*list, const_cast<RenderingParam&>(*this));
  m_pPageParams = list;
}

const RenderingParam::PageParamList& RenderingParam::GetPageParams() const {
  if (!m_pPageParams) BuildPageParams();
  return *m_pPageParams;
}

void RenderingParam::SetPageParam(const RenderingParam& other) {
  for (const auto& p : GetPageParams()) p->CopyFrom(other);
}

void RenderingParam::InterpolutPageParam(float t, const RenderingParam& from, const RenderingParam& to) {
  if (!std::isfinite(t)) t = 0.0f;
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  for (const auto& p : GetPageParams()) p->Interpolate(t, from, to);
}

bool RenderingParam::IsPageSame(const RenderingParam& other, float eps) const {
  for (const auto& p : GetPageParams()) {
    if (!p->IsSame(other, eps)) return false;
  }
  return true;
}

// The sun rises at 6:00 at the azimuth SunAngleH, stands in the zenith at
// 12:00 and sets at 18:00 on the opposite side: elevation = (time - 6) * 15
// degrees. Sunlight travels away from the sun.
VERTEX3D RenderingParam::GetSunDir() const {
  return -DirectionOf(SunAngleH, (SunTime - 6.0f) * 15.0f);
}

VERTEX3D RenderingParam::GetWindDir() const { return DirectionOf(WindAngleH, WindAngleV); }
