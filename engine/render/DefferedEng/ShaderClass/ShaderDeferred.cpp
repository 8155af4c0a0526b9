#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/params/RenderingParam.h"
#include "foundation/system/Timer.h"
#include "objects/lights/LightSourceControl.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/RadAttInc.h"
#include "objects/cubemap/CubeMap.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/GLContext.h"
#include "render/IRenderScene.h"
#include "render/IShaderState.h"
#include "render/DefferedEng/ShadowMapMan.h"
#include "scenegraph/materials/SGTextureImage.h"

namespace {

constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005));

struct DefineLine {
  uint32_t bit;
  const char* line;
};

constexpr DefineLine kSunDefines[] = {
    {SunStateBit::kShadowMap, "#define bUseShadowMap true"},
    {SunStateBit::kShadowPCF, "#define bUseShadowPCF true"},
    {SunStateBit::kCloudShadows, "#define bUseCloudShadows true"},
    {SunStateBit::kGreyMode, "#define bUseGreyMode"},
    {SunStateBit::kSimpleEnv, "#define bUseSimpleEnvMode"},
    {SunStateBit::kFog, "#define bUseFog true"},
    {SunStateBit::kSunLight, "#define bUseSunLight"},
    {SunStateBit::kSkybox, "#define isSkybox"},
    {SunStateBit::kSkyTexture, "#define bUseDiffuseMap"},
    {SunStateBit::kParallelProj, "#define bParallelProj true"},
    {SunStateBit::kSSAO, "#define bUseSSAO true"},
    {SunStateBit::kTransPass, "#define TransPass"},
    {SunStateBit::kNoRefColor, "#define NoRefColor"},
};

constexpr DefineLine kLightDefines[] = {
    {LightStateBit::kPoint, "#define PointLight"},
    {LightStateBit::kSpot, "#define SpotLight"},
    {LightStateBit::kIES, "#define IESLight"},
    {LightStateBit::kRadiance, "#define RadianceLight"},
    {LightStateBit::kPointGroup, "#define PointLightGroup"},
    {LightStateBit::kGroupRealtime, "#define PointLightGroupRealtime"},
    {LightStateBit::kGroupBaked, "#define PointLightGroupBaked"},
    {LightStateBit::kTransPass, "#define TransPass"},
    {LightStateBit::kParallelProj, "#define bParallelProj true"},
};

template <size_t N>
void WriteDefines(const DefineLine (&lines)[N], uint32_t mask, std::string& out) {
  for (const DefineLine& d : lines)
    if (mask & d.bit) out.append(d.line).push_back('\n');
}

unsigned TextureOf(SGTextureImage* texture) { return texture ? texture->GetID() : 0; }

CGLContext* GLContextOf(TirvaneEngineAPI::IXContext* context) { return dynamic_cast<CGLContext*>(context); }

int ClampCascades(int count) { return std::clamp(count, 1, 4); }

MATH_LIB::Matrixd WithoutTranslation(MATH_LIB::Matrixd m) {
  m.setTrans(VERTEX3D(0.0f, 0.0f, 0.0f));
  return m;
}

}  // namespace

// ---- base ---------------------------------------------------------------------
CShaderDeferredBase::CShaderDeferredBase(ShaderTypes type, unsigned long mask, TirvaneEngineAPI::IXContext* context,
                                         IRenderScene* scene)
    : IShaderFx(type, static_cast<uint32_t>(mask), context), m_pScene(scene) {}

long CShaderDeferredBase::InitBaseParam() { return CurrentTechnique() ? 0 : kFail; }

long CShaderDeferredBase::BuildDeferred(const std::string& source, const char* file) {
  const long hr = CompileEffect(source, file);
  if (!HasEffect()) {
    std::printf("!m_effect\n");
    return kFail;
  }
  if (hr < 0 || InitBaseParam() < 0) return kFail;
  SetBuilt();
  return 0;
}

void CShaderDeferredBase::DepthRange(const TirvaneEngineAPI::IShaderState& state, float& znear, float& zfar) {
  if (state.m_bFixedClipRange) {
    znear = 0.1f;
    zfar = state.m_FixedFar;
  } else {
    zfar = state.GetFarPlane();
    znear = zfar * state.m_NearRatio;
  }
}

void CShaderDeferredBase::UpdateGlobalParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quad) {
  const VERTEX3D eye = state.m_bStereo ? state.GetStereoEye() : state.m_Eye;
  SetVector("gViewPosWorld", eye.x, eye.y, eye.z, 0.0f);
  SetMatrix("gViewProjXf_QUAD", quad);
  const MATH_LIB::Matrixd view = state.GetViewMatrix();
  SetMatrix("gViewXf", view);
  SetMatrix("gViewProjXf", view * state.GetProjectionMatrix());
  SetMatrix("gMirrowRefMatrix", state.GetMirrorMatrix());
  if (state.m_bTiling && state.m_ImageWidth > 0.0f && state.m_ImageHeight > 0.0f) {
    SetVector("TiledTrans", state.m_TileX / state.m_ImageWidth, state.m_TileY / state.m_ImageHeight, 0.0f, 0.0f);
    SetVector("TiledScale", state.m_TileWidth / state.m_ImageWidth, state.m_TileHeight / state.m_ImageHeight, 0.0f,
              0.0f);
  } else {
    SetVector("TiledTrans", 0.0f, 0.0f, 0.0f, 0.0f);
    SetVector("TiledScale", 1.0f, 1.0f, 0.0f, 0.0f);
  }
  float znear = 0.0f, zfar = 0.0f;
  DepthRange(state, znear, zfar);
  SetFloat("znear", znear);
  SetFloat("zfar", zfar);
  if (GetStateMask() & SunStateBit::kParallelProj) {
    const VERTEX3D d = state.GetViewDir();
    SetVector("gParallelViewDir", d.x, d.y, d.z, 0.0f);
  }
}

void CShaderDeferredBase::BindGBuffer(SGTextureImage* diffuseSpecular, SGTextureImage* emissionOcclusion,
                                      SGTextureImage* normalDepth, SGTextureImage* reflection) {
  if (diffuseSpecular) UseSampler("SamplerDiAlSpSh", TextureOf(diffuseSpecular));
  if (emissionOcclusion) UseSampler("SamplerEmAO", TextureOf(emissionOcclusion));
  if (normalDepth) UseSampler("SamplerNmDe", TextureOf(normalDepth));
  if (reflection) UseSampler("SamplerRefRs", TextureOf(reflection));
}

// ---- sun and sky --------------------------------------------------------------
CShaderDeffSunLight::CShaderDeffSunLight(unsigned long mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene)
    : CShaderDeferredBase(SHADER_DEFF_SUN_LIGHT, mask, context, scene) {
  if (scene) m_nShadowMaps = ClampCascades(scene->GetRenderingParam().ShadowLevel);
}

long CShaderDeffSunLight::GenerateSource(std::string& out) {
  out.clear();
  WriteDefines(kSunDefines, GetStateMask(), out);
  char line[64];
  std::snprintf(line, sizeof line, "#define nShadowMaps %d\n", static_cast<int>(m_nShadowMaps));
  out.append(line);
  // The sunlight bit is set only while the sun is above the horizon.
  if (GetStateMask() & SunStateBit::kSunLight) out.append("#define bSunIsUp\n");
  out.append("#define TIRVANE_APP 1\n#define DeferredShader\n");
  for (unsigned id : {ShaderResource::kParamsDef, ShaderResource::kDeferredHeader, ShaderResource::kSunRendering,
                      ShaderResource::kShadowMap, ShaderResource::kSSAOHeader, ShaderResource::kSunEffect})
    IncludeShaderHeader(id, out);
  return 0;
}

long CShaderDeffSunLight::BuildShader(const std::string& source) { return BuildDeferred(source, "ShaderDeffSunLight.cpp"); }

void CShaderDeffSunLight::SetShadowMapCount(int count) {
  count = ClampCascades(count);
  if (count == m_nShadowMaps) return;
  m_nShadowMaps = count;
  CreateShader();
}

CShadowMapMan* CShaderDeffSunLight::ShadowMaps() const {
  if (m_pShadowMaps) return m_pShadowMaps;
  return GetScene() ? GetScene()->GetShadowMapMan() : nullptr;
}

float CShaderDeffSunLight::FarToWindowDepth(float farDistance, const MATH_LIB::Matrixd& projection, bool ortho,
                                            float zfar) {
  if (ortho) return zfar > 0.0f ? farDistance / zfar : 1.0f;
  const float* p = projection.ptr();
  return (p[14] - farDistance * p[10]) * 0.5f / farDistance + 0.5f;
}

void CShaderDeffSunLight::UpdateGlobalParam(TirvaneEngineAPI::IShaderState& state, MATH_LIB::Matrixd quad) {
  CShaderDeferredBase::UpdateGlobalParam(state, quad);
  IRenderScene* scene = GetScene();
  if (!scene) return;
  const RenderingParam param = scene->GetRenderingParam();
  const uint32_t mask = GetStateMask();
  const PixelFloat& ambient = param.AmbientColor;
  SetVector("gAmbiColor", ambient.r, ambient.g, ambient.b, ambient.a);
  if (mask & SunStateBit::kGreyMode)
    SetVector("GreyCo", param.GreyColor.r, param.GreyColor.g, param.GreyColor.b, param.GreyColor.a);
  if (mask & SunStateBit::kFog) {
    SetVector("FogColor", param.FogColor.r, param.FogColor.g, param.FogColor.b, param.FogColor.a);
    SetFloat("fDensity", param.FogDensity);
  }
  CGLContext* gl = GLContextOf(GetXContext());
  float znear = 0.0f, zfar = 0.0f;
  DepthRange(state, znear, zfar);
  if (mask & SunStateBit::kSSAO) {
    if (gl) {
      if (SGTextureImage* rnm = gl->GetRandNormalMap(); TextureOf(rnm)) UseSampler("rnm", TextureOf(rnm));
    }
    SetVector("camerarange", znear, zfar, 0.0f, 0.0f);
    float w = static_cast<float>(state.m_ViewportWidth), h = static_cast<float>(state.m_ViewportHeight);
    if (state.m_bTiling && state.m_ImageWidth >= 1.0f && state.m_ImageHeight >= 1.0f) {
      // A tile reads the whole image's normal-depth, kept at the image size
      // (at most 2048 on the longer side): the kernel steps one texel of it
      // in every tile, as a frame of the image's size steps one pixel.
      int iw = static_cast<int>(state.m_ImageWidth), ih = static_cast<int>(state.m_ImageHeight);
      LimitTargetSize(iw, ih);
      w = static_cast<float>(iw);
      h = static_cast<float>(ih);
    }
    const float divisor = param.SSAORange > 0.0f ? param.SSAORange : 1.0f;
    SetVector("screensize", w / divisor, h / divisor, 0.0f, 0.0f);
    SetFloat("aoCap", param.SSAOPower);
    SetFloat("aoMultiplier", param.SSAOMultiplier);
    SetFloat("aorange", param.SSAOLimit);
    SetFloat("depthTolerance", param.SSAOTolerance * param.SSAOLimit * 2.0f * state.m_SceneRadius);
  }
  const VERTEX3D sun = scene->GetSunDir();
  if (mask & SunStateBit::kSkybox) {
    const float x = state.m_SceneRadius * 5.0f * param.FogDensity;
    float skyFog = 1.0f / std::exp(x * x);
    if (mask & SunStateBit::kSkyTexture) skyFog *= 0.3f;
    SetFloat("fSkyfog", skyFog);
    SetFloat("sunRadiusAttenuation", param.SunAttenuation);
    SetFloat("SunLightness", param.SunBrightness);
    SetFloat("LargeSunLightness", param.SunPow1);
    SetFloat("LargeSunRadiusAttenuation", param.SunGlow1);
    const float k = param.SkyLightBright;
    SetVector("gSkyBaseColor", param.SkyColor.r * k, param.SkyColor.g * k, param.SkyColor.b * k,
              param.SkyColor.a * k);
    if (mask & SunStateBit::kSkyTexture) {
      ref_pointer<SGTextureImage> sky = scene->GetSkyTexture();
      if (TextureOf(sky.get())) UseSampler("gColorSampler", TextureOf(sky.get()));
    }
    SetVector("SunLightDir_SunShape", sun.x, sun.y, sun.z, 0.0f);
  }
  if (gl) {
    gl->LoadSharedImages();
    UseSampler("SurfSamplerSkyTextureSunset", TextureOf(gl->GetSharedImage(kImageSunsetSky)));
    UseSampler("SurfSamplerSkyTextureNight", TextureOf(gl->GetSharedImage(kImageNightSky)));
    UseSampler("SurfSamplerSkyTextureDay", TextureOf(gl->GetSharedImage(kImageDaySky)));
  }
  const float k = param.SunLightBright;
  SetVector("SunLightColor", param.SunLightColor.r * k, param.SunLightColor.g * k, param.SunLightColor.b * k,
            param.SunLightColor.a * k);
  SetFloat("dayToSunsetSharpness", param.DuskIntensity);
  SetVector("SunLightDir", sun.x, sun.y, sun.z, 0.0f);
  if (mask & SunStateBit::kShadowMap) {
    CShadowMapMan* maps = ShadowMaps();
    float fars[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    MATH_LIB::Matrixd toLight[4];
    const MATH_LIB::Matrixd projection = state.GetProjectionMatrix();
    float tiles[16] = {};
    for (int i = 0; maps && i < m_nShadowMaps; ++i) {
      const int c = std::min(i, maps->GetCascadeCount() - 1);
      if (c < 0) break;
      fars[i] = FarToWindowDepth(maps->GetCascadeFar(c), projection, state.m_bOrtho, zfar);
      toLight[i] = maps->GetWorldToLightClip(c);
      const float w = static_cast<float>(maps->GetAtlasWidth()), h = static_cast<float>(maps->GetAtlasHeight());
      tiles[i * 4 + 0] = static_cast<float>(maps->GetTileX(c)) / w;
      tiles[i * 4 + 1] = static_cast<float>(maps->GetTileY(c)) / h;
      tiles[i * 4 + 2] = static_cast<float>(maps->GetMapSize()) / w;
      tiles[i * 4 + 3] = static_cast<float>(maps->GetMapSize()) / h;
    }
    UseSampler("shadowAtlas", maps ? maps->GetDepthTexture() : 0u);
    SetFloats("ShadowmapFars", fars, 4);
    SetMatrices("WorldToLightClipMatrix", toLight, 4);
    SetFloats("ShadowTiles", tiles, 16);
    if (maps) SetFloat("ShadowHalfTexel", 0.5f / static_cast<float>(maps->GetMapSize()));
    SetFloat("ShadowPower", param.ShadowDark);
    SetFloat("offset", 0.75f / static_cast<float>(CShadowMapMan::MapSideFor(param.ShadowRes)));
  }
  if ((mask & SunStateBit::kCloudShadows) && gl) {
    gl->LoadSharedImages();
    if (const unsigned clouds = TextureOf(gl->GetSharedImage(kImageClouds))) {
      UseSampler("gCloudsSampler", clouds);
      const float r = state.m_SceneRadius > 0.0f ? state.m_SceneRadius : 1.0f;
      const VERTEX3D wind = param.GetWindDir();
      const float t = static_cast<float>(CTimerObject::sTimer.GetRunningTime());
      const float drift = param.CloudSpeed / r * 2000.0f * param.WindSpeed * t;
      SetVector("gfCloudScaleAndOffset", param.CloudDensity / r, drift * wind.x, drift * wind.y, 0.0f);
    }
  }
}

// ---- local lights ---------------------------------------------------------------
CShaderDeffLight::CShaderDeffLight(unsigned long mask, TirvaneEngineAPI::IXContext* context, IRenderScene* scene)
    : CShaderDeferredBase(SHADER_DEFF_LIGHT, mask, context, scene) {}

long CShaderDeffLight::GenerateSource(std::string& out) {
  out.clear();
  WriteDefines(kLightDefines, GetStateMask(), out);
  out.append("#define TIRVANE_APP 1\n#define DeferredShader\n");
  for (unsigned id : {ShaderResource::kParamsDef, ShaderResource::kDeferredHeader, ShaderResource::kDeferredLights,
                      ShaderResource::kLightEffect})
    IncludeShaderHeader(id, out);
  return 0;
}

long CShaderDeffLight::BuildShader(const std::string& source) { return BuildDeferred(source, "ShaderDeffLight.cpp"); }

void CShaderDeffLight::UpdateLightParam(IAttatchInc* instance, MATH_LIB::Matrixd view) {
  if (!instance) return;
  const MATH_LIB::Matrixd world = instance->GetMatrix();
  const MATH_LIB::Matrixd rotation = WithoutTranslation(world);
  const MATH_LIB::Matrixd viewRotation = WithoutTranslation(view);
  auto toView = [&](const VERTEX3D& p) { return view.preMult(world.preMult(p)); };
  auto directionToView = [&](const VERTEX3D& d) {
    VERTEX3D v = viewRotation.transform3x3(rotation.transform3x3(d));
    v.normalize();
    return v;
  };
  auto setColour = [&](const PixelFloat& c, float k) { SetVector("m_LightColor", c.r * k, c.g * k, c.b * k, c.a * k); };
  auto setVec = [&](const char* name, const VERTEX3D& v) { SetVector(name, v.x, v.y, v.z, 0.0f); };

  if (auto* sample = dynamic_cast<CRadAttInc*>(instance)) {
    SetFloat("m_bAnimatedLight", sample->IsDrawn() ? 1.0f : 0.0f);
    const CRadiance& r = sample->GetSample();
    setVec("m_LightPosInView", toView(r.m_Position));
    const PixelFloat colour = r.m_Color.Get();
    SetVector("m_LightColor", colour.r, colour.g, colour.b, 1.0f);
    setVec("m_direction", directionToView(r.m_Normal));
    SetFloat("m_fArea", sample->GetArea());
    return;
  }
  auto* light = dynamic_cast<Local_LightSource*>(instance->GetAttatchment());
  if (!light) return;
  const bool dynamic = instance->IsDynamic() || !light->m_bParticipateInBake;
  if (auto* ies = dynamic_cast<LightSource_IES*>(light)) {
    SetFloat("m_bAnimatedLight", dynamic ? 1.0f : 0.0f);
    SetFloat("m_attenuation1", ies->m_fAttenuation);
    setColour(ies->m_Color, ies->m_fIntensity);
    SetFloat("m_range", ies->m_fRange);
    setVec("m_LightPosInView", toView(ies->m_Position));
    setVec("m_LightPosInWorld", world.preMult(ies->m_Position));
    setVec("m_direction", directionToView(ies->m_Direction));
    SetFloat("m_falloff", ies->m_fFalloff);
    SetMatrix("m_InvRotMatrix", ies->GenLocalRotMatrix() * rotation);
    auto* lights = GetScene() ? dynamic_cast<CLightSourceControl*>(GetScene()->GetLightSourceMan()) : nullptr;
    if (lights) {
      ref_pointer<CCubeMap> cube = lights->GetOrCreateIesCubeMap(ies->GetLuminaire());
      if (cube && cube->GetTexture()) UseSampler("IesCube", cube->GetTexture());
    }
  } else if (auto* spot = dynamic_cast<LightSource_Spot*>(light)) {
    SetFloat("m_bAnimatedLight", dynamic ? 1.0f : 0.0f);
    SetFloat("m_attenuation1", spot->m_fAttenuation);
    setColour(spot->m_Color, spot->m_fIntensity);
    SetFloat("m_range", spot->m_fRange);
    setVec("m_direction", directionToView(spot->m_Direction));
    setVec("m_LightPosInView", toView(spot->m_Position));
    SetFloat("m_CosPhi", std::cos(spot->m_fOuterCone * 0.5f));
    SetFloat("m_Costheta", std::cos(spot->m_fInnerCone * 0.5f));
    SetFloat("m_falloff", spot->m_fFalloff);
  } else if (auto* point = dynamic_cast<LightSource_Point*>(light)) {
    SetFloat("m_bAnimatedLight", dynamic ? 1.0f : 0.0f);
    setVec("m_LightPosInView", toView(point->m_Position));
    SetFloat("m_attenuation1", point->m_fAttenuation);
    setColour(point->m_Color, point->m_fIntensity);
    SetFloat("m_range", point->m_fRange);
  }
}

bool CShaderDeffLight::UpdateLightGroupParam(const std::vector<IAttatchInc*>& lights, MATH_LIB::Matrixd view) {
  constexpr size_t kSlots = 4;
  if (lights.size() > kSlots) return false;
  // Unused slots: no colour, far away, range 1 (so every term is finite).
  float colour[4 * kSlots] = {}, posRange[4 * kSlots] = {}, shape[4 * kSlots] = {};
  for (size_t i = 0; i < kSlots; ++i) {
    posRange[4 * i + 2] = 1e6f;
    posRange[4 * i + 3] = 1.0f;
  }
  for (size_t i = 0; i < lights.size(); ++i) {
    IAttatchInc* instance = lights[i];
    auto* point = instance ? dynamic_cast<LightSource_Point*>(instance->GetAttatchment()) : nullptr;
    if (point == nullptr) return false;
    const MATH_LIB::Matrixd world = instance->GetMatrix();
    const VERTEX3D p = view.preMult(world.preMult(point->m_Position));
    const float k = point->m_fIntensity;
    const float c[4] = {point->m_Color.r * k, point->m_Color.g * k, point->m_Color.b * k, point->m_Color.a * k};
    std::copy(c, c + 4, colour + 4 * i);
    const float pr[4] = {p.x, p.y, p.z, point->m_fRange};
    std::copy(pr, pr + 4, posRange + 4 * i);
    const bool dynamic = instance->IsDynamic() || !point->m_bParticipateInBake;
    const float sh[4] = {point->m_fAttenuation, dynamic ? 1.0f : 0.0f, 1.0f, 0.0f};
    std::copy(sh, sh + 4, shape + 4 * i);
  }
  SetFloats("m_GroupColor", colour, 4 * kSlots);
  SetFloats("m_GroupPosRange", posRange, 4 * kSlots);
  SetFloats("m_GroupShape", shape, 4 * kSlots);
  return true;
}
