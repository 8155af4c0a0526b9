// The Objects and Actions tabs: which roll-outs follow the selection.

#include "app/pages/ObjectPages.h"

#include <algorithm>

#include "api/ILightSourceMan.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/pages/CharacterPage.h"
#include "app/pages/objects/ObjectPages.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/lights/LightSources.h"
#include "objects/sound/Audio.h"
#include "objects/sound/AudioOpera.h"
#include "platform/MessageBox.h"
#include "scenegraph/animation/AniTrack.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

constexpr unsigned kStrFinishPlacingFirst = 57352;
// Selection, light and attachment (addition and deletion) notices change
// what the pages show.
constexpr int kSelectionNotices =
    static_cast<int>(SceneChange::kSelection | SceneChange::kLights | SceneChange::kAttachments);

}  // namespace

ObjectPagesContext CurrentObjectPagesContext() {
  ObjectPagesContext context;
  IAppAccess* app = RunningApp();
  if (!app) return context;
  context.engine = app->GetEngine();
  context.scene = app->GetScene();
  context.viewer = app->GetViewer();
  context.opera = context.viewer ? context.viewer->GetOperaEngine() : nullptr;
  return context;
}

int ClassifySelection(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera) {
  // The object pages' classification: a light counts only while the scene
  // still lists it (an undone or cancelled light is gone).
  ObjectPageContext context;
  context.scene = scene;
  context.opera = opera;
  return ObjectPages::ClassifySelection(context);
}

// ---- Objects ---------------------------------------------------------------------------

CTabAdd::CTabAdd(wxWindow* parent, Context context, std::function<void(UINT)> runCommand)
    : CTabPage(parent),
      m_Context(std::move(context)),
      m_pCharacters(std::make_unique<CDlgCharacter>(this, m_Context, std::move(runCommand))),
      m_pObjects(std::make_unique<CObjectRollouts>(this, [this](int kind) { return ShowSelectionRollouts(kind) != FALSE; })) {}

CTabAdd::~CTabAdd() {
  // The roll-out windows go while the roll-outs still exist.
  RemoveRolloutsAfter(nullptr);
}

void CTabAdd::SetAddObjectsRollout(std::unique_ptr<CDlgExten> rollout) {
  RemoveRolloutsAfter(nullptr);
  m_pAddObjects = std::move(rollout);
  InitRollouts();
}

void CTabAdd::SetSelectionRollouts(int kind, std::vector<std::unique_ptr<CDlgExten>> rollouts) {
  if (m_nShownKind == kind) RemoveRolloutsAfter(LastHead());
  m_Selection[kind] = std::move(rollouts);
  if (m_nShownKind == kind) ShowSelectionRollouts(kind);
}

CDlgExten* CTabAdd::LastHead() const { return m_pCharacters.get(); }

void CTabAdd::InitRollouts() {
  m_nShownKind = kSelNone;
  AddRollout(m_pAddObjects ? m_pAddObjects.get() : &m_pObjects->AddObjects());
  AddRollout(m_pCharacters.get());
}

std::vector<CDlgExten*> CTabAdd::PagesFor(int kind) {
  std::vector<CDlgExten*> pages;
  const auto found = m_Selection.find(kind);
  if (found != m_Selection.end() && !found->second.empty()) {
    for (auto& rollout : found->second) pages.push_back(rollout.get());
  } else {
    pages = m_pObjects->PagesFor(kind);
  }
  return pages;
}

BOOL CTabAdd::ShowSelectionRollouts(int kind) {
  m_nShownKind = kind;
  const std::vector<CDlgExten*> pages = PagesFor(kind);
  const auto& shown = Rollouts();
  const auto head = std::find(shown.begin(), shown.end(), LastHead());
  if (!pages.empty() && head != shown.end() && std::equal(head + 1, shown.end(), pages.begin(), pages.end())) {
    // The same pages stay and read the selection afresh.
    for (CDlgExten* page : pages)
      if (page->HasWindow()) page->OnSceneNotify(static_cast<int>(SceneChange::kSelection));
    return TRUE;
  }
  RemoveRolloutsAfter(LastHead());
  if (pages.empty()) return FALSE;
  for (CDlgExten* page : pages) AddRollout(page);
  return TRUE;
}

void CTabAdd::OnNotify(int flags) {
  const ObjectPagesContext context = m_Context();
  if (!context.scene || !context.opera) return;
  if (flags != -1 && (flags & kSelectionNotices)) {
    // The head pages read the selection too (the characters page's clips).
    for (CDlgExten* rollout : Rollouts()) {
      if (rollout->HasWindow()) rollout->OnSceneNotify(flags);
      if (rollout == LastHead()) break;
    }
    if (GetHandle()) ShowSelectionRollouts(ClassifySelection(context.scene, context.opera));
    return;
  }
  CTabPage::OnNotify(flags);
}

bool CTabAdd::IsAddingObject() {
  const ObjectPagesContext context = m_Context();
  if (!context.scene || !context.opera || !context.opera->IsAdding()) return false;
  MessageBoxA(nullptr, AppString(kStrFinishPlacingFirst).c_str(), NoticeCaption().c_str(), MB_OK);
  return true;
}

// ---- Actions ---------------------------------------------------------------------------

CTabAction::CTabAction(wxWindow* parent, Context context) : CTabPage(parent), m_Context(std::move(context)) {}

CTabAction::~CTabAction() { RemoveRolloutsAfter(nullptr); }

void CTabAction::SetRollouts(std::unique_ptr<CDlgExten> dynamicParameter, std::unique_ptr<CDlgExten> trackEditor,
                             std::unique_ptr<CDlgExten> assignedAnimations) {
  RemoveRolloutsAfter(nullptr);
  m_pDynamic = std::move(dynamicParameter);
  m_pTrack = std::move(trackEditor);
  m_pAssigned = std::move(assignedAnimations);
  InitRollouts();
}

void CTabAction::InitRollouts() {
  if (m_pDynamic) AddRollout(m_pDynamic.get());
  if (m_pTrack) AddRollout(m_pTrack.get());
}

void CTabAction::OnNotify(int flags) {
  if (!GetHandle() || !IsShown()) return;
  CTabPage::OnNotify(flags);
  const ObjectPagesContext context = m_Context();
  if (!context.scene || !context.opera || flags == -1 || !(flags & kSelectionNotices)) return;
  RemoveRolloutsAfter(nullptr);
  ref_pointer<TirvaneEngineAPI::OperateableObject> selection = context.opera->GetSelection();
  if (!selection) return;
  if (m_pDynamic) AddRollout(m_pDynamic.get());
  if (m_pTrack) AddRollout(m_pTrack.get());
  ANITRACK::CAniTrack* track = selection->GetTrack();
  if (m_pAssigned && track && !track->IsAutoPlayOnNoneEditMode()) AddRollout(m_pAssigned.get());
}
