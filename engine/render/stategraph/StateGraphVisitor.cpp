#include "render/stategraph/StateGraphVisitor.h"

#include "render/stategraph/StateNodes.h"

namespace RavelStateGraph {

void SGStateNodeVisitor::traverse(SGStateNode& node) {
  m_NodePath.push_back(&node);
  // Visits never change the child lists they walk.
  const SGStateNode::ChildList& children = node.Children();
  for (size_t i = 0; i < children.size(); ++i) children[i]->accept(*this);
  m_NodePath.pop_back();
}

void SGStateNodeVisitor::apply(SGStateNodeTransparent& node) { apply(static_cast<SGStateNode&>(node)); }
void SGStateNodeVisitor::apply(SGStateNodeCgFX& node) { apply(static_cast<SGStateNode&>(node)); }
void SGStateNodeVisitor::apply(SGStateNodeCgFXMat& node) { apply(static_cast<SGStateNode&>(node)); }
void SGStateNodeVisitor::apply(SGStateNodeRefAni& node) { apply(static_cast<SGStateNode&>(node)); }
void SGStateNodeVisitor::apply(SGStateNodeSameGeometry& node) { apply(static_cast<SGStateNode&>(node)); }
void SGStateNodeVisitor::apply(SGStateNodeMergedRens& node) { apply(static_cast<SGStateNode&>(node)); }

}  // namespace RavelStateGraph
