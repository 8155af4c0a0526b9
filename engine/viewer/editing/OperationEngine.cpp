#include "viewer/editing/OperationEngine.h"

#include <GL/gl.h>

#include <typeinfo>

#include "api/IAniTrackMan.h"
#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"
#include "foundation/system/UICallBack.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGNode.h"
#include "viewer/editing/Commands.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/Operables.h"
#include "viewer/editing/PlacingStates.h"
#include "viewer/editing/SelectionSet.h"

namespace OperaStateMachine {

namespace {

// Holds a selection for as long as it is used: a multi-object made for
// several selected operables is new and freed here.
ref_pointer<OperateableObject> HeldSelection(COperationEngine& engine) { return engine.GetSelection(); }

}  // namespace

COperationEngine::COperationEngine(ISceneViewer& viewer, CSelectionSet& selection)
    : m_pViewer(&viewer), m_pSelection(&selection), m_Cursor(m_History.end()) {
  m_State = new OperaStateDef(viewer, true);
  InstallMaterialTemplateHooks();
}

COperationEngine::~COperationEngine() {
  m_State = nullptr;
  m_CopySource = nullptr;
  m_History.clear();
  m_Pickers.clear();
  m_Hidden.clear();
  m_Locked.clear();
}

TirvaneEngineAPI::IScene* COperationEngine::Scene() { return m_pViewer->GetScene(); }

bool COperationEngine::IsWalking() {
  TirvaneEngineAPI::ICameraControl* camera = m_pViewer->GetCameraControl();
  return camera && camera->IsWalkMode();
}

// ---- editing groups and selection ---------------------------------------------------------

void COperationEngine::EnterGroup(SGNode* group, IScene* scene) { m_pSelection->EnterGroup(group, scene); }
void COperationEngine::ExitGroup() { m_pSelection->ExitGroup(); }
long COperationEngine::ExitToRoot() { return m_pSelection->ExitToRoot(); }
void COperationEngine::SelectAll() { m_pSelection->SelectAll(); }
void COperationEngine::SelectSameMaterial(SGAdvanceMaterial* material) { m_pSelection->SelectSameMaterial(material); }
void COperationEngine::SelectSameGeometry(SGGeometry* geometry) { m_pSelection->SelectSameShape(geometry); }
TirvaneEngineAPI::OperateableObject* COperationEngine::GetSelection() { return m_pSelection->GetSelection(); }
TirvaneEngineAPI::RenIncList COperationEngine::GetSelRenIncs() { return ToIRenInc(m_pSelection->GetSelRenIncs()); }

std::vector<SGNode*> COperationEngine::GetEdittingPath() { return m_pSelection->GetEdittingPath(); }

SGNode* COperationEngine::GetEdittingNode() {
  const std::vector<SGNode*>& path = m_pSelection->GetEdittingPath();
  if (!path.empty()) return path.back();
  IScene* scene = Scene();
  return scene ? scene->GetRoot() : nullptr;
}

void COperationEngine::SetSelection(ref_pointer<OperateableObject> selection) {
  m_pSelection->ClearSelection();
  if (selection) m_pSelection->AddToSelection(selection);
  SetState(new OperaStateDef(*m_pViewer, false));
  if (IScene* scene = Scene()) scene->Notify(0x100);
}

SGNode* COperationEngine::GetSelectedNode() {
  const CSelectionSet::Selection& list = m_pSelection->GetSelectionList();
  if (list.size() != 1) return nullptr;
  if (auto* node = dynamic_cast<OperatableSGNode*>(list.front().get())) return node->GetNode();
  if (auto* direct = dynamic_cast<OperatableSGDirSelRenInc*>(list.front().get()))
    return direct->GetInstance() ? direct->GetInstance()->GetRenderable() : nullptr;
  return nullptr;
}

COperationEngine::NodeRefList COperationEngine::GetSelectedNodeList() {
  NodeRefList out;
  if (SGNode* single = GetSelectedNode()) out.push_back(single);
  ref_pointer<OperateableObject> selection = HeldSelection(*this);
  auto* multi = dynamic_cast<OperatableMulObj*>(selection.get());
  if (!multi) return out;
  for (auto& member : multi->GetMembers()) {
    if (auto* node = dynamic_cast<OperatableSGNode*>(member.get())) {
      out.push_back(node->GetNode());
    } else if (auto* direct = dynamic_cast<OperatableSGDirSelRenInc*>(member.get())) {
      if (direct->GetInstance() && direct->GetInstance()->GetRenderable())
        out.push_back(direct->GetInstance()->GetRenderable());
    }
  }
  return out;
}

COperationEngine::AttachmentMap COperationEngine::GetSelectedAttatchments() {
  AttachmentMap out;
  auto add = [&out](OperateableObject* object) {
    if (Attatchment* att = object ? object->GetAttatchment() : nullptr) out.emplace(att->GetType(), att);
  };
  ref_pointer<OperateableObject> selection = HeldSelection(*this);
  if (auto* multi = dynamic_cast<OperatableMulObj*>(selection.get())) {
    for (auto& member : multi->GetMembers()) add(member.get());
  } else {
    add(selection.get());
  }
  return out;
}

// ---- states ---------------------------------------------------------------------------

void COperationEngine::SetState(OperaState* state) {
  ref_pointer<OperaState> keep(state);  // a dropped state is freed here
  if (auto* adding = dynamic_cast<OperaStateAdd*>(m_State.get()); adding && m_State.get() != state) adding->Abandon();
  if (auto* flight = dynamic_cast<COperaStatePutView*>(m_State.get()); flight && m_State.get() != state) flight->Abandon();
  if (!state || IsWalking()) keep = new OperaStateDef(*m_pViewer, true);
  m_State = keep;
}

int COperationEngine::ResetState() {
  SetState(new OperaStateDef(*m_pViewer, true));
  return ReleaseCapture() ? 1 : 0;
}

// The rectangle selection is made from the default state but is an
// operation of its own.
bool COperationEngine::IsInOperation() { return !m_State || typeid(*m_State) != typeid(OperaStateDef); }

bool COperationEngine::IsAdding() { return dynamic_cast<OperaStateAdd*>(m_State.get()) != nullptr; }

int COperationEngine::CancelAdd() {
  if (IsAdding()) {
    ref_pointer<OperateableObject> selection = HeldSelection(*this);
    if (selection) selection->OnDelete(GetEdittingNode());
  }
  return ResetState();
}

int COperationEngine::Reset() {
  if (auto* adding = dynamic_cast<OperaStateAdd*>(m_State.get())) adding->Forget();
  ClearHistory("");
  m_Hidden.clear();
  m_Locked.clear();
  m_CopySource = nullptr;
  return ResetState();
}

long COperationEngine::SetEditFlag() {
  m_bEditFlag = true;
  return 0;
}

long COperationEngine::ClearEditFlag() {
  m_bEditFlag = false;
  return 0;
}

bool COperationEngine::RegisterPicker(ref_pointer<OperateablePicker> picker) {
  if (!picker) return false;
  for (auto& p : m_Pickers)
    if (p == picker) return false;
  m_Pickers.push_back(picker);
  return true;
}

// ---- messages and overlay ----------------------------------------------------------------

bool COperationEngine::AddSelectionTrackPoint() {
  IScene* scene = Scene();
  ref_pointer<OperateableObject> selection = HeldSelection(*this);
  ANITRACK::CAnimatable* animatable = selection ? selection->GetAnimatable() : nullptr;
  if (!animatable) return true;
  if (ANITRACK::CAniTrack* track = animatable->GetOrCreateTrack(scene->GetAniTrackMan(), scene, false))
    track->AddTrackPoint(new ANITRACK::CAniTrackPoint(animatable->GetCompondMatrix(), animatable->Center(), -1.0f));
  return true;
}

bool COperationEngine::HandleMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  IScene* scene = Scene();
  if (!scene || !scene->HasRoot()) return false;
  if (IsWalking()) return false;
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_CONTROL) m_bControlHeld = message == WM_KEYDOWN;
  if (message == WM_KEYUP) {
    switch (wParam) {
      case VK_SPACE:
        return AddSelectionTrackPoint();
      case 'M':
      case 'm':
        SetEditFlag();
        break;
      case VK_RETURN:
      case VK_ESCAPE:
        ClearEditFlag();
        ResetState();
        break;
      default:
        break;
    }
  }
  ref_pointer<OperaState> state = m_State;  // a state may replace itself
  return state && state->HandleMessages(window, message, wParam, lParam) != 0;
}

long COperationEngine::DrawInfo() {
  IScene* scene = Scene();
  if (!scene) return 0;
  const MATH_LIB::Matrixd m = getTransformMatrix(GetEdittingPath());
  const VERTEX3D localEye = scene->GetRenderingParam().CameraEye * MATH_LIB::Matrixd::inverse(m);
  ref_pointer<OperaState> state = m_State;
  const long result = state ? state->DrawInfo() : 0;
  if (scene->GetRenderingParam().EditMode == 0) return 0;
  ref_pointer<OperateableObject> selection = HeldSelection(*this);
  if (selection) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(m.ptr());
    selection->DrawOnSel(localEye);
    glPopMatrix();
  }
  return result;
}

// ---- clipboard, adding and deleting ----------------------------------------------------------

long COperationEngine::Cut(ref_pointer<OperateableObject> object) {
  Copy(object);
  if (object) {
    object->OnDelete(GetEdittingNode());
    PushCommand(new CCommandDeleteOrNewObj(*m_pViewer, object.get(), true));
  }
  SetSelection(nullptr);
  ResetState();
  return 0;
}

long COperationEngine::Paste() {
  if (!m_CopySource) return E_FAIL;
  SGNode* group = GetEdittingNode();
  if (auto* node = dynamic_cast<OperatableSGNode*>(m_CopySource.get())) {
    // A group cannot receive a copy of a node that holds it.
    if (group && node->GetNode() && !CanPasteInto(group, node->GetNode())) return -1;
  }
  ref_pointer<OperateableObject> clone = m_CopySource->Clone(group);
  if (!clone) return E_FAIL;
  m_pSelection->Select(clone);
  // The user places the copy; the placing state records it.
  SetState(new OperaStateAdd(*m_pViewer));
  return 0;
}

void COperationEngine::AddObject(ref_pointer<OperateableObject> object) {
  if (!object) return;
  // The user places the object; the placing state adds and records it.
  m_pSelection->Select(object);
  SetState(new OperaStateAdd(*m_pViewer));
}

void COperationEngine::DeleteObject(ref_pointer<OperateableObject> object) {
  if (!object) return;
  PushCommand(new CCommandDeleteOrNewObj(*m_pViewer, object.get(), true));
  object->OnDelete(GetEdittingNode());
  m_pSelection->ClearSelection();
  if (IScene* scene = Scene()) {
    scene->Notify(0x100);
    scene->Notify(0x8000);
  }
}

// ---- hiding and locking --------------------------------------------------------------------

void COperationEngine::LockSelection() {
  IScene* scene = Scene();
  if (!scene) return;
  m_Locked = GetSelectedNodeList();
  for (auto& node : m_Locked)
    if (node) node->SetFlag(NodeFlag::kLocked, true);
  SetSelection(nullptr);
  PushCommand(new CommandLockObj(1, scene, this, m_Locked));
}

void COperationEngine::UnlockObjects() {
  IScene* scene = Scene();
  if (!scene) return;
  for (auto& node : m_Locked)
    if (node) node->SetFlag(NodeFlag::kLocked, false);
  PushCommand(new CommandLockObj(0, scene, this, m_Locked));
  m_Locked.clear();
  SetSelection(nullptr);
}

void COperationEngine::UnlockAll() {
  IScene* scene = Scene();
  if (!scene) return;
  m_Locked.clear();
  std::list<ref_pointer<SGNode>> all;
  for (SGNode* node : scene->GetAllNodes()) {
    if (!node) continue;
    node->SetFlag(NodeFlag::kLocked, false);
    all.push_back(node);
  }
  PushCommand(new CommandLockObj(0, scene, this, all));
  SetSelection(nullptr);
}

void COperationEngine::HideSelection() {
  IScene* scene = Scene();
  if (!scene) return;
  m_Hidden = GetSelectedNodeList();
  for (auto& node : m_Hidden)
    if (node && !node->IsHiding()) node->Hide(scene);
  PushCommand(new CommandHideObj(1, scene, this, m_Hidden));
  SetSelection(nullptr);
}

void COperationEngine::ShowObjects() {
  IScene* scene = Scene();
  if (!scene) return;
  for (auto& node : m_Hidden)
    if (node && node->IsHiding()) node->UnHide(scene);
  PushCommand(new CommandHideObj(0, scene, this, m_Hidden));
  m_Hidden.clear();
  SetSelection(nullptr);
}

void COperationEngine::ShowAll() {
  IScene* scene = Scene();
  if (!scene) return;
  for (SGNode* node : scene->GetAllNodes())
    if (node && node->IsHiding()) node->UnHide(scene);
  PushCommand(new CommandHideObj(0, scene, this, m_Hidden));
  m_Hidden.clear();
  SetSelection(nullptr);
}

// ---- history --------------------------------------------------------------------------

size_t COperationEngine::GetDoneCount() const {
  size_t done = 0;
  for (auto it = m_History.begin(); it != m_Cursor; ++it) ++done;
  return done;
}

void COperationEngine::DropOldest() {
  m_nHistoryBytes -= m_History.front()->GetMemoryCost();
  m_History.pop_front();
}

void COperationEngine::DropFrom(std::list<ref_pointer<IXCommand>>::iterator from) {
  for (auto it = from; it != m_History.end(); ++it) m_nHistoryBytes -= (*it)->GetMemoryCost();
  m_History.erase(from, m_History.end());
}

void COperationEngine::PushCommand(IXCommand* command) {
  if (!command) return;
  ref_pointer<IXCommand> keep(command);
  if (m_History.size() >= kMaxCommands && m_Cursor != m_History.begin()) DropOldest();
  m_History.insert(m_Cursor, keep);
  m_nHistoryBytes += keep->GetMemoryCost();
  DropFrom(m_Cursor);
  // The memory bound keeps at least the newest command.
  while (m_History.size() > 1 && m_nHistoryBytes > kMaxHistoryBytes) DropOldest();
  m_Cursor = m_History.end();
}

bool COperationEngine::StillApplies(IXCommand& command) {
  auto* checked = dynamic_cast<CCheckedCommand*>(&command);
  if (!checked || checked->IsValid()) return true;
  ClearHistory("Undo history cleared: what it would change is no longer in the scene.");
  return false;
}

bool COperationEngine::Undo() {
  if (m_Cursor == m_History.begin()) return false;
  auto previous = std::prev(m_Cursor);
  if (!StillApplies(**previous)) return false;
  m_Cursor = previous;
  ref_pointer<IXCommand> command = *m_Cursor;
  command->ReverseCommand();
  return true;
}

bool COperationEngine::Redo() {
  if (m_Cursor == m_History.end()) return false;
  if (!StillApplies(**m_Cursor)) return false;
  ref_pointer<IXCommand> command = *m_Cursor;
  ++m_Cursor;
  command->ReverseCommand();
  return true;
}

void COperationEngine::ClearHistory(const std::string& why) {
  const bool had = !m_History.empty();
  m_History.clear();
  m_Cursor = m_History.end();
  m_nHistoryBytes = 0;
  UICallBack* callback = m_pViewer->GetUICallBack();
  if (had && callback && !why.empty()) callback->ShowStatusText(why);
}

}  // namespace OperaStateMachine
