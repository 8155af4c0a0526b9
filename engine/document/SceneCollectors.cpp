#include "document/SceneCollectors.h"

#include "scenegraph/SGGeometry.h"

void SGNodeCol::apply(SGNode& node) {
  m_Nodes.push_back(&node);
  traverse(node);
}

void SGMaterialCollector::apply(SGNode& node) {
  if (SGAdvanceMaterial* material = node.Material().get()) m_Materials[material->m_Name] = material;
  for (auto& [type, attachment] : node.Attatches()) {
    TirvaneEngineAPI::MaterialMap fromAttachment;
    attachment->GetMaterialMap(fromAttachment);
    for (auto& [name, material] : fromAttachment) m_Materials[name] = material;
  }
  traverse(node);
}

void SGGeomteryCol::apply(SGRenderable& renderable) {
  if (SGGeometry* geometry = renderable.Geometry().get()) m_Geometries[geometry->m_Name] = geometry;
}
