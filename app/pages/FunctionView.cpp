#include "app/pages/FunctionView.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include "api/IBakeEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/DocumentShell.h"
#include "app/pages/ActionPages.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"
#include "app/pages/BakePostPage.h"

namespace {

constexpr unsigned kStrObjectsTab = 207;
constexpr unsigned kStrActionsTab = 208;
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
  if (!engine || engine->GetLightMapCount() == 0) return;
  CDlgBakeCompute& compute = m_pInit->ComputePage();
  ReplaceRolloutsAfter(m_pInit.get(), &compute);
  ReplaceRolloutsAfter(&compute, &compute.PostPage());
}

CFunctionView::CFunctionView(wxWindow* parent) : wxPanel(parent) {
  m_pTabs = new wxNotebook(this, wxID_ANY);
  m_pObjects = new CTabAdd(m_pTabs, CurrentObjectPagesContext, [this](UINT command) {
    if (m_RunCommand) m_RunCommand(command);
  });
  m_pActions = new CTabAction(m_pTabs, CurrentObjectPagesContext);
  m_pBake = new CTabBake(m_pTabs);
  m_pTabs->AddPage(m_pObjects, wxString::FromUTF8(AppString(kStrObjectsTab)), true);
  m_pTabs->AddPage(m_pActions, wxString::FromUTF8(AppString(kStrActionsTab)), false);
  m_pTabs->AddPage(m_pBake, wxString::FromUTF8(AppString(kStrBakeTab)), false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pTabs, 1, wxEXPAND);
  SetSizer(sizer);
  m_pObjects->InitRollouts();
  m_pBake->InitRollouts();
  // The Actions tab's pages: the sway page, the track editor and the
  // editor's animation list.
  auto assigned = std::make_unique<CDlgAssignedAniList>(m_pActions);
  auto track = std::make_unique<CTrackEditDlg>(m_pActions, *assigned);
  m_pActions->SetRollouts(std::make_unique<CDlgDynamicParameter>(m_pActions), std::move(track), std::move(assigned));
  // A tab change while an object is being placed stays on the tab.
  m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
    if (event.GetOldSelection() == 0 && m_pObjects->IsAddingObject()) {
      event.Veto();
      return;
    }
    event.Skip();
  });
  m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    ShowingTab(event.GetSelection());
  });
  m_pBake->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    if (IDocumentShell* shell = ProgramShell()) {
      shell->ReplaceTips(std::vector<unsigned>(std::begin(kBakeTabTips), std::end(kBakeTabTips)));
    }
    m_pBake->MakeListedWindows();
    m_pBake->OnShown();
  });
}

void CFunctionView::ShowingTab(int index) {
  // The page shown reads the selection afresh, and makes the windows that
  // waited for it.
  if (index == 0) {
    m_pObjects->OnNotify(0x100);
    m_pObjects->MakeListedWindows();
  }
  if (index == 1) {
    m_pActions->OnNotify(0x100);
    m_pActions->MakeListedWindows();
  }
  if (index == 2) m_pBake->MakeListedWindows();
}

CFunctionView::~CFunctionView() = default;

void CFunctionView::NotifyBakeTab(DWORD flags) {
  if (!m_pBake) return;
  if (flags == 0xFFFFFFFFu) {
    // A new scene: the tab starts again from its first page.
    m_pBake->StartAgain(m_pTabs->GetSelection() == 2);
    return;
  }
  m_pBake->OnNotify(static_cast<int>(flags));
}

void CFunctionView::NotifyObjectTabs(DWORD flags) {
  if (!m_pObjects || !m_pActions) return;
  if (flags == 0xFFFFFFFFu) {
    // A new scene: the Objects tab in front with its first pages.
    if (m_pTabs->GetSelection() != 0) m_pTabs->ChangeSelection(0);
    m_pObjects->StartAgain(true);
    m_pActions->StartAgain(false);
    m_pObjects->OnNotify(0x100);
    return;
  }
  m_pObjects->OnNotify(static_cast<int>(flags));
  m_pActions->OnNotify(static_cast<int>(flags));
}

bool CFunctionView::SelectTab(int index) {
  if (index < 0 || index >= static_cast<int>(m_pTabs->GetPageCount())) return false;
  if (index == m_pTabs->GetSelection()) return true;
  if (m_pTabs->GetSelection() == 0 && m_pObjects->IsAddingObject()) return false;
  m_pTabs->ChangeSelection(static_cast<size_t>(index));
  ShowingTab(index);
  return true;
}

int CFunctionView::SelectedTab() const { return m_pTabs->GetSelection(); }

void CFunctionView::TurnOffBakeRate() {
  if (m_pBake) m_pBake->InitPage().TurnOffBakeRate();
}
