#pragma once
// The "Basic Environment" category: the sun's time and horizontal angle, the
// grey level, the environment, shadow-resolution and shadow-level menus, the
// height of the ground plane, a background image for the sky, the wind, the
// cloud shadows and the fog.
//
// The items of the three menus are the frame's commands: EnvironmentMenuRows
// gives what each does and its update pass, for the frame's message map.
//
// Threads: the UI thread.

#include <functional>
#include <vector>

#include "app/ribbon/RenderParamEdits.h"
#include "app/ribbon/RibbonCategory.h"

class CEnvCategoryCtrl : public CRibbonCategoryCtrl {
 public:
  enum : UINT {
    kTime = 60801,
    kHAngle = 60802,
    kGray = 60803,
    kEnvironmentMenu = 60804,
    kShadowLevelMenu = 60805,
    kShadowResMenu = 60806,
    kGroundHeight = 60807,
    kInputGroundHeight = 60808,
    kSkyBackground = 60809,
    kClearBackground = 60810,
    kWindSpeed = 60811,
    kCloudSpeed = 60812,
    kCloudDensity = 60813,
    kFogDensity = 60814,
    kFogColor = 60815,
    kWindHorizontal = 60816,
    kWindVertical = 60817,
    // Items of the menus (the frame's commands): "Environment",
    kSunShadow = 32882,
    kCloudShadow = 32884,
    kWindPower = 32886,
    kShadowSmooth = 32888,
    kEnvironmentDisable = 32950,
    // "Shadow Res" 1..8,
    kShadowRes1 = 32810,
    kShadowRes2 = 32811,
    kShadowRes3 = 32812,
    kShadowRes4 = 32813,
    kShadowRes5 = 32814,
    kShadowRes6 = 32815,
    kShadowRes7 = 32816,
    kShadowRes8 = 32817,
    // "Shadow Level" 1..4.
    kShadowLevel1 = 32825,
    kShadowLevel2 = 32827,
    kShadowLevel3 = 32829,
    kShadowLevel4 = 32831,
  };

  explicit CEnvCategoryCtrl(CategoryHost host) : CRibbonCategoryCtrl(std::move(host)) {}

  void CreateCategory(wxRibbonPage* category) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void Refresh() override;
  void OnWidgetsBuilt() override;
  // Asks for an image file and makes it the sky background.
  void LoadSkyBackground();

  // The ground-height limits of the scene: zMin - R/2 .. zMax + R/2.
  static std::pair<float, float> GroundHeightRange(TirvaneEngineAPI::IScene& scene);

 private:
  CRibbonPanel* m_pBasicPanel = nullptr;
  CRibbonPanel* m_pSkyPanel = nullptr;
  CRibbonPanel* m_pWindPanel = nullptr;
  CRibbonPanel* m_pCloudPanel = nullptr;
  CRenderParamEdits m_Edits;  // of "Gray"
};

// One command of the environment menus as the frame's message map holds it.
struct CategoryMenuRow {
  UINT id;
  std::function<void()> run;
  std::function<void(CCmdUI&)> update;
};
// The rows of the menu items of "Environment", "Shadow Res" and "Shadow
// Level"; each needs a scene (else does nothing) and ends with a change
// notice of the rendering parameters.
std::vector<CategoryMenuRow> EnvironmentMenuRows(std::function<TirvaneEngineAPI::IScene*()> scene);
