#include "app/pages/TabPage.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>

CDlgExten::~CDlgExten() { DestroyRollout(); }

int CDlgExten::ClientHeight() const { return m_pWindow ? m_pWindow->GetClientSize().GetHeight() : 0; }

BOOL CDlgExten::CreateRollout(wxWindow* parent) {
  DestroyRollout();
  m_pWindow = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* title = new wxStaticText(m_pWindow, wxID_ANY, wxString::FromUTF8(Title()), wxDefaultPosition,
                                 wxSize(-1, kTitleHeight), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  title->SetBackgroundColour(wxColour(0x3C, 0x3C, 0x3C));
  title->SetForegroundColour(*wxWHITE);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(title, 0, wxEXPAND);
  m_pWindow->SetSizer(sizer);
  BuildControls(m_pWindow);
  m_pWindow->Fit();
  // A wrap sizer knows how many rows its controls take only once it is laid
  // out at a width: fitted at that width, it may need more height than the
  // first fit gave (and controls past that height could not be reached).
  m_pWindow->Layout();
  const int needed = sizer->GetMinSize().GetHeight();
  if (needed > m_pWindow->GetClientSize().GetHeight()) {
    m_pWindow->SetClientSize(m_pWindow->GetClientSize().GetWidth(), needed);
    m_pWindow->Layout();
  }
  auto dblclick = [this](wxMouseEvent& event) {
    const wxWindow* source = static_cast<wxWindow*>(event.GetEventObject());
    const wxPoint at = m_pWindow->ScreenToClient(source->ClientToScreen(event.GetPosition()));
    OnTitleDoubleClick(at.y);
    event.Skip();
  };
  title->Bind(wxEVT_LEFT_DCLICK, dblclick);
  m_pWindow->Bind(wxEVT_LEFT_DCLICK, dblclick);
  // The wheel over a trackbar scrolls the page, as it does over the rest of
  // the page, instead of moving the trackbar (and editing its object) under
  // a user who only scrolls.
  if (m_pPage) {
    std::function<void(wxWindow*)> sliders = [&](wxWindow* window) {
      for (wxWindow* child : window->GetChildren()) {
        if (dynamic_cast<wxSlider*>(child)) m_pPage->KeepWheelForPage(child);
        sliders(child);
      }
    };
    sliders(m_pWindow);
  }
  OnSceneNotify(-1);
  return TRUE;
}

void CDlgExten::DestroyRollout() {
  if (!m_pWindow) return;
  ForgetControls();
  m_pWindow->Destroy();
  m_pWindow = nullptr;
}

void CDlgExten::OnTitleDoubleClick(int y) {
  if (y >= kTitleHeight) return;
  m_bExpanded = !m_bExpanded;
  if (m_pPage) m_pPage->RelayoutRollouts(this);
}

CTabPage::CTabPage(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL) {
  SetScrollRate(0, 10);
}

CTabPage::~CTabPage() {
  // The roll-outs' windows are children of this page and go with it.
  for (CDlgExten* rollout : m_Rollouts) rollout->DestroyRollout();
}

BOOL CTabPage::AddRollout(CDlgExten* rollout) {
  m_Rollouts.push_back(rollout);
  if (!m_bListOnly) LayoutRollouts(rollout);
  return TRUE;
}

void CTabPage::StartAgain(bool inFront) {
  RemoveRolloutsAfter(nullptr);
  m_bListOnly = !inFront;
  InitRollouts();
  m_bListOnly = false;
}

void CTabPage::MakeListedWindows() {
  const auto missing = std::find_if(m_Rollouts.begin(), m_Rollouts.end(),
                                    [](const CDlgExten* rollout) { return !rollout->HasWindow(); });
  if (missing != m_Rollouts.end()) LayoutRollouts(*missing);
}

BOOL CTabPage::RegisterRollout(CDlgExten* rollout) {
  if (std::find(m_Rollouts.begin(), m_Rollouts.end(), rollout) != m_Rollouts.end()) return FALSE;
  m_Rollouts.push_back(rollout);
  return TRUE;
}

BOOL CTabPage::RemoveRolloutsAfter(CDlgExten* keep) {
  if (m_Rollouts.empty()) return TRUE;
  while (!m_Rollouts.empty() && m_Rollouts.back() != keep) {
    CDlgExten* rollout = m_Rollouts.back();
    m_Rollouts.pop_back();
    if (rollout->HasWindow()) {
      m_nCursor -= rollout->ClientHeight();
      rollout->DestroyRollout();
    }
  }
  UpdateVScrollBar();
  return TRUE;
}

void CTabPage::ReplaceRolloutsAfter(CDlgExten* keep, CDlgExten* add) {
  RemoveRolloutsAfter(keep);
  AddRollout(add);
}

void CTabPage::LayoutRollouts(CDlgExten* from) {
  m_nCursor = m_nTopOffset;
  size_t start = 0;
  if (from) {
    while (start < m_Rollouts.size() && m_Rollouts[start]->HasWindow() && m_Rollouts[start] != from) {
      m_nCursor += m_Rollouts[start]->ClientHeight();
      ++start;
    }
  }
  for (size_t i = start; i < m_Rollouts.size(); ++i) {
    CDlgExten* rollout = m_Rollouts[i];
    rollout->CreateRollout(this);
    const wxSize client = rollout->GetWindow()->GetClientSize();
    if (rollout->FullHeight() == 0) rollout->SetFullHeight(client.GetHeight());
    const wxPoint at = CalcScrolledPosition(wxPoint(0, m_nCursor));
    const int height = rollout->Expanded() ? client.GetHeight() : CDlgExten::kTitleHeight;
    rollout->GetWindow()->SetSize(at.x, at.y, client.GetWidth(), height);
    rollout->GetWindow()->Show();
    m_nCursor += height;
  }
  UpdateVScrollBar();
}

void CTabPage::RelayoutRollouts(CDlgExten* from) {
  m_nCursor = m_nTopOffset;
  size_t start = 0;
  if (from) {
    while (start < m_Rollouts.size() && m_Rollouts[start] != from) {
      m_nCursor += m_Rollouts[start]->ClientHeight();
      ++start;
    }
  }
  for (size_t i = start; i < m_Rollouts.size(); ++i) {
    CDlgExten* rollout = m_Rollouts[i];
    wxPanel* window = rollout->GetWindow();
    if (!window) continue;
    const int width = window->GetClientSize().GetWidth() + 2;
    const wxPoint at = CalcScrolledPosition(wxPoint(0, m_nCursor));
    const int height = rollout->Expanded() ? rollout->FullHeight() : CDlgExten::kTitleHeight;
    window->SetSize(at.x, at.y, width, height);
    window->Show();
    m_nCursor += rollout->ClientHeight();
  }
  UpdateVScrollBar();
}

BOOL CTabPage::DestroyRollouts(CDlgExten* from) {
  auto it = from ? std::find(m_Rollouts.begin(), m_Rollouts.end(), from) : m_Rollouts.begin();
  for (; it != m_Rollouts.end(); ++it) {
    if (!(*it)->HasWindow()) continue;
    m_nCursor -= (*it)->ClientHeight();
    (*it)->DestroyRollout();
  }
  return TRUE;
}

int CTabPage::GetContentHeight() const {
  int height = 0;
  for (const CDlgExten* rollout : m_Rollouts) height += rollout->HasWindow() ? rollout->ClientHeight() : 0;
  return height;
}

void CTabPage::OnNotify(int flags) {
  for (CDlgExten* rollout : m_Rollouts) {
    if (rollout->HasWindow()) rollout->OnSceneNotify(flags);
  }
}

void CTabPage::UpdateVScrollBar() {
  int width = 0;
  for (const CDlgExten* rollout : m_Rollouts) {
    if (rollout->HasWindow()) width = std::max(width, rollout->GetWindow()->GetSize().GetWidth());
  }
  // The toolkit's scroll bar takes a new range without moving the roll-outs
  // when that range clamps the scroll position (the page then counts a
  // position its windows are not at, and places new roll-outs off their
  // place). So the page goes to the top while its range changes, with its
  // windows, and back to the position as far as the new range allows.
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  if (y != 0) Scroll(0, 0);
  const int content = GetContentHeight();
  SetVirtualSize(width, content);
  int unitX = 0, unitY = 0;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  const int last = unitY > 0 ? std::max(0, (content - GetClientSize().GetHeight() + unitY - 1) / unitY) : 0;
  if (std::min(y, last) > 0) Scroll(0, std::min(y, last));
}

void CTabPage::ScrollByWheel(const wxMouseEvent& event) {
  const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
  const int lines = event.GetWheelRotation() * std::max(event.GetLinesPerAction(), 1) / delta;
  if (lines == 0 || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  Scroll(0, std::max(0, y - lines));
}

void CTabPage::KeepWheelForPage(wxWindow* control) {
  control->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) { ScrollByWheel(event); });
}
