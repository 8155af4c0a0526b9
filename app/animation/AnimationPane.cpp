#include "app/animation/AnimationPane.h"

#include <algorithm>

CAnimationView::CAnimationView(wxWindow* parent, AnimationContextSource context, AnimationEditorDialogs dialogs)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(kContentWidth, kContentHeight + 20), wxHSCROLL) {
  m_pEditor = new CAnimationEditor(this, std::move(context), std::move(dialogs));
  const wxSize best = m_pEditor->GetBestSize();
  m_pEditor->SetSize(std::max(best.x, kContentWidth), std::max(best.y, kContentHeight));
  SetScrollRate(10, 0);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    AdjustLayout();
    event.Skip();
  });
  AdjustLayout();
}

void CAnimationView::AdjustLayout() {
  if (!m_pEditor) return;
  const wxSize client = GetClientSize();
  const wxSize best = m_pEditor->GetBestSize();
  const int width = std::max({client.x, best.x, kContentWidth});
  const int height = std::max({client.y, best.y, kContentHeight});
  m_pEditor->SetSize(width, height);
  SetVirtualSize(width, std::min(height, std::max(client.y, 1)));
}
