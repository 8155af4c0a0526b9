#pragma once
// The visitors of the paste check, beside the scene graph's own
// SGParentVisitor and CollectParentPath (scenegraph/nodes/SGCollectors.h):
//
//   CollectAllParentNode  the node, every node that shows its content and,
//                         repeated upwards, every parent reached and every
//                         node that shows such a parent
//   SGChildNodeCol        a node and every node below it (through
//                         reference nodes into the content they show)
//
// Each is made, accepted by one node, read and dropped; the nodes are plain
// pointers valid for that visit. Each node is climbed from once and each
// shared child list walked once, so shared instances do not multiply the
// work. Threads: any, one visitor per thread.

#include <map>
#include <unordered_set>

#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGVisitor.h"

class CollectAllParentNode : public SGParentVisitor {
 public:
  void apply(SGNode& node) override;
  using SGVisitor::apply;
  // Each node reached, with the node it was reached from.
  std::map<SGNode*, SGNode*> m_Visited;

 private:
  std::unordered_set<SGNode*> m_Climbed;
};

class SGChildNodeCol : public SGVisitor {
 public:
  SGChildNodeCol() { WalkChildrenOnce(); }
  void apply(SGNode& node) override {
    m_Collected[&node] = &node;
    traverse(node);
  }
  using SGVisitor::apply;
  std::map<SGNode*, SGNode*> m_Collected;
};
