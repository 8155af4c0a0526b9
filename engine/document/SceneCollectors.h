#pragma once
// The visitors the scene collects with, and the component-name predicate.
// Each is a stack object of one call on the UI thread.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "scenegraph/SGNode.h"
#include "scenegraph/SGVisitor.h"

class SGGeometry;

// Every node, renderables included, in pre-order (child-list order).
class SGNodeCol : public SGVisitor {
 public:
  void apply(SGNode& node) override;
  std::list<ref_pointer<SGNode>> m_Nodes;
};

// name -> material of the nodes and of their attachments; a later entry of
// the same name replaces an earlier one.
class SGMaterialCollector : public SGVisitor {
 public:
  void apply(SGNode& node) override;
  TirvaneEngineAPI::MaterialMap m_Materials;
};

// geometry name -> geometry of the renderables (last one wins).
class SGGeomteryCol : public SGVisitor {
 public:
  void apply(SGRenderable& renderable) override;
  std::map<std::string, ref_pointer<SGGeometry>> m_Geometries;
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
