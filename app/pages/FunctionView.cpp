#include "app/pages/FunctionView.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include "api/IBakeEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/DocumentShell.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"
#include "app/pages/objects/ObjectPages.h"
#include "foundation/core/ChangeFlags.h"

namespace {

constexpr unsigned kStrObjectsTab = 207;
constexpr unsigned kStrBakeTab = 209;
constexpr unsigned kBakeTabTips[] = {127, 128};

}  // namespace

CTabBake::CTabBake(wxWindow* parent, BakeContext (*context)())
    : CTabPage(parent), m_Context(context), m_pInit(std::make_unique<CDlgBakeInit>(this, context)) {}

CTabBake::~CTabBake() {
  // The roll-out windows are destroyed while the roll-outs still exist.
  RemoveRolloutsAfter(nullptr);
}

void CTabBake::InitRollouts() { AddRollout(m_pInit.get()); }

void CTabBake::OnShown() {
  TirvaneEngineAPI::IBakeEngine* engine = m_Context().engine;
  if (engine && engine->GetLightMapCount() != 0) ReplaceRolloutsAfter(m_pInit.get(), &m_pInit->ComputePage());
}

CTabAdd::CTabAdd(wxWindow* parent) : CTabPage(parent), m_pObjects(std::make_unique<CObjectRollouts>(this)) {}

CTabAdd::~CTabAdd() { RemoveRolloutsAfter(nullptr); }

void CTabAdd::InitRollouts() { AddRollout(&m_pObjects->AddObjects()); }

void CTabAdd::OnNotify(int flags) {
  const DWORD bits = static_cast<DWORD>(flags);
  if (bits & (SceneChange::kSelection | SceneChange::kAttachments | SceneChange::kLights)) {
    m_pObjects->ShowSelectionRollouts();
    return;
  }
  CTabPage::OnNotify(flags);
}

CFunctionView::CFunctionView(wxWindow* parent) : wxPanel(parent) {
  m_pTabs = new wxNotebook(this, wxID_ANY);
  m_pObjects = new CTabAdd(m_pTabs);
  m_pTabs->AddPage(m_pObjects, wxString::FromUTF8(AppString(kStrObjectsTab)), true);
  m_pBake = new CTabBake(m_pTabs);
  m_pTabs->AddPage(m_pBake, wxString::FromUTF8(AppString(kStrBakeTab)), false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pTabs, 1, wxEXPAND);
  SetSizer(sizer);
  m_pBake->InitRollouts();
  m_pObjects->InitRollouts();
  m_pBake->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    if (IDocumentShell* shell = ProgramShell()) {
      shell->ReplaceTips(std::vector<unsigned>(std::begin(kBakeTabTips), std::end(kBakeTabTips)));
    }
    m_pBake->OnShown();
  });
}

CFunctionView::~CFunctionView() = default;

void CFunctionView::NotifyBakeTab(DWORD flags) {
  if (!m_pBake) return;
  if (flags == 0xFFFFFFFFu) {
    // A new scene: the tabs start again from their first pages.
    m_pBake->RemoveRolloutsAfter(nullptr);
    m_pBake->InitRollouts();
    m_pObjects->RemoveRolloutsAfter(nullptr);
    m_pObjects->InitRollouts();
    return;
  }
  m_pBake->OnNotify(static_cast<int>(flags));
  m_pObjects->OnNotify(static_cast<int>(flags));
}

void CFunctionView::TurnOffBakeRate() {
  if (m_pBake) m_pBake->InitPage().TurnOffBakeRate();
}
