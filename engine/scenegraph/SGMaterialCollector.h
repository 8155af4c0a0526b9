#pragma once
// Collects the materials of a tree by name: each node's own material, then
// the materials its attachments use; a later material of the same name
// replaces an earlier one.

#include <map>
#include <string>

#include "foundation/Refobj.h"
#include "scenegraph/SGAdvanceMaterial.h"
#include "scenegraph/SGVisitor.h"

class SGMaterialCollector : public SGVisitor {
 public:
  using MaterialMap = std::map<std::string, ref_pointer<SGAdvanceMaterial>>;

  void apply(SGNode& node) override;

  MaterialMap& Materials() { return m_Materials; }

 private:
  MaterialMap m_Materials;
};
