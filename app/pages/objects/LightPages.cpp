#include "app/pages/objects/LightPages.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/button.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "api/IScene.h"
#include "app/dialogs/OwnerDrawnButtons.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/lights/LightSources.h"

using ObjectPages::SliderScale;

namespace {

std::string Fixed(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", double(value));
  return text;
}

// A short text of the value for an edit box ("%g").
wxString Short(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

}  // namespace

CLightPageBase::CLightPageBase(CTabPage* page, ObjectPageContext (*context)()) : CDlgExten(page), m_Context(context) {}

void CLightPageBase::OnSceneNotify(int flags) {
  if (!HasWindow()) return;
  const ObjectPageContext context = m_Context();
  if (!context.scene || !context.opera) return;
  if (flags & SceneChange::kSelection) Refresh();
}

void CLightPageBase::BuildRows(wxPanel* window) {
  auto* sizer = window->GetSizer();
  auto* grid = new wxFlexGridSizer(3, wxSize(4, 2));
  grid->AddGrowableCol(1);
  for (size_t i = 0; i < m_Rows.size(); ++i) {
    Row& row = m_Rows[i];
    grid->Add(new wxStaticText(window, wxID_ANY, row.label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    SliderScale scale = row.scale;
    if (row.field == &LightFields::range) scale = ObjectPages::RangeScale(m_Context().scene);
    row.scale = scale;
    row.slider = new wxSlider(window, wxID_ANY, scale.low, scale.low, std::max(scale.high, scale.low + 1),
                              wxDefaultPosition, wxSize(110, -1));
    row.slider->SetName(row.label);
    // The thumb's drag is previewed step by step; its release (and every
    // other change: keys, a click beside the thumb) is the one change.
    row.slider->Bind(wxEVT_SCROLL_THUMBTRACK, [this, i](wxScrollEvent&) { OnSliderDragged(i); });
    row.slider->Bind(wxEVT_SCROLL_THUMBRELEASE, [this, i](wxScrollEvent&) { OnSliderMoved(i); });
    row.slider->Bind(wxEVT_SCROLL_CHANGED, [this, i](wxScrollEvent&) { OnSliderMoved(i); });
    grid->Add(row.slider, 1, wxEXPAND);
    if (row.edit) {
      row.text = new wxTextCtrl(window, wxID_ANY, "", wxDefaultPosition, wxSize(56, -1), wxTE_PROCESS_ENTER);
      row.text->SetName(std::string(row.label) + " value");
      row.text->Bind(wxEVT_TEXT_ENTER, [this, i](wxCommandEvent&) { OnEditEntered(i); });
      row.text->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) {
        event.Skip();
        OnEditEntered(i);
      });
      grid->Add(row.text, 0);
    } else {
      grid->AddSpacer(1);
    }
  }
  sizer->Add(grid, 0, wxEXPAND | wxTOP, 4);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(new wxStaticText(window, wxID_ANY, "Color"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  m_pSwatch = new CColorButton(window, wxID_ANY, wxSize(30, 22));
  m_pSwatch->SetName("Color");
  m_pSwatch->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPickColour(); });
  line->Add(m_pSwatch, 0, wxLEFT, 8);
  m_pBake = new wxCheckBox(window, wxID_ANY, "Participate In Bake");
  m_pBake->SetName("Participate In Bake");
  m_pBake->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnToggleBake(); });
  line->Add(m_pBake, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  sizer->Add(line, 0, wxTOP | wxBOTTOM, 6);
}

void CLightPageBase::ForgetControls() {
  m_bDragging = false;
  m_pDragLight = nullptr;
  for (Row& row : m_Rows) row.slider = nullptr, row.text = nullptr;
  m_pSwatch = nullptr;
  m_pBake = nullptr;
}

void CLightPageBase::Refresh() {
  Local_LightSource* light = ObjectPages::SelectedLight(m_Context());
  // A drag of another light (or of none) that did not end here is over.
  if (m_bDragging && light != m_pDragLight) m_bDragging = false, m_pDragLight = nullptr;
  if (!light || !HasLight() || !HasWindow()) return;
  const LightFields fields = ReadLightFields(*light);
  m_bLoading = true;
  for (Row& row : m_Rows) {
    if (row.slider) row.slider->SetValue(row.scale.Position(fields.*row.field));
    if (row.text) row.text->ChangeValue(Short(fields.*row.field));
  }
  if (m_pSwatch) m_pSwatch->SetColor(fields.colour.r, fields.colour.g, fields.colour.b);
  if (m_pBake) m_pBake->SetValue(fields.bake);
  AfterRefresh(fields);
  m_bLoading = false;
}

void CLightPageBase::ApplySlider(size_t i, LightFields& fields) {
  Row& row = m_Rows.at(i);
  // Only the moved value changes: the others keep what they hold, also
  // values the trackbars cannot show.
  fields.*row.field = row.scale.Value(row.slider->GetValue());
  AfterSlider(i, fields);
}

void CLightPageBase::OnSliderDragged(size_t i) {
  if (m_bLoading || !HasLight()) return;
  Row& row = m_Rows.at(i);
  if (!row.slider) return;
  Local_LightSource* light = ObjectPages::SelectedLight(m_Context());
  if (!light) return;
  if (!m_bDragging || m_pDragLight != light) {
    m_DragStart = ReadLightFields(*light);
    m_pDragLight = light;
    m_bDragging = true;
  }
  ObjectPages::PreviewLight(m_Context(), [&](LightFields& fields) { ApplySlider(i, fields); });
  if (row.text) row.text->ChangeValue(Short(row.scale.Value(row.slider->GetValue())));
}

void CLightPageBase::OnSliderMoved(size_t i) {
  if (m_bLoading || !HasLight()) return;
  Row& row = m_Rows.at(i);
  if (!row.slider) return;
  // After a drag: one change from where the drag began.
  const bool dragged = m_bDragging && m_pDragLight == ObjectPages::SelectedLight(m_Context());
  const LightFields since = m_DragStart;
  m_bDragging = false;
  m_pDragLight = nullptr;
  ObjectPages::EditLight(m_Context(), [&](LightFields& fields) { ApplySlider(i, fields); }, dragged ? &since : nullptr);
  if (row.text) row.text->ChangeValue(Short(row.scale.Value(row.slider->GetValue())));
}

void CLightPageBase::OnEditEntered(size_t i) {
  if (m_bLoading || !HasLight()) return;
  Row& row = m_Rows.at(i);
  if (!row.text) return;
  const std::string text = row.text->GetValue().ToStdString();
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  const bool number = end != text.c_str();
  while (*end == ' ' || *end == '\t') ++end;
  // Only a whole number is taken: "1,5" or "5 m" are no value of the light.
  if (!number || *end != '\0' || !std::isfinite(value) || value < 0.0f) {
    Refresh();  // not a value: the page shows the light's again
    return;
  }
  ObjectPages::EditLight(m_Context(), [&](LightFields& fields) { fields.*row.field = value; });
  m_bLoading = true;
  if (row.slider) row.slider->SetValue(row.scale.Position(value));
  m_bLoading = false;
  const ObjectPageContext context = m_Context();
  if (context.scene) context.scene->Notify(SceneChange::kRenderingParam);
}

void CLightPageBase::OnPickColour() {
  Local_LightSource* light = ObjectPages::SelectedLight(m_Context());
  if (!light || !HasLight() || !m_pSwatch) return;
  const PixelFloat now = ReadLightFields(*light).colour;
  PixelFloat picked = m_pSwatch->PickColor(now.r, now.g, now.b);
  picked.a = 1.0f;
  ObjectPages::EditLight(m_Context(), [&](LightFields& fields) { fields.colour = picked; });
  const ObjectPageContext context = m_Context();
  if (context.scene) context.scene->Notify(SceneChange::kRenderingParam);
}

void CLightPageBase::OnToggleBake() {
  if (!HasLight()) return;
  bool now = false;
  ObjectPages::EditLight(m_Context(), [&](LightFields& fields) {
    fields.bake = !fields.bake;
    now = fields.bake;
  });
  if (m_pBake) m_pBake->SetValue(now);
}

// ---- the three pages ---------------------------------------------------------------------

CDlgLightPoint::CDlgLightPoint(CTabPage* page, ObjectPageContext (*context)()) : CLightPageBase(page, context) {
  m_Rows = {{"Attenuation", ObjectPages::kAttenuation, &LightFields::attenuation, true},
            {"Range", {0, 0, 1.0f}, &LightFields::range, true},
            {"Power", ObjectPages::kPower, &LightFields::power, true}};
}

CDlgSpotLight::CDlgSpotLight(CTabPage* page, ObjectPageContext (*context)()) : CLightPageBase(page, context) {
  m_Rows = {{"Attenuation", ObjectPages::kAttenuation, &LightFields::attenuation, true},
            {"Range", {0, 0, 1.0f}, &LightFields::range, true},
            {"Power", ObjectPages::kPower, &LightFields::power, true},
            {"Falloff", ObjectPages::kFalloff, &LightFields::falloff, true},
            {"Inner Angle", ObjectPages::kAngle, &LightFields::inner, false},
            {"Outer Angle", ObjectPages::kAngle, &LightFields::outer, false}};
}

void CDlgSpotLight::AfterSlider(size_t row, LightFields& fields) {
  // The outer cone is never narrower than the inner one.
  if (m_Rows[row].field == &LightFields::inner && fields.inner > fields.outer) fields.outer = fields.inner;
  if (m_Rows[row].field == &LightFields::outer && fields.inner > fields.outer) fields.outer = fields.inner;
}

CAreaLightParam::CAreaLightParam(CTabPage* page, ObjectPageContext (*context)()) : CLightPageBase(page, context) {
  m_Rows = {{"Power", ObjectPages::kPower, &LightFields::power, false}};
}

void CAreaLightParam::BuildControls(wxPanel* window) {
  BuildRows(window);
  // The power's value stands where the other pages have their edit box.
  auto* grid = dynamic_cast<wxFlexGridSizer*>(window->GetSizer()->GetItem(size_t(1))->GetSizer());
  m_pPowerLabel = new wxStaticText(window, wxID_ANY, "0", wxDefaultPosition, wxSize(60, -1));
  m_pPowerLabel->SetName("Power value");
  if (grid) {
    grid->Remove(2);
    grid->Insert(2, m_pPowerLabel, 0, wxALIGN_CENTER_VERTICAL);
  }
  auto* buttons = new wxFlexGridSizer(3, wxSize(6, 4));
  struct {
    Button id;
    const char* text;
  } const row[3][2] = {{{kDivPlus, "Div+"}, {kDivMinus, "Div-"}},
                       {{kWidthPlus, "Width+"}, {kWidthMinus, "Width-"}},
                       {{kHeightPlus, "Height+"}, {kHeightMinus, "Height-"}}};
  const char* layouts[3] = {"Square", "Vertical", "Horizontal"};
  const int layoutOf[3] = {0, 2, 1};
  for (int r = 0; r < 3; ++r) {
    for (const auto& b : row[r]) {
      auto* button = new wxButton(window, wxID_ANY, b.text, wxDefaultPosition, wxSize(64, -1));
      const Button id = b.id;
      button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnButton(id); });
      buttons->Add(button);
    }
    auto* radio = new wxRadioButton(window, wxID_ANY, layouts[r], wxDefaultPosition, wxDefaultSize,
                                    r == 0 ? wxRB_GROUP : 0);
    const int layout = layoutOf[r];
    m_pLayouts[layout] = radio;
    radio->Bind(wxEVT_RADIOBUTTON, [this, layout](wxCommandEvent&) { OnLayout(layout); });
    buttons->Add(radio, 0, wxALIGN_CENTER_VERTICAL);
  }
  window->GetSizer()->Add(buttons, 0, wxALL, 6);
}

void CAreaLightParam::ForgetControls() {
  CLightPageBase::ForgetControls();
  m_pPowerLabel = nullptr;
  m_pLayouts = {};
}

void CAreaLightParam::AfterSlider(size_t, LightFields& fields) {
  if (m_pPowerLabel) m_pPowerLabel->SetLabel(Fixed(fields.power));
}

void CAreaLightParam::AfterRefresh(const LightFields& fields) {
  if (m_pPowerLabel) m_pPowerLabel->SetLabel(Fixed(fields.power));
  if (m_pLayouts[0]) m_pLayouts[std::clamp(fields.layout, 0, 2)]->SetValue(true);
}

void CAreaLightParam::OnButton(Button button) {
  ObjectPages::EditLight(m_Context(), [button](LightFields& fields) {
    switch (button) {
      case kDivPlus: ObjectPages::StepDivisions(fields, 1); break;
      case kDivMinus: ObjectPages::StepDivisions(fields, -1); break;
      case kWidthPlus: fields.width *= 1.1f; break;
      case kWidthMinus: fields.width *= 0.9f; break;
      case kHeightPlus: fields.height *= 1.1f; break;
      case kHeightMinus: fields.height *= 0.9f; break;
    }
  });
}

void CAreaLightParam::OnLayout(int layout) {
  if (m_bLoading) return;
  ObjectPages::EditLight(m_Context(), [layout](LightFields& fields) { fields.layout = layout; });
}
