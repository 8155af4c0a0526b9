#include "app/ribbon/AdvancedEnvironmentCategory.h"

#include <wx/window.h>

#include <optional>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "foundation/params/RenderingParam.h"
#include "tips/Tips.h"

namespace {

constexpr unsigned kStrShadowPanel = 120, kStrBrightPanel = 124, kStrWaterPanel = 135, kStrMoreColors = 114;

}  // namespace

CEnvAdvCategoryCtrl::CEnvAdvCategoryCtrl(CategoryHost host) : CRibbonCategoryCtrl(std::move(host)) {
  m_WaterModes = {{0, CategoryText(370)}, {1, CategoryText(372)}};
  m_SurfaceStyles = {{0, CategoryText(387)}, {1, CategoryText(391)}};
}

void CEnvAdvCategoryCtrl::CreateCategory(wxRibbonPage* category) {
  CRibbonSlider* s[3] = {};
  CRibbonLabel* l[3] = {};
  // Makes three links and adds their labels, a separator and their sliders.
  const auto three = [&](CRibbonPanel* panel, const UINT (&ids)[3], const unsigned (&texts)[3], bool zoom) {
    for (int i = 0; i < 3; ++i) AddLinkSlider(ids[i], CategoryText(texts[i]), 70, &s[i], &l[i]);
    for (int i = 0; i < 3; ++i) panel->Add(l[i]);
    panel->AddSeparator();
    for (int i = 0; i < 3; ++i) {
      panel->Add(s[i]);
      s[i]->SetZoomButtons(zoom);
    }
  };

  m_pShadowPanel = AddPanel(CategoryText(kStrShadowPanel));
  three(m_pShadowPanel, {kShadowRange, kShadowOffset, kShadowPriority}, {119, 121, 122}, true);
  s[0]->SetToolTip(GetTip(117));
  s[1]->SetToolTip(GetTip(119));
  s[2]->SetToolTip(GetTip(117));
  m_pShadowPanel->AddSeparator();
  CRibbonSlider* slider = nullptr;
  CRibbonLabel* label = nullptr;
  AddLinkSlider(kShadowDark, CategoryText(123), 70, &slider, &label);
  m_pShadowPanel->Add(label);
  m_pShadowPanel->Add(slider);

  m_pBrightPanel = AddPanel(CategoryText(kStrBrightPanel));
  three(m_pBrightPanel, {kSkyLight, kSunBright, kOverallBright}, {125, 126, 127}, true);
  m_pBrightPanel->AddSeparator();
  three(m_pBrightPanel, {kColorH, kColorS, kColorL}, {129, 130, 131}, true);
  m_pBrightPanel->AddSeparator();
  for (const auto& [id, text] : {std::pair{kSunLightColor, 132u}, std::pair{kSkyColor, 133u}, std::pair{kAmbientColor, 134u}}) {
    auto* button = Make<CRibbonColorButton>(id, CategoryText(text), MakeColorRef(255, 255, 255));
    button->EnableOtherButton(CategoryText(kStrMoreColors));
    m_pBrightPanel->Add(button);
  }

  m_pWaterPanel = AddPanel(CategoryText(kStrWaterPanel));
  three(m_pWaterPanel, {kWaterRange, kWave, kWavePower}, {136, 137, 138}, true);
  m_pWaterPanel->AddSeparator();
  m_pSurfaceStyle = Make<CRibbonComboBox>(kSurfaceStyle, 50);
  for (const auto& [key, text] : m_SurfaceStyles) m_pSurfaceStyle->AddItem(text);
  m_pSurfaceStyle->SelectItem(0);
  m_pWaterMode = Make<CRibbonComboBox>(kWaterMode, 50);
  for (const auto& [key, text] : m_WaterModes) m_pWaterMode->AddItem(text);
  m_pWaterMode->SelectItem(0);
  CRibbonSlider* still = nullptr;
  CRibbonLabel* stillLabel = nullptr;
  CRibbonSlider* detail = nullptr;
  CRibbonLabel* detailLabel = nullptr;
  AddLinkSlider(kStillWater, CategoryText(139), 70, &still, &stillLabel);
  AddLinkSlider(kWaterDetail, CategoryText(140), 70, &detail, &detailLabel);
  still->SetZoomButtons(true);
  detail->SetZoomButtons(true);
  m_pWaterPanel->Add(stillLabel);
  m_pWaterPanel->Add(still);
  m_pWaterPanel->Add(m_pWaterMode);
  m_pWaterPanel->Add(detailLabel);
  m_pWaterPanel->Add(detail);
  m_pWaterPanel->Add(m_pSurfaceStyle);

  Realize(category);
  Refresh();
}

void CEnvAdvCategoryCtrl::Refresh() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  RenderingParam& rp = scene->GetRenderingParam();
  const struct {
    UINT id;
    float* field;
    float minimum, maximum;
    const char* format;
  } bindings[] = {
      {kShadowRange, &rp.ShadowRange, 0.0f, 1.0f, kLinkFormat},
      {kShadowOffset, &rp.ShadowOffset, -1.0f, 3.0f, kLinkFormatSigned},
      {kShadowPriority, &rp.ShadowPriority, 0.0f, 1.0f, kLinkFormat},
      {kShadowDark, &rp.ShadowDark, 0.0f, 2.0f, kLinkFormat},
      {kSkyLight, &rp.SkyLightBright, 0.001f, 3.0f, kLinkFormat},
      {kSunBright, &rp.SunLightBright, 0.001f, 3.0f, kLinkFormat},
      {kOverallBright, &rp.OverallBright, 0.001f, 3.0f, kLinkFormat},
      {kColorH, &rp.ColorH, 0.0f, 1.0f, kLinkFormat},
      {kColorS, &rp.ColorS, 0.0f, 1.0f, kLinkFormat},
      {kColorL, &rp.ColorL, 0.0f, 1.0f, kLinkFormat},
  };
  for (const auto& link : Links()) {
    for (const auto& b : bindings) {
      if (link->GetSlider()->GetID() == b.id) link->BindFloat(b.field, b.minimum, b.maximum, b.format);
    }
  }
  if (WaterGenParam* water = SceneWaterParam(scene)) {
    m_nWaterDetail = WaterDetailOfSize(water->m_Size);
    const struct {
      UINT id;
      int* field;
      int minimum, maximum;
    } ints[] = {{kWaterRange, &water->m_Frequency, 10, 100}, {kWave, &water->m_Octaves, 0, 20},
                {kWaterDetail, &m_nWaterDetail, 0, 9}};
    const struct {
      UINT id;
      float* field;
      float minimum, maximum;
    } floats[] = {{kWavePower, &water->m_Amplitude, 0.01f, 4.0f}, {kStillWater, &water->m_Persistence, 0.0f, 2.0f}};
    for (const auto& b : ints)
      if (CCategoryLinkSlider* link = FindLink(b.id)) link->BindInt(b.field, b.minimum, b.maximum, kLinkFormatInt);
    for (const auto& b : floats)
      if (CCategoryLinkSlider* link = FindLink(b.id)) link->BindFloat(b.field, b.minimum, b.maximum, kLinkFormat);
    // A value without a text leaves the selection as it was.
    const auto select = [](CRibbonComboBox* combo, const std::map<int, std::string>& texts, int key) {
      const auto text = texts.find(key);
      if (combo && text != texts.end()) combo->SelectItem(text->second);
    };
    select(m_pWaterMode, m_WaterModes, water->m_HeightMode);
    select(m_pSurfaceStyle, m_SurfaceStyles, WaterSurfaceStyleOf(water->m_NormalMode));
  }
  // The colour buttons show the scene's colours.
  for (const auto& [id, color] : {std::pair{kSunLightColor, &rp.SunLightColor}, std::pair{kSkyColor, &rp.SkyColor},
                                  std::pair{kAmbientColor, &rp.AmbientColor}}) {
    if (auto* button = m_pBrightPanel ? dynamic_cast<CRibbonColorButton*>(m_pBrightPanel->FindByID(id)) : nullptr) {
      button->SetColor(ColorRefOf(color->r, color->g, color->b));
    }
  }
}

bool CEnvAdvCategoryCtrl::OnCommand(WPARAM wParam, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (!scene) return false;
  if (!IsBuilt(id)) return false;
  if (IsWaterControl(id)) {
    WaterGenParam* water = SceneWaterParam(scene);
    if (!water) return false;
    const WaterRibbonFields before = WaterRibbonFields::Of(*water);
    const bool slider = ApplyWaterControl(*water, wParam);
    RecordWaterEdit(scene, id, before, WaterRibbonFields::Of(*water));
    // The combo boxes' commands go on along the frame's road.
    return slider;
  }
  if (ApplyLinkSlider(wParam)) return true;
  RenderingParam& rp = scene->GetRenderingParam();
  PixelFloat* target = id == kSunLightColor ? &rp.SunLightColor
                       : id == kSkyColor    ? &rp.SkyColor
                       : id == kAmbientColor ? &rp.AmbientColor
                                             : nullptr;
  if (target) {
    if (auto* button = dynamic_cast<CRibbonColorButton*>(m_pBrightPanel->FindByID(id))) {
      const COLORREF c = button->GetColor();
      *target = Pixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
    }
  }
  // The colour commands go on to the frame's other handlers, which do not
  // know them.
  return false;
}

bool CEnvAdvCategoryCtrl::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  if (!CRibbonCategoryCtrl::OnCmdMsg(id, code, extra, handlerInfo)) return false;
  // Without a water manager the water controls have nothing to set.
  if (IsWaterControl(id) && !SceneWaterParam(Scene())) static_cast<CCmdUI*>(extra)->Enable(false);
  return true;
}

bool CEnvAdvCategoryCtrl::ApplyWaterControl(WaterGenParam& water, WPARAM wParam) {
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (ApplyLinkSlider(wParam)) {
    if (id == kWaterDetail) water.m_Size = WaterSizeOfDetail(m_nWaterDetail);
    return true;
  }
  // The key of the chosen text; a text not in the map changes nothing.
  const auto chosen = [](CRibbonComboBox* combo, const std::map<int, std::string>& texts) -> std::optional<int> {
    if (!combo || combo->GetCurSel() < 0) return std::nullopt;
    const std::string text = combo->GetItem(combo->GetCurSel());
    for (const auto& [key, shown] : texts)
      if (shown == text) return key;
    return std::nullopt;
  };
  if (id == kWaterMode) {
    if (const std::optional<int> key = chosen(m_pWaterMode, m_WaterModes)) water.m_HeightMode = static_cast<WaterHeightGenMode>(*key);
  } else if (id == kSurfaceStyle) {
    if (const std::optional<int> key = chosen(m_pSurfaceStyle, m_SurfaceStyles))
      water.m_NormalMode = static_cast<WaterNormalMapGenMode>(WaterNormalModeOf(*key));
  }
  return false;
}

void CEnvAdvCategoryCtrl::RecordWaterEdit(TirvaneEngineAPI::IScene* scene, UINT id, const WaterRibbonFields& before,
                                          const WaterRibbonFields& after) {
  if (before == after) return;  // nothing to undo
  if (m_OpenEdit && m_nOpenEditId == id && m_nDragging == id && m_OpenEdit->Continues(scene, before)) {
    m_OpenEdit->Extend(after);
    return;
  }
  m_OpenEdit = new CCommandWaterSettings(scene, before, after);
  m_nOpenEditId = id;
  if (TirvaneEngineAPI::IOperaEngine* opera = Host().opera ? Host().opera() : nullptr) opera->PushCommand(m_OpenEdit.get());
}

void CEnvAdvCategoryCtrl::WatchSliderDrags() {
  for (UINT id : {kWaterRange, kWave, kWavePower, kStillWater, kWaterDetail}) {
    CRibbonElement* element = FindElement(id);
    wxWindow* window = element ? element->GetWindow() : nullptr;
    if (!window) continue;
    // A press starts a new edit; the release ends it.
    window->Bind(wxEVT_LEFT_DOWN, [this, id](wxMouseEvent& event) {
      m_OpenEdit = nullptr;
      m_nDragging = id;
      event.Skip();
    });
    window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
      m_OpenEdit = nullptr;
      m_nDragging = 0;
      event.Skip();
    });
  }
}
