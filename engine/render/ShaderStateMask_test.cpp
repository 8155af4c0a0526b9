// The shader-state mask: material part, local part and the global bits of
// the frame's render state.

#include <gtest/gtest.h>

#include "render/IShaderState.h"
#include "render/ShaderStateMask.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace ShaderStateBit;
using TirvaneEngineAPI::IShaderState;

namespace {

class FixedBands : public ITexListAniDriver {
 public:
  explicit FixedBands(unsigned long bands) : m_bands(bands) {}
  std::map<ComponentMask, ref_pointer<SGTextureImage>> QueryCurrentTexture(VERTEX3D, VERTEX3D, VERTEX3D,
                                                                           float) override {
    return {};
  }
  std::vector<ref_pointer<SGTextureImage>> QueryAllTextures() override { return {}; }
  unsigned long QueryActivedBands() override { return m_bands; }

 private:
  unsigned long m_bands;
};

// A material with no feature bits and black colours: its material part is 0.
ref_pointer<SGAdvanceMaterial> Plain() {
  ref_pointer<SGAdvanceMaterial> m = new SGAdvanceMaterial();
  m->m_FeatureMask = 0;
  m->m_SpecularColor = PixelFloat(0, 0, 0, 1);
  return m;
}

TEST(ShaderStateMask, MaterialPartFromTheMaterialSwitches) {
  struct Case {
    const char* what;
    void (*set)(SGAdvanceMaterial&);
    uint32_t expected;
  };
  const Case cases[] = {
      {"nothing", [](SGAdvanceMaterial&) {}, 0},
      {"diffuse texture", [](SGAdvanceMaterial& m) { m.m_FeatureMask = MaterialFeature::kDiffuseTexture; }, kDiffuseMap},
      {"diffuse band of the texture list", [](SGAdvanceMaterial& m) { m.m_TexListDriver = new FixedBands(2); },
       kDiffuseMap},
      {"self-illumination band", [](SGAdvanceMaterial& m) { m.m_TexListDriver = new FixedBands(8); }, kSelfIllumMap},
      {"self-illumination texture",
       [](SGAdvanceMaterial& m) { m.m_FeatureMask = MaterialFeature::kSelfIllumTexture; }, kSelfIllumMap},
      {"self-illumination colour with intensity",
       [](SGAdvanceMaterial& m) {
         m.m_SelfIllumColor[0] = 1.0f;
         m.m_SelfIllumIntensity = 0.5f;
       },
       kSelfIllumColor},
      {"self-illumination colour with intensity 0",
       [](SGAdvanceMaterial& m) {
         m.m_SelfIllumColor[1] = 1.0f;
         m.m_SelfIllumIntensity = 0.0f;
       },
       0},
      {"normal map, bump mode 0", [](SGAdvanceMaterial& m) { m.m_FeatureMask = MaterialFeature::kNormalMap; },
       kNormalMap},
      {"normal map, bump mode 2",
       [](SGAdvanceMaterial& m) {
         m.m_FeatureMask = MaterialFeature::kNormalMap;
         m.m_BumpMode = BUMP_HEIGHT_MAP;
       },
       kNormalMap},
      {"normal map, bump mode 3",
       [](SGAdvanceMaterial& m) {
         m.m_FeatureMask = MaterialFeature::kNormalMap;
         m.m_BumpMode = static_cast<BumpMapMode>(3);
       },
       0},
      {"grey specular 0.0499", [](SGAdvanceMaterial& m) { m.m_SpecularColor = PixelFloat(0.0499f, 0.0499f, 0.0499f, 1); },
       0},
      {"grey specular 0.05", [](SGAdvanceMaterial& m) { m.m_SpecularColor = PixelFloat(0.05f, 0.05f, 0.05f, 1); },
       kSpecular},
      {"environment, plane reflection, water",
       [](SGAdvanceMaterial& m) {
         m.m_FeatureMask = MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection | MaterialFeature::kWater;
       },
       kEnvMap | kReflectPlane | kWaterWave},
      {"transparency is no mask bit", [](SGAdvanceMaterial& m) { m.m_FeatureMask = MaterialFeature::kTransparent; }, 0},
  };
  for (const Case& c : cases) {
    ref_pointer<SGAdvanceMaterial> m = Plain();
    c.set(*m);
    EXPECT_EQ(StateFromMaterial(m.get()), c.expected) << c.what;
  }
  EXPECT_EQ(StateFromMaterial(nullptr), 0u);
  EXPECT_EQ(AllMaterialState(), 765u);
  // A new material: default specular (white) computes highlights.
  ref_pointer<SGAdvanceMaterial> fresh = new SGAdvanceMaterial();
  EXPECT_EQ(StateFromMaterial(fresh.get()) & ~AllMaterialState(), 0u);
}

struct LocalInputs {
  SGAdvanceMaterial* material = nullptr;
  CIncData* animation = nullptr;
  BakeInfo* bake = nullptr;
  bool faceCamera = false;
};

SGLocalState MakeLocal(const LocalInputs& in, SGLocalState::ClipList clips = {}) {
  return SGLocalState(in.material, nullptr, nullptr, clips, in.animation, false, false, in.bake, in.faceCamera, false,
                      false, 0.0f, false);
}

TEST(ShaderStateMask, LocalPartAddsInstanceBitsOnlyWithAMaterial) {
  ref_pointer<SGAdvanceMaterial> material = Plain();
  material->m_FeatureMask = MaterialFeature::kDiffuseTexture;
  ref_pointer<CIncData> wind = new CIncAniDatas();
  ref_pointer<BakeInfo> lightmap = new BakeInfo({}, 3, BAKE_INFO_LIGHTMAP);
  lightmap->m_Lightmap = new SGTextureImage(true);
  ref_pointer<BakeInfo> colours = new BakeInfo({}, 3, BAKE_INFO_VERTEX_COLOR);
  ref_pointer<BakeInfo> noColours = new BakeInfo({}, 0, BAKE_INFO_VERTEX_COLOR);

  struct Case {
    const char* what;
    LocalInputs in;
    uint32_t mask;
  };
  const Case cases[] = {
      {"no material, billboard, animated, lightmapped", {nullptr, wind.get(), lightmap.get(), true}, 0},
      {"material only", {material.get()}, kDiffuseMap},
      {"billboard", {material.get(), nullptr, nullptr, true}, kDiffuseMap | kFaceCamera},
      {"wind", {material.get(), wind.get()}, kDiffuseMap | kWindAnimated},
      {"lightmap texture", {material.get(), nullptr, lightmap.get()}, kDiffuseMap | kLightMap},
      {"vertex colours", {material.get(), nullptr, colours.get()}, kDiffuseMap | kVertexColor},
      {"vertex-colour record without colours", {material.get(), nullptr, noColours.get()}, kDiffuseMap},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeLocal(c.in).m_Mask, c.mask) << c.what;
}

TEST(ShaderStateMask, OpaqueUnlessTransparentWithAlphaBelowOne) {
  struct Case {
    uint32_t features;
    float alpha;
    bool opaque;
  };
  for (const Case& c : {Case{MaterialFeature::kTransparent, 1.0f, true}, Case{MaterialFeature::kTransparent, 0.99f, false},
                        Case{0, 0.5f, true}}) {
    ref_pointer<SGAdvanceMaterial> m = Plain();
    m->m_FeatureMask = c.features;
    m->m_Color[3] = c.alpha;
    EXPECT_EQ(MakeLocal({m.get()}).m_bOpaque, c.opaque) << c.alpha;
  }
  EXPECT_EQ(MakeLocal({}).m_bOpaque, 1) << "a missing material counts as opaque";
}

TEST(ShaderStateMask, GlobalPartFollowsTheRenderSwitches) {
  const uint32_t local = kDiffuseMap | kLightMap | kWindAnimated | kVertexColor;
  struct Case {
    const char* what;
    void (*set)(IShaderState&);
    uint32_t expected;
  };
  const uint32_t base = kDiffuseMap | kSunLight | kShadowMap;  // sun and shadow maps are on after a reset
  const Case cases[] = {
      {"reset state", [](IShaderState&) {}, base},
      {"light map on", [](IShaderState& s) { s.m_Switches.m_LightMap = 1; },
       base | kLightMap | kVertexColor | kBakedVertexColor},
      {"wind on", [](IShaderState& s) { s.m_Switches.m_Wind = 1; }, base | kWindAnimated},
      {"soft shadows without the light map", [](IShaderState& s) { s.m_Switches.m_SoftShadow = 1; },
       base | kVertexColor},
      {"sun and shadow maps off",
       [](IShaderState& s) {
         s.m_Switches.m_Sun = 0;
         s.m_Switches.m_ShadowMap = 0;
       },
       kDiffuseMap},
      {"parallel projection, fog, clouds, G-buffer pass",
       [](IShaderState& s) {
         s.m_Switches.m_ParallelProjection = 1;
         s.m_Switches.m_FogDensity = 0.1f;
         s.m_Switches.m_CloudShadow = 1;
         s.m_PassMode = 2;
       },
       base | kParallelProj | kFog | kCloudShadow | kGBufferAANMDe},
  };
  for (const Case& c : cases) {
    IShaderState state;
    c.set(state);
    EXPECT_EQ(StateFromGStateLState(state, local), c.expected) << c.what;
  }
}

// The soft-shadow switch shares its bit with the vertex colours: with it on,
// every variant carries 0x1000000, but only geometry with baked colours reads
// them.
TEST(ShaderStateMask, SoftShadowsNeverMakeGeometryReadColoursItLacks) {
  IShaderState state;
  state.m_Switches.m_LightMap = 1;
  state.m_Switches.m_SoftShadow = 1;
  const uint32_t withColours = StateFromGStateLState(state, kDiffuseMap | kVertexColor);
  const uint32_t without = StateFromGStateLState(state, kDiffuseMap);
  EXPECT_TRUE(withColours & kVertexColor);
  EXPECT_TRUE(without & kVertexColor);
  EXPECT_TRUE(MaskReadsVertexColors(withColours));
  EXPECT_FALSE(MaskReadsVertexColors(without));
  EXPECT_NE(withColours, without) << "the two need different variants";
  EXPECT_EQ(withColours & kShadowMapVariant, without & kShadowMapVariant);
}

class SameWhenSamePlane : public IAttatchInc {
 public:
  explicit SameWhenSamePlane(int plane) : m_plane(plane) {}
  bool IsSame(IAttatchInc& other) override { return m_plane == static_cast<SameWhenSamePlane&>(other).m_plane; }
  Attatchment* GetAttatchment() override { return nullptr; }
  MATH_LIB::Matrixd GetMatrix() override { return {}; }

 private:
  int m_plane;
};

TEST(ShaderStateMask, LocalStatesCompareByWhatTheGraphGroupsOn) {
  ref_pointer<SGAdvanceMaterial> material = Plain();
  ref_pointer<CIncAniDatas> windA = new CIncAniDatas(), windB = new CIncAniDatas(), windC = new CIncAniDatas();
  windB->m_fPhase = 3.0f;  // the phase is per vertex in the wind buffer, not a grouping key
  windC->m_fRadius = 2.0f;
  SGLocalState::ClipList clips{new SameWhenSamePlane(1)};
  SGLocalState withClip = MakeLocal({material.get()}, clips);
  EXPECT_TRUE(withClip == MakeLocal({material.get()}, {new SameWhenSamePlane(1)}));
  EXPECT_FALSE(withClip == MakeLocal({material.get()}, {new SameWhenSamePlane(2)}));
  EXPECT_FALSE(withClip == MakeLocal({material.get()}));
  EXPECT_TRUE(MakeLocal({material.get(), windA.get()}) == MakeLocal({material.get(), windB.get()}));
  EXPECT_FALSE(MakeLocal({material.get(), windA.get()}) == MakeLocal({material.get(), windC.get()}));
  EXPECT_FALSE(MakeLocal({material.get(), windA.get()}) == MakeLocal({material.get()}));
  EXPECT_TRUE(MakeLocal({material.get()}) == MakeLocal({material.get()}));
  EXPECT_FALSE(MakeLocal({material.get()}) == MakeLocal({Plain().get()}));
}

TEST(ShaderStateMask, LocalStateTakesOverTheClipPlanes) {
  SGLocalState::ClipList clips{new SameWhenSamePlane(1), new SameWhenSamePlane(2)};
  ref_pointer<SGAdvanceMaterial> material = Plain();
  SGLocalState state(material.get(), nullptr, nullptr, clips, nullptr, false, false, nullptr, false, false, false,
                     0.0f, false);
  EXPECT_TRUE(clips.empty());
  EXPECT_EQ(state.m_Clips.size(), 2u);
}

}  // namespace
