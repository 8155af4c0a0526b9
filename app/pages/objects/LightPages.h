#pragma once
// The roll-outs of the selected light on the Objects tab: the point light
// page, the spot and IES light page and the area light page. Each page
// looks the selected light up again for every control, writes through the
// undoable edits of ObjectPageLogic and loads its controls when the scene
// tells it of a new selection (or of undo and redo).
//
// Threads: the UI thread.

#include <array>
#include <string>

#include "app/pages/TabPage.h"
#include "app/pages/objects/ObjectPageLogic.h"

class wxSlider;
class wxTextCtrl;
class wxCheckBox;
class wxStaticText;
class wxRadioButton;
class CColorButton;

// Shared by the light pages: a row of label, trackbar and edit box per
// value, the colour swatch and the "Participate In Bake" box.
class CLightPageBase : public CDlgExten {
 public:
  CLightPageBase(CTabPage* page, ObjectPageContext (*context)());
  void OnSceneNotify(int flags) override;

  struct Row {
    const char* label;
    ObjectPages::SliderScale scale;
    float LightFields::*field;
    bool edit;  // an edit box beside the trackbar
    wxSlider* slider = nullptr;
    wxTextCtrl* text = nullptr;
  };
  // For tests: the page's controls (null without a window).
  Row& RowAt(size_t i) { return m_Rows.at(i); }
  size_t RowCount() const { return m_Rows.size(); }
  CColorButton* Swatch() const { return m_pSwatch; }
  wxCheckBox* BakeBox() const { return m_pBake; }

  // What the controls do (also called by the tests). A drag of a trackbar
  // shows each step in the light (OnSliderDragged) and records the whole
  // drag as one undoable change when it ends (OnSliderMoved, which also
  // takes a step of the keys or a click beside the thumb).
  void OnSliderDragged(size_t row);
  void OnSliderMoved(size_t row);
  void OnEditEntered(size_t row);
  void OnPickColour();
  void OnToggleBake();
  void Refresh();

 protected:
  void BuildRows(wxPanel* window);
  void ForgetControls() override;
  virtual bool HasLight() const = 0;
  // After the generic rows: the inner angle pushes the outer one.
  virtual void AfterSlider(size_t, LightFields&) {}
  virtual void AfterRefresh(const LightFields&) {}

  ObjectPageContext (*m_Context)();
  std::vector<Row> m_Rows;
  CColorButton* m_pSwatch = nullptr;
  wxCheckBox* m_pBake = nullptr;
  bool m_bLoading = false;

 private:
  // The light's fields when the running drag began, and its light.
  void ApplySlider(size_t row, LightFields& fields);
  bool m_bDragging = false;
  LightFields m_DragStart;
  Local_LightSource* m_pDragLight = nullptr;
};

class CDlgLightPoint : public CLightPageBase {
 public:
  explicit CDlgLightPoint(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 174; }
  static bool CreatePointLight(const ObjectPageContext& context) { return ObjectPages::CreatePointLight(context); }

 protected:
  void BuildControls(wxPanel* window) override { BuildRows(window); }
  std::string Title() const override { return "Params"; }
  bool HasLight() const override { return ObjectPages::SelectedPointLight(m_Context()) != nullptr; }
};

class CDlgSpotLight : public CLightPageBase {
 public:
  explicit CDlgSpotLight(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 173; }

 protected:
  void BuildControls(wxPanel* window) override { BuildRows(window); }
  std::string Title() const override { return "Param"; }
  bool HasLight() const override { return ObjectPages::SelectedSpotLight(m_Context()) != nullptr; }
  void AfterSlider(size_t row, LightFields& fields) override;
};

class CAreaLightParam : public CLightPageBase {
 public:
  explicit CAreaLightParam(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 18140; }

  enum Button { kDivPlus, kDivMinus, kWidthPlus, kWidthMinus, kHeightPlus, kHeightMinus };
  void OnButton(Button button);
  // 0 square, 1 horizontal, 2 vertical.
  void OnLayout(int layout);
  wxStaticText* PowerLabel() const { return m_pPowerLabel; }
  wxRadioButton* LayoutButton(int layout) const { return m_pLayouts[layout]; }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Param"; }
  bool HasLight() const override { return ObjectPages::SelectedAreaLight(m_Context()) != nullptr; }
  void AfterSlider(size_t row, LightFields& fields) override;
  void AfterRefresh(const LightFields& fields) override;

 private:
  wxStaticText* m_pPowerLabel = nullptr;
  std::array<wxRadioButton*, 3> m_pLayouts{};
};
