// The material presets: what each does to a material, from the scene's
// factories.
#include <gtest/gtest.h>

#include "document/SceneData.h"
#include "document/templates/MaterialTemplates.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

namespace {

namespace MF = MaterialFeature;

class TemplateTest : public ::testing::Test {
 protected:
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  SGAdvanceMaterial m;
};

TEST_F(TemplateTest, AdjustAddsClampsAndKeepsTheBitsInStep) {
  m.m_Shininess = 4;
  EXPECT_FALSE(scene->NewMaterialTemplateAdjust(-10, 0x80)->ApplyToMaterial(m));
  EXPECT_EQ(m.m_Shininess, 1.0f);

  scene->NewMaterialTemplateAdjust(-0.25f, 0x20)->ApplyToMaterial(m);
  EXPECT_EQ(m.m_Color[3], 0.75f);
  EXPECT_TRUE(m.m_FeatureMask & MF::kTransparent);
  scene->NewMaterialTemplateAdjust(0.5f, 0x20)->ApplyToMaterial(m);
  EXPECT_EQ(m.m_Color[3], 1.0f);
  EXPECT_FALSE(m.m_FeatureMask & MF::kTransparent);

  scene->NewMaterialTemplateAdjust(0.5f, 0x10)->ApplyToMaterial(m);
  EXPECT_EQ(m.m_SelfIllumColor[0], 1.0f);
  EXPECT_EQ(m.m_SelfIllumColor[3], 1.0f);
  EXPECT_EQ(m.m_SelfIllumIntensity, 0.5f);
  EXPECT_TRUE(m.m_FeatureMask & MF::kSelfIllumColor);
  scene->NewMaterialTemplateAdjust(-0.5f, 0x10)->ApplyToMaterial(m);
  EXPECT_FALSE(m.m_FeatureMask & MF::kSelfIllumColor) << "a coloured glow of intensity 0 is off";

  m.m_SpecularColor = PixelFloat(0.1f, 0.1f, 0.1f, 0.5f);
  scene->NewMaterialTemplateAdjust(-0.1f, 0x40)->ApplyToMaterial(m);
  EXPECT_FALSE(m.m_FeatureMask & MF::kSpecular);
  EXPECT_EQ(m.m_SpecularColor.a, 0.5f);

  ref_pointer<TirvaneEngineAPI::MaterialTemplate> made = scene->NewMaterialTemplateAdjust(0.3f, 0x60);
  auto* adjust = dynamic_cast<MaterialTemplateAdjust*>(made.get());
  ASSERT_NE(adjust, nullptr);
  EXPECT_EQ(adjust->m_fAmount, 0.3f);
  EXPECT_EQ(adjust->m_nSelection, 0x60);
}

TEST_F(TemplateTest, ToDefaultResetsTheSelectedParts) {
  m.m_Shininess = 30;
  m.m_SpecularColor = PixelFloat(0, 0, 0, 0);
  m.m_FeatureMask = MF::kTransparent | MF::kSelfIllumColor;
  m.m_Color[3] = 0.4f;
  m.m_SelfIllumIntensity = 2;
  EXPECT_FALSE(scene->NewMaterialTemplateToDefault(0xF0)->ApplyToMaterial(m));
  EXPECT_EQ(m.m_Shininess, 4.0f);
  EXPECT_EQ(m.m_SpecularColor, PixelFloat(1, 1, 1, 1));
  EXPECT_EQ(m.m_Color[3], 1.0f);
  EXPECT_EQ(m.m_SelfIllumIntensity, 0.0f);
  EXPECT_EQ(m.m_FeatureMask, MF::kSpecular);
}

TEST_F(TemplateTest, HighlightBumpGivesTheWholeLook) {
  m.m_Shininess = 7;
  m.m_Color[3] = 0.6f;
  m.m_FeatureMask = MF::kSpecular | MF::kTransparent | MF::kWater | MF::kSelfIllumTexture | MF::kDiffuseTexture;
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> plain =
      scene->NewMaterialTemplateHLBump(50, PixelFloat(0, 0, 0, 1), 0, true, false, false, -1, VERTEX3D(-1, 2, 2));
  EXPECT_FALSE(plain->ApplyToMaterial(m)) << "the bump's answer: no normal map to clear";
  EXPECT_EQ(m.m_Shininess, 7.0f) << "a black highlight keeps the exponent";
  EXPECT_EQ(m.m_Color[3], 0.6f) << "a negative opacity keeps the material's";
  EXPECT_EQ(m.m_Fresnel, VERTEX3D(1.333f, 1, 1)) << "refraction x -1 keeps the refraction values";
  EXPECT_EQ(m.m_FeatureMask, MF::kTransparent | MF::kEnvReflection | MF::kDiffuseTexture);

  ref_pointer<TirvaneEngineAPI::MaterialTemplate> glass = scene->NewMaterialTemplateHLBump(
      80, PixelFloat(0.5f, 0.5f, 0.5f, 1), 0, false, true, true, 1.0f, VERTEX3D(1.5f, 5, 1));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(glass->ApplyToMaterial(m)) << "glass always asks for new coordinates";
  EXPECT_EQ(m.m_FeatureMask, MF::kTransparent | MF::kSpecular | MF::kPlaneReflection | MF::kWater);
  EXPECT_EQ(m.m_Color[1], 0.08f);
  EXPECT_EQ(m.m_Color[3], 0.3f);
  EXPECT_EQ(m.m_Shininess, 80.0f);
  EXPECT_EQ(m.m_SpecularColor, PixelFloat(1, 1, 1, 1));
  EXPECT_EQ(m.m_Fresnel, VERTEX3D(1.5f, 5, 1));
}

TEST_F(TemplateTest, DiffuseBumpClearsTheLookAndBumpAdjustOnlyTheBump) {
  m.m_FeatureMask = 0xFFF;
  scene->NewMaterialTemplateBumpAdjust(0)->ApplyToMaterial(m);
  EXPECT_EQ(m.m_FeatureMask, 0xFFFu & ~MF::kNormalMap);
  EXPECT_TRUE(scene->NewMaterialTemplateDiffBump(0)->ApplyToMaterial(m) == false);
  EXPECT_EQ(m.m_FeatureMask, MF::kDiffuseTexture | 0x1 | 0x4 | MF::kTransparent);
  EXPECT_EQ(m.m_SpecularColor, PixelFloat(0, 0, 0, 1));
}

}  // namespace
