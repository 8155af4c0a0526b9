#include "render/GroundSkyDom.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/IScene.h"
#include "foundation/core/MemManager.h"
#include "foundation/math/PixelTypes.h"
#include "objects/cubemap/CubeMap.h"
#include "platform/Random.h"
#include "render/EngineResources.h"
#include "render/GLContext.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/nodes/SGTreeVisitors.h"
#include "foundation/core/SGTypes.h"
#include "scenegraph/materials/TextureHelpers.h"
#include "scenegraph/images/TextureLoaders.h"

namespace {

constexpr float kPi = 3.1415927f;

SGGeometryTri* TriangleGeometry(SGRenderable& node) { return dynamic_cast<SGGeometryTri*>(node.Geometry().get()); }

float GroundHeightOf(TirvaneEngineAPI::IScene& scene, const SGBoundingBox& box) {
  return box.Min().z - std::min(0.004f * scene.GetRadius(), 3.0f);
}

}  // namespace

float DegToRad(float degrees) { return degrees * kPi / 180.0f; }

// ---- ground -----------------------------------------------------------------
CGround::CGround() {
  m_Name = "Ground Node";
  const SGBoundingBox initial(VERTEX3D(-10000.0f, -10000.0f, -10000.0f), VERTEX3D(10000.0f, 10000.0f, 10000.0f));
  SetBoxes(initial, initial);
  ref_pointer<SGAdvanceMaterial> material = new SGAdvanceMaterial();
  material->m_Name = "GroundMaterial";
  const float colour[4] = {0.35f, 0.47f, 0.31f, 1.0f};
  std::copy(colour, colour + 4, material->m_Color);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::copy(black, black + 4, material->m_SelfIllumColor);
  material->m_SpecularColor = PixelFloat{0.0f, 0.0f, 0.0f, 1.0f};
  Material() = material;
  ref_pointer<SGGeometryTri> geometry = new SGGeometryTri();
  geometry->m_Name = "Ground Geo";
  geometry->InitBuffer(GeoAttr::kPosition | GeoAttr::kNormal | GeoAttr::kTangent, 6);
  m_Geometry = geometry.get();
}

void CGround::SetTexScale(float scale) {
  SGGeometryTri* geometry = TriangleGeometry(*this);
  if (!Material() || !geometry) return;
  std::vector<VERTEX2D>& uv = geometry->DiffuseCoords();
  const std::vector<VERTEX3D>& positions = geometry->Vertices();
  if (uv.size() != positions.size()) uv.assign(positions.size(), VERTEX2D{});
  for (size_t i = 0; i < positions.size(); ++i) uv[i] = VERTEX2D{scale * positions[i].x, scale * positions[i].y};
}

ref_pointer<SGRenderableInstance> CGround::UpdateGround(TirvaneEngineAPI::IScene* scene, float halfSize) {
  SGGeometryTri* geometry = TriangleGeometry(*this);
  if (!scene || !geometry) return {};
  const SGBoundingBox box = scene->GetBoundBox();
  const float cx = (box.Min().x + box.Max().x) * 0.5f;
  const float cy = (box.Min().y + box.Max().y) * 0.5f;
  const float h = GroundHeightOf(*scene, box);
  SGAdvanceMaterial* material = Material().get();
  if (material && material->m_Color[3] < 1.0f) material->m_FeatureMask |= MaterialFeature::kTransparent;

  geometry->ConvertToArrays();
  const bool hadCoords = geometry->DiffuseCoordCount() > 0;
  VERTEX2D oldUV0, oldUV1;
  if (hadCoords && geometry->DiffuseCoordCount() >= 2) {
    oldUV0 = geometry->DiffuseCoords()[0];
    oldUV1 = geometry->DiffuseCoords()[1];
  }
  const float s = halfSize < kMaxHalfSize ? halfSize : kMaxHalfSize;
  const VERTEX3D corners[6] = {{cx - s, cy - s, h}, {cx + s, cy - s, h}, {cx + s, cy + s, h},
                               {cx - s, cy - s, h}, {cx + s, cy + s, h}, {cx - s, cy + s, h}};
  geometry->Vertices().assign(corners, corners + 6);
  geometry->Normals().assign(6, VERTEX3D(0.0f, 0.0f, 1.0f));
  if (geometry->TangentCount() != 6) geometry->Tangents().assign(6, VERTEX3D(1.0f, 0.0f, 0.0f));

  m_fAppliedScale = 0.0001f;
  if (hadCoords) {
    const float span = (corners[1] - corners[0]).length();
    if (span > 0.0f) m_fAppliedScale = (oldUV1 - oldUV0).length() / span;
    if (!m_bKeepScale) m_fTexScale = m_fAppliedScale;
  }
  if (m_bKeepScale) {
    m_fAppliedScale = m_fTexScale;
    m_bKeepScale = false;
  }
  if (!hadCoords) geometry->DiffuseCoords().assign(6, VERTEX2D{});
  SetTexScale(m_fAppliedScale);
  if (material && (material->m_FeatureMask & (MaterialFeature::kNormalMap | MaterialFeature::kWater)))
    geometry->UpdateTangent();
  SGAABBBuilder boxes;
  accept(boxes);
  ref_pointer<SGRenderableInstance> instance = MakeRenderableInstance(this);
  instance->SetFadeOut(false);
  SetbNoClip(true);
  geometry->ConvertToIndexed();
  return instance;
}

// ---- sky dome -----------------------------------------------------------------
void SkyDomMesh::Vertex(int j, int k, const VERTEX3D& centre, float radius, VERTEX3D& position,
                        VERTEX2D& uv) const {
  const float elevation = DegToRad(m_Rings[static_cast<size_t>(j)]);
  const float azimuth = DegToRad(static_cast<float>(static_cast<double>(k) * 360.0 / m_nSegments));
  position = VERTEX3D(centre.x + radius * std::cos(elevation) * std::cos(azimuth),
                      centre.y - radius * std::cos(elevation) * std::sin(azimuth),
                      centre.z + radius * std::sin(elevation));
  const int rings = static_cast<int>(m_Rings.size());
  uv = VERTEX2D{static_cast<float>(k) / m_nSegments, rings > 1 ? static_cast<float>(j) / (rings - 1) : 0.0f};
}

void SkyDomMesh::Draw(const VERTEX3D& centre, float radius) const {
  const int rings = static_cast<int>(m_Rings.size());
  glBegin(GL_TRIANGLE_STRIP);
  glNormal3f(0.0f, 0.0f, -1.0f);
  for (int j = 0; j + 1 < rings; ++j) {
    for (int k = 0; k <= m_nSegments; ++k) {
      for (int ring : {j + 1, j}) {
        VERTEX3D p;
        VERTEX2D uv;
        Vertex(ring, k, centre, radius, p, uv);
        glTexCoord2f(uv.x, uv.y);
        glVertex3f(p.x, p.y, p.z);
      }
    }
  }
  glEnd();
}

CSkyDom::CSkyDom(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {
  m_Material = new SGAdvanceMaterial();
  m_Material->m_FeatureMask = 2;
  std::fill(m_Material->m_Color, m_Material->m_Color + 4, 1.0f);
  m_CubeMap = new CCubeMap();
}

CSkyDom::~CSkyDom() = default;

void CSkyDom::OnChange(DWORD flags) {
  if (flags == 0xFFFFFFFFu) UpdateCubeMap();
}

int CSkyDom::UpdateCubeMap() {
  const int size = m_CubeMap ? m_CubeMap->GetFaceSize() : 32;
  m_CubeMap = new CCubeMap();
  return m_CubeMap->SetFaceSize(size);
}

CCubeMap* CSkyDom::GetCubeMap() const { return m_CubeMap.get(); }

ref_pointer<SGTextureImage>& CSkyDom::SkyTexture() { return m_Material->m_DiffuseTex; }

ref_pointer<SGTextureImage> CSkyDom::LoadSkyTexture(const std::string& name) {
  if (m_pScene) {
    if (SGTextureImage* found = m_pScene->FindTexture(name)) return found;
  }
  ref_pointer<SGTextureImage> image = LoadTextureImageFromFile(name, CMemManager::getSingletonPtr(), false);
  if (!image) return {};
  image->SetNoCompress(true);
  image->SetNoMipMapGen(true);
  image->BuildGLTextureObj(false, true, true);
  if (m_pScene) m_pScene->AddTexture(image.get());
  return image;
}

// ---- context utilities --------------------------------------------------------
int LoadPNGResource(unsigned char** buffer, unsigned id) {
  const std::span<const unsigned char> bytes = FindEngineResource("PNG", static_cast<int>(id & 0xFFFFu));
  unsigned char* copy = new unsigned char[bytes.size()];
  if (buffer) *buffer = copy;
  if (bytes.empty() || !buffer) {
    if (!buffer) delete[] copy;
    return -1;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

ref_pointer<SGTextureImage> BuildRandNormalMap() {
  constexpr int kSize = 512;
  ref_pointer<SGTextureImage> image = new SGTextureImage(false, GL_TEXTURE_2D);
  TextureMap* map = image->GetTextureMap();
  if (!map || map->Alloc(kSize, kSize, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, nullptr) != 0) return {};
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const float a = static_cast<float>(NextRand() / 32767.0);
      const float b = static_cast<float>(NextRand() / 32767.0);
      const float rest = 1.0f - a * a - b * b;
      map->SetFloatData(i, j, PixelFloat{a, b, rest < 0.0f ? 0.0f : std::sqrt(rest), 0.0f});
    }
  }
  image->SetName(kRandNormalMapName);
  return image;
}

// ---- the GL context's share -----------------------------------------------------
SGTextureImage* CGLContext::GetRandNormalMap() {
  if (!m_RandNormalMap) {
    m_RandNormalMap = BuildRandNormalMap();
    if (m_RandNormalMap) m_RandNormalMap->BuildGLTextureObj(false, false, false);
  }
  return m_RandNormalMap.get();
}

void CGLContext::EnterLock(std::string) { m_Lock.lock(); }
void CGLContext::LeaveLock(std::string) { m_Lock.unlock(); }
