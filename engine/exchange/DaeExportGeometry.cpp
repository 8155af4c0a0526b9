// COLLADA export: one library geometry per exported renderable node, and the
// material instances of its geometry instance.

#include <algorithm>
#include <cstring>

#include "DaeExporter.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

// The first count elements of an attribute array as a source; elements the
// array lacks (an array shorter than the vertex list) are written as zero,
// so that every index the triangles hold stays inside every source.
template <class T>
Collada::Source MakeSource(const std::string& id, const T* values, size_t available, size_t count,
                           std::vector<std::string> params) {
  constexpr size_t stride = sizeof(T) / sizeof(float);
  Collada::Source s;
  s.id = id;
  s.floats.assign(count * stride, 0.0f);
  const size_t copied = values ? std::min(available, count) : 0;
  if (copied) std::memcpy(s.floats.data(), values, copied * sizeof(T));
  s.accessor.count = count;
  s.accessor.stride = stride;
  s.accessor.params = std::move(params);
  return s;
}

}  // namespace

std::string GeometryExporter::ExportGeometry(SGNode* node, SGGeometry* geometry, BakeInfo* bakeInfo) {
  SGGeometryTri* tri = geometry ? AsGeometryTri(geometry) : nullptr;
  if (!node || !tri) return {};
  Collada::Geometry out;
  out.id = m_Owner.MakeId();
  const std::string& g = out.id;
  const size_t vertices = static_cast<size_t>(tri->VertexCount());
  Collada::Mesh& mesh = out.mesh;
  struct Stream {
    const char* semantic;
    int set;
  };
  std::vector<Stream> streams;  // the non-vertex sources, in source order
  const std::vector<std::string> xyz{"X", "Y", "Z"}, st{"S", "T"};

  mesh.sources.push_back(MakeSource(g + "-positions", tri->VertexBuffer(), vertices, vertices, xyz));
  if (tri->NormalBuffer()) {
    mesh.sources.push_back(
        MakeSource(g + "-normals", tri->NormalBuffer(), static_cast<size_t>(tri->NormalCount()), vertices, xyz));
    streams.push_back({"NORMAL", -1});
  }
  if (tri->DiffuseCoordBuffer()) {
    mesh.sources.push_back(MakeSource(g + "-map0", tri->DiffuseCoordBuffer(),
                                      static_cast<size_t>(tri->DiffuseCoordCount()), vertices, st));
    streams.push_back({"TEXCOORD", 0});
  } else if (bakeInfo) {
    // Every corner samples the middle of the texture (the colour texture
    // shows its one colour).
    Collada::Source centre = MakeSource<VERTEX2D>(g + "-map0", nullptr, 0, vertices, st);
    std::fill(centre.floats.begin(), centre.floats.end(), 0.5f);
    mesh.sources.push_back(std::move(centre));
    streams.push_back({"TEXCOORD", 0});
  }
  if (bakeInfo) {
    mesh.sources.push_back(
        MakeSource(g + "-map1", bakeInfo->LMUVPointer(), static_cast<size_t>(bakeInfo->LightMapUVSize()), vertices, st));
    streams.push_back({"TEXCOORD", 1});
  }
  if (tri->TangentBuffer()) {
    mesh.sources.push_back(
        MakeSource(g + "-map2", tri->TangentBuffer(), static_cast<size_t>(tri->TangentCount()), vertices, xyz));
    streams.push_back({"TEXTANGENT", -1});
  }
  mesh.verticesId = g + "-vertices";
  mesh.vertexInputs.push_back({"POSITION", g + "-positions", 0, -1});

  Collada::Primitives triangles;
  triangles.type = Collada::PrimitiveType::kTriangles;
  SGAdvanceMaterial* material = node->Material().get();
  const MaterialBinding* binding = m_Owner.Materials().FindBinding(node);
  if (material && binding && !binding->material.empty()) triangles.material = binding->material;
  triangles.inputs.push_back({"VERTEX", mesh.verticesId, 0, -1});
  for (size_t i = 0; i < streams.size(); ++i) {
    triangles.inputs.push_back(
        {streams[i].semantic, mesh.sources[i + 1].id, static_cast<unsigned>(i + 1), streams[i].set});
  }
  // Plain arrays (three vertices per triangle) are written as triangles of
  // consecutive vertices; a triangle naming a vertex that does not exist is
  // left out.
  const size_t corners = static_cast<size_t>(tri->PrimitiveCount()) * 3;
  const size_t inputs = triangles.inputs.size();
  triangles.p.reserve(corners * inputs);
  for (size_t t = 0; t + 3 <= corners; t += 3) {
    const uint32_t a = tri->Index(static_cast<unsigned>(t)), b = tri->Index(static_cast<unsigned>(t + 1)),
                   c = tri->Index(static_cast<unsigned>(t + 2));
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    for (uint32_t index : {a, b, c}) triangles.p.insert(triangles.p.end(), inputs, index);
    ++triangles.count;
  }
  mesh.primitives.push_back(std::move(triangles));
  m_Owner.Document().geometries.push_back(std::move(out));
  return m_Owner.Document().geometries.back().id;
}

void GeometryExporter::BindMaterialInstances(SGNode* node, Collada::Instance& instance) {
  if (!node || instance.type != Collada::InstanceType::kGeometry) return;
  const MaterialBinding* binding = m_Owner.Materials().FindBinding(node);
  if (!binding || binding->material.empty() || !node->Material()) return;
  Collada::InstanceMaterial bound;
  bound.symbol = binding->material;
  bound.target = binding->material;
  MaterialExporter::BindVertexInputs(bound, *binding);
  instance.materials.push_back(std::move(bound));
}
