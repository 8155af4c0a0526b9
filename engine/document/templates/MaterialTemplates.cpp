#include "document/templates/MaterialTemplates.h"

#include <algorithm>
#include <cmath>

#include "document/SceneData.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

namespace MF = MaterialFeature;
using namespace material_templates;

namespace {

void SetBit(SGAdvanceMaterial& m, uint32_t bit, bool on) {
  if (on) {
    m.m_FeatureMask |= bit;
  } else {
    m.m_FeatureMask &= ~bit;
  }
}

bool InUse(const PixelFloat& c) { return WeightedSum(c.r, c.g, c.b) > 0.0f; }

}  // namespace

float material_templates::WeightedSum(float r, float g, float b) {
  return static_cast<float>(0.27 * r + 0.67 * g + 0.06 * b);
}

bool MaterialTemplateToDefault::ApplyToMaterial(SGAdvanceMaterial& m) {
  if (m_nSelection & kShininess) m.m_Shininess = 4.0f;
  if (m_nSelection & kSpecular) {
    m.m_SpecularColor = PixelFloat(1.0f, 1.0f, 1.0f, 1.0f);
    SetBit(m, MF::kSpecular, true);
  }
  if (m_nSelection & kOpacity) {
    SetBit(m, MF::kTransparent, false);
    m.m_Color[3] = 1.0f;
  }
  if (m_nSelection & kSelfIllum) {
    m.m_SelfIllumIntensity = 0.0f;
    SetBit(m, MF::kSelfIllumColor, false);
  }
  return false;
}

bool MaterialTemplateAdjust::ApplyToMaterial(SGAdvanceMaterial& m) {
  const float a = m_fAmount;
  if (m_nSelection & kShininess) m.m_Shininess = std::max(m.m_Shininess + a, 1.0f);
  if (m_nSelection & kSpecular) {
    m.m_SpecularColor.r += a;
    m.m_SpecularColor.g += a;
    m.m_SpecularColor.b += a;
    SetBit(m, MF::kSpecular, InUse(m.m_SpecularColor));
  }
  if (m_nSelection & kOpacity) {
    m.m_Color[3] = std::clamp(m.m_Color[3] + a, 0.0f, 1.0f);
    SetBit(m, MF::kTransparent, m.m_Color[3] < 1.0f);
  }
  if (m_nSelection & kSelfIllum) {
    if (!(m.m_FeatureMask & MF::kSelfIllumColor)) m.m_SelfIllumIntensity = 0.0f;
    m.m_SelfIllumIntensity += a;
    const float* c = m.m_SelfIllumColor;
    if (WeightedSum(c[0], c[1], c[2]) > 0.0f) {
      SetBit(m, MF::kSelfIllumColor, m.m_SelfIllumIntensity > 0.0f);
    } else if (m.m_SelfIllumIntensity > 0.0f) {
      std::fill(m.m_SelfIllumColor, m.m_SelfIllumColor + 4, 1.0f);
      SetBit(m, MF::kSelfIllumColor, true);
    } else {
      SetBit(m, MF::kSelfIllumColor, false);
    }
  }
  return false;
}

bool MaterialTemplateDiffBump::ApplyToMaterial(SGAdvanceMaterial& m) {
  m.m_FeatureMask &= ~0xED8u;
  m.m_SpecularColor = PixelFloat(0.0f, 0.0f, 0.0f, 1.0f);
  return ApplyBump(m);
}

MaterialTemplateHLBump::MaterialTemplateHLBump(float shininess, PixelFloat specular, float bump, bool envReflection,
                                               bool planeReflection, bool glass, float opacity, VERTEX3D refraction,
                                               SGTextureManager* textures)
    : m_Refraction(refraction),
      m_fOpacity(opacity),
      m_fBump(bump),
      m_fShininess(shininess),
      m_Specular(specular),
      m_bEnvReflection(envReflection),
      m_bPlaneReflection(planeReflection),
      m_bGlass(glass),
      m_pTextures(textures) {}

bool MaterialTemplateHLBump::ApplyToMaterial(SGAdvanceMaterial& m) {
  m.m_FeatureMask &= ~0xE98u;
  if (m_fOpacity >= 0.0f) {
    m.m_Color[3] = m_fOpacity;
    SetBit(m, MF::kTransparent, m_fOpacity < 1.0f);
  }
  if (InUse(m_Specular)) {
    SetBit(m, MF::kSpecular, true);
    m.m_Shininess = m_fShininess;
    m.m_SpecularColor = m_Specular;
  } else {
    SetBit(m, MF::kSpecular, false);
  }
  SetBit(m, MF::kEnvReflection, m_bEnvReflection);
  SetBit(m, MF::kPlaneReflection, m_bPlaneReflection);
  bool result = ApplyDiffuseBump(m, &m_fBump, m_NormalMaps, m_pTextures);
  if (m_bGlass) {
    SetBit(m, MF::kDiffuseTexture, false);
    m.m_FeatureMask |= MF::kWater | MF::kTransparent;
    m.m_Color[0] = 0.0f;
    m.m_Color[1] = 0.08f;
    m.m_Color[2] = 0.08f;
    m.m_Color[3] = 0.3f;
    m.m_SpecularColor = PixelFloat(1.0f, 1.0f, 1.0f, 1.0f);
    result = true;
  }
  if (!(m_Refraction.x == -1.0f)) m.m_Fresnel = m_Refraction;
  return result;
}

// ---- the scene's factories ----------------------------------------------------------------

ref_pointer<TirvaneEngineAPI::MaterialTemplate> SceneData::NewMaterialTemplateDiffBump(float strength) {
  return new (std::nothrow) MaterialTemplateDiffBump(strength, GetTextureManager());
}

ref_pointer<TirvaneEngineAPI::MaterialTemplate> SceneData::NewMaterialTemplateBumpAdjust(float strength) {
  return new (std::nothrow) MaterialTemplateBumpAdjust(strength, GetTextureManager());
}

ref_pointer<TirvaneEngineAPI::MaterialTemplate> SceneData::NewMaterialTemplateHLBump(
    float shininess, PixelFloat specular, float bump, bool envReflection, bool planeReflection, bool glass,
    float opacity, VERTEX3D refraction) {
  return new (std::nothrow) MaterialTemplateHLBump(shininess, specular, bump, envReflection, planeReflection, glass,
                                                   opacity, refraction, GetTextureManager());
}

ref_pointer<TirvaneEngineAPI::MaterialTemplate> SceneData::NewMaterialTemplateAdjust(float amount, int selection) {
  return new (std::nothrow) MaterialTemplateAdjust(selection, amount);
}

ref_pointer<TirvaneEngineAPI::MaterialTemplate> SceneData::NewMaterialTemplateToDefault(int selection) {
  return new (std::nothrow) MaterialTemplateToDefault(selection);
}
