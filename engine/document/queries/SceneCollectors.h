#pragma once
// The visitors the scene collects with, and the component-name predicate.
// Each is a stack object of one call on the UI thread.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/SGVisitor.h"

class SGGeometry;

// Every node, renderables included, in pre-order (child-list order); the
// children that references share are walked once, so each node is listed
// once however many paths show it.
class SGNodeCol : public SGVisitor {
 public:
  SGNodeCol() { WalkChildrenOnce(); }
  void apply(SGNode& node) override;
  std::list<ref_pointer<SGNode>> m_Nodes;
};

// geometry name -> geometry of the renderables (last one wins).
class SGGeomteryCol : public SGVisitor {
 public:
  SGGeomteryCol() { WalkChildrenOnce(); }
  void apply(SGRenderable& renderable) override;
  std::map<std::string, ref_pointer<SGGeometry>> m_Geometries;
};

// Triangle renderables below a start node; the paths of the instances begin
// below the start node. The children of a renderable are not visited. A
// start node that shows more than kMaxShownInstances renderables gives none.
class RenIncCol : public SGVisitor {
 public:
  explicit RenIncCol(SGNode* start) : m_pStart(start) {}
  void traverse(SGNode& node) override;
  void apply(SGRenderable& renderable) override;
  using SGVisitor::apply;

  SGNode* m_pStart;
  RenIncVector m_Instances;
};

// Every renderable, whatever its geometry, on the path the caller presets;
// the children of a renderable are not visited.
class SGRenIncCollector_Simple : public SGVisitor {
 public:
  void apply(SGRenderable& renderable) override;
  using SGVisitor::apply;

  TirvaneEngineAPI::RenIncList m_Instances;
};

// True for a node whose name equals the stored name exactly.
class CompeontFinder {
 public:
  explicit CompeontFinder(std::string name) : m_Name(std::move(name)) {}
  virtual ~CompeontFinder() = default;
  virtual bool operator()(ref_pointer<SGNode> node) const { return node && node->m_Name == m_Name; }

 private:
  std::string m_Name;
};
