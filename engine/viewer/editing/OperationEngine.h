#pragma once
// COperationEngine: the editing controller of one scene viewer (see
// api/IOperaEngine.h). It owns the current editing state, the undo history,
// the clipboard, the lists of the nodes it hid and locked, and the
// registered pickers; the selection and the editing path belong to the
// viewer's selection set, which it reaches through the viewer.
//
// The history is bounded: at most kMaxCommands commands and about
// kMaxHistoryBytes of what they alone keep alive (deleted subtrees, saved
// coordinates); the oldest go first. It is emptied when the scene is
// replaced or fully reset (a load) and after a bake, and the host's status
// bar says so.
//
// Ownership: the viewer owns the engine and is not counted. Threads: UI
// thread only.

#include <list>
#include <string>
#include <vector>

#include "api/IOperaEngine.h"
#include "api/IXCommand.h"
#include "api/OperaState.h"
#include "foundation/core/Refobj.h"

class CSelectionSet;

namespace TirvaneEngineAPI {
class ISceneViewer;
}

namespace OperaStateMachine {

class COperationEngine : public Refobj, public TirvaneEngineAPI::IOperaEngine {
 public:
  using ISceneViewer = TirvaneEngineAPI::ISceneViewer;
  using IScene = TirvaneEngineAPI::IScene;
  using IXCommand = TirvaneEngineAPI::IXCommand;
  using OperaState = TirvaneEngineAPI::OperaState;
  using OperateablePicker = TirvaneEngineAPI::OperateablePicker;
  using OperateableObject = TirvaneEngineAPI::OperateableObject;

  static constexpr size_t kMaxCommands = 20;
  static constexpr size_t kMaxHistoryBytes = size_t(512) << 20;

  // The viewer gives the scene, the camera, the window and the callback;
  // the selection set is the viewer's.
  COperationEngine(ISceneViewer& viewer, CSelectionSet& selection);
  ~COperationEngine() override;

  // The selection's overlay and the current state's, after the scene.
  virtual long DrawInfo();

  // ---- IOperaEngine ------------------------------------------------------------------
  void EnterGroup(SGNode* group, IScene* scene) override;
  void ExitGroup() override;
  long ExitToRoot() override;
  bool IsEditFlagSet() override { return m_bEditFlag; }
  bool Redo() override;
  bool Undo() override;
  long ExplodeSelection() override;
  long MakeComponent() override;
  long SetEditFlag() override;
  long ClearEditFlag() override;
  void LockSelection() override;
  void UnlockObjects() override;
  void UnlockAll() override;
  void HideSelection() override;
  void ShowObjects() override;
  void ShowAll() override;
  long Cut(ref_pointer<OperateableObject> object) override;
  long Paste() override;
  void AddObject(ref_pointer<OperateableObject> object) override;
  void DeleteObject(ref_pointer<OperateableObject> object) override;
  SGNode* GetEdittingNode() override;
  std::vector<SGNode*> GetEdittingPath() override;
  SGNode* GetSelectedNode() override;
  NodeRefList GetSelectedNodeList() override;
  AttachmentMap GetSelectedAttatchments() override;
  void SelectAll() override;
  void SelectSameMaterial(SGAdvanceMaterial* material) override;
  void SelectSameGeometry(SGGeometry* geometry) override;
  void Copy(ref_pointer<OperateableObject> object) override { m_CopySource = object; }
  bool IsInOperation() override;
  bool IsAdding() override;
  int CancelAdd() override;
  bool HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  OperateableObject* GetSelection() override;
  TirvaneEngineAPI::RenIncList GetSelRenIncs() override;
  void SetSelection(ref_pointer<OperateableObject> selection) override;
  void SetState(OperaState* state) override;
  OperaState* GetState() override { return m_State.get(); }
  int ResetState() override;
  void PushCommand(IXCommand* command) override;
  int Reset() override;
  bool RegisterPicker(ref_pointer<OperateablePicker> picker) override;
  const PickerList& GetPickers() override { return m_Pickers; }
  void ClearPickers() override { m_Pickers.clear(); }

  // ---- history and lists, for the host and the tests --------------------------------
  size_t GetHistorySize() const { return m_History.size(); }
  // Commands before the cursor (done ones).
  size_t GetDoneCount() const;
  size_t GetHistoryBytes() const { return m_nHistoryBytes; }
  // Empties the history only, telling the host's status bar why (nothing
  // when it is already empty).
  void ClearHistory(const std::string& why);
  const std::list<ref_pointer<SGNode>>& GetHiddenList() const { return m_Hidden; }
  const std::list<ref_pointer<SGNode>>& GetLockedList() const { return m_Locked; }
  OperateableObject* GetCopySource() const { return m_CopySource.get(); }
  CSelectionSet& GetSelectionSet() { return *m_pSelection; }
  ISceneViewer& GetViewer() { return *m_pViewer; }
  // False when pasting the copied node into the group would make a node its
  // own ancestor (through every node that shows either of them).
  bool CanPasteInto(SGNode* group, SGNode* copied);
  // Whether the Ctrl key is held, as the key messages of the view told.
  bool IsControlHeld() const { return m_bControlHeld; }

 private:
  IScene* Scene();
  bool IsWalking();
  void DropOldest();
  void DropFrom(std::list<ref_pointer<IXCommand>>::iterator from);
  // The command at it applies to the scene as it stands; a stale one
  // empties the history (told to the status bar).
  bool StillApplies(IXCommand& command);
  void RecordHide(int hidden);
  // Before grouping or exploding: the placing state lets its object go, the
  // lists of hidden and locked nodes and the clipboard are emptied.
  void ForgetBeforeRegroup();
  void RecordLock(int locked, std::list<ref_pointer<SGNode>> nodes);
  // Space: a point of the selection's path track at its placement
  // (consumed also without an animatable selection).
  bool AddSelectionTrackPoint();

  std::list<ref_pointer<SGNode>> m_Locked;
  std::list<ref_pointer<SGNode>> m_Hidden;
  bool m_bEditFlag = false;
  PickerList m_Pickers;
  ISceneViewer* m_pViewer;
  CSelectionSet* m_pSelection;
  std::list<ref_pointer<IXCommand>> m_History;
  std::list<ref_pointer<IXCommand>>::iterator m_Cursor;
  size_t m_nHistoryBytes = 0;
  ref_pointer<OperateableObject> m_CopySource;
  ref_pointer<OperaState> m_State;
  bool m_bControlHeld = false;
};

}  // namespace OperaStateMachine
