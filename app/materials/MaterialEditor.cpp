#include "app/materials/MaterialEditor.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "api/IScene.h"
#include "app/core/StatusBarMan.h"
#include "app/dialogs/OwnerDrawnButtons.h"
#include "app/materials/MaterialActions.h"
#include "app/materials/ResourceBrowser.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "tips/Tips.h"

namespace Id = MaterialEditIds;

namespace {

constexpr unsigned kTipBump = 124, kTipFresnel = 123;

int Truncate(double value) { return static_cast<int>(value); }

wxBitmap TextureBitmap(SGTextureImage* texture) {
  constexpr int kSide = 28;
  if (!texture) return wxBitmap(kSide, kSide);
  CThumbnailCache& cache = ProgramThumbnails();
  const std::string key = ThumbnailKey(texture);
  const ThumbnailPicture* picture = cache.Find(key);
  if (!picture) picture = cache.Get(key, ThumbnailSource(texture));
  if (!picture) return wxBitmap(kSide, kSide);
  wxImage image(picture->width, picture->height, false);
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) {
      const uint8_t* p = &picture->rgba[(size_t(y) * picture->width + x) * 4];
      image.SetRGB(x, y, p[0], p[1], p[2]);
    }
  image.Rescale(kSide, kSide, wxIMAGE_QUALITY_BOX_AVERAGE);
  return wxBitmap(image);
}

}  // namespace

CMaterialEdit::CMaterialEdit(wxWindow* parent, MaterialContextSource context)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL),
      m_Context(std::move(context)) {
  SetName("Material editor");
  SetScrollRate(0, 10);
  m_ChooseColour = [](wxWindow* swatch, const PixelFloat& current) {
    auto* button = dynamic_cast<CColorButton*>(swatch);
    return button ? button->PickColor(current.r, current.g, current.b) : current;
  };
  Build();
  UpdateControls();
}

CMaterialEdit::~CMaterialEdit() = default;

wxSlider* CMaterialEdit::Slider(int id) const { return dynamic_cast<wxSlider*>(FindWindow(id)); }

wxSlider* CMaterialEdit::AddSlider(wxWindow* parent, int id, int low, int high, bool vertical) {
  auto* slider = new wxSlider(parent, id, low, low, high, wxDefaultPosition, vertical ? wxSize(-1, 48) : wxSize(150, -1),
                              vertical ? wxSL_VERTICAL : wxSL_HORIZONTAL);
  // Values are written when the thumb is let go (and on clicks and keys),
  // not while it is dragged.
  slider->Bind(wxEVT_SCROLL_CHANGED, [this, id](wxScrollEvent&) {
    switch (id) {
      case Id::kDiffuseBrightness:
      case Id::kSpecularBrightness:
      case Id::kSelfIllumBrightness:
        OnBrightness(id);
        break;
      case Id::kShininess:
      case Id::kPower:
      case Id::kOpacity:
        OnMainSliders();
        break;
      case Id::kBump:
        OnBump();
        break;
      default:
        OnFresnel(id);
        break;
    }
  });
  return slider;
}

void CMaterialEdit::Build() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto group = [&](const char* title) {
    sizer->Add(new wxStaticText(this, wxID_ANY, title), 0, wxTOP, 6);
  };
  auto row = [&](std::initializer_list<std::pair<const char*, wxWindow*>> items) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& item : items) {
      if (item.first) line->Add(new wxStaticText(this, wxID_ANY, item.first), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
      if (item.second) line->Add(item.second, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    }
    sizer->Add(line, 0, wxTOP, 2);
  };
  auto swatch = [this](int id, const char* name) {
    auto* button = new CColorButton(this, id, wxSize(30, 26));
    button->SetName(name);
    button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnSwatch(id); });
    return button;
  };
  auto mapButton = [this](int id, unsigned bit, const char* name) {
    auto* button = new wxBitmapButton(this, id, wxBitmap(28, 28));
    button->SetName(name);
    button->Bind(wxEVT_BUTTON, [this, bit, button](wxCommandEvent&) {
      if (CurrentMaterial() && m_OpenPicker) m_OpenPicker(button, bit);
    });
    return button;
  };
  auto plain = [this](int id, const char* label, std::function<void()> action) {
    auto* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    button->Bind(wxEVT_BUTTON, [action](wxCommandEvent&) { action(); });
    return button;
  };

  group("   Diffuse");
  m_pDiffuse = swatch(Id::kDiffuseColour, "Diffuse colour");
  m_pDiffuseMap = mapButton(Id::kDiffuseMap, MaterialFeature::kDiffuseTexture, "Diffuse map");
  row({{"Color", m_pDiffuse}, {nullptr, AddSlider(this, Id::kDiffuseBrightness, 1, 1001, true)}, {"Map", m_pDiffuseMap}});
  row({{"Opacity", AddSlider(this, Id::kOpacity, 1, 100, false)}});
  row({{"Texture Scale", plain(Id::kScaleUp, "+", [this] { MaterialActions::ScaleTextureCoords(m_Context(), 1.0f / 1.1f); })},
       {nullptr, plain(Id::kRemap, "Remap", [this] { OnRemap(); })},
       {nullptr, plain(Id::kScaleDown, "-", [this] { MaterialActions::ScaleTextureCoords(m_Context(), 1.1f); })}});

  group("   Specular And Reflect");
  m_pSpecular = swatch(Id::kSpecularColour, "Specular colour");
  m_pProbe[0] = new wxRadioButton(this, Id::kNoProbe, "No Probe", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_pProbe[1] = new wxRadioButton(this, Id::kBoxProbe, "Box Probe");
  m_pProbe[2] = new wxRadioButton(this, Id::kPlaneProbe, "Plane Probe");
  m_pProbe[0]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnNoProbe(); });
  m_pProbe[1]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnBoxProbe(); });
  m_pProbe[2]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnPlaneProbe(); });
  row({{"Color", m_pSpecular}, {nullptr, AddSlider(this, Id::kSpecularBrightness, 1, 1001, true)}});
  row({{nullptr, m_pProbe[1]}, {nullptr, m_pProbe[2]}, {nullptr, m_pProbe[0]}});
  m_pWater = new wxCheckBox(this, Id::kWater, "Water Wave");
  m_pWater->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    ModifyMaterial(m_Context(), CurrentMaterial().get(),
                   [](SGAdvanceMaterial& m) { m.m_FeatureMask ^= MaterialFeature::kWater; });
  });
  row({{nullptr, m_pWater}});
  row({{"Shiness", AddSlider(this, Id::kShininess, 0, 200, false)}});

  group("   Bump");
  m_pBumpMode = new wxChoice(this, Id::kBumpMode);
  for (const char* entry : {"基本", "增强", "高级"}) m_pBumpMode->Append(wxString::FromUTF8(entry));
  m_pBumpMode->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    const int selection = m_pBumpMode->GetSelection();
    if (selection < 0) return;
    ModifyMaterial(m_Context(), CurrentMaterial().get(),
                   [selection](SGAdvanceMaterial& m) { m.m_BumpMode = static_cast<BumpMapMode>(selection); });
  });
  // The English form has no bump modes.
  m_pBumpMode->Hide();
  row({{"Power", AddSlider(this, Id::kBump, 0, 950, false)}, {nullptr, m_pBumpMode}});

  group("   Self Illumine");
  m_pSelfIllum = swatch(Id::kSelfIllumColour, "Self-illumination colour");
  m_pSelfIllumMap = mapButton(Id::kSelfIllumMap, MaterialFeature::kSelfIllumTexture, "Self-illumination map");
  row({{"Color", m_pSelfIllum}, {nullptr, AddSlider(this, Id::kSelfIllumBrightness, 1, 1001, true)},
       {"Map", m_pSelfIllumMap}});
  m_pPowerText = new wxTextCtrl(this, Id::kPowerText, wxString(), wxDefaultPosition, wxSize(70, -1));
  m_pPowerText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnPowerText(); });
  row({{"Power", AddSlider(this, Id::kPower, 0, 10000, false)}});
  row({{nullptr, m_pPowerText}});

  group("   Fresnel");
  row({{"Ns", AddSlider(this, Id::kFresnelNs, 50, 400, false)}});
  row({{"Pow", AddSlider(this, Id::kFresnelPow, 10, 1000, false)}});
  row({{"Limit", AddSlider(this, Id::kFresnelLimit, 99, 999, false)}});
  SetSizer(sizer);
  FitInside();
}

void CMaterialEdit::OnChange(unsigned long flags) {
  if (!m_Context().scene) return;
  if (flags & (SceneChange::kMaterial | SceneChange::kMaterialDetail)) UpdateControls();
}

void CMaterialEdit::UpdateControls() {
  SGAdvanceMaterial* m = CurrentMaterial().get();
  if (!m) {
    Disable();
    return;
  }
  Enable();
  m_pDiffuse->SetColor(m->m_Color[0], m->m_Color[1], m->m_Color[2]);
  m_pSpecular->SetColor(m->m_SpecularColor.r, m->m_SpecularColor.g, m->m_SpecularColor.b);
  m_pSelfIllum->SetColor(m->m_SelfIllumColor[0], m->m_SelfIllumColor[1], m->m_SelfIllumColor[2]);
  m_pDiffuseMap->SetBitmapLabel(TextureBitmap(m->m_DiffuseTex.get()));
  m_pSelfIllumMap->SetBitmapLabel(TextureBitmap(m->m_SelfIllumTex.get()));
  m_pBumpMode->SetSelection(static_cast<int>(m->m_BumpMode));
  m_nReady = 0;
  Slider(Id::kShininess)->SetValue(Truncate(m->m_Shininess));
  Slider(Id::kPower)->SetValue(Truncate(m->m_SelfIllumIntensity / 0.001));
  Slider(Id::kOpacity)->SetValue(Truncate(m->m_Color[3] * 100.0));
  m_nReady = 1;
  Slider(Id::kFresnelNs)->SetValue(Truncate(m->m_Fresnel.x / 0.01));
  Slider(Id::kFresnelPow)->SetValue(Truncate(m->m_Fresnel.y / 0.01));
  Slider(Id::kFresnelLimit)->SetValue(Truncate(m->m_Fresnel.z / 0.001));
  Slider(Id::kBump)->SetValue(Truncate(m->m_BumpStrength * 1000.0));
  m_pWater->SetValue((m->m_FeatureMask & MaterialFeature::kWater) != 0);
  const int probe = (m->m_FeatureMask & MaterialFeature::kPlaneReflection) ? 2
                    : (m->m_FeatureMask & MaterialFeature::kEnvReflection) ? 1
                                                                           : 0;
  m_pProbe[probe]->SetValue(true);
  Slider(Id::kDiffuseBrightness)->SetValue(Truncate((1.0 - Brightness(m->m_Color)) * 1000.0));
  Slider(Id::kSelfIllumBrightness)->SetValue(Truncate((1.0 - Brightness(m->m_SelfIllumColor)) * 1000.0));
  const float specular[3] = {m->m_SpecularColor.r, m->m_SpecularColor.g, m->m_SpecularColor.b};
  Slider(Id::kSpecularBrightness)->SetValue(Truncate((1.0 - Brightness(specular)) * 1000.0));
  m_pPowerText->ChangeValue(wxString::Format("%g", m->m_SelfIllumIntensity));
}

void CMaterialEdit::OnSwatch(int id) {
  SGAdvanceMaterial* m = CurrentMaterial().get();
  if (!m) return;
  wxWindow* swatch = FindWindow(id);
  PixelFloat current;
  if (id == Id::kDiffuseColour) current = PixelFloat(m->m_Color[0], m->m_Color[1], m->m_Color[2], 1.0f);
  if (id == Id::kSpecularColour) current = m->m_SpecularColor;
  if (id == Id::kSelfIllumColour) {
    current = PixelFloat(m->m_SelfIllumColor[0], m->m_SelfIllumColor[1], m->m_SelfIllumColor[2], 1.0f);
  }
  PixelFloat chosen = m_ChooseColour ? m_ChooseColour(swatch, current) : current;
  // The swatch keeps an 8-bit colour.
  chosen = FloatsOfColourValue(ColourValueOfFloats(chosen.r, chosen.g, chosen.b));
  chosen.a = 1.0f;
  ModifyMaterial(m_Context(), m, [id, chosen](SGAdvanceMaterial& material) {
    const float value[4] = {chosen.r, chosen.g, chosen.b, 1.0f};
    if (id == Id::kDiffuseColour) std::copy(value, value + 4, material.m_Color);
    if (id == Id::kSpecularColour) material.m_SpecularColor = chosen;
    if (id == Id::kSelfIllumColour) std::copy(value, value + 4, material.m_SelfIllumColor);
  });
}

void CMaterialEdit::OnBrightness(int id) {
  SGAdvanceMaterial* m = CurrentMaterial().get();
  if (!m) return;
  const float target = 1.0f - static_cast<float>(Slider(id)->GetValue()) * 0.001f;
  float specular[4] = {m->m_SpecularColor.r, m->m_SpecularColor.g, m->m_SpecularColor.b, m->m_SpecularColor.a};
  float* colour = id == Id::kDiffuseBrightness ? m->m_Color : id == Id::kSelfIllumBrightness ? m->m_SelfIllumColor : specular;
  if (target == Brightness(colour)) return;
  ModifyMaterial(m_Context(), m, [id, target](SGAdvanceMaterial& material) {
    if (id == Id::kDiffuseBrightness) ScaleColorBrightness(material.m_Color, target);
    if (id == Id::kSelfIllumBrightness) ScaleColorBrightness(material.m_SelfIllumColor, target);
    if (id == Id::kSpecularBrightness) {
      PixelFloat& s = material.m_SpecularColor;
      float c[4] = {s.r, s.g, s.b, s.a};
      ScaleColorBrightness(c, target);
      s = PixelFloat(c[0], c[1], c[2], c[3]);
    }
  });
}

void CMaterialEdit::OnMainSliders() {
  if (m_nReady != 1 || !CurrentMaterial()) return;
  const float shininess = static_cast<float>(Slider(Id::kShininess)->GetValue());
  const float intensity = static_cast<float>(Slider(Id::kPower)->GetValue()) * 0.001f;
  const float alpha = static_cast<float>(Slider(Id::kOpacity)->GetValue()) / 100.0f;
  ModifyMaterial(m_Context(), CurrentMaterial().get(), [=](SGAdvanceMaterial& m) {
    m.m_Shininess = shininess;
    m.m_SelfIllumIntensity = intensity;
    m.m_Color[3] = alpha;
  });
  m_pPowerText->ChangeValue(wxString::Format("%g", intensity));
}

void CMaterialEdit::OnBump() {
  SGAdvanceMaterial* m = CurrentMaterial().get();
  const MaterialContext context = m_Context();
  if (!m || !context.scene) return;
  const float value = static_cast<float>(Slider(Id::kBump)->GetValue()) * 0.001f;
  if (m->m_BumpStrength == value) return;
  ref_pointer<TirvaneEngineAPI::MaterialTemplate> bump = context.scene->NewMaterialTemplateBumpAdjust(value);
  if (bump && context.opera) bump->DoModifyForMaterial(*m, context.scene, context.opera);
  ShowTip(kTipBump);
}

void CMaterialEdit::OnFresnel(int id) {
  SGAdvanceMaterial* m = CurrentMaterial().get();
  if (!m) return;
  const int position = Slider(id)->GetValue();
  ShowTip(kTipFresnel);
  ModifyMaterial(m_Context(), m, [id, position](SGAdvanceMaterial& material) {
    if (id == Id::kFresnelNs) material.m_Fresnel.x = static_cast<float>(position) * 0.01f;
    if (id == Id::kFresnelPow) material.m_Fresnel.y = static_cast<float>(position) * 0.01f;
    if (id == Id::kFresnelLimit) material.m_Fresnel.z = static_cast<float>(position) * 0.001f;
  });
}

void CMaterialEdit::OnPowerText() {
  if (m_nReady != 1 || !CurrentMaterial()) return;
  const std::string text = m_pPowerText->GetValue().ToStdString();
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // Only a whole number is taken.
  if (text.empty() || !end || *end != '\0' || !std::isfinite(value)) return;
  ModifyMaterial(m_Context(), CurrentMaterial().get(), [value](SGAdvanceMaterial& m) { m.m_SelfIllumIntensity = value; });
}

void CMaterialEdit::OnBoxProbe() {
  if (!MaterialActions::BoxProbe(m_Context())) m_pProbe[0]->SetValue(true);
}

void CMaterialEdit::OnPlaneProbe() {
  if (!MaterialActions::PlaneProbe(m_Context())) m_pProbe[0]->SetValue(true);
}

void CMaterialEdit::OnNoProbe() { MaterialActions::NoProbe(m_Context()); }

void CMaterialEdit::OnRemap() { MaterialActions::Remap(m_Context()); }

void CMaterialEdit::ShowTip(unsigned tip) {
  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->ClearTips();
    bar->AddTip(GetTip(tip));
    bar->ShowRandomTip();
  }
}
