#pragma once
// An operation engine that does nothing, for tests that only watch a few of
// its operations: a test double derives from it and overrides those.

#include "api/IOperaEngine.h"
#include "scenegraph/nodes/SGNode.h"

namespace testing_support {

class OperaEngineStub : public TirvaneEngineAPI::IOperaEngine {
 public:
  using OperateableObject = TirvaneEngineAPI::OperateableObject;

  void EnterGroup(SGNode*, TirvaneEngineAPI::IScene*) override {}
  void ExitGroup() override {}
  long ExitToRoot() override { return 0; }
  bool IsEditFlagSet() override { return false; }
  bool Redo() override { return false; }
  bool Undo() override { return false; }
  long ExplodeSelection() override { return 0; }
  long MakeComponent() override { return 0; }
  long SetEditFlag() override { return 0; }
  long ClearEditFlag() override { return 0; }
  void LockSelection() override {}
  void UnlockObjects() override {}
  void UnlockAll() override {}
  void HideSelection() override {}
  void ShowObjects() override {}
  void ShowAll() override {}
  long Cut(ref_pointer<OperateableObject>) override { return 0; }
  long Paste() override { return 0; }
  void AddObject(ref_pointer<OperateableObject>) override {}
  void DeleteObject(ref_pointer<OperateableObject>) override {}
  SGNode* GetEdittingNode() override { return nullptr; }
  std::vector<SGNode*> GetEdittingPath() override { return {}; }
  SGNode* GetSelectedNode() override { return nullptr; }
  NodeRefList GetSelectedNodeList() override { return {}; }
  AttachmentMap GetSelectedAttatchments() override { return {}; }
  void SelectAll() override {}
  void SelectSameMaterial(SGAdvanceMaterial*) override {}
  void SelectSameGeometry(SGGeometry*) override {}
  void Copy(ref_pointer<OperateableObject>) override {}
  bool IsInOperation() override { return false; }
  bool IsAdding() override { return false; }
  int CancelAdd() override { return 0; }
  bool HandleMessages(HWND, UINT, WPARAM, LPARAM) override { return false; }
  OperateableObject* GetSelection() override { return nullptr; }
  TirvaneEngineAPI::RenIncList GetSelRenIncs() override { return {}; }
  void SetSelection(ref_pointer<OperateableObject>) override {}
  void SetState(TirvaneEngineAPI::OperaState*) override {}
  TirvaneEngineAPI::OperaState* GetState() override { return nullptr; }
  int ResetState() override { return 0; }
  void PushCommand(TirvaneEngineAPI::IXCommand*) override {}
  int Reset() override { return 0; }
  bool RegisterPicker(ref_pointer<TirvaneEngineAPI::OperateablePicker>) override { return false; }
  const PickerList& GetPickers() override { return m_Pickers; }
  void ClearPickers() override {}

 private:
  PickerList m_Pickers;
};

}  // namespace testing_support
