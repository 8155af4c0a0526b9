#pragma once
// The five material presets the scene hands out: back to defaults, adjust
// by an amount, plain bumped diffuse, bump strength only, and a complete
// highlight, opacity, reflection and glass look.
//
// Selection words of the first two: 0x80 the highlight exponent, 0x40 the
// highlight colour, 0x20 the opacity, 0x10 the self-illumination.

#include "api/MaterialTemplate.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/math/VertexTypes.h"

class SGTextureManager;

namespace material_templates {
constexpr int kShininess = 0x80;
constexpr int kSpecular = 0x40;
constexpr int kOpacity = 0x20;
constexpr int kSelfIllum = 0x10;
// 0.27 r + 0.67 g + 0.06 b in double precision; a colour is in use above 0.
float WeightedSum(float r, float g, float b);
}  // namespace material_templates

class MaterialTemplateToDefault : public TirvaneEngineAPI::MaterialTemplate {
 public:
  explicit MaterialTemplateToDefault(int selection) : m_nSelection(selection) {}
  bool ApplyToMaterial(SGAdvanceMaterial& material) override;
  int m_nSelection;
};

class MaterialTemplateAdjust : public TirvaneEngineAPI::MaterialTemplate {
 public:
  MaterialTemplateAdjust(int selection, float amount) : m_nSelection(selection), m_fAmount(amount) {}
  bool ApplyToMaterial(SGAdvanceMaterial& material) override;
  int m_nSelection;
  float m_fAmount;
};

// What the two bump presets share: the strength, the normal maps derived
// so far and the scene's texture manager.
class MaterialTemplateBumpBase : public TirvaneEngineAPI::MaterialTemplate {
 public:
  MaterialTemplateBumpBase(float strength, SGTextureManager* textures) : m_fBump(strength), m_pTextures(textures) {}
  TirvaneEngineAPI::NormalMapCache m_NormalMaps;
  float m_fBump;
  SGTextureManager* m_pTextures;  // not owned

 protected:
  bool ApplyBump(SGAdvanceMaterial& material) { return ApplyDiffuseBump(material, &m_fBump, m_NormalMaps, m_pTextures); }
};

class MaterialTemplateDiffBump : public MaterialTemplateBumpBase {
 public:
  using MaterialTemplateBumpBase::MaterialTemplateBumpBase;
  // Clears the texture, highlight, reflection and glass bits (but the
  // diffuse texture and transparency), blacks the highlight colour, then
  // the diffuse bump.
  bool ApplyToMaterial(SGAdvanceMaterial& material) override;
};

class MaterialTemplateBumpAdjust : public MaterialTemplateBumpBase {
 public:
  using MaterialTemplateBumpBase::MaterialTemplateBumpBase;
  // The diffuse bump alone.
  bool ApplyToMaterial(SGAdvanceMaterial& material) override { return ApplyBump(material); }
};

class MaterialTemplateHLBump : public TirvaneEngineAPI::MaterialTemplate {
 public:
  // A negative opacity keeps the material's; a refraction x of -1 keeps its
  // refraction values.
  MaterialTemplateHLBump(float shininess, PixelFloat specular, float bump, bool envReflection, bool planeReflection,
                         bool glass, float opacity, VERTEX3D refraction, SGTextureManager* textures);
  bool ApplyToMaterial(SGAdvanceMaterial& material) override;
  VERTEX3D m_Refraction;
  float m_fOpacity;
  TirvaneEngineAPI::NormalMapCache m_NormalMaps;
  float m_fBump;
  float m_fShininess;
  PixelFloat m_Specular;
  bool m_bEnvReflection;
  bool m_bPlaneReflection;
  bool m_bGlass;
  SGTextureManager* m_pTextures;  // not owned
};
