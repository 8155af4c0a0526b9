#include "scenegraph/materials/SGAdvanceMaterial.h"

#include "scenegraph/geometry/SGGeometry.h"

namespace {

// Diffuse UV at the weighted point, or false when the geometry has none
// for that triangle.
bool DiffuseUV(SGGeometryTri& geometry, int triangle, const VERTEX3D& w, float& u, float& v) {
  const int uvCount = geometry.DiffuseCoordCount();
  const VERTEX2D* uv = geometry.DiffuseCoordBuffer();
  if (uv == nullptr) return false;
  const float weight[3] = {w.x, w.y, w.z};
  u = v = 0.0f;
  for (int corner = 0; corner < 3; ++corner) {
    const uint32_t index = geometry.Index(static_cast<unsigned>(triangle * 3 + corner));
    if (static_cast<int64_t>(index) >= uvCount) return false;
    u += weight[corner] * uv[index].x;
    v += weight[corner] * uv[index].y;
  }
  return true;
}

PixelFloat SampleTexture(SGTextureImage* texture, SGGeometryTri& geometry, int triangle, const VERTEX3D& w) {
  float u = 0.0f, v = 0.0f;
  if (texture == nullptr || !DiffuseUV(geometry, triangle, w, u, v)) return PixelFloat(1, 1, 1, 1);
  return texture->SamplePreview(u, v);
}

PixelFloat FromArray(const float c[4]) { return PixelFloat(c[0], c[1], c[2], c[3]); }

}  // namespace

SGAdvanceMaterial::SGAdvanceMaterial(const SGAdvanceMaterial& other) : Refobj() { *this = other; }

SGAdvanceMaterial& SGAdvanceMaterial::operator=(const SGAdvanceMaterial& other) {
  if (this == &other) return *this;
  m_DiffuseTex = other.m_DiffuseTex;
  m_SelfIllumTex = other.m_SelfIllumTex;
  m_NormalMapTex = other.m_NormalMapTex;
  m_TexListDriver = other.m_TexListDriver;
  m_FeatureMask = other.m_FeatureMask;
  for (int i = 0; i < 4; ++i) {
    m_Color[i] = other.m_Color[i];
    m_SelfIllumColor[i] = other.m_SelfIllumColor[i];
  }
  m_SelfIllumIntensity = other.m_SelfIllumIntensity;
  m_SpecularColor = other.m_SpecularColor;
  m_Shininess = other.m_Shininess;
  m_BumpMode = other.m_BumpMode;
  m_Name = other.m_Name;
  m_Fresnel = other.m_Fresnel;
  m_BumpStrength = other.m_BumpStrength;
  return *this;
}

void SGAdvanceMaterial::PreparePreviews() const {
  for (SGTextureImage* texture : {m_DiffuseTex.get(), m_SelfIllumTex.get()})
    if (texture) texture->PreparePreview();
}

ref_pointer<SGAdvanceMaterial> SGAdvanceMaterial::clone(unsigned) const {
  return ref_pointer<SGAdvanceMaterial>(new SGAdvanceMaterial(*this));
}

ref_pointer<SGTextureImage>* SGAdvanceMaterial::Slot(unsigned bit) {
  switch (bit) {
    case CM_DIFFUSE_TEXTURE: return &m_DiffuseTex;
    case CM_SELFILLUM_TEXTURE: return &m_SelfIllumTex;
    case CM_NORMAL_MAP: return &m_NormalMapTex;
    default: return nullptr;
  }
}

void SGAdvanceMaterial::SetComponentTex(SGTextureImage* texture, unsigned bit) {
  ref_pointer<SGTextureImage>* slot = Slot(bit);
  if (slot == nullptr) return;
  *slot = texture;
  // The slot bits are the feature bits of the same value.
  if (texture != nullptr) {
    m_FeatureMask |= bit;
  } else {
    m_FeatureMask &= ~bit;
  }
}

SGTextureImage* SGAdvanceMaterial::GetComponentTex(unsigned bit) const {
  ref_pointer<SGTextureImage>* slot = const_cast<SGAdvanceMaterial*>(this)->Slot(bit);
  return slot != nullptr ? slot->get() : nullptr;
}

PixelFloat SGAdvanceMaterial::SampleDiffuse(SGGeometryTri& geometry, int triangle, const VERTEX3D& w,
                                            unsigned mask) const {
  PixelFloat out = (mask & CM_DIFFUSE_COLOR) ? FromArray(m_Color) : PixelFloat(1, 1, 1, 1);
  if (mask & CM_DIFFUSE_TEXTURE) out *= SampleTexture(m_DiffuseTex.get(), geometry, triangle, w);
  return out;
}

PixelFloat SGAdvanceMaterial::SampleSelfIllum(SGGeometryTri& geometry, int triangle, const VERTEX3D& w,
                                              unsigned mask) const {
  PixelFloat out(1, 1, 1, 1);
  if (mask & CM_SELFILLUM_TEXTURE) out *= SampleTexture(m_SelfIllumTex.get(), geometry, triangle, w);
  if (mask & CM_SELFILLUM_COLOR) {
    PixelFloat c = FromArray(m_SelfIllumColor);
    const float alpha = c.a;
    c *= m_SelfIllumIntensity;
    c.a = alpha;
    out *= c;
  }
  return out;
}

HRESULT SGAdvanceMaterial::SampleAdvMaterialBaryCoord(SGGeometryTri* geometry, PixelFloat& out, int triangle,
                                                      VERTEX3D weights, unsigned mask) const {
  if (geometry == nullptr || triangle < 0 || triangle >= geometry->PrimitiveCount()) return E_FAIL;
  const bool diffuse = (mask & (CM_DIFFUSE_COLOR | CM_DIFFUSE_TEXTURE)) != 0;
  const bool selfIllum = (mask & (CM_SELFILLUM_TEXTURE | CM_SELFILLUM_COLOR)) != 0;
  if (diffuse) out = SampleDiffuse(*geometry, triangle, weights, mask);
  if (selfIllum) {
    const PixelFloat s = SampleSelfIllum(*geometry, triangle, weights, mask);
    if (diffuse) {
      out.r += s.r;
      out.g += s.g;
      out.b += s.b;
    } else {
      out = s;
    }
  }
  return S_OK;
}

bool SGAdvanceMaterial::IsEmission() const {
  const double luminance = 0.27 * m_SelfIllumColor[0] + 0.67 * m_SelfIllumColor[1] + 0.06 * m_SelfIllumColor[2];
  return luminance > 0.0 && (m_FeatureMask & (MaterialFeature::kSelfIllumTexture | MaterialFeature::kSelfIllumColor));
}

bool SGAdvanceMaterial::IsTransparent() const {
  return m_Color[3] < 1.0f && (m_FeatureMask & MaterialFeature::kTransparent);
}
