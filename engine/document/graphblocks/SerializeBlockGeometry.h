#pragma once
// Geometry group 21 (a triangle geometry with its bake records) and the bake
// record group 65434 (int16 -102).
//
// A loaded geometry is checked before the scene uses it: every index names a
// vertex, and normals, tangents and texture coordinates are either absent or
// one per vertex.

#include <vector>

#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace FileSerializer {

class SceneBlockContext;

class CSerializeBlockBakInfo : public CSerializeBlockGroup {
 public:
  CSerializeBlockBakInfo(BakeInfo& record, SceneBlockContext& context);

  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  ref_pointer<BakeInfo> m_Record;
  SceneBlockContext& m_Context;
  std::vector<_GUID> m_PathGUIDs;  // the GUIDs a save writes
};

class CSerializeBlockSGGeometryTri : public CSerializeBlockGroup {
 public:
  CSerializeBlockSGGeometryTri(SGGeometryTri& geometry, SceneBlockContext& context);

  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  void CheckSizes(IFile* file);

  ref_pointer<SGGeometryTri> m_Geometry;
  SceneBlockContext& m_Context;
  std::string m_Name;
  std::vector<ref_pointer<BakeInfo>> m_LoadedRecords;
  ref_pointer<SGAdvanceMaterial> m_UnusedMaterial;  // id 23 of older files
};

}  // namespace FileSerializer
