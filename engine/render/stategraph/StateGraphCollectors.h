#pragma once
// Walks that collect from the render state graph.

#include <vector>

#include "api/IScene.h"
#include "render/stategraph/StateGraphVisitor.h"
#include "render/stategraph/StateNodes.h"

namespace RavelStateGraph {

// Every material node of one material, in walk order.
class CollectMaterialStateNode : public SGStateNodeVisitor {
 public:
  explicit CollectMaterialStateNode(SGAdvanceMaterial* material) : m_pMaterial(material) {}
  using SGStateNodeVisitor::apply;
  void apply(SGStateNodeCgFXMat& node) override;

  std::vector<ref_pointer<SGStateNode>> m_Nodes;
  SGAdvanceMaterial* m_pMaterial;
};

// Every held instance whose material reflects (environment or plane), in
// walk order.
class SGStateNodeGetAllRef : public SGStateNodeVisitor {
 public:
  void apply(SGStateNode& node) override;

  TirvaneEngineAPI::RenIncList m_Instances;
};

}  // namespace RavelStateGraph
