#include "LineExport.h"

#include "exchange/collada/ColladaDocument.h"
#include "exchange/collada/ColladaWriter.h"

bool WriteLinesDocument(const std::string& path, const std::vector<VERTEX3D>& points, std::string& error) {
  using namespace Collada;
  Document doc;
  Geometry& geometry = doc.geometries.emplace_back();
  geometry.id = "lines";
  Mesh& mesh = geometry.mesh;
  Source& positions = mesh.sources.emplace_back();
  positions.id = "lines-position";
  positions.arrayId = "lines-position-array";
  positions.floats.reserve(points.size() * 3);
  for (const VERTEX3D& p : points) positions.floats.insert(positions.floats.end(), {p.x, p.y, p.z});
  positions.accessor = {positions.arrayId, points.size(), 0, 3, {"X", "Y", "Z"}};
  mesh.verticesId = "lines-vertex";
  mesh.vertexInputs = {{"POSITION", positions.id, 0, -1}};
  Primitives& lines = mesh.primitives.emplace_back();
  lines.type = PrimitiveType::kLines;
  lines.inputs = {{"VERTEX", mesh.verticesId, 0, -1}};
  lines.count = points.size() / 2;
  for (uint32_t i = 0; i < lines.count * 2; ++i) lines.p.push_back(i);

  VisualScene& scene = doc.visualScenes.emplace_back();
  scene.id = "lines-scene";
  Node& node = scene.nodes.emplace_back();
  node.id = "lines-node";
  node.instances.push_back({InstanceType::kGeometry, geometry.id, "", "", {}, {}, {}});
  doc.scene = scene.id;
  doc.Reindex();
  return WriteFile(doc, path, error);
}
