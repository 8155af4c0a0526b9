#include "app/ribbon/EnvironmentCategory.h"

#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/math/MathHelpers.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/params/RenderingParam.h"
#include "objects/probe/IRefProbe.h"
#include "platform/Paths.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "tips/Tips.h"

namespace {

constexpr unsigned kStrBasicPanel = 141, kStrSkyPanel = 148, kStrWindPanel = 153, kStrCloudPanel = 157,
                   kStrImageFilter = 163, kStrImageFails = 164, kStrFileError = 165, kStrInputGround = 166,
                   kStrMoreColors = 114;
// Texts of the menu items.
constexpr unsigned kStrSunShadow = 5400, kStrShadowSmooth = 5401, kStrCloudShadow = 5402, kStrWindPower = 5403,
                   kStrDisable = 5404;

using Env = CEnvCategoryCtrl;
constexpr UINT kSunShadow = Env::kSunShadow, kCloudShadow = Env::kCloudShadow, kWindPower = Env::kWindPower,
               kShadowSmooth = Env::kShadowSmooth, kEnvironmentDisable = Env::kEnvironmentDisable;
// "Shadow Res": the items give 1..8.
constexpr UINT kShadowResFirst = Env::kShadowRes1, kShadowResLast = Env::kShadowRes8;
constexpr UINT kShadowLevels[] = {Env::kShadowLevel1, Env::kShadowLevel2, Env::kShadowLevel3, Env::kShadowLevel4};

}  // namespace

std::pair<float, float> CEnvCategoryCtrl::GroundHeightRange(TirvaneEngineAPI::IScene& scene) {
  const double radius = scene.GetRadius();
  const SGBoundingBox box = scene.GetBoundBox();
  return {static_cast<float>(box.Min().z - radius * 0.5), static_cast<float>(box.Max().z + radius * 0.5)};
}

void CEnvCategoryCtrl::CreateCategory(wxRibbonPage* category) {
  CRibbonSlider* s[3] = {};
  CRibbonLabel* l[3] = {};
  const auto three = [&](CRibbonPanel* panel, const UINT (&ids)[3], const unsigned (&texts)[3]) {
    for (int i = 0; i < 3; ++i) AddLinkSlider(ids[i], CategoryText(texts[i]), 70, &s[i], &l[i]);
    for (int i = 0; i < 3; ++i) panel->Add(l[i]);
    panel->AddSeparator();
    for (int i = 0; i < 3; ++i) panel->Add(s[i]);
  };

  m_pBasicPanel = AddPanel(CategoryText(kStrBasicPanel));
  three(m_pBasicPanel, {kTime, kHAngle, kGray}, {142, 143, 144});
  s[0]->SetToolTip(GetTip(118));
  s[1]->SetToolTip(GetTip(118));
  for (CRibbonSlider* slider : s) slider->SetZoomButtons(true);
  const auto menuButton = [&](UINT id, unsigned text, CRibbonButton::MenuItems items) {
    CRibbonButton* button = Make<CRibbonButton>(id, CategoryText(text));
    button->SetMenuItems(std::move(items));
    m_pBasicPanel->Add(button);
  };
  menuButton(kEnvironmentMenu, 145,
             {{kSunShadow, CategoryText(kStrSunShadow)}, {kShadowSmooth, CategoryText(kStrShadowSmooth)},
              {kCloudShadow, CategoryText(kStrCloudShadow)}, {kWindPower, CategoryText(kStrWindPower)},
              {kEnvironmentDisable, CategoryText(kStrDisable)}});
  CRibbonButton::MenuItems resolutions, levels;
  for (UINT id = kShadowResFirst; id <= kShadowResLast; ++id) resolutions.emplace_back(id, std::to_string(id - kShadowResFirst + 1));
  for (int i = 0; i < 4; ++i) levels.emplace_back(kShadowLevels[i], std::to_string(i + 1));
  menuButton(kShadowResMenu, 146, resolutions);
  menuButton(kShadowLevelMenu, 147, levels);

  m_pSkyPanel = AddPanel(CategoryText(kStrSkyPanel));
  CRibbonSlider* ground = nullptr;
  CRibbonLabel* groundLabel = nullptr;
  AddLinkSlider(kGroundHeight, CategoryText(149), 70, &ground, &groundLabel);
  ground->SetZoomButtons(true);
  m_pSkyPanel->Add(groundLabel);
  m_pSkyPanel->Add(ground);
  m_pSkyPanel->Add(Make<CRibbonButton>(kInputGroundHeight, CategoryText(150)));
  m_pSkyPanel->AddSeparator();
  m_pSkyPanel->Add(Make<CRibbonButton>(kSkyBackground, CategoryText(151)));
  m_pSkyPanel->Add(Make<CRibbonButton>(kClearBackground, CategoryText(152)));
  m_pSkyPanel->AddSeparator();

  m_pWindPanel = AddPanel(CategoryText(kStrWindPanel));
  three(m_pWindPanel, {kWindSpeed, kWindHorizontal, kWindVertical}, {154, 155, 156});
  for (CRibbonSlider* slider : s) slider->SetZoomButtons(true);

  m_pCloudPanel = AddPanel(CategoryText(kStrCloudPanel));
  three(m_pCloudPanel, {kCloudSpeed, kCloudDensity, kFogDensity}, {158, 159, 160});
  for (CRibbonSlider* slider : s) slider->SetZoomButtons(true);
  s[0]->SetZoomIncrement(1);
  auto* fog = Make<CRibbonColorButton>(kFogColor, CategoryText(161), MakeColorRef(255, 255, 255));
  fog->EnableOtherButton(CategoryText(kStrMoreColors));
  m_pCloudPanel->Add(fog);

  Realize(category);
  Refresh();
}

void CEnvCategoryCtrl::OnWidgetsBuilt() { m_Edits.WatchDrags(FindElement(kGray), kGray); }

void CEnvCategoryCtrl::Refresh() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene) return;
  RenderingParam& rp = scene->GetRenderingParam();
  const double radius = scene->GetRadius();
  const auto [groundLow, groundHigh] = GroundHeightRange(*scene);
  const struct {
    UINT id;
    float* field;
    float minimum, maximum;
  } bindings[] = {
      {kTime, &rp.SunTime, 0.0f, 24.0f},
      {kHAngle, &rp.SunAngleH, 0.0f, 360.0f},
      {kGray, &rp.GrayLevel, 0.0f, 2.0f},
      {kGroundHeight, &rp.GroundHeight, groundLow, groundHigh},
      {kWindSpeed, &rp.WindSpeed, 0.0f, static_cast<float>(radius * 0.1)},
      {kWindHorizontal, &rp.WindAngleH, 0.0f, 360.0f},
      {kWindVertical, &rp.WindAngleV, 0.0f, 180.0f},
      {kCloudSpeed, &rp.CloudSpeed, 0.0f, 0.1f},
      {kCloudDensity, &rp.CloudDensity, 0.0f, 1.0f},
      {kFogDensity, &rp.FogDensity, 0.0f, ComputeFogScale(static_cast<float>(radius))},
  };
  for (const auto& link : Links()) {
    for (const auto& b : bindings) {
      if (link->GetSlider()->GetID() == b.id) link->BindFloat(b.field, b.minimum, b.maximum, kLinkFormat);
    }
  }
  // The colour button shows the scene's fog colour, also after another
  // scene was opened.
  if (auto* fog = m_pCloudPanel ? dynamic_cast<CRibbonColorButton*>(m_pCloudPanel->FindByID(kFogColor)) : nullptr) {
    fog->SetColor(ColorRefOf(rp.FogColor.r, rp.FogColor.g, rp.FogColor.b));
  }
}

bool CEnvCategoryCtrl::OnCommand(WPARAM wParam, LPARAM) {
  TirvaneEngineAPI::IScene* scene = Scene();
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (!scene) return false;
  if (!IsBuilt(id)) return FindElement(id) != nullptr;
  const float grayBefore = scene->GetRenderingParam().GrayLevel;
  if (ApplyLinkSlider(wParam)) {
    // The grey level is one undoable edit (a drag one edit).
    if (id == kGray)
      m_Edits.Record(scene, Host().opera ? Host().opera() : nullptr, kGray, &RenderingParam::GrayLevel, grayBefore, 0);
    return true;
  }
  RenderingParam& rp = scene->GetRenderingParam();
  switch (id) {
    case kInputGroundHeight: {
      const auto [lower, upper] = GroundHeightRange(*scene);
      if (!Host().inputValue) return true;
      const std::optional<float> value = Host().inputValue(lower, upper, rp.GroundHeight, CategoryText(kStrInputGround));
      if (!value) return true;
      // The dialog keeps its answer in the range; a value from elsewhere
      // outside it is refused, never stored.
      if (!std::isfinite(*value) || *value < lower || *value > upper) {
        if (Host().message) {
          char text[160];
          std::snprintf(text, sizeof text, "Please enter a number between %g and %g.", lower, upper);
          Host().message(text, CategoryText(306));
        }
        return true;
      }
      rp.GroundHeight = *value;
      scene->Notify(SceneChange::kRenderingParam);
      return true;
    }
    case kSkyBackground:
      LoadSkyBackground();
      return true;
    case kClearBackground:
      scene->SetSkyTextures(ref_pointer<SGTextureImage>());
      return true;
    case kFogColor:
      if (auto* button = dynamic_cast<CRibbonColorButton*>(m_pCloudPanel->FindByID(kFogColor))) {
        const COLORREF c = button->GetColor();
        rp.FogColor = Pixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
      }
      return true;
    default:
      return false;
  }
}

void CEnvCategoryCtrl::LoadSkyBackground() {
  TirvaneEngineAPI::IScene* scene = Scene();
  if (!scene || !Host().chooseFile) return;
  const std::string path = Host().chooseFile("jpg", CategoryText(kStrImageFilter), GetModulePath() + "sky/");
  if (path.empty()) return;
  ref_pointer<SGTextureImage> image = scene->LoadSkyTexture(path);
  if (!image) {
    if (Host().message) Host().message(CategoryText(kStrImageFails), CategoryText(kStrFileError));
    return;
  }
  scene->SetSkyTextures(image);
  if (TirvaneEngineAPI::IRefProbeManager* probes = scene->GetRefProbeManager()) probes->DirtyEnvMaps();
}

std::vector<CategoryMenuRow> EnvironmentMenuRows(std::function<TirvaneEngineAPI::IScene*()> scene) {
  std::vector<CategoryMenuRow> rows;
  // Each command changes a field of the rendering parameters and tells the
  // scene's observers.
  const auto change = [scene](std::function<void(RenderingParam&)> apply) {
    return [scene, apply] {
      TirvaneEngineAPI::IScene* current = scene ? scene() : nullptr;
      if (!current) return;
      apply(current->GetRenderingParam());
      current->Notify(SceneChange::kRenderingParam);
    };
  };
  const auto state = [scene](std::function<bool(const RenderingParam&)> on) {
    return [scene, on](CCmdUI& ui) {
      TirvaneEngineAPI::IScene* current = scene ? scene() : nullptr;
      ui.Enable(current != nullptr);
      ui.SetCheck(current && on(current->GetRenderingParam()) ? 1 : 0);
    };
  };
  const struct {
    UINT id;
    int32_t RenderingParamData::*field;
  } switches[] = {{kSunShadow, &RenderingParamData::ShadowsOn},
                  {kShadowSmooth, &RenderingParamData::ShadowSmooth},
                  {kCloudShadow, &RenderingParamData::CloudShadowOn},
                  {kWindPower, &RenderingParamData::WindOn}};
  for (const auto& entry : switches) {
    const auto field = entry.field;
    rows.push_back({entry.id, change([field](RenderingParam& rp) { rp.*field = rp.*field != 0 ? 0 : 1; }),
                    state([field](const RenderingParam& rp) { return rp.*field != 0; })});
  }
  rows.push_back({kEnvironmentDisable,
                  change([](RenderingParam& rp) { rp.EnvironmentEnabled = rp.EnvironmentEnabled != 0 ? 0 : 1; }),
                  state([](const RenderingParam& rp) { return rp.EnvironmentEnabled == 0; })});
  for (UINT id = kShadowResFirst; id <= kShadowResLast; ++id) {
    const int value = static_cast<int>(id - kShadowResFirst + 1);
    rows.push_back({id, change([value](RenderingParam& rp) { rp.ShadowRes = value; }),
                    state([value](const RenderingParam& rp) { return rp.ShadowRes == value; })});
  }
  for (int i = 0; i < 4; ++i) {
    const int value = i + 1;
    rows.push_back({kShadowLevels[i], change([value](RenderingParam& rp) { rp.ShadowLevel = value; }),
                    state([value](const RenderingParam& rp) { return rp.ShadowLevel == value; })});
  }
  return rows;
}
