#include "SGVisitor.h"

#include "scenegraph/SGNode.h"

void SGVisitor::traverse(SGNode& node) {
  m_NodePath.push_back(&node);
  for (const auto& child : node.Children()) child->accept(*this);
  m_NodePath.pop_back();
}

void SGVisitor::apply(SGRenderable& renderable) { apply(static_cast<SGNode&>(renderable)); }

void SGVisitor::apply(SGNode& node) { traverse(node); }
