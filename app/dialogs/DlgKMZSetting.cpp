#include "app/dialogs/DlgKMZSetting.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include "api/iTirvaneEngine.h"

CDlgKMZSetting::CDlgKMZSetting(wxWindow* parent, TirvaneEngineAPI::iTirvaneEngine& engine)
    : wxDialog(parent, wxID_ANY, "kmz Import Setting"), m_Engine(engine) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_pSingle = new wxRadioButton(this, kSingleFace, "Single face (Front faces needed. Better performance.)",
                                wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_pDouble = new wxRadioButton(this, kDoubleFace, "Double Face (Used only when faces lost.)");
  m_pAlwaysShow = new wxCheckBox(this, kAlwaysShow, "Always show this");
  column->Add(m_pSingle, 0, wxALL, 6);
  column->Add(m_pDouble, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(m_pAlwaysShow, 1, wxALIGN_CENTER_VERTICAL | wxALL, 6);
  row->Add(new wxButton(this, wxID_OK, "Ok"), 0, wxALL, 6);
  row->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 6);
  column->Add(row, 0, wxEXPAND);
  SetSizerAndFit(column);

  m_pAlwaysShow->SetValue(m_Engine.GetRegInt("SkipKMZSetting") == 0);
  (m_Engine.GetRegInt("ImportDouble") == 0 ? m_pSingle : m_pDouble)->SetValue(true);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        Confirm();
        EndModal(wxID_OK);
      },
      wxID_OK);
}

void CDlgKMZSetting::Confirm() {
  if (m_pSingle->GetValue()) {
    m_Engine.SetImportDouble(0);
  } else if (m_pDouble->GetValue()) {
    m_Engine.SetImportDouble(1);
  }
  m_Engine.SetRegInt("SkipKMZSetting", m_pAlwaysShow->GetValue() ? 0 : 1);
}
