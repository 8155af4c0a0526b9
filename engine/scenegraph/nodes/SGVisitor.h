#pragma once
// Scene-graph visitor base: keeps the node path (root first) of the walk.
//
// Walks keep their own stack, so trees of any depth are walked without
// deep recursion: traverse(node) puts the node on the path and schedules its
// children; inside a walk they accept the visitor after the apply that
// called traverse has returned, in child-list order, and then leave(node) is
// called with the node off the path again. Work that must follow a node's
// children therefore belongs in leave, not after the call to traverse. The
// outermost traverse returns when the whole walk below it is done.
//
// Contract: a visit must not change a child list while it is being walked;
// visitors that restructure a node change its children in leave(node).

#include <unordered_set>
#include <vector>

#include "scenegraph/nodes/SGNode.h"

class SGVisitor {
 public:
  SGVisitor() = default;
  virtual ~SGVisitor() = default;

  // Puts the node on the path, lets every child accept the visitor in
  // child-list order, takes the node off the path and calls leave(node).
  virtual void traverse(SGNode& node);
  // Defaults to apply(SGNode&).
  virtual void apply(SGRenderable& renderable);
  // Defaults to traverse.
  virtual void apply(SGNode& node);
  // After the children of a node given to traverse have all been visited;
  // nothing by default.
  virtual void leave(SGNode& /*node*/) {}

  std::vector<SGNode*>& NodePath() { return m_NodePath; }

 protected:
  // traverse without putting the node on the path (walks whose paths start
  // below the node they are started on).
  void TraverseOffPath(SGNode& node);
  // For visitors that need each node, not each path: the children of an
  // original are walked once, however many references show them (a tree of
  // shared instances can have exponentially many paths). A node met again
  // is still applied and left, its children are not visited again.
  void WalkChildrenOnce() { m_bChildrenOnce = true; }

  std::vector<SGNode*> m_NodePath;

 private:
  struct Frame {
    SGNode* node;
    SGNode::ChildList* children;
    SGNode::ChildList::iterator next;
    bool onPath;
  };
  void Schedule(SGNode& node, bool onPath);
  void Walk();

  std::vector<Frame> m_Walk;
  bool m_bWalking = false;
  bool m_bChildrenOnce = false;
  std::unordered_set<const SGNode::ChildList*> m_WalkedLists;  // with m_bChildrenOnce
};

// Calls visit(node) for the start node and every node below it, depth first
// in child-list order (reference nodes lead into the content they show);
// the nodes below a node are visited only when visit returns true for it.
// Each node is visited once: content that many references show is walked
// the first time one of them leads into it. Iterative: trees of any depth.
template <class Visit>
void VisitSubtree(SGNode& start, Visit visit) {
  struct FunctionVisitor : SGVisitor {
    explicit FunctionVisitor(Visit& v) : m_Visit(v) { WalkChildrenOnce(); }
    void apply(SGNode& node) override {
      if (m_Visit(node)) traverse(node);
    }
    using SGVisitor::apply;
    Visit& m_Visit;
  } visitor(visit);
  start.accept(visitor);
}
