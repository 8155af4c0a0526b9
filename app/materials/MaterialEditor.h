#pragma once
// The material editor: the "Edit" page of the material pane, a scrolling form
// of every value of the current material. Each control writes its value
// into the material as one undoable change (Ctrl+Z gives the value back),
// after which the scene re-files the material and every panel is told. The
// controls carry the identifiers below; sliders write when they are let go.
//
// Threads: the UI thread.

#include <wx/scrolwin.h>

#include <functional>

#include "app/materials/MaterialState.h"
#include "foundation/core/Singleton.h"
#include "foundation/math/PixelTypes.h"

class CColorButton;
class wxBitmapButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;

namespace MaterialEditIds {
constexpr int kDiffuseColour = 1211, kSelfIllumColour = 1212, kDiffuseMap = 1232, kSpecularColour = 1233,
              kShininess = 1234, kFresnelNs = 1235, kFresnelPow = 1236, kSelfIllumMap = 1237, kWater = 1238,
              kFresnelLimit = 1239, kPowerText = 1240, kPower = 1241, kBumpMode = 1242, kOpacity = 1245,
              kBump = 1246, kNoProbe = 1266, kBoxProbe = 1267, kPlaneProbe = 1268, kScaleUp = 1296,
              kScaleDown = 1297, kRemap = 1298, kSpecularBrightness = 1300, kSelfIllumBrightness = 1301,
              kDiffuseBrightness = 1302;
}  // namespace MaterialEditIds

class CMaterialEdit : public wxScrolledWindow, public Singleton<CMaterialEdit> {
 public:
  // The colour chooser: opened on a colour, gives the chosen one (or the
  // one it was opened on, for Cancel).
  using ChooseColour = std::function<PixelFloat(wxWindow* swatch, const PixelFloat& current)>;
  // The texture picker for a slot (bit 2 diffuse, 8 self-illumination).
  using OpenPicker = std::function<void(wxWindow* button, unsigned bit)>;

  CMaterialEdit(wxWindow* parent, MaterialContextSource context);
  ~CMaterialEdit() override;

  void SetColourChooser(ChooseColour choose) { m_ChooseColour = std::move(choose); }
  void SetPickerOpener(OpenPicker open) { m_OpenPicker = std::move(open); }

  // Scene change: 4 or 0x800000 bring the controls in step.
  void OnChange(unsigned long flags);
  // The controls from the current material; disabled without one.
  void UpdateControls();

  // The actions the presets and the paint tool call too.
  void OnBoxProbe();
  void OnPlaneProbe();
  void OnNoProbe();
  void OnRemap();

  wxSlider* Slider(int id) const;

 private:
  void Build();
  wxSlider* AddSlider(wxWindow* parent, int id, int low, int high, bool vertical);
  void OnSwatch(int id);
  void OnBrightness(int id);
  void OnMainSliders();
  void OnBump();
  void OnFresnel(int id);
  void OnPowerText();
  void ShowTip(unsigned tip);

  MaterialContextSource m_Context;
  ChooseColour m_ChooseColour;
  OpenPicker m_OpenPicker;
  CColorButton* m_pDiffuse = nullptr;
  CColorButton* m_pSpecular = nullptr;
  CColorButton* m_pSelfIllum = nullptr;
  wxBitmapButton* m_pDiffuseMap = nullptr;
  wxBitmapButton* m_pSelfIllumMap = nullptr;
  wxChoice* m_pBumpMode = nullptr;
  wxCheckBox* m_pWater = nullptr;
  wxTextCtrl* m_pPowerText = nullptr;
  wxRadioButton* m_pProbe[3] = {nullptr, nullptr, nullptr};  // no, box, plane
  int m_nReady = 0;
};
