#pragma once
// Visitors that look at materials.
//
//   SGMaterialCollector  the materials of a tree by name
//   SGRenColWiSameMat    the renderable instances that use one material

#include <map>
#include <string>

#include "foundation/core/Refobj.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGVisitor.h"

// Each node's own material, then the materials its attachments use; a later
// material of the same name replaces an earlier one.
class SGMaterialCollector : public SGVisitor {
 public:
  using MaterialMap = std::map<std::string, ref_pointer<SGAdvanceMaterial>>;

  SGMaterialCollector() { WalkChildrenOnce(); }
  void apply(SGNode& node) override;

  MaterialMap& Materials() { return m_Materials; }

 private:
  MaterialMap m_Materials;
};

// Collects, in visiting order, an instance of every triangle renderable
// (along every path, as SGRenIncCollector with selection 1) whose material
// is the given one; with a null material, of those without one.
class SGRenColWiSameMat : public SGRenIncCollector {
 public:
  explicit SGRenColWiSameMat(SGAdvanceMaterial* material) : SGRenIncCollector(1), m_Material(material) {}
  void apply(SGRenderable& renderable) override;
  using SGRenIncCollector::apply;

 private:
  SGAdvanceMaterial* m_Material;
};
