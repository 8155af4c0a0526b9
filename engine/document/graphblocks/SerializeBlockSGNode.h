#pragma once
// Node groups of the scene file:
//
//   CSerializeBlockSGNode           19 (also read as 22): a node and its children
//   CSerializeBlockSGRenderable     50: a renderable, naming its geometry
//   CSerializeBlockSGRefNode        51: a reference node, naming its original by GUID
//   CSerializeBlockSGRefRenderable  52: a reference renderable, likewise
//
// Children are written grouped by kind (19, then 50, 51, 52) and in child
// order within a kind. Materials and geometries are named, and the names are
// looked up in the libraries, which are read before the tree. Reference
// nodes are read without their original; the scene links them by GUID once
// the whole scene is read (LinkLoadedSceneGraph).

#include <string>

#include "document/stream/SerializeBlockGroup.h"
#include "scenegraph/nodes/SGNode.h"

namespace FileSerializer {

class SceneBlockContext;

class CSerializeBlockSGNode : public CSerializeBlockGroup {
 public:
  CSerializeBlockSGNode(SGNode& node, SceneBlockContext& context, short id = 19);

  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 protected:
  ref_pointer<SGNode> m_Node;
  SceneBlockContext& m_Context;

 private:
  void BindChildren();
  CSerializeBlock* CreateChild(short id);

  VERTEX3D m_BoxMin;
  VERTEX3D m_BoxMax;
  std::string m_MaterialName;
  bool m_bInlineMaterial = false;  // an older file gave the node its material inline (23)
};

class CSerializeBlockSGRenderable : public CSerializeBlockSGNode {
 public:
  CSerializeBlockSGRenderable(SGRenderable& renderable, SceneBlockContext& context);

  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;

 private:
  std::string m_GeometryName;
  uint32_t m_Placeholder = 0;
};

// Fields shared by both reference kinds; their content comes from the original.
class CSerializeBlockSGRefBase : public CSerializeBlockGroup {
 public:
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 protected:
  CSerializeBlockSGRefBase(SGNode& node, SGRefBase& reference, SceneBlockContext& context, short id);

 private:
  ref_pointer<SGNode> m_Node;
  SGRefBase& m_Reference;
  SceneBlockContext& m_Context;
  VERTEX3D m_BoxMin;
  VERTEX3D m_BoxMax;
  _GUID m_OriginalGUID = GUID_NULL;
};

class CSerializeBlockSGRefNode : public CSerializeBlockSGRefBase {
 public:
  CSerializeBlockSGRefNode(SGRefNode& node, SceneBlockContext& context)
      : CSerializeBlockSGRefBase(node, node, context, 51) {}
};

class CSerializeBlockSGRefRenderable : public CSerializeBlockSGRefBase {
 public:
  CSerializeBlockSGRefRenderable(SGRefRenderable& node, SceneBlockContext& context)
      : CSerializeBlockSGRefBase(node, node, context, 52) {}
};

// The block id a child is written under: 52 reference renderable, 51
// reference node, 50 renderable, else 19.
short NodeBlockId(SGNode& node);
// The block that writes the node under NodeBlockId.
CSerializeBlock* MakeNodeBlock(SGNode& node, SceneBlockContext& context);

// After the whole scene is read: every reference node of the component
// library and of the tree finds its original by GUID, and every bake record
// read without a node path takes the path at which the tree holds it.
void LinkLoadedSceneGraph(SceneBlockContext& context, SGNode* root);

}  // namespace FileSerializer
