#include "scenegraph/nodes/SGVisitor.h"

void SGVisitor::traverse(SGNode& node) { Schedule(node, true); }

void SGVisitor::TraverseOffPath(SGNode& node) { Schedule(node, false); }

void SGVisitor::apply(SGRenderable& renderable) { apply(static_cast<SGNode&>(renderable)); }

void SGVisitor::apply(SGNode& node) { traverse(node); }

void SGVisitor::Schedule(SGNode& node, bool onPath) {
  if (onPath) m_NodePath.push_back(&node);
  SGNode::ChildList& children = node.Children();
  const bool walked = m_bChildrenOnce && !m_WalkedLists.insert(&children).second;
  m_Walk.push_back({&node, &children, walked ? children.end() : children.begin(), onPath});
  // Inside a walk the running loop takes the new frame up next.
  if (!m_bWalking) Walk();
}

void SGVisitor::Walk() {
  m_bWalking = true;
  // An exception out of a visit leaves the visitor ready for another walk.
  struct Reset {
    SGVisitor& v;
    ~Reset() {
      for (const Frame& f : v.m_Walk)
        if (f.onPath) v.m_NodePath.pop_back();
      v.m_bWalking = false;
      v.m_Walk.clear();
    }
  } reset{*this};
  while (!m_Walk.empty()) {
    Frame& top = m_Walk.back();
    if (top.next != top.children->end()) {
      SGNode* child = (top.next++)->get();
      if (child) child->accept(*this);
      continue;
    }
    SGNode& done = *top.node;
    if (top.onPath) m_NodePath.pop_back();
    m_Walk.pop_back();
    leave(done);
  }
}
