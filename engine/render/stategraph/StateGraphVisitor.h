#pragma once
// The base of every walk over the render state graph. A node's accept calls
// the apply of its own class; each apply defaults to the plain node's,
// which walks the children. A visitor that handles a node and wants its
// children visited calls traverse itself.

#include <vector>

namespace RavelStateGraph {

class SGStateNode;
class SGStateNodeTransparent;
class SGStateNodeCgFX;
class SGStateNodeCgFXMat;
class SGStateNodeRefAni;
class SGStateNodeSameGeometry;
class SGStateNodeMergedRens;

class SGStateNodeVisitor {
 public:
  virtual ~SGStateNodeVisitor() = default;

  // Pushes the node on the path, visits every child in order, pops it.
  virtual void traverse(SGStateNode& node);
  virtual void apply(SGStateNode& node) { traverse(node); }
  virtual void apply(SGStateNodeTransparent& node);
  virtual void apply(SGStateNodeCgFX& node);
  virtual void apply(SGStateNodeCgFXMat& node);
  virtual void apply(SGStateNodeRefAni& node);
  virtual void apply(SGStateNodeSameGeometry& node);
  virtual void apply(SGStateNodeMergedRens& node);

  // The nodes entered and not yet left, root first.
  const std::vector<SGStateNode*>& NodePath() const { return m_NodePath; }

 private:
  std::vector<SGStateNode*> m_NodePath;
};

}  // namespace RavelStateGraph
