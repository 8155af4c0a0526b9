#pragma once
// The add-objects roll-out ("Add Objects"), the model parameter roll-out
// ("Model Params") and CObjectRollouts, which owns them with the light
// pages and tells a tab page which of them follow the add-objects roll-out
// for the current selection.
//
// Threads: the UI thread.

#include <memory>
#include <string>

#include "app/pages/TabPage.h"
#include "app/pages/objects/LightPages.h"
#include "app/pages/objects/ObjectPageLogic.h"

class wxSlider;
class wxStaticText;
class CObjectRollouts;

class CAddObjDlg : public CDlgExten {
 public:
  CAddObjDlg(CTabPage* page, CObjectRollouts& rollouts, ObjectPageContext (*context)() = CurrentObjectContext,
             IObjectPageHost* host = nullptr);
  UINT GetDialogID() const override { return 222; }
  void OnSceneNotify(int flags) override;

  void OnAddPointLight();
  void OnAddSpotLight();
  void OnAddIesLight();
  void OnAddAreaLight();
  void OnAdd3DSound();
  void OnAddBackgroundSound();
  void OnAddBoxProbe();
  void OnAddPlaneProbe();
  void OnAddClipPlane();
  void OnAddComponent();
  void OnImportScene();

 protected:
  void BuildControls(wxPanel* window) override;
  std::string Title() const override { return "Add Objects"; }

 private:
  IObjectPageHost& Host() { return m_pHost ? *m_pHost : ProgramObjectHost(); }
  // The light's page after this roll-out, then the tips.
  void ShowAfter(CDlgExten* rollout);

  CObjectRollouts& m_Rollouts;
  ObjectPageContext (*m_Context)();
  IObjectPageHost* m_pHost;
};

class CDlgModelParam : public CDlgExten {
 public:
  explicit CDlgModelParam(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 18141; }
  void OnSceneNotify(int flags) override;
  void Refresh();
  // The thumb let go: every selected instance takes the trackbar's depth.
  void OnDepthReleased();
  wxSlider* DepthSlider() const { return m_pDepth; }
  wxStaticText* DepthLabel() const { return m_pLabel; }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Model Params"; }

 private:
  ObjectPageContext (*m_Context)();
  wxSlider* m_pDepth = nullptr;
  wxStaticText* m_pLabel = nullptr;
};

// The Objects tab's roll-outs. The tab keeps the add-objects roll-out first
// and asks ShowSelectionRollouts after every selection or object change.
class CObjectRollouts {
 public:
  CObjectRollouts(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext,
                  IObjectPageHost* host = nullptr);
  ~CObjectRollouts();

  CAddObjDlg& AddObjects() { return *m_pAdd; }
  CDlgLightPoint& PointPage() { return *m_pPoint; }
  CDlgSpotLight& SpotPage() { return *m_pSpot; }
  CAreaLightParam& AreaPage() { return *m_pArea; }
  CDlgModelParam& ModelPage() { return *m_pModel; }

  // The page for a selection kind (ObjectPages::SelectionKind), or null.
  CDlgExten* PageFor(int kind);
  // Everything after the add-objects roll-out becomes the page of the
  // selection (nothing for a selection without one). True when a page
  // is shown.
  bool ShowSelectionRollouts();
  // The page shown after the add-objects roll-out, or null.
  CDlgExten* Shown() const;

 private:
  CTabPage* m_pPage;
  ObjectPageContext (*m_Context)();
  std::unique_ptr<CDlgLightPoint> m_pPoint;
  std::unique_ptr<CDlgSpotLight> m_pSpot;
  std::unique_ptr<CAreaLightParam> m_pArea;
  std::unique_ptr<CDlgModelParam> m_pModel;
  std::unique_ptr<CAddObjDlg> m_pAdd;
};
