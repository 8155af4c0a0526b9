#include "document/graphblocks/SerializeBlockMaterial.h"

#include <GL/glew.h>

#include "document/graphblocks/SceneBlockContext.h"
#include "document/graphblocks/SerializeBlockImposter.h"
#include "document/graphblocks/SerializeBlockTexture.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace FileSerializer {

namespace {

// Id 1721 of older files names a texture that nothing uses; it is read into
// this one slot and dropped.
ref_pointer<SGTextureImage>& UnusedTextureSlot() {
  static ref_pointer<SGTextureImage> slot;
  return slot;
}

// Written as 1731; nothing reads it. It keeps the last value a file gave.
int32_t g_MaterialPlaceholder = 0;

PixelFloat ToPixel(const float (&c)[4]) { return PixelFloat(c[0], c[1], c[2], c[3]); }

void FromPixel(const PixelFloat& p, float (&c)[4]) {
  c[0] = p.r;
  c[1] = p.g;
  c[2] = p.b;
  c[3] = p.a;
}

}  // namespace

CSerializeBlockMaterial::CSerializeBlockMaterial(SGAdvanceMaterial& material, SGTextureManager& textures,
                                                 SceneBlockContext* context, short id)
    : CSerializeBlockGroup(id), m_Material(&material), m_Textures(textures), m_pContext(context) {}

void CSerializeBlockMaterial::InitSubBlocks(bool saving) {
  SGAdvanceMaterial& m = *m_Material;
  m_Color = ToPixel(m.m_Color);
  m_SelfIllumColor = ToPixel(m.m_SelfIllumColor);
  m_Name = saving && m_pContext ? m_pContext->SavedName(&m) : m.m_Name;

  AddBlock(new CSerializeBlockTextureReference(1719, m.m_DiffuseTex, m_Textures, m_pContext), 1719);
  AddBlock(new CSerializeBlockTextureReference(1720, m.m_SelfIllumTex, m_Textures, m_pContext), 1720);
  if (!saving) AddBlock(new CSerializeBlockTextureReference(1721, UnusedTextureSlot(), m_Textures), 1721);
  AddBlock(new CSerializeBlockTextureReference(1722, m.m_NormalMapTex, m_Textures, m_pContext), 1722);
  AddBlock(m.m_FeatureMask, 1723);
  AddBlock(m_Color, 1724);
  AddBlock(m_SelfIllumColor, 1725);
  AddBlock(m.m_SelfIllumIntensity, 1726);
  AddBlock(m.m_SpecularColor, 1727);
  AddBlock(m.m_Shininess, 1728);
  AddBlock(m.m_BumpMode, 1729);
  AddBlock(m_Name, 1730, kMaxNameBytes);
  AddBlock(g_MaterialPlaceholder, 1731);
  AddBlock(m.m_BumpStrength, 1732);
  AddBlock(m.m_Fresnel.x, 1733);
  AddBlock(m.m_Fresnel.y, 1734);
  AddBlock(m.m_Fresnel.z, 1735);
  if (saving)
    if (auto* driver = dynamic_cast<CImposterTexAniDriver*>(m.m_TexListDriver.get()))
      AddBlock(new CSerializeBlockImposterViews(*driver, m_Textures, m_pContext), kImposterViewsBlockId);
}

CSerializeBlock* CSerializeBlockMaterial::CreateDynamicSubBlock(short id) {
  if (id != kImposterViewsBlockId) return nullptr;
  // A second views block of the same material adds to the same driver.
  auto* driver = dynamic_cast<CImposterTexAniDriver*>(m_Material->m_TexListDriver.get());
  if (driver == nullptr) {
    driver = new CImposterTexAniDriver();
    m_Material->m_TexListDriver = driver;
  }
  return new CSerializeBlockImposterViews(*driver, m_Textures, m_pContext);
}

void CSerializeBlockMaterial::Load(IFile* file) {
  CSerializeBlockGroup::Load(file);
  SGAdvanceMaterial& m = *m_Material;
  FromPixel(m_Color, m.m_Color);
  FromPixel(m_SelfIllumColor, m.m_SelfIllumColor);
  m.m_Name = m_Name;
}

}  // namespace FileSerializer
