#include "app/dialogs/StyledDialog.h"

#include <wx/sizer.h>

#include <algorithm>

namespace {

constexpr int kStep = 10;

const wxColour& ThemeBackground() {
  static const wxColour colour(0xDF, 0xE6, 0xEF);
  return colour;
}

const wxColour& ThemeText() {
  static const wxColour colour(0x15, 0x42, 0x8B);
  return colour;
}

int Index(int orientation) { return orientation == wxVERTICAL ? 0 : 1; }

ScrollCode CodeOfEvent(wxEventType type) {
  if (type == wxEVT_SCROLLWIN_LINEUP) return ScrollCode::kLineUp;
  if (type == wxEVT_SCROLLWIN_LINEDOWN) return ScrollCode::kLineDown;
  if (type == wxEVT_SCROLLWIN_PAGEUP) return ScrollCode::kPageUp;
  if (type == wxEVT_SCROLLWIN_PAGEDOWN) return ScrollCode::kPageDown;
  if (type == wxEVT_SCROLLWIN_THUMBTRACK) return ScrollCode::kThumbTrack;
  if (type == wxEVT_SCROLLWIN_THUMBRELEASE) return ScrollCode::kThumbPosition;
  if (type == wxEVT_SCROLLWIN_TOP) return ScrollCode::kTop;
  if (type == wxEVT_SCROLLWIN_BOTTOM) return ScrollCode::kBottom;
  return ScrollCode::kEnd;
}

}  // namespace

int NextScrollPosition(const ScrollBarState& bar, ScrollCode code, int thumb) {
  const int last = std::max(bar.minimum, bar.maximum - bar.page);
  switch (code) {
    case ScrollCode::kLineUp:
    case ScrollCode::kPageUp:
      return std::max(bar.minimum, bar.position - kStep);
    case ScrollCode::kLineDown:
    case ScrollCode::kPageDown:
      return std::min(last, bar.position + kStep);
    case ScrollCode::kThumbTrack:
    case ScrollCode::kThumbPosition:
      return std::clamp(thumb, bar.minimum, last);
    case ScrollCode::kTop:
      return bar.minimum;
    case ScrollCode::kBottom:
      return last;
    case ScrollCode::kEnd:
      break;
  }
  return bar.position;
}

void ApplyThemedColours(wxWindow& window) {
  window.SetBackgroundColour(ThemeBackground());
  window.SetForegroundColour(ThemeText());
  for (wxWindow* child : window.GetChildren()) {
    if (!child->IsTopLevel()) ApplyThemedColours(*child);
  }
}

CStyledDialog::CStyledDialog(bool vScroll, bool hScroll, wxWindow* parent, const wxString& title, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style),
      m_bVScroll(vScroll),
      m_bHScroll(hScroll) {
  long panelStyle = wxTAB_TRAVERSAL;
  if (vScroll) panelStyle |= wxVSCROLL;
  if (hScroll) panelStyle |= wxHSCROLL;
  m_pContent = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, panelStyle);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pContent, 1, wxEXPAND);
  SetSizer(sizer);
  m_pContent->Bind(wxEVT_SIZE, &CStyledDialog::OnSize, this);
  // Scroll bar controls inside the content send their own scroll events
  // (wxEVT_SCROLL_*), which reach the subclass's handlers; these are the
  // content's own bars only.
  for (const auto& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                           wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                           wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
    m_pContent->Bind(type, &CStyledDialog::OnScrollWin, this);
  }
}

bool CStyledDialog::OnInitDialog() {
  if (!GetSizer()->GetChildren().empty()) {
    Layout();
    GetSizer()->SetSizeHints(this);
  }
  ApplyThemedColours(*this);
  m_ClientSize = m_pContent->GetClientSize();
  m_bInitialised = true;
  UpdateVScrollBar(true);
  UpdateHScrollBar(true);
  return true;
}

int CStyledDialog::GetContentHeight() { return m_pContent->GetClientSize().y; }

int CStyledDialog::GetContentWidth() { return m_pContent->GetClientSize().x; }

ScrollBarState CStyledDialog::Bar(int orientation) const {
  return m_Bars[Index(orientation)];
}

void CStyledDialog::SetBar(int orientation, const ScrollBarState& bar) {
  m_Bars[Index(orientation)] = bar;
  m_pContent->SetScrollbar(orientation, bar.position, bar.page, bar.maximum, true);
}

void CStyledDialog::ScrollContent(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  // Children move with the content; what is uncovered is painted anew.
  m_pContent->ScrollWindow(dx, dy);
  m_pContent->Refresh();
}

void CStyledDialog::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = m_pContent->GetClientSize();
  if (size == m_ClientSize) return;
  if (m_bInitialised) {
    // Back to the top before the bars are computed for the new size.
    ScrollContent(0, Bar(wxVERTICAL).position);
    if (m_bVScroll) SetBar(wxVERTICAL, {0, GetContentHeight(), size.y, 0});
    UpdateVScrollBar(true);
    UpdateHScrollBar(true);
  }
  m_ClientSize = size;
}

void CStyledDialog::UpdateVScrollBar(bool /*scrollBack*/) {
  if (!m_bVScroll) return;
  const int height = GetContentHeight();
  const int client = m_pContent->GetClientSize().y;
  const int position = Bar(wxVERTICAL).position;
  if (height > client) {
    SetBar(wxVERTICAL, {0, height, client, std::min(position, height - client)});
    m_bBarShown = true;
    return;
  }
  m_bBarShown = false;
  ScrollContent(0, position);
  SetBar(wxVERTICAL, {});
}

void CStyledDialog::UpdateHScrollBar(bool scrollBack) {
  if (!m_bHScroll) return;
  const int width = GetContentWidth();
  const int client = m_pContent->GetClientSize().x;
  const int position = Bar(wxHORIZONTAL).position;
  if (m_bBarShown && scrollBack) ScrollContent(position, 0);
  if (width <= client) {
    SetBar(wxHORIZONTAL, {});
    m_bBarShown = false;
    return;
  }
  const int kept = std::min(position, width - client);
  SetBar(wxHORIZONTAL, {0, width, client, 0});
  ScrollContent(-kept, 0);
  SetBar(wxHORIZONTAL, {0, width, client, kept});
  m_bBarShown = true;
}

void CStyledDialog::OnScroll(int orientation, ScrollCode code, int thumb) {
  const ScrollBarState bar = Bar(orientation);
  const int next = NextScrollPosition(bar, code, thumb);
  if (next == bar.position) return;
  const int delta = bar.position - next;
  if (orientation == wxVERTICAL) {
    ScrollContent(0, delta);
  } else {
    ScrollContent(delta, 0);
  }
  m_pContent->Update();
  ScrollBarState moved = bar;
  moved.position = next;
  SetBar(orientation, moved);
}

void CStyledDialog::OnScrollWin(wxScrollWinEvent& event) {
  OnScroll(event.GetOrientation(), CodeOfEvent(event.GetEventType()), event.GetPosition());
}
