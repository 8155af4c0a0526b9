#pragma once
// The viewer's operation engine: the editing controller of one scene viewer.
// It owns the current interactive tool (an OperaState), the undo history,
// the clipboard, the nodes it hid or locked and the registered pickers, and
// offers every editing operation to the programs. The viewer creates it and
// hands it out through ISceneViewer::GetOperaEngine; OperaStateMachine::
// COperationEngine (viewer/editing) implements it.
//
// The order of the virtual operations is part of the interface. Threads: UI
// thread only.

#include <list>
#include <map>
#include <vector>

#include "api/IScene.h"
#include "api/OperateableObject.h"
#include "api/OperateablePicker.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "foundation/core/SGTypes.h"

class SGNode;
class SGAdvanceMaterial;
class SGGeometry;
class Attatchment;

namespace TirvaneEngineAPI {

class IScene;
class IXCommand;
class OperaState;

class IOperaEngine {
 public:
  using AttachmentMap = std::multimap<Attatch_Type, ref_pointer<Attatchment>>;
  using NodeRefList = std::list<ref_pointer<SGNode>>;
  using PickerList = std::vector<ref_pointer<OperateablePicker>>;

  virtual ~IOperaEngine() = default;
  // Editing groups (the selection set's path).
  virtual void EnterGroup(SGNode* group, IScene* scene) = 0;
  virtual void ExitGroup() = 0;
  virtual long ExitToRoot() = 0;
  // While set the default state shows and tests its transform handles.
  virtual bool IsEditFlagSet() = 0;
  // History: false when nothing is left to redo or undo.
  virtual bool Redo() = 0;
  virtual bool Undo() = 0;
  // Grouping (E_FAIL until the grouping operations exist).
  virtual long ExplodeSelection() = 0;
  virtual long MakeComponent() = 0;
  virtual long SetEditFlag() = 0;
  virtual long ClearEditFlag() = 0;
  // Hiding and locking; each records one undoable command.
  virtual void LockSelection() = 0;
  virtual void UnlockObjects() = 0;
  virtual void UnlockAll() = 0;
  virtual void HideSelection() = 0;
  virtual void ShowObjects() = 0;
  virtual void ShowAll() = 0;
  // Clipboard, adding and deleting, in the current editing group.
  virtual long Cut(ref_pointer<OperateableObject> object) = 0;
  // E_FAIL without a copy source, -1 when the group lies inside the copy.
  virtual long Paste() = 0;
  virtual void AddObject(ref_pointer<OperateableObject> object) = 0;
  virtual void DeleteObject(ref_pointer<OperateableObject> object) = 0;
  // Selection queries.
  virtual SGNode* GetEdittingNode() = 0;
  virtual std::vector<SGNode*> GetEdittingPath() = 0;
  virtual SGNode* GetSelectedNode() = 0;
  virtual NodeRefList GetSelectedNodeList() = 0;
  virtual AttachmentMap GetSelectedAttatchments() = 0;
  virtual void SelectAll() = 0;
  virtual void SelectSameMaterial(SGAdvanceMaterial* material) = 0;
  virtual void SelectSameGeometry(SGGeometry* geometry) = 0;
  virtual void Copy(ref_pointer<OperateableObject> object) = 0;
  // State management.
  virtual bool IsInOperation() = 0;
  virtual bool IsAdding() = 0;
  virtual int CancelAdd() = 0;
  // The 3D view's messages; true when the current state consumed one.
  virtual bool HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Null when nothing is selected; the single operable (owned by the
  // selection); or a new multi-object the caller holds by a counted
  // reference and so frees.
  virtual OperateableObject* GetSelection() = 0;
  virtual RenIncList GetSelRenIncs() = 0;
  // Replaces the selection (an empty reference clears it), installs the
  // default state and tells the scene 0x100.
  virtual void SetSelection(ref_pointer<OperateableObject> selection) = 0;
  virtual void SetState(OperaState* state) = 0;
  virtual OperaState* GetState() = 0;
  virtual int ResetState() = 0;
  // Records an executed command (null is ignored); the history is bounded.
  virtual void PushCommand(IXCommand* command) = 0;
  // Empties the history, the clipboard and the lists; the pickers stay.
  virtual int Reset() = 0;
  // False for an empty picker or one already registered.
  virtual bool RegisterPicker(ref_pointer<OperateablePicker> picker) = 0;

  // ---- beyond the slots of the programs -------------------------------------------
  // The registered pickers in registration order (the scene's picking asks
  // them).
  virtual const PickerList& GetPickers() = 0;
  // Empties the picker list (the viewer, before it registers afresh).
  virtual void ClearPickers() = 0;
  // The renderable instances of the selection (kept under the name the
  // scene's earlier callers use).
  RenIncList GetSelectedRenIncs() { return GetSelRenIncs(); }
};

}  // namespace TirvaneEngineAPI
