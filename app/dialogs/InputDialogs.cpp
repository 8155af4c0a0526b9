#include "app/dialogs/InputDialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "scenegraph/nodes/SGNode.h"
#include "app/core/AppStrings.h"
#include "platform/MessageBox.h"

namespace {

constexpr unsigned kStrEmptyName = 57356, kStrSelectionInfo = 221, kStrSceneInfo = 222, kStrNoScene = 5302;

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }

std::string FloatText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return text;
}

// The OK and Cancel row of the input dialogs.
wxSizer* ButtonRow(wxWindow* parent, const wxString& ok, const wxString& cancel) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* okButton = new wxButton(parent, wxID_OK, ok);
  okButton->SetDefault();
  row->Add(okButton, 0, wxALL, 6);
  row->AddStretchSpacer();
  row->Add(new wxButton(parent, wxID_CANCEL, cancel), 0, wxALL, 6);
  return row;
}

}  // namespace

CDlgInput::CDlgInput(float minimum, float maximum, float value, const std::string& prompt, wxWindow* parent)
    : CStyledDialog(false, false, parent),
      m_fValue(value),
      m_fMinimum(minimum),
      m_fMaximum(maximum),
      m_fStep((maximum - minimum) / kSliderRange),
      m_bTextMode(false) {
  Build(prompt);
  m_pSlider->SetValue(SliderPositionOf(m_fValue));
  // The box shows the slider's value: the start value snapped to its grid.
  ShowValue();
  m_pSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { ShowValue(); });
  m_pEdit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    // The focus may be leaving for Cancel: a refusal waits for OK.
    const std::string text = m_pEdit->GetValue().ToStdString();
    char* end = nullptr;
    const float typed = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(typed)) return;
    if (typed < m_fMinimum - 1.0f || typed > m_fMaximum + 1.0f) return;
    m_pSlider->SetValue(SliderPositionOf(typed));
    ShowValue();
  });
  CStyledDialog::OnInitDialog();
}

CDlgInput::CDlgInput(const std::string& prompt, const std::string& text, wxWindow* parent)
    : CStyledDialog(false, false, parent), m_strText(text), m_bTextMode(true) {
  Build(prompt);
  m_pSlider->Hide();
  m_pEdit->ChangeValue(Utf8(text));
  CStyledDialog::OnInitDialog();
}

void CDlgInput::Build(const std::string& prompt) {
  wxWindow* content = Content();
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxStaticText(content, kPrompt, Utf8(prompt), wxDefaultPosition, wxSize(290, -1));
  text->Wrap(290);
  column->Add(text, 0, wxALL | wxEXPAND, 8);
  m_pSlider = new wxSlider(content, kSlider, 0, 0, kSliderRange, wxDefaultPosition, wxSize(290, -1));
  column->Add(m_pSlider, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  m_pEdit = new wxTextCtrl(content, kEdit, wxString(), wxDefaultPosition, wxSize(290, -1), wxTE_PROCESS_ENTER);
  column->Add(m_pEdit, 0, wxALL | wxEXPAND, 8);
  column->Add(ButtonRow(content, "Ok", "Cancel"), 0, wxEXPAND);
  content->SetSizer(column);
  m_pEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOk(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

int CDlgInput::SliderPositionOf(float value) const {
  if (!(m_fStep > 0.0f)) return 0;
  const float position = (value - m_fMinimum) / m_fStep;
  return position > 0.0f ? static_cast<int>(std::min(position, static_cast<float>(kSliderRange))) : 0;
}

void CDlgInput::ShowValue() {
  m_fValue = m_fMinimum + static_cast<float>(m_pSlider->GetValue()) * m_fStep;
  m_pEdit->ChangeValue(FloatText(m_fValue));
}

bool CDlgInput::TakeEdit() {
  const std::string text = m_pEdit->GetValue().ToStdString();
  char* end = nullptr;
  const float typed = std::strtof(text.c_str(), &end);
  const bool number = end != text.c_str() && *end == '\0' && std::isfinite(typed);
  if (!number || typed < m_fMinimum - 1.0f || typed > m_fMaximum + 1.0f) {
    MessageBoxA(nullptr,
                ("Please enter a number between " + FloatText(m_fMinimum - 1.0f) + " and " +
                 FloatText(m_fMaximum + 1.0f) + ".")
                    .c_str(),
                NoticeCaption().c_str(), MB_OK);
    m_pEdit->SetFocus();
    return false;
  }
  // The slack lets a typed end value through; the result stays in range.
  m_fValue = std::clamp(typed, m_fMinimum, m_fMaximum);
  m_pSlider->SetValue(SliderPositionOf(m_fValue));
  return true;
}

void CDlgInput::OnOk() {
  if (m_bTextMode) {
    m_strText = m_pEdit->GetValue().ToStdString(wxConvUTF8);
    EndModal(wxID_OK);
    return;
  }
  if (TakeEdit()) EndModal(wxID_OK);
}

CInputName::CInputName(wxWindow* parent) : CStyledDialog(false, false, parent) {
  wxWindow* content = Content();
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(content, wxID_ANY, "Please Input Name:"), 0, wxALL, 8);
  m_pEdit = new wxTextCtrl(content, kName, wxString(), wxDefaultPosition, wxSize(200, -1));
  column->Add(m_pEdit, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  column->Add(ButtonRow(content, "Ok", "Cancel"), 0, wxEXPAND);
  content->SetSizer(column);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        m_strName = m_pEdit->GetValue().ToStdString(wxConvUTF8);
        if (m_strName.empty()) {
          MessageBoxA(nullptr, AppString(kStrEmptyName).c_str(), NoticeCaption().c_str(), MB_OK);
          return;
        }
        EndModal(wxID_OK);
      },
      wxID_OK);
  CStyledDialog::OnInitDialog();
}

CDlgModelInfo::CDlgModelInfo(wxWindow* parent, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera,
                             bool selection)
    : wxDialog(parent, wxID_ANY, "Model info") {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, kReport, Utf8(Report(scene, opera, selection))), 1, wxALL | wxEXPAND, 12);
  SetSizerAndFit(column);
  // No buttons: Esc closes it as the close box does.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
      event.Skip();
    } else if (IsModal()) {
      EndModal(wxID_CANCEL);
    } else {
      Close();
    }
  });
}

std::string CDlgModelInfo::Report(TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::IOperaEngine* opera,
                                  bool selection) {
  if (!scene || !scene->HasRoot()) return AppString(kStrNoScene);
  if (selection) {
    int faces = 0, nodes = 0, textures = 0;
    if (opera) {
      for (const ref_pointer<SGNode>& node : opera->GetSelectedNodeList()) {
        faces += scene->CountFaces(node.get());
        nodes += scene->CountNodes(node.get());
        textures += scene->CountTextures(node.get());
      }
    }
    return FormatAppString(kStrSelectionInfo, faces, nodes, textures);
  }
  return FormatAppString(kStrSceneInfo, scene->CountFaces(nullptr), scene->CountNodes(nullptr),
                         scene->CountTextures(nullptr), scene->GetShaderCount(), scene->CountBatches(),
                         scene->CountDynamicInstances(), scene->CountStaticInstances());
}
