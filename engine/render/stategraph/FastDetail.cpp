#include "render/stategraph/FastDetail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "render/stategraph/StateNodes.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

namespace RavelStateGraph {

namespace {

// Cells per side of a part's finest copy, and the copies kept (each with
// cells twice as wide as the one before).
constexpr float kFinestCells = 16.0f;
constexpr int kLevels = 3;

// The factor by which the matrix stretches lengths, for a rotation and a
// scale along the axes: its linear part's longest row or column.
float LargestScale(const MATH_LIB::Matrixd& m) {
  const float* e = m.ptr();
  float largest = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float row = 0.0f, column = 0.0f;
    for (int j = 0; j < 3; ++j) {
      row += e[4 * i + j] * e[4 * i + j];
      column += e[4 * j + i] * e[4 * j + i];
    }
    largest = std::max(largest, std::max(row, column));
  }
  return std::sqrt(largest);
}

}  // namespace

std::vector<uint32_t> ClusteredIndices(SGGeometryTri& geometry, float cell, std::vector<uint32_t>* sources,
                                       std::vector<uint32_t>* keptFor) {
  std::vector<uint32_t> out;
  const std::vector<VERTEX3D>& vertices = geometry.Vertices();
  const std::vector<uint32_t>& indices = geometry.Indices();
  if (vertices.empty() || indices.size() < 3 || !(cell > 0.0f)) return out;
  float lo[3] = {vertices.front().x, vertices.front().y, vertices.front().z};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (const VERTEX3D& v : vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // The cells divide the box evenly, and the vertices on its far sides get
  // a layer of cells of their own: with the vertex nearest its cell's near
  // corner kept, a grid's outline stays where it is.
  float side[3];
  uint64_t layers[3];
  for (int a = 0; a < 3; ++a) {
    const float extent = hi[a] - lo[a];
    layers[a] = extent > 0.0f ? static_cast<uint64_t>(std::min(std::ceil(extent / cell), 1048575.0f)) : 1;
    side[a] = extent > 0.0f ? extent / static_cast<float>(layers[a]) : cell;
  }
  std::unordered_map<uint64_t, std::pair<uint32_t, float>> kept;  // cell -> vertex, its distance
  kept.reserve(vertices.size());
  std::vector<uint64_t> cellOf(vertices.size());
  for (uint32_t v = 0; v < vertices.size(); ++v) {
    const float p[3] = {vertices[v].x, vertices[v].y, vertices[v].z};
    uint64_t key = 0;
    float distance = 0.0f;
    for (int a = 0; a < 3; ++a) {
      const float along = (p[a] - lo[a]) / side[a];
      const uint64_t at = p[a] >= hi[a]       ? layers[a]
                          : !(along >= 0.0f) ? 0  // not a number
                                              : std::min(layers[a] - 1, static_cast<uint64_t>(along));
      const float d = p[a] - (at == layers[a] ? hi[a] : lo[a] + side[a] * static_cast<float>(at));
      distance += d * d;
      key |= at << (21 * a);
    }
    cellOf[v] = key;
    auto [it, made] = kept.try_emplace(key, v, distance);
    if (!made && distance < it->second.second) it->second = {v, distance};
  }
  out.reserve(indices.size());
  if (sources) sources->clear();
  if (keptFor) {
    keptFor->resize(vertices.size());
    for (uint32_t v = 0; v < vertices.size(); ++v) (*keptFor)[v] = kept[cellOf[v]].first;
  }
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    if (indices[t] >= vertices.size() || indices[t + 1] >= vertices.size() || indices[t + 2] >= vertices.size())
      continue;
    const uint32_t a = kept[cellOf[indices[t]]].first, b = kept[cellOf[indices[t + 1]]].first,
                   c = kept[cellOf[indices[t + 2]]].first;
    if (a == b || b == c || a == c) continue;
    out.insert(out.end(), {a, b, c});
    if (sources) sources->push_back(static_cast<uint32_t>(t / 3));
  }
  return out;
}

ClusterError ClusteredError(SGGeometryTri& geometry, const std::vector<uint32_t>& indices,
                            const std::vector<uint32_t>& sources, const std::vector<uint32_t>& keptFor) {
  ClusterError error;
  const std::vector<VERTEX3D>& vertices = geometry.Vertices();
  const std::vector<uint32_t>& original = geometry.Indices();
  constexpr float kUnknown = std::numeric_limits<float>::infinity();
  // The coordinate sets to compare, each with the scale of its difference
  // (the lightmap's size in texels, 1 for the diffuse coordinates) and where
  // the largest goes.
  struct Set {
    const std::vector<VERTEX2D>* uv;
    float scale;
    float* largest;
  };
  std::vector<Set> coords;
  if (!geometry.DiffuseCoords().empty()) {
    if (geometry.DiffuseCoords().size() == vertices.size()) {
      coords.push_back({&geometry.DiffuseCoords(), 1.0f, &error.diffuse});
    } else {
      error.diffuse = kUnknown;
    }
  }
  for (const auto& [hash, record] : geometry.BakeInfos()) {
    if (!record || record->LightMapUVSize() == 0) continue;
    SGTextureImage* lightmap = record->Lightmap().get();
    const int texels = lightmap ? std::max(lightmap->Width(), lightmap->Height()) : 0;
    if (record->LMUV().size() != vertices.size() || texels <= 0) {
      error.lightmapTexels = kUnknown;
      continue;
    }
    coords.push_back({&record->LMUV(), static_cast<float>(texels), &error.lightmapTexels});
  }
  // Vertex v against kept triangle k: its distance from the plane and, at
  // its place there, the coordinates the triangle gives.
  auto measure = [&](uint32_t v, size_t k) {
    const uint32_t* kept = &indices[3 * k];
    const VERTEX3D a = vertices[kept[0]], b = vertices[kept[1]], c = vertices[kept[2]];
    const VERTEX3D ab = b - a, ac = c - a;
    VERTEX3D normal = ab ^ ac;
    const float twiceArea = normal.length();
    if (!(twiceArea > 0.0f)) return;
    normal = normal * (1.0f / twiceArea);
    const VERTEX3D p = vertices[v] - a;
    const float off = p * normal;
    error.distance = std::max(error.distance, std::fabs(off));
    // Its barycentric coordinates on the plane (outside the triangle too:
    // coordinates that vary linearly over the surface agree there as well).
    const VERTEX3D q = p - normal * off;
    const float wb = ((q ^ ac) * normal) / twiceArea, wc = ((ab ^ q) * normal) / twiceArea;
    const float wa = 1.0f - wb - wc;
    for (const Set& set : coords) {
      const std::vector<VERTEX2D>& uv = *set.uv;
      const float u = wa * uv[kept[0]].x + wb * uv[kept[1]].x + wc * uv[kept[2]].x;
      const float w = wa * uv[kept[0]].y + wb * uv[kept[1]].y + wc * uv[kept[2]].y;
      const float du = u - uv[v].x, dw = w - uv[v].y;
      *set.largest = std::max(*set.largest, std::sqrt(du * du + dw * dw) * set.scale);
    }
  };
  const size_t keptTriangles = std::min(sources.size(), indices.size() / 3);
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  // A kept triangle at each kept vertex, for the vertices whose every
  // triangle collapsed.
  std::vector<size_t> triangleAt(vertices.size(), kNone);
  for (size_t k = 0; k < keptTriangles; ++k) {
    for (size_t corner = 0; corner < 3; ++corner) {
      if (indices[3 * k + corner] < vertices.size()) triangleAt[indices[3 * k + corner]] = k;
    }
    const size_t source = 3 * static_cast<size_t>(sources[k]);
    for (size_t corner = 0; corner < 3 && source + corner < original.size(); ++corner) {
      measure(original[source + corner], k);
    }
  }
  for (uint32_t v = 0; v < vertices.size() && v < keptFor.size(); ++v) {
    const uint32_t at = keptFor[v];
    if (at < vertices.size() && triangleAt[at] != kNone) measure(v, triangleAt[at]);
  }
  return error;
}

CFastDetail::Copies& CFastDetail::CopiesOf(SGStateNodeSameGeometry& node) {
  auto [it, made] = m_Copies.try_emplace(node.m_Buffers.get());
  Copies& copies = it->second;
  if (!made) return copies;
  copies.own = node.m_Buffers;
  SGGeometryTri* geometry = AsGeometryTri(node.m_Geometry.get());
  if (geometry == nullptr || !geometry->bIndexed() || geometry->Vertices().empty()) return copies;
  if (!geometry->IsBoxValid()) geometry->ReBuildBoundBox();
  float cell = geometry->BoundBox().GetDiagonalLength() / kFinestCells;
  size_t triangles = geometry->Indices().size();
  for (int level = 0; level < kLevels && cell > 0.0f; ++level, cell *= 2.0f) {
    std::vector<uint32_t> sources, kept;
    std::vector<uint32_t> indices = ClusteredIndices(*geometry, cell, &sources, &kept);
    // A copy is worth its buffers only when it draws clearly fewer.
    if (indices.empty() || indices.size() * 4 > triangles * 3) continue;
    triangles = indices.size();
    const ClusterError error = ClusteredError(*geometry, indices, sources, kept);
    // The same vertices and bake records, fewer triangles.
    ref_pointer<SGGeometryTri> coarse = new SGGeometryTri(*geometry);
    coarse->Indices() = std::move(indices);
    for (const auto& [hash, record] : geometry->BakeInfos()) coarse->AddBakeInfo(record);
    copies.levels.push_back({cell, error, new CVertexBufferObjects(coarse.get())});
  }
  return copies;
}

void CFastDetail::Visit(SGStateNode& node, const VERTEX3D& eye, float pixelsPerUnit, CViewFrustum* view,
                        int diffuseTexels) {
  if (auto* material = dynamic_cast<SGStateNodeCgFXMat*>(&node)) {
    SGAdvanceMaterial* m = material->m_Material.get();
    SGTextureImage* texture = m && (m->m_FeatureMask & MaterialFeature::kDiffuseTexture) ? m->m_DiffuseTex.get() : nullptr;
    diffuseTexels = texture ? std::max(texture->Width(), texture->Height()) : 0;
  }
  auto* same = dynamic_cast<SGStateNodeSameGeometry*>(&node);
  if (same && same->m_Buffers && same->m_AniBuffers.empty() && !same->Instances().Empty()) {
    // The nearest instance in view decides, with the largest scale of one
    // in view (a copy's departure from the surface grows with it).
    float nearest = -1.0f, scale = 0.0f;
    for (const auto& instance : same->Instances()) {
      const SGBoundingBox& box = instance->GetWorldBox();
      if (view && view->IsBoxCulled(box)) continue;
      const float d = std::max(0.0f, (box.Center() - eye).length() - 0.5f * box.GetDiagonalLength());
      nearest = nearest < 0.0f ? d : std::min(nearest, d);
      scale = std::max(scale, LargestScale(instance->GetWorldMatrix(VERTEX3D())));
    }
    if (nearest > 0.0f) {
      Copies& copies = CopiesOf(*same);
      const CVertexBufferObjects* chosen = nullptr;
      for (const Level& level : copies.levels) {
        // A copy's cells seen from there, in pixels: cell x pixelsPerUnit / d;
        // and its departure from the surface and its coordinates.
        const bool coarseEnough = level.cell * pixelsPerUnit <= kCellPixels * nearest;
        const bool closeEnough = level.error.distance * scale * pixelsPerUnit <= kErrorPixels * nearest &&
                                 level.error.lightmapTexels <= kTexels &&
                                 level.error.diffuse * static_cast<float>(diffuseTexels) <= kTexels;
        if (coarseEnough || closeEnough) chosen = level.buffers.get();
      }
      if (chosen) {
        m_Saved += static_cast<int64_t>(same->m_Buffers->m_Count - chosen->m_Count) / 3 *
                   static_cast<int64_t>(same->Instances().Size());
        m_Swapped.emplace_back(same, same->m_Buffers);
        same->m_Buffers = const_cast<CVertexBufferObjects*>(chosen);
      }
    }
  }
  for (const auto& child : node.Children()) Visit(*child, eye, pixelsPerUnit, view, diffuseTexels);
}

void CFastDetail::Swap(SGStateNode& root, const VERTEX3D& eye, float pixelsPerUnit, const CViewFrustum* view) {
  // Copies of buffers no node holds any more (edited or removed
  // geometry) go.
  for (auto it = m_Copies.begin(); it != m_Copies.end();) {
    it = it->second.own->GetRefCount() <= 1 ? m_Copies.erase(it) : std::next(it);
  }
  m_Saved = 0;
  // A copy of the view, so that its count of culled boxes stays the frame's.
  std::optional<CViewFrustum> inView;
  if (view) inView = *view;
  if (pixelsPerUnit > 0.0f) Visit(root, eye, pixelsPerUnit, inView ? &*inView : nullptr, 0);
}

void CFastDetail::Restore() {
  for (auto& [node, own] : m_Swapped) node->m_Buffers = own;
  m_Swapped.clear();
}

}  // namespace RavelStateGraph
