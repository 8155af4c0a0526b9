#include "app/pages/BakePostPage.h"
#include "app/pages/BakingModeDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "api/IBakeEngine.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "app/core/StatusBarMan.h"
#include "app/core/DocumentShell.h"
#include "api/ISceneViewer.h"
#include "platform/MessageBox.h"
#include "tips/Tips.h"

namespace {

using BakePostLogic::kSliderCount;
using BakePostLogic::SliderRow;

constexpr unsigned kTipBlur = 133, kTipGIPower = 134, kTipDIPower = 149;
constexpr unsigned kStrOutOfRange = 5421;
// Rows 4..9 are the blur passes.
constexpr int kFirstBlurRow = 4;

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The number of a whole text in the C locale; none for an empty, partly
// numeric or non-finite text.
std::optional<double> ParseNumber(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0.0;
  if (!(in >> value) || !std::isfinite(value)) return std::nullopt;
  in >> std::ws;
  if (!in.eof()) return std::nullopt;
  return value;
}

}  // namespace

namespace BakePostLogic {

const std::array<SliderRow, kSliderCount>& SliderRows() {
  static const std::array<SliderRow, kSliderCount> rows = {{
      {"Bleeding", 1, 20, &BakingParam::DilatePasses, nullptr},
      {"Shadow Thickness", 0, 200, nullptr, &BakingParam::ShadowThickness},
      {"DI Pow", 0, 200, nullptr, &BakingParam::DIPower},
      {"GI Pow", 0, 200, nullptr, &BakingParam::GIPower},
      {"DI", 0, 10, &BakingParam::DISmallBlurPasses, nullptr},
      {"GI", 0, 10, &BakingParam::GISmallBlurPasses, nullptr},
      {"AO", 0, 10, &BakingParam::AOSmallBlurPasses, nullptr},
      {"DI", 0, 10, &BakingParam::DILargeBlurPasses, nullptr},
      {"GI", 0, 10, &BakingParam::GILargeBlurPasses, nullptr},
      {"AO", 0, 10, &BakingParam::AOLargeBlurPasses, nullptr},
  }};
  return rows;
}

Positions PositionsOfParam(const BakingParam& param) {
  Positions positions{};
  for (int i = 0; i < kSliderCount; ++i) {
    const SliderRow& row = SliderRows()[static_cast<size_t>(i)];
    int position = 0;
    if (row.intField) {
      position = param.*row.intField;
    } else {
      // Truncated toward zero, as a trackbar takes a value; NaN shows at
      // the bottom.
      const float scaled = param.*row.floatField * 100.0f;
      position = !(scaled == scaled) ? row.minimum
                 : scaled >= static_cast<float>(row.maximum) ? row.maximum
                 : scaled <= static_cast<float>(row.minimum) ? row.minimum
                                                             : static_cast<int>(scaled);
    }
    positions[static_cast<size_t>(i)] = std::clamp(position, row.minimum, row.maximum);
  }
  return positions;
}

void StorePositions(const Positions& positions, BakingParam& param) {
  for (int i = 0; i < kSliderCount; ++i) {
    const SliderRow& row = SliderRows()[static_cast<size_t>(i)];
    const int position = std::clamp(positions[static_cast<size_t>(i)], row.minimum, row.maximum);
    if (row.intField) {
      param.*row.intField = position;
    } else {
      param.*row.floatField = static_cast<float>(position * 1.0 / 100);
    }
  }
}

unsigned TipOfChange(const BakingParam& before, const BakingParam& after) {
  for (int i = kFirstBlurRow; i < kSliderCount; ++i) {
    const auto field = SliderRows()[static_cast<size_t>(i)].intField;
    if (before.*field != after.*field) return kTipBlur;
  }
  if (before.GIPower != after.GIPower) return kTipGIPower;
  if (before.DIPower != after.DIPower) return kTipDIPower;
  return 0;
}

std::string FieldText(const BakingParam& param, int row) {
  const SliderRow& r = SliderRows()[static_cast<size_t>(row)];
  return r.intField ? std::to_string(param.*r.intField) : NumberText(param.*r.floatField);
}

std::optional<int> StoreTyped(BakingParam& param, int row, const std::string& text, std::string* message) {
  if (row < 0 || row >= kSliderCount) return std::nullopt;
  const SliderRow& r = SliderRows()[static_cast<size_t>(row)];
  const double scale = r.intField ? 1.0 : 100.0;
  const double low = r.minimum / scale, high = r.maximum / scale;
  const std::optional<double> typed = ParseNumber(text);
  const bool whole = typed && (!r.intField || *typed == std::floor(*typed));
  if (!typed || !whole || *typed < low || *typed > high) {
    if (message) {
      *message = FormatAppString(kStrOutOfRange, r.label, text.c_str(), NumberText(low).c_str(), NumberText(high).c_str());
    }
    return std::nullopt;
  }
  if (r.intField) {
    param.*r.intField = static_cast<int32_t>(*typed);
  } else {
    param.*r.floatField = static_cast<float>(*typed);
  }
  return PositionsOfParam(param)[static_cast<size_t>(row)];
}

bool UpdateAll(const BakeContext& context, UICallBack* progress) {
  if (!context.engine || !context.scene) return false;
  context.engine->PostProcess(&context.scene->GetBakingParam(), progress);
  return true;
}

bool UpdateSelection(const BakeContext& context, UICallBack* progress) {
  if (!context.engine || !context.scene) return false;
  TirvaneEngineAPI::RenIncList selection;
  if (context.opera) selection = context.opera->GetSelRenIncs();
  context.engine->PostProcessSelection(&context.scene->GetBakingParam(), progress, std::move(selection));
  return true;
}

}  // namespace BakePostLogic

namespace {

// The viewer's callback, through which the composition shows its progress.
UICallBack* ViewerProgress() {
  IDocumentShell* shell = ProgramShell();
  TirvaneEngineAPI::ISceneViewer* viewer = shell ? shell->Viewer() : nullptr;
  return viewer ? viewer->GetUICallBack() : nullptr;
}

}  // namespace

CDlgBakePost::CDlgBakePost(CTabPage* page, BakeContext (*context)()) : CDlgExten(page), m_Context(context) {}

CDlgBakePost::~CDlgBakePost() { DestroyRollout(); }

void CDlgBakePost::BuildControls(wxPanel* window) {
  wxSizer* sizer = window->GetSizer();
  const char* checkNames[] = {"AmbientOcc", "Lighten", "Colorize", "High Detail Data"};
  auto* checks = new wxGridSizer(2, 2, 4);
  for (size_t i = 0; i < m_pChecks.size(); ++i) {
    m_pChecks[i] = new wxCheckBox(window, wxID_ANY, checkNames[i]);
    m_pChecks[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ChecksToParam(); });
    checks->Add(m_pChecks[i]);
  }
  sizer->Add(checks, 0, wxALL, 4);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* all = new wxButton(window, wxID_ANY, "Update All");
  auto* selection = new wxButton(window, wxID_ANY, "Update Sel Only");
  buttons->Add(all, 1, wxRIGHT, 4);
  buttons->Add(selection, 1);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 4);
  all->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedUpdateAll(); });
  selection->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedUpdateSelOnly(); });

  const char* sections[] = {"   Power tweak", "   Small Range Multi Bands Blur", "   Large Range Multi Bands Blur"};
  for (int i = 0; i < kSliderCount; ++i) {
    if (i == 0 || i == kFirstBlurRow || i == kFirstBlurRow + 3) {
      sizer->Add(new wxStaticText(window, wxID_ANY, sections[i == 0 ? 0 : i == kFirstBlurRow ? 1 : 2]), 0, wxTOP | wxLEFT, 4);
    }
    const SliderRow& row = BakePostLogic::SliderRows()[static_cast<size_t>(i)];
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticText(window, wxID_ANY, row.label, wxDefaultPosition, wxSize(90, -1)), 0,
              wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    auto* slider = new wxSlider(window, wxID_ANY, row.minimum, row.minimum, row.maximum);
    auto* edit = new wxTextCtrl(window, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(52, -1), wxTE_PROCESS_ENTER);
    line->Add(slider, 1, wxALIGN_CENTER_VERTICAL);
    line->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
    m_pSliders[static_cast<size_t>(i)] = slider;
    m_pEdits[static_cast<size_t>(i)] = edit;
    // A move of any slider writes all ten, as they stand.
    slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
      if (m_nReady) SlidersToParam();
    });
    edit->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { OnEditChanged(i); });
    edit->Bind(wxEVT_TEXT_ENTER, [this, i](wxCommandEvent&) { OnEditDone(i); });
    edit->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) {
      event.Skip();
      OnEditDone(i);
    });
  }
}

void CDlgBakePost::ForgetControls() {
  m_nReady = 0;
  m_pSliders.fill(nullptr);
  m_pEdits.fill(nullptr);
  m_pChecks.fill(nullptr);
}

void CDlgBakePost::OnSceneNotify(int flags) {
  const BakeContext context = m_Context();
  if (!HasWindow() || !context.scene || !context.opera || !(flags & 128)) return;
  ParamToChecks();
  ParamToSliders();
}

void CDlgBakePost::ParamToChecks() {
  const BakeContext context = m_Context();
  if (!HasWindow() || !context.scene) return;
  const BakingModeLogic::OutputChecks checks = BakingModeLogic::MaskToChecks(context.scene->GetBakingParam().OutputMask);
  m_pChecks[0]->SetValue(checks.ao);
  m_pChecks[1]->SetValue(checks.lighten);
  m_pChecks[2]->SetValue(checks.colorize);
  m_pChecks[3]->SetValue(checks.highDetail);
}

void CDlgBakePost::ChecksToParam() {
  const BakeContext context = m_Context();
  if (!HasWindow() || !context.scene) return;
  BakingModeLogic::OutputChecks checks;
  checks.ao = m_pChecks[0]->GetValue();
  checks.lighten = m_pChecks[1]->GetValue();
  checks.colorize = m_pChecks[2]->GetValue();
  checks.highDetail = m_pChecks[3]->GetValue();
  context.scene->GetBakingParam().OutputMask = BakingModeLogic::ChecksToMask(checks);
}

void CDlgBakePost::ParamToSliders() {
  const BakeContext context = m_Context();
  if (!HasWindow() || !context.scene) return;
  m_nReady = 0;
  const BakePostLogic::Positions positions = BakePostLogic::PositionsOfParam(context.scene->GetBakingParam());
  for (int i = 0; i < kSliderCount; ++i) m_pSliders[static_cast<size_t>(i)]->SetValue(positions[static_cast<size_t>(i)]);
  m_nReady = 1;
  WriteEdits();
}

void CDlgBakePost::SlidersToParam() {
  const BakeContext context = m_Context();
  if (!HasWindow() || !context.scene) return;
  BakingParam& param = context.scene->GetBakingParam();
  const BakingParam before = param;
  BakePostLogic::Positions positions{};
  for (int i = 0; i < kSliderCount; ++i) positions[static_cast<size_t>(i)] = m_pSliders[static_cast<size_t>(i)]->GetValue();
  BakePostLogic::StorePositions(positions, param);
  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->ClearTips();
    if (const unsigned tip = BakePostLogic::TipOfChange(before, param)) bar->AddTip(GetTip(tip));
    bar->ShowRandomTip();
  }
  WriteEdits();
}

void CDlgBakePost::WriteEdits() {
  const BakeContext context = m_Context();
  if (!HasWindow() || !context.scene) return;
  m_bWritingEdits = true;
  for (int i = 0; i < kSliderCount; ++i) {
    m_pEdits[static_cast<size_t>(i)]->ChangeValue(Text(BakePostLogic::FieldText(context.scene->GetBakingParam(), i)));
  }
  m_bWritingEdits = false;
}

void CDlgBakePost::OnEditChanged(int row) {
  const BakeContext context = m_Context();
  if (m_bWritingEdits || !HasWindow() || !context.scene) return;
  // A number within the range is taken as it is typed and its slider
  // follows; anything else waits for the box to be left.
  const std::optional<int> position = BakePostLogic::StoreTyped(
      context.scene->GetBakingParam(), row, m_pEdits[static_cast<size_t>(row)]->GetValue().ToStdString(wxConvUTF8), nullptr);
  if (position) m_pSliders[static_cast<size_t>(row)]->SetValue(*position);
}

void CDlgBakePost::OnEditDone(int row) {
  const BakeContext context = m_Context();
  wxTextCtrl* edit = m_pEdits[static_cast<size_t>(row)];
  // Focus leaves the box also while the page's window goes.
  if (m_bWritingEdits || !HasWindow() || !context.scene || !edit || edit->IsBeingDeleted()) return;
  std::string message;
  BakingParam& param = context.scene->GetBakingParam();
  const std::optional<int> position =
      BakePostLogic::StoreTyped(param, row, m_pEdits[static_cast<size_t>(row)]->GetValue().ToStdString(wxConvUTF8), &message);
  if (position) {
    m_pSliders[static_cast<size_t>(row)]->SetValue(*position);
    return;
  }
  // The box shows the field again before the message, so that leaving it
  // for the message box does not ask twice.
  m_bWritingEdits = true;
  m_pEdits[static_cast<size_t>(row)]->ChangeValue(Text(BakePostLogic::FieldText(param, row)));
  m_bWritingEdits = false;
  MessageBoxA(nullptr, message.c_str(), NoticeCaption().c_str(), MB_OK);
}

void CDlgBakePost::OnBnClickedUpdateAll() { BakePostLogic::UpdateAll(m_Context(), ViewerProgress()); }

void CDlgBakePost::OnBnClickedUpdateSelOnly() { BakePostLogic::UpdateSelection(m_Context(), ViewerProgress()); }
