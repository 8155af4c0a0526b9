// The deferred sun, sky and local-light effects on llvmpipe: every variant
// builds, and the lit colour of a G-buffer texel matches a C++ reference of
// the effect's maths.
#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "objects/lights/Radiance.h"
#include "objects/lights/LightSources.h"
#include "objects/lights/RadAttInc.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/DefferedEng/ShadowMapMan.h"
#include "render/effects/EffectTestSupport.h"
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"
#include "render/stategraph/StateGraphTestSupport.h"

namespace {

using namespace stategraph_test;
using TirvaneEngineAPI::IShaderState;

// ---- G-buffer texels packed as the G-buffer effect packs them ---------------
float Pack2(float x, float y) {
  x = std::clamp(x, 0.0f, 1.0f) - 0.5f;
  y = std::min(std::clamp(y, 0.0f, 1.0f), 1.0f - 1.0f / 128.0f);
  return (std::floor(x * 32.0f) + y) * 32.0f;
}

struct Texel {
  float diffuse[4] = {0.5f, 0.75f, 0.25f, 1.0f};  // r and b on the 1/32 grid
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // rgb (r, b on the grid), stored shininess
  float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};   // rgb, occlusion
  float reflection[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // rgb (r, b on the grid), Fresnel
  VERTEX3D normal{0.0f, 0.0f, 1.0f};
  float depth = 10.25f;
};

// Four 1 x 1 float textures holding one texel, bound as the G-buffer.
class GBufferTexels {
 public:
  explicit GBufferTexels(const Texel& t) {
    const float theta = std::acos(std::clamp(t.normal.z, -1.0f, 1.0f));
    const float phi = (t.normal.x == 0.0f && t.normal.y == 0.0f) ? 0.0f : std::atan2(t.normal.y, t.normal.x);
    const float data[4][4] = {
        {Pack2(t.diffuse[0], t.diffuse[1]), Pack2(t.diffuse[2], t.diffuse[3]), Pack2(t.specular[0], t.specular[1]),
         Pack2(t.specular[2], t.specular[3])},
        {t.emission[0], t.emission[1], t.emission[2], t.emission[3]},
        {Pack2(t.reflection[0], t.reflection[1]), Pack2(t.reflection[2], t.reflection[3]), 0.5f, 0.5f},
        {theta, phi, std::floor(t.depth) / 2048.0f, t.depth - std::floor(t.depth)}};
    for (int i = 0; i < 4; ++i) {
      m_Images[i] = new SGTextureImage(true, GL_TEXTURE_2D);
      m_Images[i]->BuildAsFrameBuffer(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, false);
      glBindTexture(GL_TEXTURE_2D, m_Images[i]->GetID());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, data[i]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void Bind(CShaderDeferredBase& fx) {
    fx.BindGBuffer(m_Images[0].get(), m_Images[1].get(), m_Images[3].get(), m_Images[2].get());
  }
  SGTextureImage* NormalDepth() { return m_Images[3].get(); }

 private:
  ref_pointer<SGTextureImage> m_Images[4];
};

// A 1 x 1 RGBA texture of one colour (the sky gradients in the tests).
class ColourTexture {
 public:
  explicit ColourTexture(const float rgba[4]) {
    glGenTextures(1, &m_Id);
    glBindTexture(GL_TEXTURE_2D, m_Id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, rgba);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~ColourTexture() { glDeleteTextures(1, &m_Id); }
  GLuint Id() const { return m_Id; }

 private:
  GLuint m_Id = 0;
};

// Draws the effect's pass over a small float target: every corner's view
// ray passes through `screenPos`.
std::vector<float> DrawTexel(IShaderFx& fx, const VERTEX3D& screenPos, bool additive = false, int size = 2) {
  effect_test::FloatTarget target(size, size, 1);
  EXPECT_TRUE(target.Complete());
  target.Bind();
  if (additive) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  EXPECT_GE(fx.SetPassState(), 0);
  glBegin(GL_QUADS);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    glMultiTexCoord2f(GL_TEXTURE0, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f);
    glMultiTexCoord3f(GL_TEXTURE1, screenPos.x, screenPos.y, screenPos.z);
    glVertex2f(c[0], c[1]);
  }
  glEnd();
  fx.ReSetPassState();
  glDisable(GL_BLEND);
  target.ReadBack();
  std::vector<float> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.insert(pixels.end(), target.Pixel(0, x, y), target.Pixel(0, x, y) + 4);
  return pixels;
}

VERTEX3D Normal(VERTEX3D v) {
  v.normalize();
  return v;
}
float Dot(const VERTEX3D& a, const VERTEX3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

void ExpectColour(const std::vector<float>& got, const VERTEX3D& want, const char* what) {
  for (int i = 0; i < 3; ++i) {
    const float w = i == 0 ? want.x : i == 1 ? want.y : want.z;
    EXPECT_NEAR(got[static_cast<size_t>(i)], w, 2e-3f + 2e-3f * std::fabs(w)) << what << " channel " << i;
  }
}

class DeferredEffects : public RenderSceneTest {
 protected:
  // The camera at the origin looking along kView (so world position =
  // kView x depth).
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    RenderingParam& p = m_Scene->GetRenderingParam();
    p.CameraEye = VERTEX3D(0, 0, 0);
    p.CameraCenter = kView;
    p.CameraUp = VERTEX3D(0, 0, 1);
    p.SunTime = 10.0f;
    p.AmbientColor = PixelFloat{0.3f, 0.2f, 0.1f, 1.0f};
    p.SunLightColor = PixelFloat{1.0f, 0.9f, 0.8f, 1.0f};
    p.SunLightBright = 1.5f;
    m_State = StateOf(*m_Scene, 2, 2);
  }
  std::vector<float> DrawSun(uint32_t mask, const Texel& texel, GLuint behind = 0) {
    ref_pointer<CShaderDeffSunLight> fx = new CShaderDeffSunLight(mask, s_context, m_Scene.get());
    EXPECT_GE(fx->CreateShader(), 0) << std::hex << mask;
    GBufferTexels gbuffer(texel);
    fx->UpdateGlobalParam(m_State, MATH_LIB::Matrixd());
    gbuffer.Bind(*fx);
    fx->UseSampler("SamplerSSAONmDe", gbuffer.NormalDepth()->GetID());
    if (behind) fx->UseSampler("SamplerRefract", behind);
    for (const char* name : {"SurfSamplerSkyTextureDay", "SurfSamplerSkyTextureSunset", "SurfSamplerSkyTextureNight"})
      fx->UseSampler(name, m_Sky.Id());
    return DrawTexel(*fx, kView);
  }

  static constexpr float kSkyColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  inline static const VERTEX3D kView = Normal(VERTEX3D(0.3f, 1.0f, -0.4f));
  ref_pointer<SceneData> m_Scene;
  IShaderState m_State;
  ColourTexture m_Sky{kSkyColour};
};

TEST_F(DeferredEffects, EverySunSkyAndLightVariantCompilesAndLinks) {
  std::vector<uint32_t> sun = {0, SunStateBit::kSunLight, SunStateBit::kSunLight | SunStateBit::kShadowMap,
                               SunStateBit::kSunLight | SunStateBit::kShadowMap | SunStateBit::kShadowPCF,
                               SunStateBit::kSunLight | SunStateBit::kCloudShadows | SunStateBit::kFog,
                               SunStateBit::kGreyMode | SunStateBit::kSunLight | SunStateBit::kSSAO |
                                   SunStateBit::kTransPass,
                               SunStateBit::kSimpleEnv | SunStateBit::kNoRefColor | SunStateBit::kParallelProj,
                               SunStateBit::kSkybox, SunStateBit::kSkybox | SunStateBit::kSkyTexture | SunStateBit::kFog,
                               SunStateBit::kSkybox | SunStateBit::kSunLight | SunStateBit::kParallelProj,
                               0xF303F800u /* every bit: the sky */, 0xF3033800u /* every bit but the sky's */};
  for (uint32_t bit = 1; bit; bit <<= 1)
    if (bit & 0xF3037800u) sun.push_back(bit | SunStateBit::kSunLight);
  for (uint32_t mask : sun) {
    ref_pointer<CShaderDeffSunLight> fx = new CShaderDeffSunLight(mask, s_context, m_Scene.get());
    EXPECT_GE(fx->CreateShader(), 0) << std::hex << mask;
    EXPECT_TRUE(fx->IsBuilt()) << std::hex << mask;
    const bool sky = mask & SunStateBit::kSkybox;
    ASSERT_NE(fx->CurrentTechnique(), nullptr);
    EXPECT_EQ(fx->CurrentTechnique()->name.compare(0, 3, sky ? "Sky" : "Sun"), 0) << std::hex << mask;
  }
  // Every cascade count builds with shadows; a count out of range is kept to 1..4.
  ref_pointer<CShaderDeffSunLight> shadowed =
      new CShaderDeffSunLight(SunStateBit::kSunLight | SunStateBit::kShadowMap, s_context, m_Scene.get());
  for (int count : {1, 2, 3, 4, 9, 0}) {
    shadowed->SetShadowMapCount(count);
    EXPECT_EQ(shadowed->GetShadowMapCount(), std::clamp(count, 1, 4));
    EXPECT_TRUE(shadowed->IsBuilt()) << count;
  }
  for (uint32_t mask : {LightStateBit::kPoint, LightStateBit::kSpot, LightStateBit::kIES, LightStateBit::kRadiance,
                        LightStateBit::kSpot | LightStateBit::kTransPass,
                        LightStateBit::kIES | LightStateBit::kParallelProj}) {
    ref_pointer<CShaderDeffLight> fx = new CShaderDeffLight(mask, s_context, m_Scene.get());
    EXPECT_GE(fx->CreateShader(), 0) << std::hex << mask;
    EXPECT_TRUE(fx->IsBuilt()) << std::hex << mask;
  }
}

TEST_F(DeferredEffects, TheScenesShaderManagerMakesEachVariantOnceOnFirstRequest) {
  CShaderManager* shaders = m_Scene->GetShaderManager();
  const uint32_t sunMask = SunStateBit::kSunLight | SunStateBit::kFog;
  IShaderFx* sun = shaders->GetPostShader(SHADER_DEFF_SUN_LIGHT, sunMask);
  ASSERT_NE(dynamic_cast<CShaderDeffSunLight*>(sun), nullptr);
  EXPECT_TRUE(sun->IsBuilt());
  EXPECT_EQ(dynamic_cast<CShaderDeffSunLight*>(sun)->GetScene(), m_Scene.get());
  EXPECT_EQ(shaders->GetPostShader(SHADER_DEFF_SUN_LIGHT, sunMask), sun);
  EXPECT_NE(shaders->GetPostShader(SHADER_DEFF_SUN_LIGHT, sunMask | SunStateBit::kSkybox), sun);
  IShaderFx* spot = shaders->GetPostShader(SHADER_DEFF_LIGHT, LightStateBit::kSpot);
  EXPECT_NE(dynamic_cast<IDeferredPassFx*>(spot), nullptr);
  EXPECT_EQ(spot->GetType(), SHADER_DEFF_LIGHT);
  // The post kinds are made on first request as well, built for the
  // scene's context; the final output keeps the scene.
  IShaderFx* dof = shaders->GetPostShader(SHADER_DOF, 0);
  ASSERT_NE(dof, nullptr);
  EXPECT_EQ(dof->GetType(), SHADER_DOF);
  EXPECT_TRUE(dof->IsBuilt());
  EXPECT_EQ(shaders->GetPostShader(SHADER_DOF, 0), dof);
  auto* output = dynamic_cast<CShaderFinOutput*>(shaders->GetPostShader(SHADER_FIN_OUTPUT, FinOutputBit::kHDR));
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->IsBuilt());
  EXPECT_EQ(output->GetScene(), m_Scene.get());
  EXPECT_EQ(shaders->GetShaderStateCache().size(), 5u);
}

// Two cascades whose depth maps read "all shadowed" and "all lit": the
// cascade a texel falls in decides, and beyond the last one it is lit.
TEST_F(DeferredEffects, TheCascadeOfATexelIsTheFirstWhoseFarLiesBeyondIt) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.ShadowLevel = 2;
  p.ShadowRes = 1;
  p.ShadowDark = 1.0f;
  IShaderState state = StateOf(*m_Scene, 2, 2);
  CShadowMapMan* maps = m_Scene->GetShadowMapMan();
  maps->UpdateCascades(state);
  maps->RenderShadowMaps(state);
  ASSERT_EQ(maps->GetCascadeCount(), 2);
  for (int i = 0; i < 2; ++i) {
    std::vector<float> depth(256 * 256, i == 0 ? 0.0f : 1.0f);
    glBindTexture(GL_TEXTURE_2D, maps->GetDepthTexture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, maps->GetTileX(i), maps->GetTileY(i), 256, 256, GL_DEPTH_COMPONENT, GL_FLOAT,
                    depth.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // Distances along the view direction at the middle of each cascade and
  // beyond the last (the texel's depth is its distance from the eye).
  const float far0 = maps->GetCascadeFar(0), far1 = maps->GetCascadeFar(1);
  struct Case {
    float distance;
    bool lit;
  };
  for (const Case& c : {Case{far0 * 0.5f, false}, Case{(far0 + far1) * 0.5f, true}, Case{far1 * 1.2f, true}}) {
    SCOPED_TRACE(c.distance);
    Texel t;
    t.normal = Normal(-m_Scene->GetSunDir());
    t.depth = c.distance;
    t.emission[3] = 0.0f;  // no ambient: only the sun is left
    ref_pointer<CShaderDeffSunLight> fx =
        new CShaderDeffSunLight(SunStateBit::kSunLight | SunStateBit::kShadowMap, s_context, m_Scene.get());
    ASSERT_GE(fx->CreateShader(), 0);
    GBufferTexels gbuffer(t);
    fx->UpdateGlobalParam(state, MATH_LIB::Matrixd());
    gbuffer.Bind(*fx);
    const std::vector<float> got = DrawTexel(*fx, kView);
    const float sunRed = t.diffuse[0] * p.SunLightColor.r * p.SunLightBright;
    EXPECT_NEAR(got[0], c.lit ? sunRed : 0.0f, 2e-3f);
  }
}

TEST_F(DeferredEffects, TheSunTermsOfAGBufferTexelMatchTheReference) {
  const RenderingParam& p = m_Scene->GetRenderingParam();
  const VERTEX3D sun = m_Scene->GetSunDir();
  ASSERT_LT(sun.z, 0.0f);
  const VERTEX3D sunColour(p.SunLightColor.r * 1.5f, p.SunLightColor.g * 1.5f, p.SunLightColor.b * 1.5f);
  const VERTEX3D ambient(p.AmbientColor.r, p.AmbientColor.g, p.AmbientColor.b);
  const VERTEX3D sky(kSkyColour[0], kSkyColour[1], kSkyColour[2]);
  struct Case {
    const char* what;
    uint32_t mask;
    float storedShininess;
    float fresnel;
    float fogDensity;
    float alpha = 1.0f;
  };
  const Case cases[] = {
      {"diffuse only", SunStateBit::kSunLight, 0.0f, 0.0f, 0.0f},
      {"diffuse and specular", SunStateBit::kSunLight, 0.004f, 0.0f, 0.0f},
      {"reflection", SunStateBit::kSunLight, 0.0f, 0.5f, 0.0f},
      {"no reflection term", SunStateBit::kSunLight | SunStateBit::kNoRefColor, 0.0f, 0.5f, 0.0f},
      {"fog", SunStateBit::kSunLight | SunStateBit::kFog, 0.0f, 0.0f, 0.05f},
      {"no sun", 0, 0.0f, 0.0f, 0.0f},
      {"simple environment", SunStateBit::kSunLight | SunStateBit::kSimpleEnv, 0.004f, 0.0f, 0.0f},
      {"grey mode", SunStateBit::kSunLight | SunStateBit::kGreyMode, 0.0f, 0.0f, 0.0f},
      {"behind a transparent surface", SunStateBit::kSunLight | SunStateBit::kTransPass, 0.0f, 0.25f, 0.0f, 0.5f},
      {"grey behind a transparent surface", SunStateBit::kSunLight | SunStateBit::kTransPass | SunStateBit::kGreyMode,
       0.0f, 0.0f, 0.0f, 0.5f},
  };
  const float behindColour[4] = {0.3f, 0.6f, 0.9f, 1.0f};
  ColourTexture behind(behindColour);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Scene->GetRenderingParam().FogDensity = c.fogDensity;
    m_Scene->GetRenderingParam().FogColor = PixelFloat{0.9f, 0.8f, 0.7f, 1.0f};
    Texel t;
    t.normal = Normal(VERTEX3D(0.2f, -0.3f, 1.0f));
    t.emission[0] = 0.05f, t.emission[1] = 0.1f, t.emission[2] = 0.15f, t.emission[3] = 0.8f;
    t.specular[0] = 0.75f, t.specular[1] = 0.5f, t.specular[2] = 0.5f, t.specular[3] = c.storedShininess;
    t.reflection[0] = 0.25f, t.reflection[1] = 0.5f, t.reflection[2] = 0.75f, t.reflection[3] = c.fresnel;
    t.diffuse[3] = c.alpha;
    const std::vector<float> got = DrawSun(c.mask, t, behind.Id());

    const bool trans = c.mask & SunStateBit::kTransPass;
    const VERTEX3D D = VERTEX3D(t.diffuse[0], t.diffuse[1], t.diffuse[2]) * (trans ? c.alpha : 1.0f);
    const VERTEX3D T = trans ? VERTEX3D(behindColour[0], behindColour[1], behindColour[2]) * (1.0f - c.alpha)
                             : VERTEX3D(0, 0, 0);
    const VERTEX3D emission(t.emission[0], t.emission[1], t.emission[2]);
    const float occlusion = t.emission[3];
    const float shininess = c.storedShininess * 255.0f * 10.0f;
    const VERTEX3D L = -sun;
    const float nl = Dot(t.normal, L);
    const float nh = Dot(t.normal, Normal(L - kView));
    const float dif = std::max(nl, 0.0f);
    const float highlight = shininess > 0.0f && nl >= 0.0f && nh >= 0.0f ? std::pow(nh, shininess) : 0.0f;
    const bool sunOn = c.mask & SunStateBit::kSunLight;
    VERTEX3D sunDiffuse, sunSpecular;
    if (sunOn) {
      sunDiffuse = VERTEX3D(D.x * sunColour.x, D.y * sunColour.y, D.z * sunColour.z) * dif;
      sunSpecular = VERTEX3D(t.specular[0] * sunColour.x, t.specular[1] * sunColour.y, t.specular[2] * sunColour.z) * highlight;
    }
    const VERTEX3D ambientTerm =
        VERTEX3D(D.x * ambient.x, D.y * ambient.y, D.z * ambient.z) * occlusion * (sunOn ? sky.z : 0.3f);
    const VERTEX3D glow = VERTEX3D(D.x * emission.x, D.y * emission.y, D.z * emission.z) * t.diffuse[3];
    VERTEX3D want = T * (1.0f - c.fresnel) + sunDiffuse + ambientTerm + glow + sunSpecular;
    if (c.mask & SunStateBit::kSimpleEnv)
      want = VERTEX3D(D.x * ambient.x, D.y * ambient.y, D.z * ambient.z) * occlusion + glow;
    if (!(c.mask & SunStateBit::kNoRefColor))
      want += VERTEX3D(t.reflection[0], t.reflection[1], t.reflection[2]) * c.fresnel;
    if (c.mask & SunStateBit::kFog) {
      const float x = t.depth * c.fogDensity;
      const float f = 1.0f / std::exp(x * x);
      const VERTEX3D fog(sky.x * 0.9f, sky.y * 0.8f, sky.z * 0.7f);
      want = fog + (want - fog) * f;
    }
    if (c.mask & SunStateBit::kGreyMode) {
      // The grey colour under the light: baked, ambient with its occlusion
      // and the sun.
      const PixelFloat& g = p.GreyColor;
      const VERTEX3D light = emission + ambient * (occlusion * (sunOn ? sky.z : 0.3f)) + sunColour * dif;
      want = VERTEX3D(g.r * light.x, g.g * light.y, g.b * light.z);
    }
    ExpectColour(got, want, c.what);
    const bool keepsAlpha = trans && (c.mask & SunStateBit::kGreyMode);
    EXPECT_FLOAT_EQ(got[3], keepsAlpha ? c.alpha : 1.0f);
  }
}

// The occlusion of every pixel of a 9 x 9 normal-depth target, four rings
// of diagonal taps 1, 2, 4 and 8 pixels out (those inside the target),
// against the reference.
TEST_F(DeferredEffects, AmbientOcclusionDarkensEachPixelByItsRingsOfDepthComparisons) {
  constexpr int kN = 9;
  IShaderState state = StateOf(*m_Scene, kN, kN);
  const RenderingParam& p = m_Scene->GetRenderingParam();
  std::vector<float> depths(kN * kN);
  std::vector<float> texels(kN * kN * 4);
  for (int i = 0; i < kN * kN; ++i) {
    depths[static_cast<size_t>(i)] = 10.0f + 0.37f * static_cast<float>((i * 7) % 5) - 0.11f * static_cast<float>(i % 3);
    const float d = depths[static_cast<size_t>(i)];
    texels[static_cast<size_t>(i) * 4 + 2] = std::floor(d) / 2048.0f;
    texels[static_cast<size_t>(i) * 4 + 3] = d - std::floor(d);
  }
  GLuint nmde = 0;
  glGenTextures(1, &nmde);
  glBindTexture(GL_TEXTURE_2D, nmde);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kN, kN, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);

  Texel t;
  t.emission[0] = t.emission[1] = t.emission[2] = 0.5f;
  std::vector<float> drawn[2];
  for (int ssao = 0; ssao < 2; ++ssao) {
    ref_pointer<CShaderDeffSunLight> fx =
        new CShaderDeffSunLight(ssao ? SunStateBit::kSSAO : 0u, s_context, m_Scene.get());
    ASSERT_GE(fx->CreateShader(), 0);
    GBufferTexels gbuffer(t);
    fx->UpdateGlobalParam(state, MATH_LIB::Matrixd());
    gbuffer.Bind(*fx);
    fx->UseSampler("SamplerSSAONmDe", nmde);
    drawn[ssao] = DrawTexel(*fx, kView, false, kN);
  }
  glDeleteTextures(1, &nmde);

  float znear = 0, zfar = 0;
  CShaderDeferredBase::DepthRange(state, znear, zfar);
  const float r = zfar - znear;
  const float tolerance = p.SSAOTolerance * p.SSAOLimit * 2.0f * state.m_SceneRadius;
  auto compare = [&](float d1, float d2) {
    const float f = Sat((d1 - d2) / (r * p.SSAOLimit));
    return std::min(p.SSAOPower, std::max(0.0f, (d1 - d2 - tolerance) / r) * p.SSAOMultiplier) * std::sqrt(1.0f - f);
  };
  auto depthAt = [&](int x, int y) { return depths[static_cast<size_t>(((y % kN + kN) % kN) * kN + (x % kN + kN) % kN)]; };
  int occluded = 0;
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) {
      const float d = depthAt(x, y);
      float ao = 0.0f, scale = 1.0f;
      for (int step = 1; step <= 8; step *= 2, scale *= 1.2f)
        for (int sx : {1, -1})
          for (int sy : {1, -1}) {
            // A tap beyond the border sees nothing; the taps' view rays are
            // all the centre's here, so the surface's depth at a tap is the
            // centre's.
            const int tx = x + sx * step, ty = y + sy * step;
            if (tx >= 0 && ty >= 0 && tx < kN && ty < kN) ao += compare(d, depthAt(tx, ty)) / scale;
          }
      ao /= 16.0f;
      occluded += ao > 0.05f;
      const size_t at = static_cast<size_t>(y * kN + x) * 4;
      EXPECT_NEAR(drawn[1][at], drawn[0][at] * (1.0f - ao), 2e-3f) << x << "," << y;
    }
  }
  EXPECT_GT(occluded, 10);
}

TEST_F(DeferredEffects, TheSkyIsTheGradientWithTheSunDiscsOverTheBaseColour) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SkyColor = PixelFloat{0.5f, 1.0f, 1.0f, 1.0f};
  p.SkyLightBright = 2.0f;
  const VERTEX3D sun = m_Scene->GetSunDir();
  // Looking straight into the sun, away from it, and straight up (no
  // horizontal direction to compare with the sun's).
  for (const VERTEX3D& view : {Normal(-sun), Normal(VERTEX3D(sun.x, sun.y, 0.3f)), VERTEX3D(0, 0, 1)}) {
    ref_pointer<CShaderDeffSunLight> fx = new CShaderDeffSunLight(SunStateBit::kSkybox | SunStateBit::kSunLight,
                                                                  s_context, m_Scene.get());
    ASSERT_GE(fx->CreateShader(), 0);
    fx->UpdateGlobalParam(m_State, MATH_LIB::Matrixd());
    for (const char* name : {"SurfSamplerSkyTextureDay", "SurfSamplerSkyTextureSunset", "SurfSamplerSkyTextureNight"})
      fx->UseSampler(name, m_Sky.Id());
    const std::vector<float> got = DrawTexel(*fx, view);
    const float s = std::max(0.0f, Dot(-sun, Normal(view)));
    const float disc = std::pow(s, p.SunAttenuation) * p.SunBrightness + std::pow(s, p.SunGlow1) * p.SunPow1;
    const VERTEX3D want((kSkyColour[0] + disc) * 1.0f, (kSkyColour[1] + disc) * 2.0f, (kSkyColour[2] + disc) * 2.0f);
    ExpectColour(got, want, "sky");
  }
}

// One light placement at the world origin's frame.
class TestPlacement : public IAttatchInc {
 public:
  TestPlacement(Attatchment* light, bool dynamic) : m_Light(light), m_bDynamic(dynamic) {}
  bool IsDynamic() override { return m_bDynamic; }
  bool IsSame(IAttatchInc&) override { return false; }
  Attatchment* GetAttatchment() override { return m_Light.get(); }
  MATH_LIB::Matrixd GetMatrix() override { return MATH_LIB::Matrixd(); }

 private:
  ref_pointer<Attatchment> m_Light;
  bool m_bDynamic;
};

TEST_F(DeferredEffects, PointSpotAndRadianceLightsMatchTheLightFunctions) {
  const VERTEX3D world = kView * 10.25f;  // the texel's world position
  const VERTEX3D n = Normal(VERTEX3D(0.0f, -0.6f, 1.0f));
  const VERTEX3D colour(1.0f, 0.8f, 0.6f);
  struct Case {
    const char* what;
    uint32_t mask;
    VERTEX3D offset;  // light position - world point
    float range;
    float outer, inner;  // spot cone full angles, radians
    bool dynamic;
    float storedShininess;
  };
  const Case cases[] = {
      {"point", LightStateBit::kPoint, VERTEX3D(0.5f, -1.0f, 2.0f), 5.0f, 0, 0, true, 0.0f},
      {"point at its range", LightStateBit::kPoint, VERTEX3D(0.0f, 0.0f, 3.0f), 3.0f, 0, 0, true, 0.0f},
      {"point beyond its range", LightStateBit::kPoint, VERTEX3D(0.0f, 0.0f, 3.0f), 2.0f, 0, 0, true, 0.0f},
      {"baked point without specular", LightStateBit::kPoint, VERTEX3D(0.5f, -1.0f, 2.0f), 5.0f, 0, 0, false, 0.0f},
      {"point with specular", LightStateBit::kPoint, VERTEX3D(0.5f, -1.0f, 2.0f), 5.0f, 0, 0, true, 0.02f},
      {"spot inside the cone", LightStateBit::kSpot, VERTEX3D(0.2f, 0.1f, 2.0f), 6.0f, 1.2f, 0.6f, true, 0.0f},
      {"spot outside the cone", LightStateBit::kSpot, VERTEX3D(2.0f, 0.1f, 1.0f), 6.0f, 0.8f, 0.4f, true, 0.0f},
      {"spot with equal cones", LightStateBit::kSpot, VERTEX3D(0.2f, 0.1f, 2.0f), 6.0f, 0.9f, 0.9f, true, 0.0f},
      {"IES light", LightStateBit::kIES, VERTEX3D(0.5f, -1.0f, 2.0f), 5.0f, 0, 0, true, 0.0f},
      {"IES light with specular", LightStateBit::kIES, VERTEX3D(0.5f, -1.0f, 2.0f), 5.0f, 0, 0, true, 0.02f},
      {"IES light behind the surface", LightStateBit::kIES, VERTEX3D(0.5f, 1.0f, -2.0f), 5.0f, 0, 0, true, 0.0f},
      {"IES light beyond its range", LightStateBit::kIES, VERTEX3D(0.5f, -1.0f, 2.0f), 2.0f, 0, 0, true, 0.02f},
  };
  // The luminaire's distribution: 0.5 in every direction.
  GLuint cube = 0;
  glGenTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  for (int face = 0; face < 6; ++face)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, half);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texel t;
    t.normal = n;
    t.specular[0] = 0.75f, t.specular[1] = 0.5f, t.specular[2] = 0.25f, t.specular[3] = c.storedShininess;
    const VERTEX3D position = world + c.offset;
    ref_pointer<Local_LightSource> light;
    const VERTEX3D axis(0.0f, 0.0f, -1.0f);
    const float attenuation = 0.4f;
    if (c.mask & LightStateBit::kIES) {
      auto* ies = new LightSource_IES();
      ies->m_Position = position;
      ies->m_Direction = axis;
      ies->m_Color = PixelFloat{colour.x, colour.y, colour.z, 1.0f};
      ies->m_fRange = c.range;
      ies->m_fAttenuation = attenuation;
      light = ies;
    } else if (c.mask & LightStateBit::kSpot) {
      auto* spot = new LightSource_Spot();
      spot->m_Position = position;
      spot->m_Direction = axis;
      spot->m_fOuterCone = c.outer;
      spot->m_fInnerCone = c.inner;
      spot->m_fFalloff = 2.0f;
      spot->m_Color = PixelFloat{colour.x, colour.y, colour.z, 1.0f};
      spot->m_fRange = c.range;
      spot->m_fAttenuation = attenuation;
      light = spot;
    } else {
      auto* point = new LightSource_Point();
      point->m_Position = position;
      point->m_Color = PixelFloat{colour.x, colour.y, colour.z, 1.0f};
      point->m_fRange = c.range;
      point->m_fAttenuation = attenuation;
      light = point;
    }
    light->m_bParticipateInBake = true;
    ref_pointer<TestPlacement> placement = new TestPlacement(light.get(), c.dynamic);
    ref_pointer<CShaderDeffLight> fx = new CShaderDeffLight(c.mask, s_context, m_Scene.get());
    ASSERT_GE(fx->CreateShader(), 0);
    GBufferTexels gbuffer(t);
    fx->UpdateGlobalParam(m_State, MATH_LIB::Matrixd());
    gbuffer.Bind(*fx);
    fx->UpdateLightParam(placement.get(), m_State.GetViewMatrix());
    if (c.mask & LightStateBit::kIES) fx->UseSampler("IesCube", cube);
    const std::vector<float> got = DrawTexel(*fx, kView, true);

    const float dist = c.offset.length();
    const VERTEX3D L = Normal(c.offset);
    const float a = 1.0f / (0.3f + attenuation * dist) * std::max(0.0f, (c.range - dist) / c.range);
    float k = 1.0f;
    if (c.mask & LightStateBit::kSpot) {
      const float cosPhi = std::cos(c.outer * 0.5f), cosTheta = std::cos(c.inner * 0.5f);
      const float inside = Sat(Dot(-L, axis) - cosPhi);
      const float width = Sat(cosTheta - cosPhi);
      k = width > 0.0f ? std::pow(inside / width, 2.0f) : (inside > 0.0f ? 1.0f : 0.0f);
    }
    if (c.mask & LightStateBit::kIES) k = (Dot(L, n) < 0.0f || dist > c.range) ? 0.0f : 0.5f;
    const float shininess = c.storedShininess * 255.0f * 2.0f;
    const float nh = Sat(Dot(Normal(L - kView), n));
    VERTEX3D want;
    if (!c.dynamic) {
      // Baked: only the specular term, here without specular.
    } else if (shininess > 0.0f) {
      for (int i = 0; i < 3; ++i) {
        const float cc = i == 0 ? colour.x : i == 1 ? colour.y : colour.z;
        const float d = i == 0 ? t.diffuse[0] : i == 1 ? t.diffuse[1] : t.diffuse[2];
        const float v = a * k * (d * Sat(Dot(L, n)) + t.specular[i] * std::pow(nh, shininess)) * cc;
        (i == 0 ? want.x : i == 1 ? want.y : want.z) = v;
      }
    } else {
      want = VERTEX3D(t.diffuse[0] * colour.x, t.diffuse[1] * colour.y, t.diffuse[2] * colour.z) *
             (a * k * Sat(Dot(L, n)));
    }
    ExpectColour(got, want, c.what);
    for (float v : got) EXPECT_TRUE(std::isfinite(v));
  }
  glDeleteTextures(1, &cube);

  // An area-light radiance sample: facing the point, and behind its face.
  for (const float facing : {-1.0f, 1.0f}) {
    SCOPED_TRACE(facing);
    Texel t;
    t.normal = n;
    const VERTEX3D offset(0.3f, -0.2f, 1.5f);
    const VERTEX3D face = Normal(VERTEX3D(0.0f, 0.0f, facing));
    const float area = 0.5f;
    CRadiance sample(world + offset, VERTEX3D_SignedChar(face), PixelFloat_RGBLogLuv(PixelFloat{0.9f, 0.7f, 0.5f, 1.0f}),
                     area, RADIANCE_MERGED);
    ref_pointer<CRadAttInc> placement = new CRadAttInc(sample, area, MATH_LIB::Matrixd(), true);
    ref_pointer<CShaderDeffLight> fx = new CShaderDeffLight(LightStateBit::kRadiance, s_context, m_Scene.get());
    ASSERT_GE(fx->CreateShader(), 0);
    GBufferTexels gbuffer(t);
    fx->UpdateGlobalParam(m_State, MATH_LIB::Matrixd());
    gbuffer.Bind(*fx);
    fx->UpdateLightParam(placement.get(), m_State.GetViewMatrix());
    const std::vector<float> got = DrawTexel(*fx, kView, true);
    const PixelFloat c = sample.m_Color.Get();
    const VERTEX3D F = Normal(offset);
    const VERTEX3D dir = sample.m_Normal;
    const float r2 = std::max(area, Dot(offset, offset));
    VERTEX3D want;
    if (!(Dot(F, dir) > 0.0f || Dot(F, n) < 0.0f)) {
      const float w = std::fabs(Dot(F, dir) * Dot(F, n) / (3.14159265f * r2)) * area;
      want = VERTEX3D(c.r * t.diffuse[0], c.g * t.diffuse[1], c.b * t.diffuse[2]) * w;
    }
    ExpectColour(got, want, "radiance sample");
    if (facing > 0.0f) ExpectColour(got, VERTEX3D(0, 0, 0), "behind the face");
  }
}

}  // namespace
