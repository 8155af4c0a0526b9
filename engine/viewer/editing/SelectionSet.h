#pragma once
// CSelectionSet: what the user edits in one viewer: the selected operables
// and the editing path, the chain of groups from the scene root to the group
// the user entered. Picking and the selection commands see the children of
// the current group (or, in direct-select mode, single instances anywhere);
// new and pasted objects go into that group.
//
// The path's nodes are also held by counted references, and a path whose
// first node is no longer the scene's root (the scene was loaded or cleared)
// is dropped before use, so no path outlives its tree. The selection holds
// counted references. The viewer is not counted (it owns the
// set). Threads: UI thread only.

#include <vector>

#include "api/OperateableObject.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

class SGNode;
class SGAdvanceMaterial;
class SGGeometry;

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

class CSelectionSet : public Refobj {
 public:
  using OperateableObject = TirvaneEngineAPI::OperateableObject;
  using Selection = std::vector<ref_pointer<OperateableObject>>;

  // Actions of SelectAt.
  static constexpr int kActionClick = 0;
  static constexpr int kActionEnterGroup = 3;

  explicit CSelectionSet(TirvaneEngineAPI::ISceneViewer& viewer) : m_pViewer(&viewer) {}

  // Null when nothing is selected; the single operable (owned here); or a
  // new multi-object of a copy of the selection, which the caller frees.
  OperateableObject* GetSelection();
  void AddToSelection(ref_pointer<OperateableObject> object);
  bool IsSelected(ref_pointer<OperateableObject> object);
  void ClearSelection() { m_Selection.clear(); }
  // Replaces the selection by the list, each object once (by the object it
  // edits), in list order; linear in the list.
  void SetSelectionList(const Selection& list);
  void NotifySelectionChanged();
  void Select(ref_pointer<OperateableObject> object);
  // Picks at the window point and applies the action.
  void SelectAt(int action, unsigned x, unsigned y);
  void SelectAll();
  void SelectSameMaterial(SGAdvanceMaterial* material);
  void SelectSameShape(SGGeometry* geometry);
  void EnterGroup(SGNode* group, TirvaneEngineAPI::IScene* scene);
  void ExitGroup();
  long ExitToRoot();
  void ResetToRoot();
  RenIncVector GetSelRenIncs();

  std::vector<SGNode*>& GetEdittingPath() {
    DropStalePath();
    return m_Path;
  }
  const Selection& GetSelectionList() const { return m_Selection; }
  // The root as the path's only entry when the path is empty.
  void EnsureRoot();

 private:
  TirvaneEngineAPI::IScene* Scene();
  void DropStalePath();
  void PushPath(SGNode* node);
  void ClearPath();
  // Replaces the selection by handles of the instances.
  void SelectInstances(const std::vector<ref_pointer<SGRenderableInstance>>& instances);

  std::vector<SGNode*> m_Path;
  std::vector<ref_pointer<SGNode>> m_PathHold;
  TirvaneEngineAPI::ISceneViewer* m_pViewer;
  Selection m_Selection;
};
