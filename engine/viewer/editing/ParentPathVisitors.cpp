#include "viewer/editing/ParentPathVisitors.h"

void CollectAllParentNode::apply(SGNode& node) {
  if (!m_Climbed.insert(&node).second) return;  // reached by another route
  m_Visited.try_emplace(&node, &node);
  traverse(node);  // climbs to the parent
  // Every node that shows the node's content: something put into a
  // reference node's content appears under each of them.
  const std::vector<SGNode*> refs = node.GetOriNode()->AllRefNode();
  for (SGNode* r : refs) {
    m_Visited.try_emplace(r, &node);
    if (m_Climbed.insert(r).second) traverse(*r);
  }
}
