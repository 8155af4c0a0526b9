#pragma once
// The two "Special Effects" categories of the deferred renderer's
// post-processing: CFXCategoryCtrl (HDR rendering, glare, ambient
// occlusion) and CFXCategoryCtrl2 (depth of field, grey mode, anaglyph
// stereo). Their check boxes switch bits of the render flag word, their
// linked sliders set float fields, a combo box chooses the glare pattern
// and colour buttons set the grey and stereo colours.
//
// Threads: the UI thread.

#include <map>
#include <string>

#include "app/ribbon/RibbonCategory.h"

class CFXCategoryCtrl : public CRibbonCategoryCtrl {
 public:
  enum : UINT {
    kHDROn = 60301,
    kSSAOOn = 60303,
    kEdgeOn = 60304,
    kGlareOn = 60306,
    kGlareType = 60307,
    kBrightMiddle = 60309,
    kBrightLimit = 60310,
    kBrightOffset = 60311,
    kBlur = 60312,
    kBloom1 = 60313,
    kBloom2 = 60314,
    kGlareIntensity = 60315,
    kGlareFilter = 60316,
    kSSAOPower = 60320,
    kSSAOLimit = 60323,
    kSSAORange = 60324,
  };

  // Reads the glare-type texts.
  explicit CFXCategoryCtrl(CategoryHost host);

  void CreateCategory(wxRibbonPage* category) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void Refresh() override;
  std::optional<bool> CheckState(UINT id) override;

  const std::map<int, std::string>& GlareTypeNames() const { return m_GlareTypeNames; }
  CRibbonComboBox* GlareCombo() const { return m_pGlareCombo; }

 private:
  CRibbonPanel* m_pHDRPanel = nullptr;
  CRibbonPanel* m_pGlarePanel = nullptr;
  CRibbonPanel* m_pSSAOPanel = nullptr;
  CRibbonComboBox* m_pGlareCombo = nullptr;
  std::map<int, std::string> m_GlareTypeNames;
};

class CFXCategoryCtrl2 : public CRibbonCategoryCtrl {
 public:
  enum : UINT {
    kDOFOn = 60305,
    kDOFBlur = 60317,
    kFocalDist = 60318,
    kFocalRange = 60319,
    kEyeDist = 60325,
    kStereoOn = 60327,
    kLeftColor = 60328,
    kRightColor = 60329,
    kStereoReset = 60330,
    kGreyOn = 60331,
    kGreyColor = 60332,
  };

  explicit CFXCategoryCtrl2(CategoryHost host) : CRibbonCategoryCtrl(std::move(host)) {}

  void CreateCategory(wxRibbonPage* category) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void Refresh() override;
  std::optional<bool> CheckState(UINT id) override;

 private:
  CRibbonPanel* m_pDOFPanel = nullptr;
  CRibbonPanel* m_pStereoPanel = nullptr;
  CRibbonPanel* m_pGreyPanel = nullptr;
};
