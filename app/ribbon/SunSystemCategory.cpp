#include "app/ribbon/SunSystemCategory.h"

#include <cstdio>
#include <cstdlib>

#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/params/RenderingParam.h"

namespace {

// The near plane lies at the far distance times the ratio: a ratio of 0 would
// put it on the eye, where no picture can be projected. The slider starts at
// one step of its range above 0 instead.
constexpr float kNearestNearFarRatio = 0.01f / 10000.0f;

constexpr unsigned kStrSunShape = 101, kStrSystem = 107, kStrFSAA = 111, kStrFullscreenRes = 112,
                   kStrUnbakedColor = 113, kStrMoreColors = 114, kStrInvertUnbaked = 115, kStrCurrent = 117;

std::string ModeText(int width, int height, int refresh) {
  char text[64];
  std::snprintf(text, sizeof text, "%d*%d@%d", width, height, refresh);
  return text;
}

// The number at the start of the text (digits only), 0 when none.
int LeadingNumber(const char* text) {
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value > 100000) return 0;  // no screen is that wide
    value = value * 10 + (*text - '0');
  }
  return value;
}

}  // namespace

CEnv2CategoryCtrl::CEnv2CategoryCtrl(CategoryHost host) : CRibbonCategoryCtrl(std::move(host)) {
  if (Host().displayModes) m_Modes = Host().displayModes();
  DisplayModeInfo current;
  const bool known = Host().currentMode && Host().currentMode(&current);
  m_nRefreshRate = known ? current.refresh : 0;
  int key = 1;
  // True colour: 32 bits per pixel where the system counts the padding
  // byte, depth 24 on an X server.
  for (const DisplayModeInfo& mode : m_Modes) {
    if (mode.bitsPerPixel >= 24 && mode.refresh == m_nRefreshRate) {
      m_ModeTexts[key++] = ModeText(mode.width, mode.height, mode.refresh);
    }
  }
  if (known) m_ModeTexts[0] = ModeText(current.width, current.height, current.refresh) + CategoryText(kStrCurrent);
}

void CEnv2CategoryCtrl::CreateCategory(wxRibbonPage* category) {
  m_pSunShapePanel = AddPanel(CategoryText(kStrSunShape));
  CRibbonSlider* sliders[8] = {};
  CRibbonLabel* labels[8] = {};
  const unsigned texts[8] = {102, 103, 104, 105, 106, 108, 109, 110};
  for (int i = 0; i < 5; ++i) AddLinkSlider(kSunset + i, CategoryText(texts[i]), 70, &sliders[i], &labels[i]);
  // Sunglow1, Sunglow2, Sunset; then SunPow1, SunPow2.
  for (int i : {1, 2, 0}) m_pSunShapePanel->Add(labels[i]);
  m_pSunShapePanel->AddSeparator();
  for (int i : {1, 2, 0}) m_pSunShapePanel->Add(sliders[i]);
  m_pSunShapePanel->AddSeparator();
  for (int i : {3, 4}) m_pSunShapePanel->Add(labels[i]);
  m_pSunShapePanel->AddSeparator();
  for (int i : {3, 4}) m_pSunShapePanel->Add(sliders[i]);

  m_pSystemPanel = AddPanel(CategoryText(kStrSystem));
  for (int i = 5; i < 8; ++i) AddLinkSlider(kSunset + i, CategoryText(texts[i]), 70, &sliders[i], &labels[i]);
  for (int i = 5; i < 8; ++i) m_pSystemPanel->Add(labels[i]);
  m_pSystemPanel->AddSeparator();
  for (int i = 5; i < 8; ++i) {
    m_pSystemPanel->Add(sliders[i]);
    sliders[i]->SetZoomButtons(true);
  }

  m_pResCombo = Make<CRibbonComboBox>(kFullScreenRes, 100);
  for (const auto& [key, text] : m_ModeTexts) m_pResCombo->AddItem(text);
  m_pUnbakedColor = Make<CRibbonColorButton>(kUnbakedColor, CategoryText(kStrUnbakedColor), MakeColorRef(255, 255, 255));
  m_pUnbakedColor->EnableOtherButton(CategoryText(kStrMoreColors));
  CRibbonButton* invert = Make<CRibbonButton>(kInvertUnbaked, CategoryText(kStrInvertUnbaked));
  m_pFSAA = Make<CRibbonCheckBox>(kFSAA, CategoryText(kStrFSAA));
  m_pSystemPanel->Add(m_pFSAA);
  m_pSystemPanel->Add(m_pUnbakedColor);
  m_pSystemPanel->Add(invert);
  m_pSystemPanel->Add(Make<CRibbonLabel>(CategoryText(kStrFullscreenRes)));
  m_pSystemPanel->Add(m_pResCombo);

  Realize(category);
  Refresh();
}

void CEnv2CategoryCtrl::OnWidgetsBuilt() { m_Edits.WatchDrags(FindElement(kTextureDetail), kTextureDetail); }

void CEnv2CategoryCtrl::Refresh() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  RenderingParam& rp = scene->GetRenderingParam();
  const struct {
    UINT id;
    float* field;
    float minimum, maximum;
    const char* format;
  } bindings[] = {
      {kSunset, &rp.DuskIntensity, 0.0f, 20.0f, kLinkFormat},
      {kSunglow1, &rp.SunGlow1, 0.0f, 4096.0f, kLinkFormat},
      {kSunglow2, &rp.SunAttenuation, 0.0f, 4096.0f, kLinkFormat},
      {kSunPow1, &rp.SunPow1, 0.0f, 2.0f, kLinkFormat},
      {kSunPow2, &rp.SunBrightness, 0.0f, 2.0f, kLinkFormat},
      {kTimingSpeed, &rp.AnimationSpeed, 0.0f, 100.0f, kLinkFormat},
      {kNearFarRatio, &rp.NearFarRatio, kNearestNearFarRatio, 0.01f, kLinkFormatFine},
      {kTextureDetail, &rp.TextureDetail, 0.0f, 10.0f, kLinkFormat},
  };
  for (const auto& link : Links()) {
    for (const auto& b : bindings) {
      if (link->GetSlider()->GetID() == b.id) link->BindFloat(b.field, b.minimum, b.maximum, b.format);
    }
  }
  // The colour button shows the scene's colour (an inverted one as black).
  if (m_pUnbakedColor) m_pUnbakedColor->SetColor(ColorRefOf(rp.UnbakedColor.r, rp.UnbakedColor.g, rp.UnbakedColor.b));
  if (m_pResCombo && Host().getFullScreen) {
    int width = 0, height = 0;
    Host().getFullScreen(&width, &height);
    m_pResCombo->SelectItem(ModeText(width, height, m_nRefreshRate));
  }
}

bool CEnv2CategoryCtrl::OnCommand(WPARAM wParam, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (!scene) return false;
  if (!IsBuilt(id)) return FindElement(id) != nullptr;
  const float detailBefore = scene->GetRenderingParam().TextureDetail;
  if (ApplyLinkSlider(wParam)) {
    if (id == kTextureDetail) {
      scene->Notify(SceneChange::kTextureDetail);
      // One undoable edit (a drag one edit); its undo notifies the detail too.
      m_Edits.Record(scene, Host().opera ? Host().opera() : nullptr, kTextureDetail, &RenderingParam::TextureDetail,
                     detailBefore, SceneChange::kTextureDetail);
    }
    return true;
  }
  RenderingParam& rp = scene->GetRenderingParam();
  switch (id) {
    case kFullScreenRes: {
      const std::string text = m_pResCombo ? m_pResCombo->GetItem(m_pResCombo->GetCurSel()) : std::string();
      const size_t star = text.find('*');
      if (text.empty() || star == std::string::npos) return true;
      const int width = LeadingNumber(text.c_str());
      const int height = LeadingNumber(text.c_str() + star + 1);
      if (width > 0 && height > 0 && Host().setFullScreen) Host().setFullScreen(width, height);
      return true;
    }
    case kUnbakedColor: {
      const COLORREF c = m_pUnbakedColor->GetColor();
      rp.UnbakedColor = Pixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
      scene->Notify(SceneChange::kRenderingParam);
      return true;
    }
    case kInvertUnbaked:
      rp.UnbakedColor.r = -rp.UnbakedColor.r;
      rp.UnbakedColor.g = -rp.UnbakedColor.g;
      rp.UnbakedColor.b = -rp.UnbakedColor.b;
      scene->Notify(SceneChange::kRenderingParam);
      return true;
    case kFSAA:
      rp.FSAA = rp.FSAA == 0 ? 1 : 0;
      return true;
    default:
      return false;
  }
}

std::optional<bool> CEnv2CategoryCtrl::CheckState(UINT id) {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene || id != kFSAA) return std::nullopt;
  return scene->GetRenderingParam().FSAA != 0;
}
