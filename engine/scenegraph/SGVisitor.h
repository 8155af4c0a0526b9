#pragma once
// Scene-graph visitor base: keeps the node path (root first) of the walk.
//
// Contract: a visit must not change a child list while it is being walked;
// visitors that restructure a node change its children after traverse(node)
// has returned.

#include <vector>

class SGNode;
class SGRenderable;

class SGVisitor {
 public:
  SGVisitor() = default;
  virtual ~SGVisitor() = default;

  // Pushes the node on the path, lets every child accept the visitor in
  // child-list order, pops the node.
  virtual void traverse(SGNode& node);
  // Defaults to apply(SGNode&).
  virtual void apply(SGRenderable& renderable);
  // Defaults to traverse.
  virtual void apply(SGNode& node);

  std::vector<SGNode*>& NodePath() { return m_NodePath; }

 protected:
  std::vector<SGNode*> m_NodePath;
};
