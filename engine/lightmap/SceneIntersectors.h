#pragma once
// The two ray intersectors a scene caches over its root: the kd-tree
// intersector of the bake and the brute-force picking intersector. Their
// queries come with the bake geometry and with picking; a scene creates,
// keeps and drops them (ownership: the scene deletes them through the
// virtual destructors).

#include <utility>
#include <vector>

#include "foundation/Refobj.h"
#include "scenegraph/SGNode.h"


class SGIntersectorKDImp {
 public:
  // Builds over every triangle below root.
  explicit SGIntersectorKDImp(SGNode* root) : m_Root(root) {}
  virtual ~SGIntersectorKDImp() = default;
  SGNode* GetRoot() const { return m_Root.get(); }

 private:
  ref_pointer<SGNode> m_Root;
};

class SGIntersectorCImp {
 public:
  SGIntersectorCImp(SGNode* root, std::vector<SGNode*> path) : m_Root(root), m_StartPath(std::move(path)) {}
  virtual ~SGIntersectorCImp() = default;
  SGNode* GetRoot() const { return m_Root.get(); }

 private:
  ref_pointer<SGNode> m_Root;
  std::vector<SGNode*> m_StartPath;
};
