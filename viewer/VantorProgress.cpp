#include "viewer/VantorProgress.h"

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor {

namespace {
constexpr int kBarLeft = 20, kBarTop = 70, kBarWidth = 260, kBarHeight = 25;
constexpr int kCaptionLeft = 20, kCaptionTop = 20, kCaptionHeight = 20;
constexpr int kBarRange = 100;

// Painting and sizing only: input and timers wait for the loop.
void RepaintNow(wxWindow* window) {
  window->Update();
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
}
}  // namespace

UICallBackImp::UICallBackImp(std::function<wxWindow*()> owner, std::function<HWND()> mainWindow)
    : m_Owner(std::move(owner)), m_MainWindow(std::move(mainWindow)) {}

void UICallBackImp::ShowFraction() {
  const float scaled = std::isfinite(m_fFraction) ? std::clamp(m_fFraction * kBarRange, 0.0f, 1.0f * kBarRange) : 0.0f;
  const int position = static_cast<int>(scaled);
  // Loads report progress once per object; a report that leaves the bar as
  // it is shown is not drawn again (each redraw waits for the display).
  if (position == m_pBar->GetValue()) return;
  m_pBar->SetValue(position);
  ++m_nRepaints;
  RepaintNow(m_pBox);
}

void UICallBackImp::SetProgress(float fraction) {
  m_fFraction = fraction;
  if (m_pBox) ShowFraction();
}

void UICallBackImp::StepProgress(float delta) {
  if (!m_pBox) return;
  m_fFraction += delta;
  ShowFraction();
}

void UICallBackImp::BeginProgress(const char* caption) {
  wxWindow* owner = m_Owner ? m_Owner() : nullptr;
  if (!owner) return;
  const wxSize client = owner->GetClientSize();
  const wxPoint at((client.x - kBoxWidth) / 2, (client.y - kBoxHeight) / 2);
  // A box of an earlier BeginProgress without EndProgress stays until its
  // owner goes.
  m_pBox = new wxPanel(owner, wxID_ANY, at, wxSize(kBoxWidth, kBoxHeight), wxBORDER_SIMPLE);
  m_pBox->SetBackgroundColour(*wxWHITE);
  m_pBar = new wxGauge(m_pBox, wxID_ANY, kBarRange, wxPoint(kBarLeft, kBarTop), wxSize(kBarWidth, kBarHeight));
  const char* text = caption ? caption : "";
  const int width = kCaptionCharWidth * static_cast<int>(std::strlen(text));
  m_pCaption = new wxStaticText(m_pBox, wxID_ANY, wxString::FromUTF8(text), wxPoint(kCaptionLeft, kCaptionTop),
                                wxSize(width, kCaptionHeight), wxST_NO_AUTORESIZE);
  m_pBox->Raise();
  m_pBox->Show();
  RepaintNow(m_pBox);
}

void UICallBackImp::EndProgress() {
  if (m_pBox) m_pBox->Destroy();
  m_pBox = nullptr;
  m_pBar = nullptr;
  m_pCaption = nullptr;
}

HWND UICallBackImp::GetMainWindow() { return m_MainWindow ? m_MainWindow() : nullptr; }

}  // namespace vantor
