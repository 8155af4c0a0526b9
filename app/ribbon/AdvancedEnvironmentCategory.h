#pragma once
// The "Shadow Water Lightness" category: advanced sun-shadow settings, the
// brightness and colour of sun, sky and ambient light, and the parameters of
// the scene's water surfaces.
//
// The water surfaces do not carry these parameters yet (range, wave, power,
// still water, detail, mode and surface style): their controls stay
// disabled until they do.
//
// Threads: the UI thread.

#include <map>
#include <string>

#include "app/ribbon/RibbonCategory.h"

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
};
