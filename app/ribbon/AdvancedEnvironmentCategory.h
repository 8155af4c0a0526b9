#pragma once
// The "Shadow Water Lightness" category: advanced sun-shadow settings, the
// brightness and colour of sun, sky and ambient light, and the parameters of
// the scene's water surfaces.
//
// The water controls set the scene's water record (WaterSettings.h says
// which control sets which field); each edit is one undoable command (a drag
// of a slider, from the press to the release, is one edit). They show
// disabled for a scene without water manager.
//
// Threads: the UI thread.

#include <map>
#include <string>

#include "app/ribbon/RibbonCategory.h"
#include "app/ribbon/WaterSettings.h"

class CEnvAdvCategoryCtrl : public CRibbonCategoryCtrl {
 public:
  enum : UINT {
    kShadowRange = 60901,
    kShadowOffset = 60902,
    kShadowPriority = 60903,
    kShadowDark = 60904,
    kSkyLight = 60905,
    kSunBright = 60906,
    kOverallBright = 60907,
    kSunLightColor = 60908,
    kSkyColor = 60909,
    kAmbientColor = 60910,
    kColorH = 60911,
    kColorS = 60912,
    kColorL = 60913,
    kWaterRange = 60914,
    kWave = 60915,
    kStillWater = 60916,
    kWaterDetail = 60917,
    kWaterMode = 60918,
    kSurfaceStyle = 60919,
    kWavePower = 60920,
  };

  explicit CEnvAdvCategoryCtrl(CategoryHost host);

  void CreateCategory(wxRibbonPage* category) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void Refresh() override;
  void OnWidgetsBuilt() override { WatchSliderDrags(); }
  bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

  CRibbonComboBox* WaterModeCombo() const { return m_pWaterMode; }
  CRibbonComboBox* SurfaceStyleCombo() const { return m_pSurfaceStyle; }

 private:
  CRibbonPanel* m_pShadowPanel = nullptr;
  CRibbonPanel* m_pBrightPanel = nullptr;
  CRibbonPanel* m_pWaterPanel = nullptr;
  std::map<int, std::string> m_WaterModes;
  std::map<int, std::string> m_SurfaceStyles;
  CRibbonComboBox* m_pWaterMode = nullptr;
  CRibbonComboBox* m_pSurfaceStyle = nullptr;

  static bool IsWaterControl(UINT id) { return id >= kWaterRange && id <= kWavePower; }
  // Applies a water control; true when it was a linked slider.
  bool ApplyWaterControl(WaterGenParam& param, WPARAM wParam);
  // Records the edit from before to after: a step of the slider being
  // dragged joins the drag's command, anything else is a new one.
  void RecordWaterEdit(TirvaneEngineAPI::IScene* scene, UINT id, const WaterRibbonFields& before,
                       const WaterRibbonFields& after);
  // The press and the release of the mouse on a water slider's widget.
  void WatchSliderDrags();

  // The detail level the "Water Detail" link shows and sets.
  int m_nWaterDetail = 0;
  // The last water edit, while a drag of its slider may go on.
  ref_pointer<CCommandWaterSettings> m_OpenEdit;
  UINT m_nOpenEditId = 0;
  UINT m_nDragging = 0;  // the id of the water slider under a held button
};
