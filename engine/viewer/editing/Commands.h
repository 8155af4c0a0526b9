#pragma once
// The undoable edits of the operation engine's history. Each command keeps,
// by counted references, what it needs to switch between the state before
// and after its edit; ReverseCommand swaps them (undo and redo alike). The
// viewer and the scene are not counted: the engine empties its history
// whenever the viewer's scene is replaced or fully reset, so no command
// outlives the scene it was made in.
//
//   CCommandDeleteOrNewObj  an operable deleted from or added to a group
//   CCommandTransformObj    position, scale, direction and roll (a node's
//                           whole local matrix)
//   CCommandSetMaterial     one renderable's material
//   CCommandSetMaterials    the materials of a list of instances
//   CCommandModifyMaterial  the values of one material object
//   CCommandScaleUV         diffuse coordinates scaled by a factor
//   CCommandRegenUV         regenerated diffuse coordinates
//   CommandHideObj          nodes hidden or shown
//   CommandLockObj          nodes locked or unlocked
//   CCommandMovePivot       a node's pivot moved within its content
//
// Commands whose group or nodes have left the scene (IsValid false) are
// refused by the history instead of touching a tree that is gone.
// Threads: UI thread only.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "api/IXCommand.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "api/OperateableObject.h"
#include "foundation/math/MathLib.h"

class SGNode;
class SGRenderable;
class SGAdvanceMaterial;
class SGGeometryTri;

namespace TirvaneEngineAPI {
class ISceneViewer;
class IOperaEngine;
}  // namespace TirvaneEngineAPI

// True when the node hangs (through its parents) under the scene's root.
bool LiesUnderSceneRoot(SGNode* node, TirvaneEngineAPI::IScene* scene);

// A command the history can ask whether it still applies.
class CCheckedCommand : public TirvaneEngineAPI::IXCommand {
 public:
  virtual bool IsValid() { return true; }
};

class CCommandDeleteOrNewObj : public CCheckedCommand {
 public:
  CCommandDeleteOrNewObj(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::OperateableObject* object,
                         bool deleted);
  CCommandDeleteOrNewObj(const CCommandDeleteOrNewObj&) = default;
  CCommandDeleteOrNewObj& operator=(const CCommandDeleteOrNewObj&) = default;
  // Puts a deleted object back into its group, or takes an added one out
  // (and resets the editing state); then the flag flips.
  void ReverseCommand() override;
  size_t GetMemoryCost() override { return m_nCost; }
  // The group still lies in the viewer's scene.
  bool IsValid() override;
  bool IsDeleted() const { return m_bDeleted; }

 private:
  ref_pointer<SGNode> m_Group;
  ref_pointer<TirvaneEngineAPI::OperateableObject> m_Object;
  bool m_bDeleted;
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
  size_t m_nCost;
};

class CCommandTransformObj : public CCheckedCommand {
 public:
  CCommandTransformObj(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::OperateableObject* object);
  CCommandTransformObj(const CCommandTransformObj&) = default;
  CCommandTransformObj& operator=(const CCommandTransformObj&) = default;
  // A node's local matrix is swapped with the kept one; other objects get
  // the kept values and the command keeps theirs; a multi-object reverses
  // each member's own command (its members' matrices come back exactly).
  // Then OnCommitChange.
  void ReverseCommand() override;

 private:
  ref_pointer<TirvaneEngineAPI::OperateableObject> m_Object;
  std::vector<ref_pointer<CCommandTransformObj>> m_Members;
  VERTEX3D m_Position, m_Scale, m_Direction;
  float m_fRoll = 0.0f;
  MATH_LIB::Matrixd m_Local;
  bool m_bMatrix = false;
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
};

class CCommandSetMaterial : public CCheckedCommand {
 public:
  CCommandSetMaterial(TirvaneEngineAPI::IScene* scene, SGRenderable* renderable);
  CCommandSetMaterial(const CCommandSetMaterial&) = default;
  CCommandSetMaterial& operator=(const CCommandSetMaterial&) = default;
  void ReverseCommand() override;
  void UpdateStateGraph();

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  ref_pointer<SGRenderable> m_Renderable;
  ref_pointer<SGAdvanceMaterial> m_Material;
};

class CCommandSetMaterials : public CCheckedCommand {
 public:
  CCommandSetMaterials(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::RenIncList& instances);
  CCommandSetMaterials(const CCommandSetMaterials&) = default;
  CCommandSetMaterials& operator=(const CCommandSetMaterials&) = default;
  void ReverseCommand() override;
  void UpdateStateGraph();

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  TirvaneEngineAPI::RenIncList m_Instances;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_Materials;
};

class CCommandModifyMaterial : public CCheckedCommand {
 public:
  CCommandModifyMaterial(TirvaneEngineAPI::IScene* scene, ref_pointer<SGAdvanceMaterial> live,
                         ref_pointer<SGAdvanceMaterial> other, bool refile);
  CCommandModifyMaterial(const CCommandModifyMaterial&) = default;
  CCommandModifyMaterial& operator=(const CCommandModifyMaterial&) = default;
  // The live material takes the other's values and the other the live
  // ones; the live material stays the same object.
  void ReverseCommand() override;
  void UpdateStateGraph();

 private:
  bool m_bRefile;
  TirvaneEngineAPI::IScene* m_pScene;
  ref_pointer<SGAdvanceMaterial> m_Live, m_Other;
};

class CCommandScaleUV : public CCheckedCommand {
 public:
  CCommandScaleUV(TirvaneEngineAPI::ISceneViewer& viewer, float factor, unsigned value,
                  TirvaneEngineAPI::RenIncList& instances);
  CCommandScaleUV(const CCommandScaleUV&) = default;
  CCommandScaleUV& operator=(const CCommandScaleUV&) = default;
  // Scales by 1/factor (once per instance, as the forward edit does), then
  // keeps 1/factor.
  void ReverseCommand() override;
  void UpdateStateGraph();
  float GetFactor() const { return m_fFactor; }

 private:
  TirvaneEngineAPI::RenIncList m_Instances;
  float m_fFactor;
  unsigned m_nValue;
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
};

class CCommandRegenUV : public CCheckedCommand {
 public:
  CCommandRegenUV(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::RenIncList& instances);
  CCommandRegenUV(const CCommandRegenUV&) = default;
  CCommandRegenUV& operator=(const CCommandRegenUV&) = default;
  // Writes the saved coordinates back (geometries whose vertex count
  // changed are skipped).
  void ReverseCommand() override;
  void UpdateStateGraph();
  size_t GetMemoryCost() override;

 private:
  TirvaneEngineAPI::RenIncList m_Instances;
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
  std::map<std::string, ref_pointer<SGGeometryTri>> m_Geometries;
  std::vector<std::vector<VERTEX2D>> m_Saved;
};

class CommandHideObj : public CCheckedCommand {
 public:
  CommandHideObj(int hidden, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* engine,
                 std::list<ref_pointer<SGNode>>& nodes);
  void ReverseCommand() override;
  size_t GetMemoryCost() override { return sizeof(*this) + m_Nodes.size() * 3 * sizeof(void*); }
  // Every node still lies in the scene.
  bool IsValid() override;

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  TirvaneEngineAPI::IOperaEngine* m_pEngine;
  int m_nHidden;
  std::list<ref_pointer<SGNode>> m_Nodes;
};

class CommandLockObj : public CCheckedCommand {
 public:
  CommandLockObj(int locked, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* engine,
                 std::list<ref_pointer<SGNode>>& nodes);
  void ReverseCommand() override;
  size_t GetMemoryCost() override { return sizeof(*this) + m_Nodes.size() * 3 * sizeof(void*); }

 private:
  TirvaneEngineAPI::IOperaEngine* m_pEngine;
  TirvaneEngineAPI::IScene* m_pScene;
  int m_nLocked;
  std::list<ref_pointer<SGNode>> m_Nodes;
};

// A node whose pivot was moved by an offset (SGNode::MovePivot), the content
// staying in place; undo moves it back by the negated offset, redo by the
// offset again.
class CCommandMovePivot : public CCheckedCommand {
 public:
  CCommandMovePivot(TirvaneEngineAPI::IScene* scene, SGNode* node, const VERTEX3D& offset);
  void ReverseCommand() override;
  // The node still lies in the scene.
  bool IsValid() override;

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  ref_pointer<SGNode> m_Node;
  VERTEX3D m_Offset;  // the move that ReverseCommand undoes
};

// SGNode::MoveChildToCenter with the scene as a step of the engine's history
// (a CCommandMovePivot); false when the pivot stays where it is.
bool MoveChildToCenterUndoably(SGNode& node, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine& engine);

// Lets the engine's material templates record their changes as
// CCommandModifyMaterial on the operation engine's history and fit the
// geometries to the changed material. Installed by every operation engine;
// hooks set already are kept.
void InstallMaterialTemplateHooks();
