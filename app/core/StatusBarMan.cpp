#include "app/core/StatusBarMan.h"

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>

#include "app/core/AppStrings.h"
#include "platform/Random.h"

namespace {

// The status bar (59393) and its gauge (60602) need no fixed wx ids: nothing
// looks them up by id.
constexpr int kGaugeWidth = 300;
constexpr int kGaugeHeight = 22;

}  // namespace

CStatusBarMan::~CStatusBarMan() {
  m_pGauge = nullptr;
  m_pBar = nullptr;
}

void CStatusBarMan::CreateCategory(wxFrame* frame) {
  if (!frame || m_pBar) return;
  m_pBar = frame->CreateStatusBar(2, wxSTB_DEFAULT_STYLE);
  const int widths[2] = {-1, kGaugeWidth + 8};
  m_pBar->SetStatusWidths(2, widths);
  m_pGauge = new wxGauge(m_pBar, wxID_ANY, 100, wxDefaultPosition, wxSize(kGaugeWidth, kGaugeHeight));
  m_pGauge->SetValue(0);
  // The gauge sits in the second field and follows the bar's size.
  m_pBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    wxRect field;
    if (m_pGauge && m_pBar->GetFieldRect(1, field)) m_pGauge->SetSize(field.Deflate(2));
    event.Skip();
  });
  ShowFace();
}

bool CStatusBarMan::OnCommand(WPARAM wParam, LPARAM) {
  if (m_Cancel && (wParam & 0xFFFF) == m_nCancelCommand) m_Cancel();
  return false;
}

void CStatusBarMan::ShowFace() {
  if (!m_pBar) return;
  const bool text = !m_strInfo.empty();
  m_pBar->SetStatusText(wxString::FromUTF8(text ? m_strInfo : AppString(319)), 0);
  if (m_pGauge) {
    m_pGauge->Show(!text);
    m_pGauge->SetValue(std::clamp(m_nProgress, 0, 100));
  }
}

void CStatusBarMan::SetInfoText(const std::string& text) {
  m_strInfo = text;
  ShowFace();
}

void CStatusBarMan::SetProgressPos(float fraction) {
  const float percent = fraction * 100.0f;
  const int position = std::isfinite(percent) ? static_cast<int>(std::clamp(percent, -1e9f, 1e9f)) : 0;
  // Jobs report progress many thousand times; a report that leaves the
  // gauge as it is shown is not drawn again (each redraw waits for the
  // display).
  const bool unchanged = m_strInfo.empty() && position == m_nProgress;
  m_strInfo.clear();
  m_nProgress = position;
  if (unchanged) return;
  ShowFace();
  if (m_pGauge) m_pGauge->Update();
  if (m_pBar) m_pBar->Update();
  if (m_ProgressShown) m_ProgressShown(m_nProgress);
}

void CStatusBarMan::ShowStatusBar() {
  if (m_pBar) m_pBar->Show();
}

void CStatusBarMan::AddTip(const std::string& text) { m_Tips.push_back(text); }

void CStatusBarMan::ClearTips() { m_Tips.clear(); }

void CStatusBarMan::ShowRandomTip() {
  if (m_Tips.empty()) return;
  SetInfoText(m_Tips[static_cast<size_t>(NextRand()) % m_Tips.size()]);
  if (m_TipShown) m_TipShown();
}
