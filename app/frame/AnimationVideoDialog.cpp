#include "app/frame/AnimationVideoDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "api/IAnimation.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"

namespace {

constexpr unsigned kStrWindowTitle = 5240;

wxWeakRef<CDlgAnimationVideo>& ProgramWindow() {
  static wxWeakRef<CDlgAnimationVideo> window;
  return window;
}

}  // namespace

CDlgAnimationVideo::CDlgAnimationVideo(wxWindow* parent, VideoExportHost host)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(AppString(kStrWindowTitle)), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_Export(std::move(host)) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(new wxStaticText(this, wxID_ANY, "Name"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  m_pNames = new wxChoice(this, kNameList, wxDefaultPosition, wxSize(200, -1));
  nameRow->Add(m_pNames, 1, wxEXPAND);
  rows->Add(nameRow, 0, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_pExport = new wxButton(this, kExportAvi, "Export Avi");
  m_pBulk = new wxButton(this, kBulkAvi, "Bulk Avi");
  buttons->Add(m_pExport, 0, wxRIGHT, 6);
  buttons->Add(m_pBulk, 0);
  rows->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  m_pViewPort = new wxCheckBox(this, kShowViewPort, "Show view port");
  rows->Add(m_pViewPort, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(rows);

  m_pNames->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
  m_pExport->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_Export.OnExportAvi(GetCurrentAnimation()); });
  m_pBulk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_Export.OnBulkAvi(); });
  m_pViewPort->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_Export.OnShowViewPort(m_pViewPort->IsChecked()); });
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    if (event.GetActive()) RefreshAnimationList();
    event.Skip();
  });
  RefreshAnimationList();
}

TirvaneEngineAPI::IAnimation* CDlgAnimationVideo::GetCurrentAnimation() const {
  TirvaneEngineAPI::IScene* scene = m_Export.Host().scene ? m_Export.Host().scene() : nullptr;
  TirvaneEngineAPI::IAnimationManager* animations = scene ? scene->GetAnimationManager() : nullptr;
  const std::string name = m_pNames->GetStringSelection().ToStdString(wxConvUTF8);
  return animations && !name.empty() ? animations->FindAnimation(name.c_str()) : nullptr;
}

void CDlgAnimationVideo::RefreshAnimationList() {
  const wxString chosen = m_pNames->GetStringSelection();
  m_pNames->Clear();
  TirvaneEngineAPI::IScene* scene = m_Export.Host().scene ? m_Export.Host().scene() : nullptr;
  TirvaneEngineAPI::IAnimationManager* animations = scene ? scene->GetAnimationManager() : nullptr;
  for (int i = 0; animations && i < animations->GetAnimationCount(); ++i) {
    if (TirvaneEngineAPI::IAnimation* animation = animations->GetAnimation(i))
      m_pNames->Append(wxString::FromUTF8(animation->GetName()));
  }
  const int at = chosen.empty() ? wxNOT_FOUND : m_pNames->FindString(chosen, true);
  if (at != wxNOT_FOUND) {
    m_pNames->SetSelection(at);
  } else if (m_pNames->GetCount() > 0) {
    m_pNames->SetSelection(0);
  }
  UpdateControls();
}

void CDlgAnimationVideo::UpdateControls() {
  m_pExport->Enable(GetCurrentAnimation() != nullptr);
  m_pBulk->Enable(true);
}

CDlgAnimationVideo* ShowAnimationVideoWindow(wxWindow* parent) {
  wxWeakRef<CDlgAnimationVideo>& window = ProgramWindow();
  if (!window) window = new CDlgAnimationVideo(parent);
  window->RefreshAnimationList();
  window->Show();
  window->Raise();
  return window.get();
}

CDlgAnimationVideo* FindAnimationVideoWindow() { return ProgramWindow().get(); }

void DrawAnimationVideoGuide() {
  CDlgAnimationVideo* window = FindAnimationVideoWindow();
  if (window && window->IsShown()) window->Export().DrawViewPortGuide();
}
