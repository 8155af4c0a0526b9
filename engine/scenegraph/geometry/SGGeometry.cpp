// Geometry: bake-record registry, triangle buffers and their conversions,
// flipped clones and normal alignment.

#include "scenegraph/geometry/SGGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/math/MathHelpers.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/SceneHooks.h"

// ---- bake records -----------------------------------------------------------

uint32_t NodePathHash(const std::vector<SGNode*>& path) {
  uint32_t h = 0;
  for (SGNode* n : path) h += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(n));
  return h;
}

BakeInfo::BakeInfo(const std::vector<SGNode*>& path, int vertexCount, int mode)
    : m_Mode(mode), m_NodePath(path) {
  const size_t n = vertexCount > 0 ? static_cast<size_t>(vertexCount) : 0;
  if (mode == BAKE_INFO_LIGHTMAP) m_LMUV.resize(n);
  if (mode == BAKE_INFO_VERTEX_COLOR) m_VertexColors.resize(n);
}

void BakeInfo::SetLightMapInfo(SGTextureImage* lightmap, const std::vector<VERTEX2D>& uv) {
  m_Lightmap = lightmap;
  m_LMUV = uv;
}

uint32_t BakeInfo::PathHash() const { return NodePathHash(m_NodePath); }

void SGGeometry::EraseBakeEntry(BakeInfoMap::iterator it) {
  m_BakeEntries.erase(it->second.get());
  m_BakeInfos.erase(it);
}

void SGGeometry::InsertBakeEntry(const ref_pointer<BakeInfo>& info) {
  m_BakeEntries[info.get()] = m_BakeInfos.emplace(info->PathHash(), info);
}

void SGGeometry::AddBakeInfo(ref_pointer<BakeInfo> info) {
  if (!info) return;
  // The record itself, wherever its old path had put it, and any other
  // record of the same path, are replaced: found through the entry index
  // and the path's hash, without a pass over every record.
  if (auto own = m_BakeEntries.find(info.get()); own != m_BakeEntries.end()) EraseBakeEntry(own->second);
  if (!info->m_NodePath.empty()) {
    auto range = m_BakeInfos.equal_range(info->PathHash());
    for (auto it = range.first; it != range.second;) {
      auto next = std::next(it);
      if (it->second->m_NodePath == info->m_NodePath) EraseBakeEntry(it);
      it = next;
    }
  }
  InsertBakeEntry(info);
}

BakeInfo* SGGeometry::GetBakInfo(const std::vector<SGNode*>& path) {
  auto range = m_BakeInfos.equal_range(NodePathHash(path));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->m_NodePath == path) return it->second.get();
  }
  return nullptr;
}

BakeInfo* SGGeometry::GetOrCreateBakInfo(const std::vector<SGNode*>& path, int mode) {
  if (BakeInfo* found = GetBakInfo(path)) return found;
  ref_pointer<BakeInfo> info = new BakeInfo(path, VertexCount(), mode);
  InsertBakeEntry(info);
  return info.get();
}

void SGGeometry::RemoveBakInfo(const std::vector<SGNode*>& path) {
  auto range = m_BakeInfos.equal_range(NodePathHash(path));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->m_NodePath == path) {
      EraseBakeEntry(it);
      return;
    }
  }
}

const SGGeometry::VertexTriangles& SGGeometry::GetOrCreateVTMap() {
  if (m_VTMap.offsets.empty()) {
    // Counted, then filled: two passes over the corners, no node per vertex.
    const uint32_t vertices = static_cast<uint32_t>(std::max(VertexCount(), 0));
    const unsigned corners = static_cast<unsigned>(PrimitiveCount()) * 3;
    m_VTMap.offsets.assign(vertices + 1, 0);
    for (unsigned c = 0; c < corners; ++c)
      if (CornerIndex(c) < vertices) ++m_VTMap.offsets[CornerIndex(c) + 1];
    for (uint32_t v = 0; v < vertices; ++v) m_VTMap.offsets[v + 1] += m_VTMap.offsets[v];
    m_VTMap.triangles.assign(m_VTMap.offsets[vertices], 0);
    std::vector<uint32_t> next(m_VTMap.offsets.begin(), m_VTMap.offsets.end() - 1);
    for (unsigned c = 0; c < corners; ++c)
      if (CornerIndex(c) < vertices) m_VTMap.triangles[next[CornerIndex(c)]++] = c / 3;
  }
  return m_VTMap;
}

const std::vector<VERTEX3D>& SGGeometry::GetOrCreateSampleMap() {
  if (m_SampleMap.empty()) {
    m_SampleMap.resize(static_cast<size_t>(std::max(VertexCount(), 0)));
    for (int v = 0; v < VertexCount(); ++v) m_SampleMap[v] = Position(v);
  }
  return m_SampleMap;
}

void SGGeometry::RemapBakeRecords(const std::vector<uint32_t>& sourceOf, size_t oldVertexCount) {
  // Per-vertex values follow their vertices; arrays of another length than
  // the old vertex count are not per-vertex and stay.
  auto gather = [&](auto& values) {
    if (values.size() != oldVertexCount) return;
    std::remove_reference_t<decltype(values)> moved(sourceOf.size());
    for (size_t v = 0; v < sourceOf.size(); ++v)
      if (sourceOf[v] < values.size()) moved[v] = values[sourceOf[v]];
    values.swap(moved);
  };
  for (auto& [key, record] : m_BakeInfos) {
    gather(record->m_LMUV);
    gather(record->m_VertexColors);
  }
}

// ---- triangle geometry --------------------------------------------------------

SGGeometryTri::SGGeometryTri(const SGGeometryTri& other)
    : SGGeometry(),
      m_Vertices(other.m_Vertices),
      m_Normals(other.m_Normals),
      m_Tangents(other.m_Tangents),
      m_DiffuseCoords(other.m_DiffuseCoords),
      m_Indices(other.m_Indices) {
  m_Name = other.m_Name;
  m_BoundBox = other.m_BoundBox;
}

int SGGeometryTri::PrimitiveCount() const {
  return static_cast<int>((bIndexed() ? m_Indices.size() : m_Vertices.size()) / 3);
}

void SGGeometryTri::InitBuffer(unsigned long mask, unsigned count) {
  if (mask & GeoAttr::kPosition) m_Vertices.assign(count, VERTEX3D());
  if (mask & GeoAttr::kNormal) m_Normals.assign(count, VERTEX3D());
  if (mask & GeoAttr::kTangent) m_Tangents.assign(count, VERTEX3D());
  if (mask & GeoAttr::kDiffuseCoord) m_DiffuseCoords.assign(count, VERTEX2D());
  if (mask & GeoAttr::kIndex) m_Indices.assign(count, 0u);
  if (mask & GeoAttr::kPosition) m_BoundBox.MakeEmpty();
}

void SGGeometryTri::SetBuffer3D(unsigned long mask, const std::vector<VERTEX3D>& values) {
  if (mask & GeoAttr::kPosition) {
    m_Vertices = values;
    m_BoundBox.MakeEmpty();
  }
  if (mask & GeoAttr::kNormal) m_Normals = values;
  if (mask & GeoAttr::kTangent) m_Tangents = values;
}

namespace {

template <class T>
void CopyCorner(const std::vector<T>& from, std::vector<T>& to, uint32_t src) {
  if (!from.empty()) to.push_back(src < from.size() ? from[src] : T());
}

}  // namespace

void SGGeometryTri::ConvertToIndexed() {
  ConvertToArrays();
  // Corners merge only when every attribute, and every bake record's value,
  // is the same bit for bit.
  std::vector<const std::vector<VERTEX2D>*> lightmapUVs;
  std::vector<const std::vector<PixelFloat>*> colours;
  for (const auto& [key, record] : m_BakeInfos) {
    if (record->m_LMUV.size() == m_Vertices.size()) lightmapUVs.push_back(&record->m_LMUV);
    if (record->m_VertexColors.size() == m_Vertices.size()) colours.push_back(&record->m_VertexColors);
  }
  std::unordered_map<std::string, uint32_t> seen;
  seen.reserve(m_Vertices.size());
  SGGeometryTri merged;
  std::vector<uint32_t> indices, sourceOf;
  indices.reserve(m_Vertices.size());
  std::string key;
  auto append = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  for (uint32_t c = 0; c < m_Vertices.size(); ++c) {
    key.clear();
    append(m_Vertices[c].ptr(), 12);
    if (c < m_Normals.size()) append(m_Normals[c].ptr(), 12);
    if (c < m_Tangents.size()) append(m_Tangents[c].ptr(), 12);
    if (c < m_DiffuseCoords.size()) append(m_DiffuseCoords[c].ptr(), 8);
    for (const auto* uv : lightmapUVs) append(&(*uv)[c], sizeof(VERTEX2D));
    for (const auto* colour : colours) append(&(*colour)[c], sizeof(PixelFloat));
    auto [it, added] = seen.emplace(key, static_cast<uint32_t>(merged.m_Vertices.size()));
    if (added) {
      merged.m_Vertices.push_back(m_Vertices[c]);
      CopyCorner(m_Normals, merged.m_Normals, c);
      CopyCorner(m_Tangents, merged.m_Tangents, c);
      CopyCorner(m_DiffuseCoords, merged.m_DiffuseCoords, c);
      sourceOf.push_back(c);
    }
    indices.push_back(it->second);
  }
  RemapBakeRecords(sourceOf, m_Vertices.size());
  m_Vertices.swap(merged.m_Vertices);
  m_Normals.swap(merged.m_Normals);
  m_Tangents.swap(merged.m_Tangents);
  m_DiffuseCoords.swap(merged.m_DiffuseCoords);
  m_Indices.swap(indices);
  ClearVTMap();
  ClearSampleMap();
}

void SGGeometryTri::ConvertToArrays() {
  if (!bIndexed()) return;
  RemapBakeRecords(m_Indices, m_Vertices.size());
  SGGeometryTri plain;
  for (uint32_t src : m_Indices) {
    plain.m_Vertices.push_back(src < m_Vertices.size() ? m_Vertices[src] : VERTEX3D());
    CopyCorner(m_Normals, plain.m_Normals, src);
    CopyCorner(m_Tangents, plain.m_Tangents, src);
    CopyCorner(m_DiffuseCoords, plain.m_DiffuseCoords, src);
  }
  m_Vertices.swap(plain.m_Vertices);
  m_Normals.swap(plain.m_Normals);
  m_Tangents.swap(plain.m_Tangents);
  m_DiffuseCoords.swap(plain.m_DiffuseCoords);
  m_Indices.clear();
  ClearVTMap();
  ClearSampleMap();
}

bool SGGeometryTri::UpdateTangent() {
  const size_t n = m_Vertices.size();
  if (n == 0 || m_Normals.size() != n || m_DiffuseCoords.size() != n) return false;
  std::vector<VERTEX3D> sum(n, VERTEX3D());
  for (int t = 0; t < PrimitiveCount(); ++t) {
    const uint32_t i0 = Index(3 * t), i1 = Index(3 * t + 1), i2 = Index(3 * t + 2);
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const VERTEX3D e1 = m_Vertices[i1] - m_Vertices[i0], e2 = m_Vertices[i2] - m_Vertices[i0];
    const VERTEX2D d1 = m_DiffuseCoords[i1] - m_DiffuseCoords[i0];
    const VERTEX2D d2 = m_DiffuseCoords[i2] - m_DiffuseCoords[i0];
    const float det = d1.x * d2.y - d2.x * d1.y;
    if (std::fabs(det) < 1e-12f) continue;
    const VERTEX3D tangent = (e1 * d2.y - e2 * d1.y) / det;
    sum[i0] += tangent;
    sum[i1] += tangent;
    sum[i2] += tangent;
  }
  m_Tangents.resize(n);
  for (size_t v = 0; v < n; ++v) {
    const VERTEX3D& nv = m_Normals[v];
    VERTEX3D t = sum[v] - nv * (nv * sum[v]);
    t.normalize();
    m_Tangents[v] = t;
  }
  return true;
}

void SGGeometryTri::ScaleUV(float factor) {
  for (auto& uv : m_DiffuseCoords) uv *= factor;
}

bool SGGeometryTri::Att3DByTri(int tri, unsigned long mask, VERTEX3D& a, VERTEX3D& b, VERTEX3D& c) const {
  const std::vector<VERTEX3D>* src = nullptr;
  if (mask & GeoAttr::kPosition) src = &m_Vertices;
  else if (mask & GeoAttr::kNormal) src = &m_Normals;
  else if (mask & GeoAttr::kTangent) src = &m_Tangents;
  if (!src || tri < 0 || tri >= PrimitiveCount()) return false;
  const uint32_t i0 = Index(3 * tri), i1 = Index(3 * tri + 1), i2 = Index(3 * tri + 2);
  if (i0 >= src->size() || i1 >= src->size() || i2 >= src->size()) return false;
  a = (*src)[i0];
  b = (*src)[i1];
  c = (*src)[i2];
  return true;
}

float SGGeometryTri::Area() const {
  float area = 0.0f;
  VERTEX3D a, b, c;
  for (int t = 0; t < PrimitiveCount(); ++t) {
    if (Att3DByTri(t, GeoAttr::kPosition, a, b, c)) area += ComputeAreaForTriangle(a, b, c);
  }
  return area;
}

ref_pointer<SGGeometry> SGGeometryTri::clone() const { return new SGGeometryTri(*this); }

std::vector<VERTEX3D> SGGeometryTri::GetFacesOnSamePlane(int tri) const {
  std::vector<VERTEX3D> out;
  VERTEX3D p0, p1, p2, n0, n1, n2;
  if (!Att3DByTri(tri, GeoAttr::kPosition, p0, p1, p2)) return out;
  VERTEX3D normal = Att3DByTri(tri, GeoAttr::kNormal, n0, n1, n2) ? n0 + n1 + n2 : (p1 - p0) ^ (p2 - p0);
  if (normal.normalize() <= 0.0f) return out;
  // Tolerance relative to the model's size: 1e-4 of the box diagonal, at
  // least 1e-6, so that the test works in millimetres and in kilometres.
  SGBoundingBox box;
  for (const auto& v : m_Vertices) box.AddPoint(v);
  const float tolerance = std::max(1e-6f, 1e-4f * box.GetDiagonalLength());
  const MATH_LIB::Plane plane(normal, p0);
  VERTEX3D a, b, c;
  for (int t = 0; t < PrimitiveCount(); ++t) {
    if (!Att3DByTri(t, GeoAttr::kPosition, a, b, c)) continue;
    if (std::fabs(plane.distance(a)) > tolerance || std::fabs(plane.distance(b)) > tolerance ||
        std::fabs(plane.distance(c)) > tolerance)
      continue;
    out.insert(out.end(), {a, b, c});
  }
  return out;
}

void SGGeometryTri::ReBuildBoundBox() {
  m_BoundBox.MakeEmpty();
  for (const auto& v : m_Vertices) m_BoundBox.AddPoint(v);
}

HRESULT SGGeometryTri::BoxMapUV() {
  const auto& boxMap = GetSceneGraphHooks().boxMapUV;
  if (!boxMap) {
    std::printf("BoxMapUV: no box unwrapper is installed\n");
    return E_FAIL;
  }
  return boxMap(*this);
}

bool SGGeometry::VerifyCoords(SGAdvanceMaterial* material) {
  auto* tri = AsGeometryTri(this);
  if (material == nullptr || tri == nullptr || tri->VertexCount() == 0) return false;
  bool generated = false;
  const bool textured = material->GetComponentTex(CM_DIFFUSE_TEXTURE) || material->GetComponentTex(CM_SELFILLUM_TEXTURE) ||
                        material->GetComponentTex(CM_NORMAL_MAP);
  if (textured && tri->DiffuseCoordCount() == 0) generated = tri->BoxMapUV() == S_OK;
  const bool normalMapped = (material->m_FeatureMask & MaterialFeature::kNormalMap) && material->GetComponentTex(CM_NORMAL_MAP);
  if (normalMapped && tri->TangentCount() != tri->VertexCount()) generated = tri->UpdateTangent() || generated;
  return generated;
}

void SGGeometryTri::Translate(const VERTEX3D& offset) {
  for (auto& v : m_Vertices) v += offset;
  ReBuildBoundBox();
  ClearSampleMap();
}

// ---- helpers ------------------------------------------------------------------

namespace {
template <class T>
void SwapSecondAndThird(std::vector<T>& corners) {
  for (size_t t = 0; t + 2 < corners.size(); t += 3) std::swap(corners[t + 1], corners[t + 2]);
}
}  // namespace

SGGeometry* BuildFlipTriRenderable(SGGeometry* geometry) {
  auto* tri = AsGeometryTri(geometry);
  if (!tri) return nullptr;
  auto* flipped = new SGGeometryTri(*tri);
  flipped->m_Name = tri->m_Name + SGNames::kFlippedSuffix;
  if (flipped->bIndexed()) {
    SwapSecondAndThird(flipped->Indices());
  } else {
    SwapSecondAndThird(flipped->Vertices());
    SwapSecondAndThird(flipped->Normals());
    SwapSecondAndThird(flipped->Tangents());
    SwapSecondAndThird(flipped->DiffuseCoords());
  }
  for (auto& n : flipped->Normals()) n = -n;
  return flipped;
}

void AlignNormalsToFaces(SGGeometryTri* geometry, const MATH_LIB::Matrixd& m) {
  if (!geometry || geometry->NormalCount() != geometry->VertexCount()) return;
  auto& normals = geometry->Normals();
  // Normals carried by the inverse transpose so that scaled frames keep
  // them perpendicular to the faces.
  MATH_LIB::Matrixd normalMatrix = MATH_LIB::Matrixd::inverse(m);
  normalMatrix.transpose();
  VERTEX3D a, b, c;
  for (int t = 0; t < geometry->PrimitiveCount(); ++t) {
    if (!geometry->Att3DByTri(t, GeoAttr::kPosition, a, b, c)) continue;
    const VERTEX3D face = ((b * m) - (a * m)) ^ ((c * m) - (a * m));
    for (int k = 0; k < 3; ++k) {
      VERTEX3D& n = normals[geometry->Index(3 * t + k)];
      if (normalMatrix.transform3x3(n) * face < 0.0f) n = -n;
    }
  }
}

VERTEX2D ComputeBkUVByBaryCoord(const VERTEX3D& bary, BakeInfo* info, SGGeometry* geometry, int tri) {
  auto* g = AsGeometryTri(geometry);
  if (!info || !g || tri < 0 || tri >= g->PrimitiveCount()) return VERTEX2D();
  const auto& uv = info->LMUV();
  const uint32_t i0 = g->Index(3 * tri), i1 = g->Index(3 * tri + 1), i2 = g->Index(3 * tri + 2);
  if (i0 >= uv.size() || i1 >= uv.size() || i2 >= uv.size()) return VERTEX2D();
  return uv[i0] * bary.x + uv[i1] * bary.y + uv[i2] * bary.z;
}
