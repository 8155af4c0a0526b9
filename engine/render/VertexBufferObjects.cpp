#include "render/VertexBufferObjects.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "foundation/system/Timer.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace {

GLuint Upload(GLenum target, const void* data, size_t bytes) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(target, name);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  glBindBuffer(target, 0);
  return name;
}

bool IndicesInRange(SGGeometryTri& geometry) {
  const uint32_t vertices = static_cast<uint32_t>(geometry.VertexCount());
  for (uint32_t index : geometry.Indices()) {
    if (index >= vertices) return false;
  }
  return true;
}

void PointTexCoords(int unit, GLuint buffer, int components) {
  glClientActiveTexture(GL_TEXTURE0 + unit);
  if (buffer == 0) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glTexCoordPointer(components, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  glClientActiveTexture(GL_TEXTURE0);
}

// Points (and enables) a vertex or normal array at the buffer; a missing
// buffer disables the array rather than pointing it at address 0 of client
// memory.
void PointArray(GLenum array, GLuint buffer) {
  if (buffer == 0) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (array == GL_VERTEX_ARRAY) glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (array == GL_NORMAL_ARRAY) glNormalPointer(GL_FLOAT, 0, nullptr);
    glDisableClientState(array);
    return;
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (array == GL_VERTEX_ARRAY) glVertexPointer(3, GL_FLOAT, 0, nullptr);
  if (array == GL_NORMAL_ARRAY) glNormalPointer(GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(array);
}

}  // namespace

void PrepareGeometryForUpload(SGGeometryTri& geometry) {
  if (!geometry.bIndexed()) geometry.ConvertToIndexed();
}

// ---- geometry buffers -------------------------------------------------------------

ref_pointer<CVertexBufferObjects> SGGeometryTri::GenerateVBO() { return new CVertexBufferObjects(this); }

CVertexBufferObjects::CVertexBufferObjects(SGGeometry* source) {
  SGGeometryTri* geometry = AsGeometryTri(source);
  if (geometry == nullptr) {
    std::printf("CVertexBufferObjects: no triangle geometry to upload\n");
    return;
  }
  if (!geometry->IsBoxValid()) geometry->ReBuildBoundBox();
  m_Bounds = geometry->BoundBox();
  PrepareGeometryForUpload(*geometry);

  const size_t vertices = static_cast<size_t>(geometry->VertexCount());
  if (vertices > 0 && geometry->VertexBuffer() != nullptr) {
    auto attribute = [&](uint32_t key, const void* data, size_t count, size_t elementBytes) {
      if (data == nullptr) return;
      if (count != vertices) {
        std::printf("CVertexBufferObjects: \"%s\" has %zu values of attribute 0x%X for %zu vertices; left out\n",
                    geometry->m_Name.c_str(), count, key, vertices);
        return;
      }
      m_Buffers[key] = Upload(GL_ARRAY_BUFFER, data, count * elementBytes);
    };
    attribute(VBOAttr::kPosition, geometry->VertexBuffer(), vertices, 12);
    attribute(VBOAttr::kNormal, geometry->NormalBuffer(), geometry->NormalCount(), 12);
    attribute(VBOAttr::kTangent, geometry->TangentBuffer(), geometry->TangentCount(), 12);
    attribute(VBOAttr::kDiffuseCoord, geometry->DiffuseCoordBuffer(), geometry->DiffuseCoordCount(), 8);
    if (geometry->bIndexed()) {
      if (IndicesInRange(*geometry)) {
        m_Buffers[VBOAttr::kIndex] =
            Upload(GL_ELEMENT_ARRAY_BUFFER, geometry->IndexBuffer(), geometry->Indices().size() * 4);
      } else {
        std::printf("CVertexBufferObjects: \"%s\" has indices past its %zu vertices; nothing is drawn\n",
                    geometry->m_Name.c_str(), vertices);
      }
    }
    for (auto& [hash, record] : geometry->BakeInfos()) {
      if (!record) continue;
      if (record->m_Mode == BAKE_INFO_LIGHTMAP && record->m_LMUV.size() == vertices) {
        m_LightmapCoords[record.get()] = Upload(GL_ARRAY_BUFFER, record->m_LMUV.data(), vertices * 8);
      } else if (record->m_Mode == BAKE_INFO_VERTEX_COLOR && record->m_VertexColors.size() == vertices) {
        m_VertexColours[record.get()] = Upload(GL_ARRAY_BUFFER, record->m_VertexColors.data(), vertices * 16);
      }
    }
  }
  m_bIndexed = geometry->bIndexed();
  const bool drawable = m_Buffers.count(VBOAttr::kPosition) && (!m_bIndexed || m_Buffers.count(VBOAttr::kIndex));
  m_Count = drawable ? (m_bIndexed ? geometry->IndexCount() : static_cast<int32_t>(vertices)) : 0;
  m_bCulled = false;
}

CVertexBufferObjects::~CVertexBufferObjects() {
  if (!m_Names.IsLive()) return;
  for (const RecordBuffers* map : {&m_LightmapCoords, &m_VertexColours}) {
    for (const auto& [record, name] : *map) glDeleteBuffers(1, &name);
  }
  for (const auto& [key, name] : m_Buffers) glDeleteBuffers(1, &name);
}

uint32_t CVertexBufferObjects::GetBuffer(uint32_t key) const {
  auto it = m_Buffers.find(key);
  return it == m_Buffers.end() ? 0 : it->second;
}

uint32_t CVertexBufferObjects::RecordBuffer(const RecordBuffers& map, BakeInfo* record) {
  if (record != nullptr) {
    auto it = map.find(record);
    if (it != map.end()) return it->second;
  }
  return map.empty() ? 0 : map.begin()->second;
}

uint32_t CVertexBufferObjects::GetLightmapCoordBuffer(BakeInfo* record) const {
  auto it = m_LightmapCoords.find(record);
  return it == m_LightmapCoords.end() ? 0 : it->second;
}

uint32_t CVertexBufferObjects::GetVertexColourBuffer(BakeInfo* record) const {
  auto it = m_VertexColours.find(record);
  return it == m_VertexColours.end() ? 0 : it->second;
}

void CVertexBufferObjects::Bind(uint32_t attributes) {
  PointArray(GL_VERTEX_ARRAY, attributes & VBOAttr::kPosition ? GetBuffer(VBOAttr::kPosition) : 0);
  PointArray(GL_NORMAL_ARRAY, attributes & VBOAttr::kNormal ? GetBuffer(VBOAttr::kNormal) : 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (attributes & VBOAttr::kIndex) && m_bIndexed ? GetBuffer(VBOAttr::kIndex) : 0);
  PointTexCoords(0, attributes & VBOAttr::kDiffuseCoord ? GetBuffer(VBOAttr::kDiffuseCoord) : 0, 2);
  PointTexCoords(2, attributes & VBOAttr::kTangent ? GetBuffer(VBOAttr::kTangent) : 0, 3);
}

void CVertexBufferObjects::Unbind(uint32_t attributes) {
  if (attributes & VBOAttr::kPosition) PointArray(GL_VERTEX_ARRAY, 0);
  if (attributes & VBOAttr::kNormal) PointArray(GL_NORMAL_ARRAY, 0);
  if (attributes & VBOAttr::kIndex) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (attributes & VBOAttr::kDiffuseCoord) DisableTexCoordArray(0);
  if (attributes & VBOAttr::kTangent) DisableTexCoordArray(2);
  glActiveTexture(GL_TEXTURE0);
}

void CVertexBufferObjects::BindLightmapCoords(BakeInfo* record) {
  PointTexCoords(1, RecordBuffer(m_LightmapCoords, record), 2);
}

// Secondary colours take three components: the rgb of each 16-byte colour.
void CVertexBufferObjects::BindVertexColours(BakeInfo* record) {
  const GLuint buffer = RecordBuffer(m_VertexColours, record);
  if (buffer == 0) {
    DisableSecondaryColorArray();
    return;
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glSecondaryColorPointer(3, GL_FLOAT, 16, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
}

// Indexed draws take their indices from this geometry's element buffer even
// when Bind was not asked for it: with element buffer 0, GL would read the
// indices from client memory at address 0.
void CVertexBufferObjects::Draw() const {
  if (m_Count <= 0) return;
  if (m_bIndexed) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GetBuffer(VBOAttr::kIndex));
    glDrawElements(GL_TRIANGLES, m_Count, GL_UNSIGNED_INT, nullptr);
  } else {
    glDrawArrays(GL_TRIANGLES, 0, m_Count);
  }
}

void DisableTexCoordArray(int unit) {
  glClientActiveTexture(GL_TEXTURE0 + unit);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
}

void DisableSecondaryColorArray() { glDisableClientState(GL_SECONDARY_COLOR_ARRAY); }

// ---- wind buffer --------------------------------------------------------------------

float CAniBufferObject::WindPower(float distance, float radius, float rigidity) {
  if (!(radius > 0.0f) || !(rigidity > 0.0f) || !std::isfinite(distance)) return 0.0f;
  const float ratio = distance / radius;
  return std::max(0.0f, ratio * ratio) / rigidity;
}

CAniBufferObject::CAniBufferObject(const RenIncVector& instances) {
  CTimeCounter timer("CAniBufferObject");
  for (const ref_pointer<SGRenderableInstance>& instance : instances) {
    if (!instance || dynamic_cast<CIncAniDatas*>(instance->IncData(INC_DATA_ANI).get()) == nullptr) {
      std::printf("the A-buffer could not be made\n");
      return;
    }
    if (SGGeometryTri* geometry = getGeometryTri(instance.get())) PrepareGeometryForUpload(*geometry);
  }
  std::vector<float> values;
  for (const ref_pointer<SGRenderableInstance>& instance : instances) {
    SGGeometryTri* geometry = getGeometryTri(instance.get());
    if (geometry == nullptr || geometry->VertexCount() == 0) continue;
    const auto& wind = static_cast<const CIncAniDatas&>(*instance->IncData(INC_DATA_ANI));
    const VERTEX3D anchor(wind.m_Center[0], wind.m_Center[1], wind.m_Center[2]);
    const MATH_LIB::Matrixd world = instance->GetWorldMatrix(VERTEX3D());
    for (const VERTEX3D& p : geometry->Vertices()) {
      const float d = ((p * world) - anchor).length();
      values.insert(values.end(), {wind.m_fPhase, wind.m_fRigidity, WindPower(d, wind.m_fRadius, wind.m_fRigidity)});
    }
  }
  if (!values.empty()) m_Buffer = Upload(GL_ARRAY_BUFFER, values.data(), values.size() * sizeof(float));
}

CAniBufferObject::~CAniBufferObject() {
  if (m_Buffer != 0 && m_Names.IsLive()) glDeleteBuffers(1, &m_Buffer);
}

void CAniBufferObject::Bind(int unit) { PointTexCoords(unit, m_Buffer, 3); }
