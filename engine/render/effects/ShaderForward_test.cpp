// The geometry effects and the variant cache: define blocks, every variant
// compiled on llvmpipe, uploads, and a G-buffer drawn and read back.
#include "render/effects/ShaderForward.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/GLContext.h"
#include "render/IShaderState.h"
#include "render/SceneRenderParts.h"
#include "render/ShaderStateMask.h"
#include "render/effects/EffectTestSupport.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "foundation/core/MemManager.h"
#include "objects/clipplane/ClipPlane.h"
#include "testing/GlTestContext.h"
#include "testing/TestSupport.h"

namespace {

namespace Bit = ShaderStateBit;
using effect_test::FloatTarget;

// The lines of `text` that begin with "#define", in order, up to the first
// other line.
std::vector<std::string> DefineBlock(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (text.compare(at, 7, "#define") == 0) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(GeometryEffectSource, DefineBlocksFollowTheMaskInTheirFixedOrder) {
  std::string text;
  CShaderGBuffer gbuffer(0xFFFFFFFFu, {}, nullptr, nullptr);
  gbuffer.GenerateSource(text);
  const std::vector<std::string> all = {
      "#define TIRVANE_APP 1",           "#define bUseSkeletalAni true",  "#define bUseDiffuseMap true",
      "#define bUSeSelfilluminMap true", "#define bWindAnimated true",    "#define bUseLightMap true",
      "#define bUseVertexColor",         "#define bFaceCamera",           "#define bUseWaterWave true",
      "#define bUseNMMap true",          "#define bUseEnvMap true",       "#define bUseReflectPlane true",
      "#define bComputeSpecular true",   "#define bParallelProj true",    "#define bMatChannel true",
      "#define GBufferModeAANMDe"};
  EXPECT_EQ(DefineBlock(text), all);
  // The resources follow in order: library, stream, normal maps, techniques.
  const size_t lib = text.find("paramsdef.cgh:"), stream = text.find("StructAndDefines.cgh:"),
               nm = text.find("normalmap.cgh:"), tech = text.find("technique gbuffer_gen_NV40");
  EXPECT_LT(lib, stream);
  EXPECT_LT(stream, nm);
  EXPECT_LT(nm, tech);
  EXPECT_NE(tech, std::string::npos);
  EXPECT_LT(text.size(), kMaxShaderSource);

  CShaderGBuffer plain(Bit::kNormalMap | Bit::kSpecular, {}, nullptr, nullptr);
  plain.GenerateSource(text);
  EXPECT_EQ(DefineBlock(text), (std::vector<std::string>{"#define TIRVANE_APP 1", "#define bUseNMMap true",
                                                         "#define bComputeSpecular true"}));
  CShaderTransForward trans(Bit::kSunLight | Bit::kDiffuseMap | Bit::kSpecular, {}, nullptr, nullptr);
  trans.GenerateSource(text);
  EXPECT_EQ(DefineBlock(text), (std::vector<std::string>{"#define TIRVANE_APP 1", "#define bUseDiffuseMap true",
                                                         "#define bUseSunLight true"}));
  EXPECT_NE(text.find("DefferredLights.cgh:"), std::string::npos);
  CShaderGenSM shadow(Bit::kWindAnimated | Bit::kLightMap, nullptr, {}, nullptr);
  shadow.GenerateSource(text);
  EXPECT_EQ(DefineBlock(text), (std::vector<std::string>{"#define TIRVANE_APP 1", "#define bWindAnimated true"}));
  EXPECT_NE(text.find("technique ShadowGen_NV40"), std::string::npos);
}

TEST(GeometryEffectSource, StreamsFollowTheMask) {
  struct Case {
    uint32_t mask;
    uint32_t gbuffer, trans;
    bool instance;
  };
  const Case cases[] = {{0, 0, 0, false},
                        {Bit::kDiffuseMap, 16, 16, false},
                        {Bit::kSelfIllumMap, 16, 0, false},
                        {Bit::kNormalMap, 24, 0, false},
                        {Bit::kWaterWave, 24, 0, false},
                        {Bit::kWindAnimated | Bit::kSkeletalAni, 0, 0, true}};
  for (const Case& c : cases) {
    CShaderGBuffer g(c.mask, {}, nullptr, nullptr);
    CShaderTransForward t(c.mask, {}, nullptr, nullptr);
    CShaderGenSM s(c.mask, nullptr, {}, nullptr);
    EXPECT_EQ(g.GetVAttMask(), c.gbuffer) << std::hex << c.mask;
    EXPECT_EQ(t.GetVAttMask(), c.trans) << std::hex << c.mask;
    EXPECT_EQ(s.GetVAttMask(), 0u);
    EXPECT_EQ(g.UsesInstanceData(), c.instance);
    EXPECT_EQ(s.UsesInstanceData(), c.instance);
  }
}

// Masks covering every bit each effect reads, alone and in the combinations
// whose code paths meet.
TEST(GeometryEffectBuild, EveryVariantCompilesAndLinksOnTheDriver) {
  TIRVANE_REQUIRE_GL();
  const uint32_t gbufferBits[] = {Bit::kSkeletalAni, Bit::kDiffuseMap,   Bit::kSelfIllumMap, Bit::kWindAnimated,
                                  Bit::kLightMap,    Bit::kVertexColor,  Bit::kFaceCamera,   Bit::kWaterWave,
                                  Bit::kNormalMap,   Bit::kEnvMap,       Bit::kReflectPlane, Bit::kSpecular,
                                  Bit::kParallelProj, Bit::kMatChannel,  Bit::kGBufferAANMDe, Bit::kSelfIllumColor};
  std::vector<uint32_t> masks = {0};
  for (uint32_t bit : gbufferBits) masks.push_back(bit);
  masks.insert(masks.end(),
               {Bit::kSkeletalAni | Bit::kWindAnimated, Bit::kSpecular | Bit::kEnvMap | Bit::kNormalMap,
                Bit::kSpecular | Bit::kReflectPlane | Bit::kWaterWave, Bit::kSpecular | Bit::kReflectPlane,
                Bit::kLightMap | Bit::kVertexColor | Bit::kDiffuseMap, Bit::kMatChannel | Bit::kDiffuseMap,
                Bit::kGBufferAANMDe | Bit::kNormalMap | Bit::kParallelProj, 0x3FFu & ~Bit::kMatChannel,
                0xFFFFFFFFu & ~Bit::kMatChannel & ~Bit::kGBufferAANMDe});
  for (uint32_t mask : masks) {
    ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(mask, {}, nullptr, nullptr);
    EXPECT_GE(g->CreateShader(), 0) << std::hex << mask;
    ASSERT_TRUE(g->IsBuilt()) << std::hex << mask;
    EXPECT_EQ(g->CurrentTechnique()->name, (mask & Bit::kMatChannel) ? "MatChannel_arb" : "gbuffer_gen_NV40");
  }
  for (uint32_t mask = 0; mask < 8; ++mask) {
    const uint32_t shadowMask = ((mask & 1) ? Bit::kDiffuseMap : 0) | ((mask & 2) ? Bit::kWindAnimated : 0) |
                                ((mask & 4) ? Bit::kSkeletalAni : 0);
    ref_pointer<CShaderGenSM> s = new CShaderGenSM(shadowMask, nullptr, {}, nullptr);
    EXPECT_GE(s->CreateShader(), 0) << std::hex << shadowMask;
    EXPECT_EQ(s->CurrentTechnique() ? s->CurrentTechnique()->name : "", "ShadowGen_NV40");
    const uint32_t transMask = shadowMask | ((mask & 1) ? Bit::kSunLight : Bit::kSelfIllumMap);
    ref_pointer<CShaderTransForward> t = new CShaderTransForward(transMask, {}, nullptr, nullptr);
    EXPECT_GE(t->CreateShader(), 0) << std::hex << transMask;
    EXPECT_EQ(t->CurrentTechnique() ? t->CurrentTechnique()->name : "", "TransForward_NV40");
  }
}

TEST(GeometryEffectBuild, ALongSkinningPaletteIsClampedToTheEffects) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(Bit::kSkeletalAni, {}, nullptr, nullptr);
  ASSERT_GE(g->CreateShader(), 0);
  EXPECT_EQ(g->ParameterSize("MatrixPallette"), 55);
  std::vector<MATH_LIB::Matrixd> palette(70);
  EXPECT_EQ(g->UpdateSkeletalMatrixes(palette, MATH_LIB::Matrixd()), 55);
  EXPECT_EQ(g->UpdateSkeletalMatrixes({}, MATH_LIB::Matrixd()), 0);
  ref_pointer<CShaderGBuffer> rigid = new CShaderGBuffer(0, {}, nullptr, nullptr);
  ASSERT_GE(rigid->CreateShader(), 0);
  EXPECT_EQ(rigid->UpdateSkeletalMatrixes(palette, MATH_LIB::Matrixd()), 0);
}

// A camera at (0, 0, 10) looking down -z at a quad in the plane z = 0 moved
// by the world matrix.
struct QuadScene {
  TirvaneEngineAPI::IShaderState state;
  SGAdvanceMaterial material;
  QuadScene(int size) {
    state.SetViewport(0, 0, size, size);
    state.SetCamera({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    state.m_bFixedClipRange = true;
    state.m_FixedFar = 100.0f;
    for (float& v : state.m_LightMapValue) v = 0.0f;
  }
  static void DrawQuad(float z) {
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-50, -50, z);
    glVertex3f(50, -50, z);
    glVertex3f(50, 50, z);
    glVertex3f(-50, 50, z);
    glEnd();
  }
};

std::array<float, 4> UnpackPair(float f) {
  f /= 32.0f;
  std::array<float, 4> r{std::floor(f) / 32.0f + 0.5f, f - std::floor(f), 0, 0};
  if (r[1] >= 1.0f - 1.0f / 128.0f) r[1] = 1.0f;
  return r;
}

TEST(GBufferEffect, AQuadReadsBackItsNormalDepthAndAlbedo) {
  TIRVANE_REQUIRE_GL();
  constexpr int kSize = 9;
  QuadScene scene(kSize);
  scene.material.m_Color[0] = 0.8f;
  scene.material.m_Color[1] = 0.4f;
  scene.material.m_Color[2] = 0.2f;
  scene.material.m_Color[3] = 1.0f;
  ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(0, {}, nullptr, nullptr);
  ASSERT_GE(g->CreateShader(), 0);
  FloatTarget target(kSize, kSize, 4);
  ASSERT_TRUE(target.Complete());
  glEnable(GL_DEPTH_TEST);
  g->UpdateGlobalState(scene.state);
  g->UpdateMaterialState(&scene.material);
  ASSERT_EQ(g->BeginPass(), 0);
  MATH_LIB::Matrixd world;
  world.ptr()[14] = -2.0f;  // translation z: the quad lies at z = -2
  g->SetWorldMatrix(world);
  QuadScene::DrawQuad(0.0f);
  g->EndPass();
  glDisable(GL_DEPTH_TEST);
  target.ReadBack();
  const float* nmde = target.Pixel(3, kSize / 2, kSize / 2);
  EXPECT_NEAR(nmde[0], 0.0f, 1e-3f);  // theta of (0, 0, 1)
  EXPECT_NEAR(nmde[1], 0.0f, 1e-3f);  // phi
  EXPECT_NEAR(std::floor(nmde[2] * 2048.0f) + nmde[3], 12.0f, 1e-3f);  // the eye is 12 away
  const float* colour = target.Pixel(0, kSize / 2, kSize / 2);
  const auto rg = UnpackPair(colour[0]), ba = UnpackPair(colour[1]);
  EXPECT_FLOAT_EQ(rg[0], std::floor(0.8f * 32.0f) / 32.0f);
  EXPECT_NEAR(rg[1], 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(ba[0], std::floor(0.2f * 32.0f) / 32.0f);
  EXPECT_FLOAT_EQ(ba[1], 1.0f);
  EXPECT_FLOAT_EQ(target.Pixel(1, kSize / 2, kSize / 2)[3], 1.0f);  // no baked occlusion
  // Faded out: the grey-green surface.
  target.Bind();
  glClear(GL_COLOR_BUFFER_BIT);
  g->UpdateFadeOut(true);
  g->BeginPass();
  g->SetWorldMatrix(MATH_LIB::Matrixd());
  QuadScene::DrawQuad(0.0f);
  g->EndPass();
  target.ReadBack();
  const float* faded = target.Pixel(0, 1, 1);
  EXPECT_FLOAT_EQ(UnpackPair(faded[0])[0], std::floor(0.5f * 32.0f) / 32.0f);
  EXPECT_NEAR(UnpackPair(faded[0])[1], 0.6f, 1e-4f);
}

// One placement of a clip plane under a fixed world matrix.
class ClipPlaneInc : public IAttatchInc {
 public:
  ClipPlaneInc(CClipPlane* plane, const MATH_LIB::Matrixd& world) : m_Plane(plane), m_World(world) {}
  bool IsSame(IAttatchInc& other) override { return &other == this; }
  Attatchment* GetAttatchment() override { return m_Plane.get(); }
  MATH_LIB::Matrixd GetMatrix() override { return m_World; }

 private:
  ref_pointer<CClipPlane> m_Plane;
  MATH_LIB::Matrixd m_World;
};

TEST(GBufferEffect, ClipPlanesCutAwayTheSideTheirNormalsPointTo) {
  TIRVANE_REQUIRE_GL();
  constexpr int kSize = 9;
  QuadScene scene(kSize);
  scene.material.m_Color[3] = 1.0f;
  // The plane x = 0 of a node moved by 2 along x, its normal along +x: the
  // quad is cut right of x = 2 in the world. With the 45-degree view of the
  // quad 10 away, column 6 centres at x = 1.84 and column 7 at 2.76. An
  // unused slot of the list clips nothing.
  MATH_LIB::Matrixd moved;
  moved.makeTranslate(2, 0, 0);
  TirvaneEngineAPI::AttIncList clips{new ClipPlaneInc(new CClipPlane(VERTEX3D(1, 0, 0), VERTEX3D(), 1.0f), moved)};
  const struct {
    const char* what;
    TirvaneEngineAPI::AttIncList clips;
    int lastWritten;
  } cases[] = {{"no plane", {}, kSize - 1},
               {"one plane", clips, 6},
               // A damaged file's plane that is not a number cuts nothing.
               {"a plane of NaN",
                {new ClipPlaneInc(new CClipPlane(VERTEX3D(std::nanf(""), 0, 0), VERTEX3D(), 1.0f), moved)},
                kSize - 1}};
  for (const auto& c : cases) {
    ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(0, c.clips, nullptr, nullptr);
    ASSERT_GE(g->CreateShader(), 0);
    FloatTarget target(kSize, kSize, 4);
    target.Bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    g->UpdateGlobalState(scene.state);
    g->UpdateMaterialState(&scene.material);
    ASSERT_EQ(g->BeginPass(), 0);
    g->SetWorldMatrix(MATH_LIB::Matrixd());
    QuadScene::DrawQuad(0.0f);
    g->EndPass();
    target.ReadBack();
    for (int x = 0; x < kSize; ++x)
      EXPECT_EQ(target.Pixel(1, x, kSize / 2)[3], x <= c.lastWritten ? 1.0f : 0.0f) << c.what << ", column " << x;
  }
}

TEST(GBufferEffect, TheMaterialChannelWritesTheSurfaceColour) {
  TIRVANE_REQUIRE_GL();
  QuadScene scene(4);
  scene.material.m_Color[0] = 0.25f;
  scene.material.m_Color[3] = 0.5f;
  ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(Bit::kMatChannel, {}, nullptr, nullptr);
  ASSERT_GE(g->CreateShader(), 0);
  FloatTarget target(4, 4, 1);
  g->UpdateGlobalState(scene.state);
  g->UpdateMaterialState(&scene.material);
  g->BeginPass();
  g->SetWorldMatrix(MATH_LIB::Matrixd());
  QuadScene::DrawQuad(0.0f);
  g->EndPass();
  target.ReadBack();
  const float* px = target.Pixel(0, 2, 2);
  EXPECT_FLOAT_EQ(px[0], 0.25f);
  EXPECT_FLOAT_EQ(px[1], 1.0f);
  EXPECT_FLOAT_EQ(px[3], 0.5f);
}

TEST(ShadowEffect, WaterAndCasterAlphaBelowTheTestLeaveNoDepth) {
  TIRVANE_REQUIRE_GL();
  QuadScene scene(4);
  scene.state.m_Shadow.m_LightView = scene.state.GetViewMatrix();
  scene.state.m_Shadow.m_LightProjection = scene.state.GetProjectionMatrix();
  ref_pointer<CShaderGenSM> s = new CShaderGenSM(0, nullptr, {}, nullptr);
  ASSERT_GE(s->CreateShader(), 0);
  struct Case {
    uint32_t features;
    float alpha;
    bool casts;
  };
  const Case cases[] = {{0, 1.0f, true},
                        {MaterialFeature::kWater, 1.0f, false},
                        {MaterialFeature::kTransparent, 0.4f, false},
                        {MaterialFeature::kTransparent, 0.6f, true}};
  for (const Case& c : cases) {
    FloatTarget target(4, 4, 1);
    SGAdvanceMaterial material;
    material.m_FeatureMask = c.features;
    material.m_Color[3] = c.alpha;
    s->UpdateGlobalState(scene.state);
    s->UpdateMaterialState(&material);
    s->BeginPass();
    s->SetWorldMatrix(MATH_LIB::Matrixd());
    QuadScene::DrawQuad(0.0f);
    s->EndPass();
    target.ReadBack();
    EXPECT_EQ(target.Pixel(0, 2, 2)[0], c.casts ? 1.0f : 0.0f) << c.features << " " << c.alpha;
  }
}

TEST(TransparentEffect, FadedSurfacesAreOpaqueAndFaintOnesDiscarded) {
  TIRVANE_REQUIRE_GL();
  QuadScene scene(4);
  ref_pointer<CShaderTransForward> t = new CShaderTransForward(0, {}, nullptr, nullptr);
  ASSERT_GE(t->CreateShader(), 0);
  struct Case {
    float alpha;
    bool fade;
    float expectAlpha;
  };
  for (const Case& c : {Case{0.1f, false, 0.0f}, Case{0.5f, false, 0.5f}, Case{0.05f, true, 1.0f}}) {
    FloatTarget target(4, 4, 1);
    scene.material.m_Color[3] = c.alpha;
    t->UpdateGlobalState(scene.state);
    t->UpdateMaterialState(&scene.material);
    t->UpdateFadeOut(c.fade);
    t->BeginPass();
    t->SetWorldMatrix(MATH_LIB::Matrixd());
    QuadScene::DrawQuad(0.0f);
    t->EndPass();
    target.ReadBack();
    EXPECT_FLOAT_EQ(target.Pixel(0, 2, 2)[3], c.expectAlpha) << c.alpha;
  }
}

// The sun variant reads the sky gradients of the rendering context: the
// sunset, night and day images sit on their samplers while the pass is set.
TEST(TransparentEffect, TheSunVariantBindsTheContextsSkyGradients) {
  CMemManager pages{testing_support::MakeTempSubdir("pages")};
  CGLContext context;
  ASSERT_EQ(context.CreateOffscreenContext(0, 0), 0);
  {
    ref_pointer<CShaderTransForward> t = new CShaderTransForward(Bit::kSunLight, {}, nullptr, &context);
    ASSERT_GE(t->CreateShader(), 0);
    TirvaneEngineAPI::IShaderState state;
    t->UpdateGlobalState(state);
    t->BeginPass();
    const std::pair<const char*, SharedImageId> cases[] = {{"SurfSamplerSkyTextureSunset", kImageSunsetSky},
                                                           {"SurfSamplerSkyTextureNight", kImageNightSky},
                                                           {"SurfSamplerSkyTextureDay", kImageDaySky}};
    for (const auto& [sampler, id] : cases) {
      const int unit = t->SamplerUnit(sampler);
      ASSERT_GE(unit, 0) << sampler;
      glActiveTexture(GL_TEXTURE0 + unit);
      GLint bound = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      ASSERT_NE(context.GetSharedImage(id), nullptr);
      EXPECT_EQ(static_cast<GLuint>(bound), context.GetSharedImage(id)->GetID()) << sampler;
    }
    glActiveTexture(GL_TEXTURE0);
    t->EndPass();
  }
  context.DestoryContextAndMembers();
  testing_support::GlTestContext restore;
}

// ---- the variant cache ---------------------------------------------------------
class ShaderManagerTest : public ::testing::Test {
 protected:
  CGLContext m_Context;
  ref_pointer<CShaderManager> m_Manager = new CShaderManager(&m_Context);
  TirvaneEngineAPI::IShaderState m_State;
};

TEST_F(ShaderManagerTest, RequestsShareVariantsPerKeyAndClipList) {
  TIRVANE_REQUIRE_GL();
  EXPECT_TRUE(m_Manager->EffectsOn()) << "on from the start";
  m_Manager->SetEffectsOn(false);
  EXPECT_EQ(m_Manager->GetForwardShader(11, Bit::kDiffuseMap, {}, m_State), nullptr);  // effects off
  m_Manager->SetEffectsOn(true);
  IShaderForward* a = m_Manager->GetForwardShader(11, Bit::kDiffuseMap, {}, m_State);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(m_Manager->GetForwardShader(11, Bit::kDiffuseMap, {}, m_State), a);
  EXPECT_NE(m_Manager->GetForwardShader(1, Bit::kDiffuseMap, {}, m_State), a);
  EXPECT_EQ(m_Manager->GetForwardShader(5, Bit::kDiffuseMap, {}, m_State), nullptr);
  EXPECT_EQ(m_Manager->GetShaderCache().count(CShaderManager::Key(a->GetMask(), 11)), 1u);
  // The shadow variant of a geometry variant keeps only 0x1, 0x100, 0x40000.
  CShaderGBuffer wide(0x40023, {}, nullptr, nullptr);
  IShaderForward* shadow = m_Manager->GetShaderGenSMForShader(&wide, m_State);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetMask(), 0x40001u);
  EXPECT_EQ(m_Manager->GetShaderGenSMForShader(nullptr, m_State), nullptr);
  CShaderGenSM* fromState = m_Manager->GetShaderGenSM(0x40001, m_State);
  ASSERT_NE(fromState, nullptr);
  EXPECT_EQ(fromState->GetMask(), StateFromGStateLState(m_State, 0x40001));
  EXPECT_EQ(m_Manager->GetShaderGenSM(0x40001, m_State), fromState);
  EXPECT_EQ(m_Manager->GetShaderGenSMForShader(&wide, m_State), shadow);
  EXPECT_EQ(m_Manager->GetShaderCount(), 4);  // the shadow variants count too
  // Other notices keep the caches, the full reset empties the geometry one.
  m_Manager->OnChange(0x4);
  EXPECT_EQ(m_Manager->GetShaderCount(), 4);
  ref_pointer<IShaderForward> held = a;
  m_Manager->OnChange(0xFFFFFFFFu);
  EXPECT_EQ(m_Manager->GetShaderCount(), 0);
  IShaderForward* again = m_Manager->GetForwardShader(11, Bit::kDiffuseMap, {}, m_State);
  EXPECT_NE(again, held.get());
  // Full-screen kinds are made on first request and kept; unknown kinds none.
  IShaderFx* dof = m_Manager->GetPostShader(9, 3);
  ASSERT_NE(dof, nullptr);
  EXPECT_TRUE(dof->IsBuilt());
  EXPECT_EQ(m_Manager->GetPostShader(9, 3), dof);
  EXPECT_EQ(m_Manager->GetPostShader(99, 0), nullptr);
}

TEST_F(ShaderManagerTest, FailedBuildsStayCachedAndTheCacheIsBounded) {
  TIRVANE_REQUIRE_GL();
  m_Manager->SetEffectsOn(true);
  IShaderForward* variant = m_Manager->GetForwardShader(11, 0, {}, m_State);
  auto* fx = dynamic_cast<CShaderGBuffer*>(variant);
  ASSERT_NE(fx, nullptr);
  EXPECT_LT(fx->BuildShader("not an effect {"), 0);
  EXPECT_FALSE(fx->IsBuilt());
  EXPECT_EQ(m_Manager->GetForwardShader(11, 0, {}, m_State), variant);  // no retry per request
  m_Manager->SetGeometryLimit(2);
  m_Manager->GetForwardShader(1, 0, {}, m_State);
  EXPECT_EQ(m_Manager->GetShaderCount(), 2);
  m_Manager->GetForwardShader(11, Bit::kSpecular, {}, m_State);
  EXPECT_EQ(m_Manager->GetShaderCount(), 1);  // emptied past the limit, then the new one
}

}  // namespace

// Programs of a GL context that is gone are neither used nor deleted in the
// next one; the manager builds its variants anew there.
TEST_F(ShaderManagerTest, ANewGLContextGetsNewVariantsAndNoStalePrograms) {
  TIRVANE_REQUIRE_GL();
  m_Manager->SetEffectsOn(true);
  ref_pointer<IShaderForward> held = m_Manager->GetForwardShader(11, Bit::kDiffuseMap, {}, m_State);
  auto* old = dynamic_cast<CShaderGBuffer*>(held.get());
  ASSERT_TRUE(old && old->GetPass(0));
  const GLuint oldProgram = old->GetPass(0)->program;
  {
    testing_support::OtherGlTestContext other;
    ASSERT_TRUE(other.IsCurrent()) << other.Error();
    // The new context's programs take the old numbers.
    std::vector<GLuint> occupants;
    while (occupants.empty() || occupants.back() < oldProgram) occupants.push_back(glCreateProgram());
    EXPECT_LT(held->BeginPass(), 0) << "a stale program is never made current";
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    held->EndPass();
    IShaderForward* fresh = m_Manager->GetForwardShader(11, Bit::kDiffuseMap, {}, m_State);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, held.get());
    EXPECT_GE(fresh->BeginPass(), 0);
    fresh->EndPass();
    held = nullptr;
    for (GLuint name : occupants) EXPECT_TRUE(glIsProgram(name)) << "a stale variant deletes nothing of the new context";
    for (GLuint name : occupants) glDeleteProgram(name);
    m_Manager->OnChange(0xFFFFFFFFu);  // the new context's variants go while it is current
  }
}

// A material texture built in a GL context that is gone is made anew when an
// effect of the current context binds it.
TEST(GeometryEffectTextures, ATextureOfAnEarlierContextIsMadeAnewWhenBound) {
  TIRVANE_REQUIRE_GL();
  CMemManager pages{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true);
  ASSERT_EQ(texture->GetTextureMap()->AllocByInternalFormat(GL_RGBA8, 2, 2), S_OK);
  texture->BuildGLTextureObj();
  ASSERT_NE(texture->GetID(), 0u);
  SGAdvanceMaterial material;
  material.SetComponentTex(texture.get(), CM_DIFFUSE_TEXTURE);
  testing_support::OtherGlTestContext other;
  ASSERT_TRUE(other.IsCurrent()) << other.Error();
  ref_pointer<CShaderGBuffer> g = new CShaderGBuffer(Bit::kDiffuseMap, {}, nullptr, nullptr);
  ASSERT_GE(g->CreateShader(), 0);
  g->UpdateMaterialState(&material);
  ASSERT_GE(g->BeginPass(), 0);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(g->SamplerUnit("gColorSampler")));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glActiveTexture(GL_TEXTURE0);
  g->EndPass();
  EXPECT_NE(bound, 0);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->GetID());
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(bound)));
}
