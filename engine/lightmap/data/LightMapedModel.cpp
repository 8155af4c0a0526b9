// Sections: construction; counts and vertex data; UVs; transforms;
// normals; material samplers and texture pins.

#include "lightmap/data/LightMapedModel.h"

#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "foundation/core/SGTypes.h"

namespace {

bool InRange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

// ---- Construction ---------------------------------------------------------------

LightMapedModel_RavelSG::LightMapedModel_RavelSG(SGGeometryTri* geometry, BakeInfo* info,
                                                 const MATH_LIB::Matrixd& world, SGAdvanceMaterial* material,
                                                 bool normalFlip)
    : m_pMaterial(material),
      m_pBakeInfo(info),
      m_pGeometry(geometry),
      m_matWorld(world),
      m_bNormalFlip(normalFlip),
      m_matWorldInverse(MATH_LIB::Matrixd::inverse(world)) {
  if (!m_pGeometry) return;
  m_pGeometry->ConvertToArrays();
  const int vertices = m_pGeometry->VertexCount();
  if (m_pGeometry->VertexBuffer() && m_pGeometry->NormalBuffer() && m_pBakeInfo &&
      m_pBakeInfo->LightMapUVSize() != vertices) {
    m_pBakeInfo->LMUV().clear();
    m_pBakeInfo->LMUV().resize(static_cast<size_t>(vertices));
  }
  if (!m_pBakeInfo && !m_pGeometry->DiffuseCoordBuffer())
    m_pGeometry->InitBuffer(GeoAttr::kDiffuseCoord, static_cast<unsigned>(vertices));
  const VERTEX3D s = m_matWorld.getScale();
  m_fEstArea = m_pGeometry->Area() * (s.x * s.x + s.y * s.y + s.z * s.z);
}

LightMapedModel_RavelSG::~LightMapedModel_RavelSG() {
  if (m_pBakeInfo) m_pBakeInfo->m_pBakeGroup = nullptr;
}

ref_pointer<LightMapedModel_RavelSG> LightMapedModel_RavelSG::ForInstance(SGRenderableInstance& instance,
                                                                          bool withBakeInfo) {
  SGGeometryTri* geometry = getGeometryTri(&instance);
  if (geometry == nullptr) return nullptr;
  BakeInfo* info = withBakeInfo ? geometry->GetOrCreateBakInfo(instance.GetNodePath(), BAKE_INFO_LIGHTMAP) : nullptr;
  return new LightMapedModel_RavelSG(geometry, info, instance.GetWorldMatrix(VERTEX3D()), getAdvMat(&instance),
                                     instance.bNormalFlip());
}

// ---- Counts and vertex data --------------------------------------------------------

int LightMapedModel_RavelSG::getTriangleCount() { return m_pGeometry ? m_pGeometry->PrimitiveCount() : -1; }

int LightMapedModel_RavelSG::getVertexCount() { return m_pGeometry ? m_pGeometry->VertexCount() : -1; }

HRESULT LightMapedModel_RavelSG::getVertex(int index, VERTEX3D* out) {
  if (!m_pGeometry || out == nullptr) return E_FAIL;
  m_pGeometry->ConvertToArrays();
  const VERTEX3D* positions = m_pGeometry->VertexBuffer();
  if (positions == nullptr || !InRange(index, m_pGeometry->VertexCount())) return E_FAIL;
  *out = positions[index];
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::setVertex(int index, const VERTEX3D* p) {
  if (!m_pGeometry || p == nullptr) return E_FAIL;
  m_pGeometry->ConvertToArrays();
  VERTEX3D* positions = m_pGeometry->VertexBuffer();
  if (positions == nullptr || !InRange(index, m_pGeometry->VertexCount())) return E_FAIL;
  positions[index] = *p;
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::getTriangleVertex(int tri, VERTEX3D* a, VERTEX3D* b, VERTEX3D* c) {
  if (!m_pGeometry || a == nullptr || b == nullptr || c == nullptr) return E_FAIL;
  m_pGeometry->ConvertToArrays();
  if (tri < 0 || 3LL * tri >= m_pGeometry->VertexCount()) return E_FAIL;
  return m_pGeometry->Att3DByTri(tri, GeoAttr::kPosition, *a, *b, *c) ? S_OK : E_FAIL;
}

// ---- UVs -----------------------------------------------------------------------------------

VERTEX2D* LightMapedModel_RavelSG::UVs(int& count) {
  count = 0;
  if (!m_pGeometry) return nullptr;
  m_pGeometry->ConvertToArrays();
  if (m_pBakeInfo) {
    count = m_pBakeInfo->LightMapUVSize();
    return m_pBakeInfo->LMUVPointer();
  }
  count = m_pGeometry->DiffuseCoordCount();
  return m_pGeometry->DiffuseCoordBuffer();
}

// Every UV access stays inside both the vertex count and the UV array (a
// bake record that was not sized for the geometry is shorter).
HRESULT LightMapedModel_RavelSG::getVertexUV(int index, VERTEX2D* out) {
  int count = 0;
  const VERTEX2D* uv = UVs(count);
  if (uv == nullptr || out == nullptr || !InRange(index, count) || !InRange(index, getVertexCount())) return E_FAIL;
  *out = uv[index];
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::setVertexUV(int index, VERTEX2D value) {
  int count = 0;
  VERTEX2D* uv = UVs(count);
  if (uv == nullptr || !InRange(index, count) || !InRange(index, getVertexCount())) return E_FAIL;
  uv[index] = value;
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::getTriangleUV(int tri, VERTEX2D* a, VERTEX2D* b, VERTEX2D* c) {
  int count = 0;
  const VERTEX2D* uv = UVs(count);
  if (uv == nullptr || a == nullptr || b == nullptr || c == nullptr || tri < 0 ||
      3LL * tri + 2 >= count || 3LL * tri >= getVertexCount())
    return E_FAIL;
  *a = uv[3 * tri];
  *b = uv[3 * tri + 1];
  *c = uv[3 * tri + 2];
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::setTriangleUV(int tri, VERTEX2D a, VERTEX2D b, VERTEX2D c) {
  int count = 0;
  VERTEX2D* uv = UVs(count);
  if (uv == nullptr || tri < 0 || 3LL * tri + 2 >= count) return E_FAIL;
  uv[3 * tri] = a;
  uv[3 * tri + 1] = b;
  uv[3 * tri + 2] = c;
  return S_OK;
}

// ---- Transforms ------------------------------------------------------------------------------

HRESULT LightMapedModel_RavelSG::localToWorld(const VERTEX3D* in, VERTEX3D* out) {
  *out = m_matWorld.preMult(*in);
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::worldToLocal(const VERTEX3D* in, VERTEX3D* out) {
  *out = m_matWorldInverse.preMult(*in);
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::localToWorldDir(const VERTEX3D* in, VERTEX3D* out) {
  const MATH_LIB::Matrixd& m = m_matWorld;
  const VERTEX3D v = *in;
  const float w = v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + m(3, 3);
  *out = VERTEX3D(v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
                  v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)) /
         w;
  return S_OK;
}

// ---- Normals ------------------------------------------------------------------------------------

HRESULT LightMapedModel_RavelSG::getVertexNormal(int index, VERTEX3D* out) {
  if (!m_pGeometry || out == nullptr) return E_FAIL;
  m_pGeometry->ConvertToArrays();
  const VERTEX3D* normals = m_pGeometry->NormalBuffer();
  if (normals == nullptr || !InRange(index, m_pGeometry->VertexCount()) ||
      !InRange(index, m_pGeometry->NormalCount()))
    return E_FAIL;
  *out = normals[index];
  if (!m_bNormalFlip) return S_OK;
  // Turn the normal to the side its triangle faces in the world: the side
  // of the world-space winding, turned round where the world matrix mirrors
  // (a mirror reverses the winding, not the side the surface shows), so a
  // mirrored model is lit from outside as it is drawn.
  VERTEX3D world;
  localToWorldDir(out, &world);
  VERTEX3D a, b, c;
  if (getTriangleVertex(index / 3, &a, &b, &c) != S_OK) return S_OK;
  VERTEX3D wa, wb, wc;
  localToWorld(&a, &wa);
  localToWorld(&b, &wb);
  localToWorld(&c, &wc);
  VERTEX3D face = (wb - wa) ^ (wc - wa);
  face.normalize();
  if (m_matWorld.det3() < 0.0f) face = -face;
  if (face * world < 0.0f) *out = -*out;
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::setVertexNormal(int index, const VERTEX3D* n) {
  if (!m_pGeometry || n == nullptr) return E_FAIL;
  m_pGeometry->ConvertToArrays();
  VERTEX3D* normals = m_pGeometry->NormalBuffer();
  if (normals == nullptr || !InRange(index, m_pGeometry->VertexCount()) ||
      !InRange(index, m_pGeometry->NormalCount()))
    return E_FAIL;
  normals[index] = *n;
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::initNormalBuffer(int count) {
  if (!m_pGeometry || count < 0) return E_FAIL;
  m_pGeometry->InitBuffer(GeoAttr::kNormal, static_cast<unsigned>(count));
  return S_OK;
}

// ---- Material samplers and texture pins -------------------------------------------------------------

HRESULT LightMapedModel_RavelSG::sampleSelfIllum(int tri, const VERTEX3D* bary, PixelFloat* out) {
  *out = PixelFloat(0.0f, 0.0f, 0.0f, 1.0f);
  if (!m_pGeometry) return E_FAIL;
  if (m_pMaterial)
    m_pMaterial->SampleAdvMaterialBaryCoord(m_pGeometry.get(), *out, tri, *bary,
                                            CM_SELFILLUM_TEXTURE | CM_SELFILLUM_COLOR);
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::sampleDiffuse(int tri, const VERTEX3D* bary, PixelFloat* out) {
  if (!m_pGeometry) return E_FAIL;
  if (!m_pMaterial) {
    *out = PixelFloat(0.0f, 0.0f, 0.0f, 1.0f);
    return S_OK;
  }
  const float* colour = m_pMaterial->m_Color;
  *out = PixelFloat(colour[0], colour[1], colour[2], colour[3]);
  if ((m_pMaterial->m_FeatureMask & MaterialFeature::kDiffuseTexture) && m_pMaterial->m_DiffuseTex) {
    PixelFloat texel;
    m_pMaterial->SampleAdvMaterialBaryCoord(m_pGeometry.get(), texel, tri, *bary, CM_DIFFUSE_TEXTURE);
    *out *= texel;
  }
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::sampleAlpha(int tri, const VERTEX3D* bary, unsigned char* out) {
  if (!m_pGeometry) return E_FAIL;
  if (!m_pMaterial) {
    *out = 255;
    return S_OK;
  }
  PixelFloat s;
  m_pMaterial->SampleAdvMaterialBaryCoord(m_pGeometry.get(), s, tri, *bary, CM_DIFFUSE_COLOR | CM_DIFFUSE_TEXTURE);
  *out = FloatByte(s.a).b;
  return S_OK;
}

HRESULT LightMapedModel_RavelSG::lockTextures(int componentMask, LockerList* lockers) {
  auto pin = [lockers](TextureMap* map) {
    if (lockers != nullptr && map != nullptr) lockers->push_back(new CMemObjLocker(map, map->GetMemManager()));
  };
  if (m_pMaterial) {
    for (unsigned slot : {CM_SELFILLUM_TEXTURE, CM_DIFFUSE_TEXTURE, CM_NORMAL_MAP}) {
      SGTextureImage* texture = (componentMask & slot) ? m_pMaterial->GetComponentTex(slot) : nullptr;
      if (texture == nullptr) continue;
      pin(texture->GetTextureMap());
      // The samplers read the preview; made here, on this thread, so that
      // parallel sampling neither writes it nor pages the pixels.
      texture->GetPreview();
    }
  }
  // The lightmap of this instance's own bake record. The records of the
  // geometry's other instances are left alone: nothing here reads them, and
  // pinning them all from every adapter costs instances² pins for a
  // geometry placed many times.
  if (m_pBakeInfo && m_pBakeInfo->Lightmap()) pin(m_pBakeInfo->Lightmap()->GetTextureMap());
  return S_OK;
}
