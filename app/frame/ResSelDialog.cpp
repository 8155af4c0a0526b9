#include "app/frame/ResSelDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "app/core/AppStrings.h"
#include "app/frame/ResolutionChoice.h"

namespace {

constexpr unsigned kStrCustom = 211;
constexpr unsigned kStrTitle = 5010, kStrPleaseInput = 5011, kStrAntiAlias = 5012, kStrMaterialChannel = 5013;
constexpr unsigned kStrOk = 5014, kStrCancel = 5015, kStrSizeRange = 5016, kStrFps = 5420;

wxString Text(unsigned id) { return wxString::FromUTF8(AppString(id)); }

}  // namespace

CDlgResSel::CDlgResSel(wxWindow* parent, bool showMaterialChannel, ReadSetting read, WriteSetting write)
    : CDlgResSel(parent, true, 0, showMaterialChannel, std::move(read), std::move(write)) {}

CDlgResSel::CDlgResSel(wxWindow* parent, bool image, int showFrameRate, bool showMaterialChannel, ReadSetting read,
                       WriteSetting write)
    : wxDialog(parent, wxID_ANY, Text(kStrTitle)), m_bImage(image), m_Write(std::move(write)) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_pSizes = new wxChoice(this, wxID_ANY);
  const std::vector<std::string> entries = ResolutionEntries(image, AppString(kStrCustom));
  for (const auto& entry : entries) m_pSizes->Append(wxString::FromUTF8(entry));
  column->Add(m_pSizes, 0, wxEXPAND | wxALL, 6);
  column->Add(new wxStaticText(this, wxID_ANY, Text(kStrPleaseInput)), 0, wxLEFT | wxRIGHT, 6);
  auto* size = new wxBoxSizer(wxHORIZONTAL);
  m_pWidth = new wxSpinCtrl(this, wxID_ANY, "320", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                            kMaxExportSize * 10, 320);
  m_pHeight = new wxSpinCtrl(this, wxID_ANY, "240", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                             kMaxExportSize * 10, 240);
  size->Add(m_pWidth, 1);
  size->Add(new wxStaticText(this, wxID_ANY, "*"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  size->Add(m_pHeight, 1);
  column->Add(size, 0, wxEXPAND | wxALL, 6);
  column->Add(new wxStaticText(this, wxID_ANY, Text(kStrAntiAlias)), 0, wxLEFT | wxRIGHT, 6);
  m_pAntiAlias = new wxChoice(this, wxID_ANY);
  for (const std::string& level : AntiAliasEntries()) m_pAntiAlias->Append(level);
  m_pAntiAlias->SetStringSelection(std::to_string(kDefaultAntiAlias));
  column->Add(m_pAntiAlias, 0, wxEXPAND | wxALL, 6);
  m_pChannel = new wxCheckBox(this, wxID_ANY, Text(kStrMaterialChannel));
  m_pChannel->Show(showMaterialChannel);
  column->Add(m_pChannel, 0, wxALL, 6);
  // The frame rate is read on OK also while it is hidden.
  auto* fpsLabel = new wxStaticText(this, wxID_ANY, Text(kStrFps));
  m_pFrameRate = new wxChoice(this, wxID_ANY);
  for (const std::string& rate : FrameRateEntries()) m_pFrameRate->Append(rate);
  m_pFrameRate->SetStringSelection(std::to_string(kDefaultFrameRate));
  fpsLabel->Show(showFrameRate != 0);
  m_pFrameRate->Show(showFrameRate != 0);
  auto* fps = new wxBoxSizer(wxHORIZONTAL);
  fps->Add(fpsLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  fps->Add(m_pFrameRate, 1);
  column->Add(fps, 0, wxEXPAND | wxALL, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, Text(kStrOk));
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, Text(kStrCancel)), 0, wxALL, 4);
  column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizerAndFit(column);

  const ResolutionSettings names = ResolutionSettingNames(image);
  const DWORD width = read(names.width), height = read(names.height);
  const size_t chosen = PreselectedResolution(entries, width, height);
  m_pSizes->SetSelection(static_cast<int>(chosen));
  if (chosen + 1 == entries.size() && width != 0 && height != 0) {
    m_pWidth->SetValue(static_cast<int>(width));
    m_pHeight->SetValue(static_cast<int>(height));
  }
  OnSelectResolution();
  m_pSizes->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelectResolution(); });
  Bind(wxEVT_BUTTON, &CDlgResSel::OnOK, this, wxID_OK);
}

void CDlgResSel::SelectSize(int index) {
  m_pSizes->SetSelection(index);
  OnSelectResolution();
}

void CDlgResSel::OnSelectResolution() {
  const int selected = m_pSizes->GetSelection();
  if (selected == wxNOT_FOUND) return;
  const std::optional<ExportSize> preset = SizeOfEntry(m_pSizes->GetString(selected).ToStdString(wxConvUTF8));
  m_pWidth->Enable(!preset);
  m_pHeight->Enable(!preset);
  if (preset) {
    m_pWidth->SetValue(preset->width);
    m_pHeight->SetValue(preset->height);
  }
}

bool CDlgResSel::Confirm() {
  const int width = m_pWidth->GetValue(), height = m_pHeight->GetValue();
  if (!IsExportSize(width) || !IsExportSize(height)) return false;
  long level = kDefaultAntiAlias, rate = kDefaultFrameRate;
  m_pAntiAlias->GetStringSelection().ToLong(&level);
  m_pFrameRate->GetStringSelection().ToLong(&rate);
  m_Choice = ImageExportChoice{width, height, static_cast<int>(level), m_pChannel->IsShown() && m_pChannel->GetValue()};
  m_nFramesPerSecond = static_cast<int>(rate);
  const ResolutionSettings names = ResolutionSettingNames(m_bImage);
  m_Write(names.width, static_cast<DWORD>(width));
  m_Write(names.height, static_cast<DWORD>(height));
  return true;
}

void CDlgResSel::OnOK(wxCommandEvent&) {
  if (Confirm()) {
    EndModal(wxID_OK);
  } else {
    wxMessageBox(Text(kStrSizeRange), Text(kStrTitle), wxOK | wxICON_WARNING, this);
  }
}
