#pragma once
// The "Other Params" category: the shape of the sun in the sky ("SunShape")
// and the system settings ("System"): animation timing, the camera's
// near/far ratio, texture detail, full-screen anti-aliasing, the colour of
// surfaces without baked light and the full-screen resolution.
//
// Threads: the UI thread.

#include <map>
#include <string>
#include <vector>

#include "app/ribbon/RenderParamEdits.h"
#include "app/ribbon/RibbonCategory.h"

class CEnv2CategoryCtrl : public CRibbonCategoryCtrl {
 public:
  enum : UINT {
    kSunset = 61001,
    kSunglow1 = 61002,
    kSunglow2 = 61003,
    kSunPow1 = 61004,
    kSunPow2 = 61005,
    kTimingSpeed = 61006,
    kNearFarRatio = 61007,
    kTextureDetail = 61008,
    kFullScreenRes = 61009,
    kUnbakedColor = 61010,
    kInvertUnbaked = 61011,
    kFSAA = 61013,
  };

  // Enumerates the display modes once, through the host.
  explicit CEnv2CategoryCtrl(CategoryHost host);

  void CreateCategory(wxRibbonPage* category) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void Refresh() override;
  std::optional<bool> CheckState(UINT id) override;
  void OnWidgetsBuilt() override;

  // The combo texts by key: 0 the current mode with "(Current)", then the
  // true-colour modes at the current refresh rate.
  const std::map<int, std::string>& DisplayModeTexts() const { return m_ModeTexts; }
  CRibbonComboBox* ResolutionCombo() const { return m_pResCombo; }
  CRibbonColorButton* UnbakedColorButton() const { return m_pUnbakedColor; }

 private:
  CRibbonPanel* m_pSystemPanel = nullptr;
  CRibbonPanel* m_pSunShapePanel = nullptr;
  std::map<int, std::string> m_ModeTexts;
  CRibbonComboBox* m_pResCombo = nullptr;
  CRibbonColorButton* m_pUnbakedColor = nullptr;
  CRibbonCheckBox* m_pFSAA = nullptr;
  std::vector<DisplayModeInfo> m_Modes;
  int m_nRefreshRate = 0;
  CRenderParamEdits m_Edits;  // of "Texture Detail"
};
