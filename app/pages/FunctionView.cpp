#include "app/pages/FunctionView.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include "api/IBakeEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/DocumentShell.h"
#include "app/pages/BakeComputePage.h"
#include "app/pages/BakeInitPage.h"

namespace {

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

CFunctionView::CFunctionView(wxWindow* parent) : wxPanel(parent) {
  m_pTabs = new wxNotebook(this, wxID_ANY);
  m_pBake = new CTabBake(m_pTabs);
  m_pTabs->AddPage(m_pBake, wxString::FromUTF8(AppString(kStrBakeTab)), true);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pTabs, 1, wxEXPAND);
  SetSizer(sizer);
  m_pBake->InitRollouts();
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
    // A new scene: the tab starts again from its first page.
    m_pBake->RemoveRolloutsAfter(nullptr);
    m_pBake->InitRollouts();
    return;
  }
  m_pBake->OnNotify(static_cast<int>(flags));
}

void CFunctionView::TurnOffBakeRate() {
  if (m_pBake) m_pBake->InitPage().TurnOffBakeRate();
}
