#include "scenegraph/materials/SGMaterialCollector.h"

#include "scenegraph/nodes/SGNode.h"

void SGMaterialCollector::apply(SGNode& node) {
  if (const ref_pointer<SGAdvanceMaterial>& material = node.Material()) m_Materials[material->m_Name] = material;
  for (auto& [type, attachment] : node.Attatches()) {
    if (!attachment) continue;
    MaterialMap used;
    attachment->GetMaterialMap(used);
    for (auto& [name, material] : used) m_Materials[name] = material;
  }
  traverse(node);
}

void SGRenColWiSameMat::apply(SGRenderable& renderable) {
  if (renderable.Material().get() == m_Material) SGRenIncCollector::apply(renderable);
}
