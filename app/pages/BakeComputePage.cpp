#include "app/pages/BakeComputePage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "app/pages/BakePostPage.h"
#include "bake/BakingProfile.h"

namespace {

constexpr unsigned kStrFirstMode = 1000;       // 1000..1004
constexpr unsigned kStrFirstPrecision = 1005;  // 1005..1008

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

wxColour ToColour(const PixelFloat& c) {
  const Pixel swatch = BakeComputeLogic::SwatchOfColour(c);
  return wxColour(swatch.r, swatch.g, swatch.b);
}

uint8_t ChannelByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

namespace BakeComputeLogic {

int SelectionOfChoice(int value, int first, int count) {
  return value >= first && value - first < count ? value - first : -1;
}

void OnPrecisionChanged(const BakeContext& context, int selection) {
  if (!context.choices.renderingProfile || selection < -1 || selection >= kPrecisionCount) return;
  *context.choices.renderingProfile = selection + 1;
}

float AORangeUnit(TirvaneEngineAPI::IScene* scene) {
  if (!scene) return 0.0f;
  const SGBoundingBox box = scene->GetBoundBox();
  const VERTEX3D size = box.Max() - box.Min();
  return std::min({size.x, size.y, size.z}) / kRangeSliderMax;
}

int SliderFromRange(float range, float unit) {
  if (!(unit > 0.0f)) return 0;
  const float position = range / unit;
  if (!(position > 0.0f)) return 0;  // also NaN
  return position >= kRangeSliderMax ? kRangeSliderMax : static_cast<int>(position);
}

float RangeFromSlider(int position, float unit) { return position * unit; }

void StoreRangeFromSlider(TirvaneEngineAPI::IScene* scene, int position) {
  if (!scene) return;
  scene->GetBakingParam().AORange = RangeFromSlider(std::clamp(position, 0, kRangeSliderMax), AORangeUnit(scene));
}

std::optional<int> StoreRangeFromText(TirvaneEngineAPI::IScene* scene, const std::string& text) {
  if (!scene) return std::nullopt;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  float value = 0.0f;
  if (!(in >> value) || !std::isfinite(value)) return std::nullopt;
  in >> std::ws;
  if (!in.eof()) return std::nullopt;
  scene->GetBakingParam().AORange = value;
  return SliderFromRange(value, AORangeUnit(scene));
}

Pixel SwatchOfColour(const PixelFloat& colour) {
  return Pixel(ChannelByte(colour.r), ChannelByte(colour.g), ChannelByte(colour.b), 255);
}

void StoreAmbientColour(TirvaneEngineAPI::IScene* scene, const Pixel& picked) {
  if (!scene) return;
  PixelFloat& colour = scene->GetRenderingParam().AmbientColor;
  colour = Pixel(picked.r, picked.g, picked.b, 255);
}

ref_pointer<TirvaneEngineAPI::IBakingProfile> MakeProfile(const BakeContext& context) {
  if (!context.scene || !context.engine) return {};
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile(context.engine->CreateProfile());
  const auto& c = context.choices;
  profile->SetProfie(c.fastProcessMode ? *c.fastProcessMode : 0, c.initProfile ? *c.initProfile : 0,
                     c.renderingProfile ? *c.renderingProfile : 0);
  return profile;
}

void UpdateOutputMask(const BakeContext& context) {
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = MakeProfile(context);
  if (!profile) return;
  context.scene->GetBakingParam().OutputMask = static_cast<uint32_t>(profile->ChooseLightMapFormat(context.scene));
}

void OnModeChanged(const BakeContext& context, Components& components, int selection) {
  const int mode = selection + 1;
  if (context.choices.fastProcessMode) *context.choices.fastProcessMode = mode;
  if (mode >= 1 && mode <= 3) {
    components.gi = 0;
    components.ao = 1;
  } else if (mode == 4 || mode == 5) {
    components.gi = 1;
    components.ao = 0;
  }
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = MakeProfile(context);
  if (profile) profile->EstimateBakingParam(context.scene->GetBakingParam(), context.scene->GetBoundBox());
}

bool Bake(const BakeContext& context, IBakeHost& host, const Components& components) {
  UpdateOutputMask(context);
  if (!context.engine || !context.scene) return false;
  if (!host.ShowBakePrepare(context.engine, context.scene->GetBakingParam())) return false;
  ref_pointer<TirvaneEngineAPI::IBakingProfile> profile = MakeProfile(context);
  if (context.engine->RunInputStages(profile.get()) < 0) return false;
  const auto& c = context.choices;
  BeginBake(context, host, components.gi != 0, components.di != 0, components.ao != 0,
            components.selfIllumination != 0, c.fastProcessMode ? *c.fastProcessMode : 0,
            c.renderingProfile ? *c.renderingProfile : 0);
  return true;
}

}  // namespace BakeComputeLogic

CDlgBakeCompute::CDlgBakeCompute(CTabPage* page, std::function<void()> beforeBake, BakeContext (*context)(),
                                 IBakeHost& host)
    : CDlgExten(page),
      m_BeforeBake(std::move(beforeBake)),
      m_Context(context),
      m_Host(host),
      m_pPost(std::make_unique<CDlgBakePost>(page, context)) {}

CDlgBakeCompute::~CDlgBakeCompute() { DestroyRollout(); }

void CDlgBakeCompute::BuildControls(wxPanel* window) {
  wxSizer* sizer = window->GetSizer();
  const char* names[] = {"GI", "DI", "AO", "Self-Illumn"};
  auto* boxes = new wxGridSizer(2, 2, 4);
  for (int i = 0; i < 4; ++i) {
    m_pBoxes[i] = new wxCheckBox(window, wxID_ANY, names[i]);
    m_pBoxes[i]->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) {
      ReadFields();
      if (i == 3) RefreshPage();
    });
    boxes->Add(m_pBoxes[i]);
  }
  sizer->Add(boxes, 0, wxALL, 4);
  auto* ambient = new wxBoxSizer(wxHORIZONTAL);
  ambient->Add(new wxStaticText(window, wxID_ANY, "Ambient Color"), 1, wxALIGN_CENTER_VERTICAL);
  m_pAmbient = new wxButton(window, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(30, 22));
  ambient->Add(m_pAmbient, 0);
  sizer->Add(ambient, 0, wxEXPAND | wxALL, 4);

  auto row = [&](const char* label, wxWindow* control) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticText(window, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    line->Add(control, 1);
    sizer->Add(line, 0, wxEXPAND | wxALL, 4);
  };
  m_pPrecision = new wxChoice(window, wxID_ANY);
  for (unsigned id = kStrFirstPrecision; id < kStrFirstPrecision + BakeComputeLogic::kPrecisionCount; ++id) {
    m_pPrecision->Append(Text(AppString(id)));
  }
  row("Percision", m_pPrecision);
  m_pMode = new wxChoice(window, wxID_ANY);
  for (unsigned id = kStrFirstMode; id < kStrFirstMode + BakeComputeLogic::kModeCount; ++id) {
    m_pMode->Append(Text(AppString(id)));
  }
  row("Mode", m_pMode);
  auto* range = new wxBoxSizer(wxHORIZONTAL);
  range->Add(new wxStaticText(window, wxID_ANY, "AO Range"), 0, wxALIGN_CENTER_VERTICAL);
  m_pRange = new wxSlider(window, wxID_ANY, 0, 0, BakeComputeLogic::kRangeSliderMax);
  m_pRangeEdit = new wxTextCtrl(window, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
  range->Add(m_pRange, 1);
  range->Add(m_pRangeEdit, 0);
  sizer->Add(range, 0, wxEXPAND | wxALL, 4);
  auto* bake = new wxButton(window, wxID_ANY, "Bake");
  sizer->Add(bake, 0, wxEXPAND | wxALL, 4);

  ShowChoices(m_Context());

  m_pMode->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnModeChanged(); });
  m_pPrecision->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    BakeComputeLogic::OnPrecisionChanged(m_Context(), m_pPrecision->GetSelection());
  });
  // Dragging writes the range as the slider moves; letting go (or a key)
  // also shows it in the edit box.
  auto fromSlider = [this](wxScrollEvent& event) {
    BakeComputeLogic::StoreRangeFromSlider(m_Context().scene, m_pRange->GetValue());
    if (event.GetEventType() != wxEVT_SCROLL_THUMBTRACK) WriteFields();
  };
  m_pRange->Bind(wxEVT_SCROLL_THUMBTRACK, fromSlider);
  m_pRange->Bind(wxEVT_SCROLL_CHANGED, fromSlider);
  m_pRangeEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (m_bLoading) return;
    const std::optional<int> position =
        BakeComputeLogic::StoreRangeFromText(m_Context().scene, m_pRangeEdit->GetValue().ToStdString(wxConvUTF8));
    if (position) m_pRange->SetValue(*position);
  });
  m_pAmbient->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const BakeContext c = m_Context();
    if (!c.scene) return;
    const wxColour picked = wxGetColourFromUser(m_pAmbient, ToColour(c.scene->GetRenderingParam().AmbientColor));
    if (!picked.IsOk()) return;
    BakeComputeLogic::StoreAmbientColour(c.scene, Pixel(picked.Red(), picked.Green(), picked.Blue(), 255));
    m_pAmbient->SetBackgroundColour(picked);
  });
  bake->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBake(); });
}

void CDlgBakeCompute::ForgetControls() {
  m_pMode = nullptr;
  m_pPrecision = nullptr;
  m_pRange = nullptr;
  m_pRangeEdit = nullptr;
  m_pAmbient = nullptr;
  for (auto*& box : m_pBoxes) box = nullptr;
}

void CDlgBakeCompute::ShowChoices(const BakeContext& context) {
  const auto& choices = context.choices;
  m_pMode->SetSelection(BakeComputeLogic::SelectionOfChoice(choices.fastProcessMode ? *choices.fastProcessMode : 0, 1,
                                                            BakeComputeLogic::kModeCount));
  m_pPrecision->SetSelection(BakeComputeLogic::SelectionOfChoice(
      choices.renderingProfile ? *choices.renderingProfile : 0, 1, BakeComputeLogic::kPrecisionCount));
}

void CDlgBakeCompute::ReadFields() {
  if (!HasWindow()) return;
  m_Fields.gi = m_pBoxes[0]->GetValue();
  m_Fields.di = m_pBoxes[1]->GetValue();
  m_Fields.ao = m_pBoxes[2]->GetValue();
  m_Fields.selfIllumination = m_pBoxes[3]->GetValue();
}

void CDlgBakeCompute::WriteFields() {
  if (!HasWindow()) return;
  m_bLoading = true;
  m_pBoxes[0]->SetValue(m_Fields.gi != 0);
  m_pBoxes[1]->SetValue(m_Fields.di != 0);
  m_pBoxes[2]->SetValue(m_Fields.ao != 0);
  m_pBoxes[3]->SetValue(m_Fields.selfIllumination != 0);
  const BakeContext context = m_Context();
  if (context.scene) m_pRangeEdit->ChangeValue(wxString::FromCDouble(context.scene->GetBakingParam().AORange));
  m_bLoading = false;
}

void CDlgBakeCompute::OnModeChanged() {
  if (!HasWindow()) return;
  BakeComputeLogic::OnModeChanged(m_Context(), m_Fields, m_pMode->GetSelection());
  WriteFields();
}

void CDlgBakeCompute::RefreshPage() {
  if (!HasWindow()) return;
  const BakeContext context = m_Context();
  // The mode is chosen on the ribbon too: the lists show the current choices
  // before the mode is read back from them.
  ShowChoices(context);
  if (context.scene) {
    m_pRange->SetValue(BakeComputeLogic::SliderFromRange(context.scene->GetBakingParam().AORange,
                                                         BakeComputeLogic::AORangeUnit(context.scene)));
  }
  OnModeChanged();
  BakeComputeLogic::UpdateOutputMask(context);
  if (context.scene) m_pAmbient->SetBackgroundColour(ToColour(context.scene->GetRenderingParam().AmbientColor));
  WriteFields();
}

void CDlgBakeCompute::OnSceneNotify(int flags) {
  const BakeContext context = m_Context();
  if (!context.scene || !HasWindow() || !context.opera || !(flags & 0x1000)) return;
  m_Fields.di = SceneHasLights(context.scene) ? 1 : 0;
  BakeComputeLogic::UpdateOutputMask(context);
  RefreshPage();
}

void CDlgBakeCompute::OnBnClickedBake() {
  if (m_BeforeBake) m_BeforeBake();
  if (BakeComputeLogic::Bake(m_Context(), m_Host, m_Fields) && GetPage()) {
    GetPage()->ReplaceRolloutsAfter(this, m_pPost.get());
  }
}
