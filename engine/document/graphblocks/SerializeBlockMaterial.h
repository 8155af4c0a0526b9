#pragma once
// Material group: id 23 in the material library and in older node and
// geometry blocks, 42 for the ground's material. Texture slots are stored as
// references by name into the scene's texture manager; an imposter
// material's views follow as group 1736 (SerializeBlockImposter.h).

#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

class SGTextureManager;

namespace FileSerializer {

class SceneBlockContext;

class CSerializeBlockMaterial : public CSerializeBlockGroup {
 public:
  // context may be null for a material saved under its own name (the ground).
  CSerializeBlockMaterial(SGAdvanceMaterial& material, SGTextureManager& textures,
                          SceneBlockContext* context = nullptr, short id = 23);

  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  // 1736: the stored views of an imposter material, read into a new driver.
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  ref_pointer<SGAdvanceMaterial> m_Material;
  SGTextureManager& m_Textures;
  SceneBlockContext* m_pContext;
  PixelFloat m_Color;
  PixelFloat m_SelfIllumColor;
  std::string m_Name;
};

}  // namespace FileSerializer
