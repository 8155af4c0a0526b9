#pragma once
// Surface material of a node: colours, highlight, Fresnel terms, bump
// settings and the diffuse, self-illumination and normal-map texture slots.
//
// The feature mask tells the renderer which parts are in use (MaterialFeature
// bits); SetComponentTex keeps the texture bits in step with the slots.

#include <string>

#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"
#include "scenegraph/materials/ITexListAniDriver.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "foundation/core/SGTypes.h"

class SGGeometryTri;

class SGAdvanceMaterial : public Refobj {
 public:
  SGAdvanceMaterial() = default;
  // Copies every value and texture slot (the slots share the textures).
  SGAdvanceMaterial(const SGAdvanceMaterial& other);
  SGAdvanceMaterial& operator=(const SGAdvanceMaterial& other);
  ~SGAdvanceMaterial() override = default;

  // A new material with the same values and texture slots. Every value is
  // copied whatever the mask (the callers' masks, 0 and 4, both need a full
  // copy to restore a material from).
  ref_pointer<SGAdvanceMaterial> clone(unsigned mask) const;

  // Puts the texture into the slot of ComponentMask bit 2, 8 or 256 and sets
  // that feature bit, or clears the bit when the texture is null; other
  // bits are ignored.
  void SetComponentTex(SGTextureImage* texture, unsigned bit);
  // The texture of slot 2, 8 or 256; null for other bits.
  SGTextureImage* GetComponentTex(unsigned bit) const;

  // Samples the asked components at a point of a triangle given by its
  // barycentric weights (x, y, z for the triangle's corners 0, 1, 2):
  //   1     the colour
  //   2     the diffuse texture at the diffuse UV (from the texture's 32 × 32
  //         preview; white without texture or UVs)
  //   8     the self-illumination texture (white without one)
  //   0x10  the self-illumination colour times the intensity (alpha kept)
  // Components of one group multiply (3 = texture × colour, 24 = texture ×
  // colour × intensity); when both groups are asked the self-illumination
  // colour is added to the diffuse one. E_FAIL without geometry or for a
  // triangle out of range.
  HRESULT SampleAdvMaterialBaryCoord(SGGeometryTri* geometry, PixelFloat& out, int triangle,
                                     VERTEX3D weights, unsigned mask) const;
  // Makes the previews that sampling reads (may page the textures in): the
  // bake calls it for every material before its parallel sampling.
  void PreparePreviews() const;

  // True when the self-illumination colour has weighted luminance
  // (0.27 r + 0.67 g + 0.06 b) above 0 and the texture or colour bit is on.
  bool IsEmission() const;
  // True when the opacity is below 1 and the transparency bit is on.
  bool IsTransparent() const;

  // Fields in declaration order.
  ref_pointer<SGTextureImage> m_DiffuseTex;
  ref_pointer<SGTextureImage> m_SelfIllumTex;
  ref_pointer<SGTextureImage> m_NormalMapTex;
  ref_pointer<ITexListAniDriver> m_TexListDriver;
  uint32_t m_FeatureMask = MaterialFeature::kDefault;
  float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // the fourth is the opacity
  float m_SelfIllumColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_SelfIllumIntensity = 0.0f;
  PixelFloat m_SpecularColor{1.0f, 1.0f, 1.0f, 1.0f};
  float m_Shininess = 1.0f;  // highlight exponent
  BumpMapMode m_BumpMode = BUMP_NONE;
  std::string m_Name = SGNames::kUnnamed;
  VERTEX3D m_Fresnel{1.333f, 1.0f, 1.0f};  // refraction index Ns, Pow, Limit
  float m_BumpStrength = 0.0f;

 private:
  ref_pointer<SGTextureImage>* Slot(unsigned bit);
  PixelFloat SampleDiffuse(SGGeometryTri& geometry, int triangle, const VERTEX3D& w, unsigned mask) const;
  PixelFloat SampleSelfIllum(SGGeometryTri& geometry, int triangle, const VERTEX3D& w, unsigned mask) const;
};
