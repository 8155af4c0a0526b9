#pragma once
// Library groups of the scene file; they come before the node tree so that
// the tree's names resolve while it is read.
//
//   CSerializeBlockGeometryLib   65435 (int16 -101): the geometries, 21 each
//   CSerializeBlockMaterialLib   65436 (int16 -100): the materials, 23 each
//   CSerializeBlockCompeontLib   65437 (int16 -99): the component roots,
//                                50 for a renderable, else 19

#include <vector>

#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace FileSerializer {

class SceneBlockContext;

class CSerializeBlockGeometryLib : public CSerializeBlockGroup {
 public:
  explicit CSerializeBlockGeometryLib(SceneBlockContext& context) : CSerializeBlockGroup(-101), m_Context(context) {}

  // Every geometry read is entered under its name (a later one of the same
  // name replaces an earlier one).
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  SceneBlockContext& m_Context;
  std::vector<ref_pointer<SGGeometryTri>> m_Loaded;
};

class CSerializeBlockMaterialLib : public CSerializeBlockGroup {
 public:
  explicit CSerializeBlockMaterialLib(SceneBlockContext& context) : CSerializeBlockGroup(-100), m_Context(context) {}

  // The library is emptied and takes every material read under its name.
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  SceneBlockContext& m_Context;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_Loaded;
};

class CSerializeBlockCompeontLib : public CSerializeBlockGroup {
 public:
  explicit CSerializeBlockCompeontLib(SceneBlockContext& context) : CSerializeBlockGroup(-99), m_Context(context) {}

  // Loading empties the component library first and appends each root read.
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  SceneBlockContext& m_Context;
};

}  // namespace FileSerializer
