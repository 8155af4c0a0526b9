#include "app/ribbon/EffectsCategories.h"

#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/RenderingParam.h"

namespace {

constexpr unsigned kStrOn = 175, kStrMoreColors = 114;

PixelFloat ColorOf(const CRibbonColorButton& button) {
  const COLORREF c = button.GetColor();
  PixelFloat color;
  color = Pixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
  return color;
}

CRibbonColorButton* MakeColorButton(CRibbonColorButton* button) {
  button->EnableOtherButton(CategoryText(kStrMoreColors));
  return button;
}

}  // namespace

// ---- HDR rendering, glare, ambient occlusion ------------------------------------------------

CFXCategoryCtrl::CFXCategoryCtrl(CategoryHost host) : CRibbonCategoryCtrl(std::move(host)) {
  const std::pair<int, unsigned> types[] = {{3, 167}, {4, 168}, {5, 169}, {6, 171}, {7, 170}, {10, 173}, {11, 172}};
  for (const auto& [type, text] : types) m_GlareTypeNames[type] = CategoryText(text);
}

void CFXCategoryCtrl::CreateCategory(wxRibbonPage* category) {
  CRibbonSlider* s[3] = {};
  CRibbonLabel* l[3] = {};
  const auto links = [&](const UINT (&ids)[3], const unsigned (&texts)[3]) {
    for (int i = 0; i < 3; ++i) AddLinkSlider(ids[i], CategoryText(texts[i]), 70, &s[i], &l[i]);
  };

  m_pHDRPanel = AddPanel(CategoryText(174));
  m_pHDRPanel->Add(Make<CRibbonCheckBox>(kHDROn, CategoryText(kStrOn)));
  m_pHDRPanel->AddSeparator();
  links({kBrightMiddle, kBrightLimit, kBrightOffset}, {176, 177, 178});
  for (CRibbonLabel* label : l) m_pHDRPanel->Add(label);
  m_pHDRPanel->AddSeparator();
  for (CRibbonSlider* slider : s) m_pHDRPanel->Add(slider);
  m_pHDRPanel->AddSeparator();
  links({kBloom1, kBloom2, kBlur}, {179, 180, 181});
  for (CRibbonLabel* label : l) m_pHDRPanel->Add(label);
  for (CRibbonSlider* slider : s) m_pHDRPanel->Add(slider);

  m_pGlarePanel = AddPanel(CategoryText(182));
  m_pGlarePanel->Add(Make<CRibbonCheckBox>(kGlareOn, CategoryText(kStrOn)));
  m_pGlareCombo = Make<CRibbonComboBox>(kGlareType, 50);
  for (const auto& [type, text] : m_GlareTypeNames) m_pGlareCombo->AddItem(text, 0);
  m_pGlareCombo->SelectItem(0);
  CRibbonSlider* intensity = nullptr;
  CRibbonLabel* intensityLabel = nullptr;
  CRibbonSlider* filter = nullptr;
  CRibbonLabel* filterLabel = nullptr;
  AddLinkSlider(kGlareIntensity, CategoryText(184), 70, &intensity, &intensityLabel);
  AddLinkSlider(kGlareFilter, CategoryText(185), 70, &filter, &filterLabel);
  m_pGlarePanel->Add(intensityLabel);
  m_pGlarePanel->Add(intensity);
  m_pGlarePanel->Add(m_pGlareCombo);
  m_pGlarePanel->Add(filterLabel);
  m_pGlarePanel->Add(filter);

  m_pSSAOPanel = AddPanel(CategoryText(186));
  m_pSSAOPanel->Add(Make<CRibbonCheckBox>(kSSAOOn, CategoryText(kStrOn)));
  m_pSSAOPanel->Add(Make<CRibbonCheckBox>(kEdgeOn, CategoryText(240)));
  m_pSSAOPanel->AddSeparator();
  links({kSSAOPower, kSSAORange, kSSAOLimit}, {189, 187, 188});
  for (CRibbonSlider* slider : s) slider->SetZoomButtons(true);
  for (CRibbonLabel* label : l) m_pSSAOPanel->Add(label);
  for (CRibbonSlider* slider : s) m_pSSAOPanel->Add(slider);

  Realize(category);
  Refresh();
}

void CFXCategoryCtrl::Refresh() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  RenderingParam& rp = scene->GetRenderingParam();
  const struct {
    UINT id;
    float* field;
    float minimum, maximum;
  } bindings[] = {
      {kBrightMiddle, &rp.HDRBrightMiddle, 0.0f, 2.0f},   {kBrightLimit, &rp.HDRBrightLimit, 0.01f, 2.0f},
      {kBrightOffset, &rp.HDRBrightOffset, 0.01f, 2.0f},  {kBloom1, &rp.HDRBloom1, 0.01f, 1.0f},
      {kBloom2, &rp.HDRBloom2, 0.01f, 1.0f},              {kBlur, &rp.HDRBlur, 0.5f, 5.0f},
      {kGlareIntensity, &rp.GlareIntensity, 0.0001f, 0.3f}, {kGlareFilter, &rp.GlareFilter, 0.01f, 3.0f},
      {kSSAOPower, &rp.SSAOPower, 0.0f, 1.0f},            {kSSAORange, &rp.SSAORange, 0.0f, 4.0f},
      {kSSAOLimit, &rp.SSAOLimit, 0.0f, 1.0f},
  };
  for (const auto& link : Links()) {
    for (const auto& b : bindings) {
      if (link->GetSlider()->GetID() == b.id) link->BindFloat(b.field, b.minimum, b.maximum, kLinkFormat);
    }
  }
  // A type that is not offered leaves the selection as it was.
  const auto found = m_GlareTypeNames.find(rp.GlareType);
  if (m_pGlareCombo && found != m_GlareTypeNames.end()) m_pGlareCombo->SelectItem(found->second);
}

std::optional<bool> CFXCategoryCtrl::CheckState(UINT id) {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return std::nullopt;
  const RenderingParam& rp = scene->GetRenderingParam();
  switch (id) {
    case kHDROn:
      return rp.IsPostHDR();
    case kSSAOOn:
      return rp.IsPostSSAO();
    case kEdgeOn:
      return rp.IsPostSSAOPostEnhanceEdge();
    case kGlareOn:
      return rp.IsPostSTAR();
    default:
      return std::nullopt;
  }
}

bool CFXCategoryCtrl::OnCommand(WPARAM wParam, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (!scene) return false;
  if (ApplyLinkSlider(wParam)) return true;
  RenderingParam& rp = scene->GetRenderingParam();
  switch (id) {
    case kHDROn:
      rp.SetDeferredHDR(!rp.IsPostHDR());
      break;
    case kSSAOOn:
      rp.SetDeferredSSAO(!rp.IsPostSSAO());
      break;
    case kEdgeOn:
      rp.SetPostEnhanceEdge(!rp.IsPostSSAOPostEnhanceEdge());
      break;
    case kGlareOn:
      rp.SetDeferredSTAR(!rp.IsPostSTAR());
      break;
    case kGlareType: {
      const std::string text = m_pGlareCombo->GetItem(m_pGlareCombo->GetCurSel());
      for (const auto& [type, name] : m_GlareTypeNames) {
        if (name == text) rp.GlareType = type;
      }
      return true;
    }
    default:
      return false;
  }
  scene->Notify(SceneChange::kRenderingParam);
  return true;
}

// ---- depth of field, grey mode, stereo ------------------------------------------------------

void CFXCategoryCtrl2::CreateCategory(wxRibbonPage* category) {
  m_pDOFPanel = AddPanel(CategoryText(190));
  m_pDOFPanel->Add(Make<CRibbonCheckBox>(kDOFOn, CategoryText(kStrOn)));
  m_pDOFPanel->AddSeparator();
  CRibbonSlider* blur = nullptr;
  CRibbonSlider* dist = nullptr;
  CRibbonSlider* range = nullptr;
  CRibbonLabel* blurLabel = nullptr;
  CRibbonLabel* distLabel = nullptr;
  CRibbonLabel* rangeLabel = nullptr;
  AddLinkSlider(kDOFBlur, CategoryText(191), 70, &blur, &blurLabel);
  AddLinkSlider(kFocalDist, CategoryText(192), 70, &dist, &distLabel);
  AddLinkSlider(kFocalRange, CategoryText(193), 70, &range, &rangeLabel);
  for (CRibbonLabel* label : {distLabel, rangeLabel, blurLabel}) m_pDOFPanel->Add(label);
  for (CRibbonSlider* slider : {dist, range, blur}) {
    m_pDOFPanel->Add(slider);
    slider->SetZoomButtons(true);
  }

  m_pGreyPanel = AddPanel(CategoryText(250));
  m_pGreyPanel->Add(Make<CRibbonCheckBox>(kGreyOn, CategoryText(kStrOn)));
  m_pGreyPanel->Add(MakeColorButton(Make<CRibbonColorButton>(kGreyColor, CategoryText(251), MakeColorRef(255, 255, 255))));

  m_pStereoPanel = AddPanel(CategoryText(194));
  m_pStereoPanel->Add(Make<CRibbonCheckBox>(kStereoOn, CategoryText(kStrOn)));
  CRibbonSlider* eye = nullptr;
  CRibbonLabel* eyeLabel = nullptr;
  AddLinkSlider(kEyeDist, CategoryText(195), 70, &eye, &eyeLabel);
  m_pStereoPanel->Add(eyeLabel);
  m_pStereoPanel->Add(eye);
  m_pStereoPanel->Add(MakeColorButton(Make<CRibbonColorButton>(kLeftColor, CategoryText(196), MakeColorRef(255, 255, 255))));
  m_pStereoPanel->Add(MakeColorButton(Make<CRibbonColorButton>(kRightColor, CategoryText(198), MakeColorRef(255, 255, 255))));
  m_pStereoPanel->Add(Make<CRibbonButton>(kStereoReset, CategoryText(199)));

  Realize(category);
  Refresh();
}

void CFXCategoryCtrl2::Refresh() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  RenderingParam& rp = scene->GetRenderingParam();
  const struct {
    UINT id;
    float* field;
    float minimum, maximum;
  } bindings[] = {
      {kFocalDist, &rp.DOFFocalDist, 0.01f, 1.0f},
      {kFocalRange, &rp.DOFFocalRange, 0.00001f, 1.0f},
      {kDOFBlur, &rp.DOFBlur, 0.1f, 20.0f},
      {kEyeDist, &rp.StereoEyeDist, 0.0f, 1.0f},
  };
  for (const auto& link : Links()) {
    for (const auto& b : bindings) {
      if (link->GetSlider()->GetID() == b.id) link->BindFloat(b.field, b.minimum, b.maximum, kLinkFormat);
    }
  }
  // The colour buttons show the scene's colours.
  const struct {
    CRibbonPanel* panel;
    UINT id;
    const PixelFloat* color;
  } colors[] = {{m_pGreyPanel, kGreyColor, &rp.GreyColor},
                {m_pStereoPanel, kLeftColor, &rp.StereoLeftColor},
                {m_pStereoPanel, kRightColor, &rp.StereoRightColor}};
  for (const auto& c : colors) {
    if (auto* button = c.panel ? dynamic_cast<CRibbonColorButton*>(c.panel->FindByID(c.id)) : nullptr) {
      button->SetColor(ColorRefOf(c.color->r, c.color->g, c.color->b));
    }
  }
}

std::optional<bool> CFXCategoryCtrl2::CheckState(UINT id) {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return std::nullopt;
  const RenderingParam& rp = scene->GetRenderingParam();
  switch (id) {
    case kDOFOn:
      return rp.IsPostDOF();
    case kStereoOn:
      return rp.IsStereoEnable();
    case kGreyOn:
      return rp.IsGreyEnable();
    default:
      return std::nullopt;
  }
}

bool CFXCategoryCtrl2::OnCommand(WPARAM wParam, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (!scene) return false;
  if (ApplyLinkSlider(wParam)) return true;
  RenderingParam& rp = scene->GetRenderingParam();
  switch (id) {
    case kDOFOn:
      rp.SetDeferredDOF(!rp.IsPostDOF());
      scene->Notify(SceneChange::kRenderingParam);
      return true;
    case kStereoOn:
      rp.SetStereoEnable(!rp.IsStereoEnable());
      scene->Notify(SceneChange::kRenderingParam);
      return true;
    case kGreyOn:
      rp.SetGreyEnable(!rp.IsGreyEnable());
      scene->Notify(SceneChange::kRenderingParam);
      return true;
    case kLeftColor:
    case kRightColor:
      if (auto* button = dynamic_cast<CRibbonColorButton*>(m_pStereoPanel->FindByID(id))) {
        (id == kLeftColor ? rp.StereoLeftColor : rp.StereoRightColor) = ColorOf(*button);
      }
      return true;
    case kGreyColor:
      if (auto* button = dynamic_cast<CRibbonColorButton*>(m_pGreyPanel->FindByID(id))) rp.GreyColor = ColorOf(*button);
      return true;
    case kStereoReset: {
      const double radius = scene->GetRadius();
      rp.StereoEyeDist = static_cast<float>(radius * 1e-8 < 1.0 ? 1.0 : radius * 1e-8);
      rp.StereoLeftColor = PixelFloat(1.0f, 0.0f, 0.0f, 1.0f);
      rp.StereoRightColor = PixelFloat(0.0f, 1.0f, 1.0f, 1.0f);
      Refresh();
      return true;
    }
    default:
      return false;
  }
}
