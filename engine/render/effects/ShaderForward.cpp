#include "render/effects/ShaderForward.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "api/IWaterSurfaceMan.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/system/Timer.h"
#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/ShaderStateMask.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "foundation/core/SGTypes.h"
#include "objects/clipplane/ClipPlane.h"
#include "objects/probe/ReflectProbes.h"

namespace {

namespace Bit = ShaderStateBit;
constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005));

struct DefineLine {
  uint32_t bit;
  const char* line;
};
constexpr DefineLine kCommonDefines[] = {
    {Bit::kSkeletalAni, "#define bUseSkeletalAni true"},
    {Bit::kDiffuseMap, "#define bUseDiffuseMap true"},
    {Bit::kSelfIllumMap, "#define bUSeSelfilluminMap true"},
    {Bit::kWindAnimated, "#define bWindAnimated true"},
};
constexpr DefineLine kGBufferDefines[] = {
    {Bit::kLightMap, "#define bUseLightMap true"},
    {Bit::kVertexColor, "#define bUseVertexColor"},
    {Bit::kFaceCamera, "#define bFaceCamera"},
    {Bit::kWaterWave, "#define bUseWaterWave true"},
    {Bit::kNormalMap, "#define bUseNMMap true"},
    {Bit::kEnvMap, "#define bUseEnvMap true"},
    {Bit::kReflectPlane, "#define bUseReflectPlane true"},
    {Bit::kSpecular, "#define bComputeSpecular true"},
    {Bit::kParallelProj, "#define bParallelProj true"},
    {Bit::kMatChannel, "#define bMatChannel true"},
    {Bit::kGBufferAANMDe, "#define GBufferModeAANMDe"},
};

void AppendDefines(std::span<const DefineLine> lines, uint32_t mask, std::string& out) {
  for (const DefineLine& d : lines)
    if (mask & d.bit) out.append(d.line).push_back('\n');
}

// The GL name to bind: a texture with pixels gets its GL object first (made
// anew after a change of GL context); one without has none and is not bound.
unsigned TextureOf(SGTextureImage* texture) { return texture && texture->Validate() ? texture->GetID() : 0; }

}  // namespace

// ---- base ---------------------------------------------------------------------
CShaderForwardBase::CShaderForwardBase(ShaderTypes type, uint32_t mask, TirvaneEngineAPI::IScene* scene,
                                       TirvaneEngineAPI::AttIncList clipPlanes, TirvaneEngineAPI::IXContext* context)
    : IShaderFx(type, mask, context), m_ClipPlanes(std::move(clipPlanes)), m_pScene(scene) {}

void CShaderForwardBase::AppendCommonDefines(std::string& out) const {
  out.clear();
  out.append("#define TIRVANE_APP 1\n");
  AppendDefines(kCommonDefines, GetStateMask(), out);
}

void CShaderForwardBase::UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) {
  if (!IsBuilt()) return;
  if (const MATH_LIB::Plane* mirror = state.GetMirrorPlane())
    SetVector("plane", mirror->a, mirror->b, mirror->c, mirror->d);
  else
    SetVector("plane", 0.0f, 0.0f, 1.0f, 3.4028235e38f);
  const MATH_LIB::Matrixd view = state.GetViewMatrix();
  const MATH_LIB::Matrixd projection = state.GetProjectionMatrix();
  SetMatrix("gproj", projection);
  SetMatrix("gViewXf", view);
  SetMatrix("gViewProjXf", view * projection);
  // The clip planes of the effect in world space; the entries left over
  // are (0, 0, 0, 1), which clip nothing.
  std::vector<float> planes(static_cast<size_t>(std::max(ParameterSize("clipplanes"), 0)) * 4, 0.0f);
  for (size_t i = 3; i < planes.size(); i += 4) planes[i] = 1.0f;
  size_t used = 0;
  for (const auto& inc : m_ClipPlanes) {
    auto* clip = inc ? dynamic_cast<CClipPlane*>(inc->GetAttatchment()) : nullptr;
    if (!clip || used * 4 >= planes.size()) continue;
    const MATH_LIB::Plane world = clip->GetTransformedPlane(inc->GetMatrix());
    // A plane that is not a number (a damaged file) cuts nothing, as the
    // clip test of picking has it.
    if (!std::all_of(world.ptr(), world.ptr() + 4, [](float v) { return std::isfinite(v); })) continue;
    std::copy(world.ptr(), world.ptr() + 4, planes.begin() + static_cast<std::ptrdiff_t>(used * 4));
    ++used;
  }
  if (!planes.empty()) SetFloats("clipplanes", planes.data(), static_cast<int>(planes.size()));
  const uint32_t mask = GetStateMask();
  if (m_pScene) {
    RenderingParam& param = m_pScene->GetRenderingParam();
    SetVector("gViewPosWorld", param.CameraEye.x, param.CameraEye.y, param.CameraEye.z, 0.0f);
    if (mask & Bit::kWindAnimated) {
      const VERTEX3D wind = param.GetWindDir();
      SetVector("gWindDir", wind.x * param.WindSpeed, wind.y * param.WindSpeed, wind.z * param.WindSpeed, 0.0f);
    }
  } else {
    SetVector("gViewPosWorld", state.m_Eye.x, state.m_Eye.y, state.m_Eye.z, 0.0f);
  }
  if (mask & (Bit::kWaterWave | Bit::kWindAnimated))
    SetFloat("gtime", static_cast<float>(CTimerObject::sTimer.GetRunningTime() * 0.5));
}

void CShaderForwardBase::UpdateReflectState(SGAdvanceMaterial*, ReflectProbe* probe) {
  const uint32_t mask = GetStateMask();
  if (mask & Bit::kEnvMap) {
    auto* env = dynamic_cast<EnvReflectProbe*>(probe);
    UseSampler("gEnvMapSampler", env && env->m_CubeMap ? env->m_CubeMap->GetTexture() : 0);
  }
  if (mask & Bit::kReflectPlane) {
    auto* plane = dynamic_cast<PlaneReflectProbe*>(probe);
    UseSampler("gReflectionSampler", plane ? plane->GetID() : 0);
  }
}

void CShaderForwardBase::UpdateFadeOut(bool fadeOut) { SetInt("gFadeOut", fadeOut ? 1 : 0); }

void CShaderForwardBase::SendWorldRows(const MATH_LIB::Matrixd& world, unsigned firstUnit) {
  const float* m = world.ptr();
  glClientActiveTexture(GL_TEXTURE0);
  for (unsigned row = 0; row < 3; ++row) {
    const float v[4] = {m[row], m[row + 4], m[row + 8], m[row + 12]};
    glMultiTexCoord4fv(GL_TEXTURE0 + firstUnit + row, v);
  }
}

void CShaderForwardBase::SetWorldMatrix(const MATH_LIB::Matrixd& world) {
  if (IsBuilt()) SendWorldRows(world, 5);
}

void CShaderForwardBase::UpdateMaterialState(SGAdvanceMaterial* m) {
  if (!IsBuilt() || !m) return;
  const uint32_t mask = GetStateMask();
  SetFloats("gSurfaceColor", m->m_Color, 4);
  const float k = m->m_SelfIllumIntensity;
  if (mask & Bit::kSelfIllumColor)
    SetVector("gSelfIlluminColor", m->m_SelfIllumColor[0] * k, m->m_SelfIllumColor[1] * k,
              m->m_SelfIllumColor[2] * k, m->m_SelfIllumColor[3] * k);
  if ((mask & Bit::kSelfIllumMap) && TextureOf(m->m_SelfIllumTex.get())) {
    UseSampler("gSelfIlluminSampler", TextureOf(m->m_SelfIllumTex.get()));
    if (!(mask & Bit::kSelfIllumColor)) SetVector("gSelfIlluminColor", k, k, k, k);
  }
  if ((mask & Bit::kDiffuseMap) && TextureOf(m->m_DiffuseTex.get()))
    UseSampler("gColorSampler", TextureOf(m->m_DiffuseTex.get()));
}

int CShaderForwardBase::UpdateSkeletalMatrixes(const std::vector<MATH_LIB::Matrixd>& palette,
                                               const MATH_LIB::Matrixd& bindShape) {
  if (!(GetStateMask() & Bit::kSkeletalAni) || palette.empty()) return 0;
  const int written = SetMatrices("MatrixPallette", palette.data(), static_cast<int>(palette.size()));
  SetMatrix("BindShape", bindShape);
  return written;
}

// ---- G-buffer -------------------------------------------------------------------
CShaderGBuffer::CShaderGBuffer(uint32_t mask, TirvaneEngineAPI::AttIncList clipPlanes,
                               TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IXContext* context)
    : CShaderForwardBase(SHADER_GBUFFER, mask, scene, std::move(clipPlanes), context) {}

long CShaderGBuffer::GenerateSource(std::string& out) {
  AppendCommonDefines(out);
  AppendDefines(kGBufferDefines, GetStateMask(), out);
  for (unsigned id : {ShaderResource::kParamsDef, ShaderResource::kStructAndDefines, ShaderResource::kNormalMap,
                      ShaderResource::kGBuffer})
    IncludeShaderHeader(id, out);
  return 0;
}

long CShaderGBuffer::BuildShader(const std::string& source) {
  long hr = CompileEffect(source, "ShaderGBuffer.cpp");
  if (!HasEffect()) return kFail;
  if (hr >= 0) UpdateExtraState(0xFFFFFFFFu);
  if (CurrentTechnique()) SetBuilt();
  return hr;
}

void CShaderGBuffer::UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) {
  if (!IsBuilt()) return;
  CShaderForwardBase::UpdateGlobalState(state);
  const uint32_t mask = GetStateMask();
  if ((mask & Bit::kReflectPlane) && (mask & (Bit::kWaterWave | Bit::kNormalMap))) {
    if (state.m_bTiling && state.m_ImageWidth > 0 && state.m_ImageHeight > 0)
      SetVector("TiledScale", state.m_TileWidth / state.m_ImageWidth, state.m_TileHeight / state.m_ImageHeight, 0, 0);
    else
      SetVector("TiledScale", 1.0f, 1.0f, 0.0f, 0.0f);
  }
  SetFloat("FresnelNView", 1.0f);
  SetMatrix("gViewIXf", MATH_LIB::Matrixd::inverse(state.GetViewMatrix()));
  if (mask & Bit::kParallelProj) {
    const VERTEX3D d = state.GetViewDir();
    SetVector("gParallelViewDir", d.x, d.y, d.z, 0.0f);
  }
  SetFloats("gUnBakedCo", state.m_LightMapValue, 4);
}

void CShaderGBuffer::UpdateLightMapState(SGTextureImage* lightMap) {
  if ((GetStateMask() & Bit::kLightMap) && TextureOf(lightMap)) UseSampler("gLightMapSampler", TextureOf(lightMap));
}

void CShaderGBuffer::UpdateMaterialState(SGAdvanceMaterial* m) {
  if (!IsBuilt() || !m) return;
  CShaderForwardBase::UpdateMaterialState(m);
  const uint32_t mask = GetStateMask();
  SetVector("FresnelMatPOwScale", m->m_Fresnel.x, m->m_Fresnel.y, m->m_Fresnel.z, 0.0f);
  if (mask & Bit::kSpecular) {
    const PixelFloat& s = m->m_SpecularColor;
    SetVector("gSpecColor", s.r, s.g, s.b, s.a);
    const bool lit = 0.27f * s.r + 0.67f * s.g + 0.06f * s.b > 0.0f;
    SetFloat("gPhongExp", lit ? std::max(m->m_Shininess, 4.0f) : 0.0f);
  }
  // Water takes the water manager's moving normal map in place of its own.
  if (mask & Bit::kWaterWave) {
    TirvaneEngineAPI::IWaterSurfaceMan* water = Scene() ? Scene()->GetWaterSurfaceMan() : nullptr;
    if (const unsigned id = water ? TextureOf(water->GetWaterTexture()) : 0) UseSampler("gNormalMapSampler", id);
  } else if (mask & Bit::kNormalMap) {
    if (TextureOf(m->m_NormalMapTex.get())) UseSampler("gNormalMapSampler", TextureOf(m->m_NormalMapTex.get()));
  }
}

uint32_t CShaderGBuffer::GetVAttMask() {
  const uint32_t mask = GetStateMask();
  uint32_t streams = 0;
  if (mask & (Bit::kDiffuseMap | Bit::kSelfIllumMap | Bit::kNormalMap | Bit::kWaterWave)) streams |= 16;
  if (mask & (Bit::kNormalMap | Bit::kWaterWave)) streams |= 8;
  return streams;
}

bool CShaderGBuffer::UsesInstanceData() { return (GetStateMask() & Bit::kWindAnimated) != 0; }

// ---- shadow-map generation -----------------------------------------------------
CShaderGenSM::CShaderGenSM(uint32_t mask, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::AttIncList clipPlanes,
                           TirvaneEngineAPI::IXContext* context)
    : CShaderForwardBase(SHADER_GEN_SM, mask, scene, std::move(clipPlanes), context) {}

long CShaderGenSM::GenerateSource(std::string& out) {
  AppendCommonDefines(out);
  for (unsigned id : {ShaderResource::kParamsDef, ShaderResource::kStructAndDefines, ShaderResource::kSunRendering,
                      ShaderResource::kGenSM})
    IncludeShaderHeader(id, out);
  return 0;
}

long CShaderGenSM::BuildShader(const std::string& source) {
  long hr = CompileEffect(source, "ShaderGenSM.cpp");
  if (!HasEffect()) return kFail;
  if (CurrentTechnique()) SetBuilt();
  return hr;
}

void CShaderGenSM::UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) {
  if (!IsBuilt()) return;
  CShaderForwardBase::UpdateGlobalState(state);
  SetFloat("AlphaTestPassValue", 0.5f);
  SetMatrix("gViewProjXf", state.m_Shadow.m_LightView * state.m_Shadow.m_LightProjection);
  if (Scene()) SetFloat("gShadowDepthScale", Scene()->GetRenderingParam().ShadowOffset);
}

void CShaderGenSM::SetWorldMatrix(const MATH_LIB::Matrixd& world) {
  for (GLenum unit = 1; unit <= 3; ++unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  SendWorldRows(world, 1);
}

void CShaderGenSM::UpdateMaterialState(SGAdvanceMaterial* m) {
  if (!m) return;
  float alpha = 1.0f;
  if (m->m_FeatureMask & MaterialFeature::kWater)
    alpha = 0.0f;
  else if (m->IsTransparent())
    alpha = m->m_Color[3];
  SetFloat("gSurfaceAlpha", alpha);
  if (TextureOf(m->m_DiffuseTex.get())) UseSampler("gColorSampler", TextureOf(m->m_DiffuseTex.get()));
}

bool CShaderGenSM::UsesInstanceData() { return (GetStateMask() & Bit::kWindAnimated) != 0; }

// ---- transparent forward ---------------------------------------------------------
CShaderTransForward::CShaderTransForward(uint32_t mask, TirvaneEngineAPI::AttIncList clipPlanes,
                                         TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IXContext* context)
    : CShaderForwardBase(SHADER_TRANS_FORWARD, mask, scene, std::move(clipPlanes), context) {}

long CShaderTransForward::GenerateSource(std::string& out) {
  AppendCommonDefines(out);
  if (GetStateMask() & Bit::kSunLight) out.append("#define bUseSunLight true\n");
  for (unsigned id : {ShaderResource::kParamsDef, ShaderResource::kStructAndDefines, ShaderResource::kDeferredLights,
                      ShaderResource::kSunRendering, ShaderResource::kTransForward})
    IncludeShaderHeader(id, out);
  return 0;
}

long CShaderTransForward::BuildShader(const std::string& source) {
  long hr = CompileEffect(source, "ShaderTransForward.cpp");
  if (!HasEffect()) {
    std::printf("!m_effect\n");
    return kFail;
  }
  if (CurrentTechnique()) SetBuilt();
  return hr;
}

void CShaderTransForward::UpdateGlobalState(TirvaneEngineAPI::IShaderState& state) {
  if (!IsBuilt()) return;
  CShaderForwardBase::UpdateGlobalState(state);
  if (GetStateMask() & Bit::kSunLight) BindSkyGradients();
  if (!Scene()) return;
  RenderingParam& param = Scene()->GetRenderingParam();
  if (GetStateMask() & Bit::kSunLight) {
    const VERTEX3D sun = param.GetSunDir();
    SetVector("SunLightDir", sun.x, sun.y, sun.z, 0.0f);
  }
  const PixelFloat& a = param.AmbientColor;
  SetVector("gAmbiColor", a.r, a.g, a.b, a.a);
}

void CShaderTransForward::BindSkyGradients() {
  auto* context = dynamic_cast<CGLContext*>(GetXContext());
  if (!context) return;
  auto loaded = [context](SharedImageId id) {
    SGTextureImage* image = context->GetSharedImage(id);
    return image && image->GetTextureMap();
  };
  if (!loaded(kImageNightSky) || !loaded(kImageDaySky)) context->LoadSharedImages();
  const std::pair<const char*, SharedImageId> gradients[] = {{"SurfSamplerSkyTextureSunset", kImageSunsetSky},
                                                             {"SurfSamplerSkyTextureNight", kImageNightSky},
                                                             {"SurfSamplerSkyTextureDay", kImageDaySky}};
  for (const auto& [sampler, id] : gradients) {
    SGTextureImage* image = context->GetSharedImage(id);
    if (image && image->Validate()) UseSampler(sampler, image->GetID());
  }
}

uint32_t CShaderTransForward::GetVAttMask() { return (GetStateMask() & Bit::kDiffuseMap) ? 16 : 0; }

bool CShaderTransForward::UsesInstanceData() { return (GetStateMask() & Bit::kWindAnimated) != 0; }
