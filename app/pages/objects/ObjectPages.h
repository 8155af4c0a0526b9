#pragma once
// The add-objects roll-out ("Add Objects"), the model parameter roll-out
// ("Model Params") and CObjectRollouts, which owns them with the light
// and the sound pages. The tab that owns CObjectRollouts decides which pages follow its
// head roll-outs; the add-objects roll-out asks it through the show
// function it was given.
//
// Threads: the UI thread.

#include <functional>
#include <memory>
#include <string>

#include "app/pages/TabPage.h"
#include "app/pages/objects/LightPages.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "app/pages/objects/SoundPages.h"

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
  // The page of the selection kind after the tab's head, then the tips.
  void ShowAfter(int kind);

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

// The Objects tab's roll-outs. The tab keeps the add-objects roll-out first;
// show(kind) is the tab's own choice of the pages that follow its head for
// a selection kind (ObjectPages::SelectionKind), true when a page is shown.
class CObjectRollouts {
 public:
  using ShowFunction = std::function<bool(int kind)>;
  CObjectRollouts(CTabPage* page, ShowFunction show, ObjectPageContext (*context)() = CurrentObjectContext,
                  IObjectPageHost* host = nullptr);
  ~CObjectRollouts();

  CAddObjDlg& AddObjects() { return *m_pAdd; }
  CDlgLightPoint& PointPage() { return *m_pPoint; }
  CDlgSpotLight& SpotPage() { return *m_pSpot; }
  CAreaLightParam& AreaPage() { return *m_pArea; }
  CDlgModelParam& ModelPage() { return *m_pModel; }
  CSoundParam& SoundPage() { return *m_pSoundParam; }
  CSoundPlay& PlayPage() { return *m_pSoundPlay; }

  // The page for a selection kind (ObjectPages::SelectionKind), or null;
  // the first of its pages for a sound.
  CDlgExten* PageFor(int kind);
  // The pages for a selection kind, in order: a sound's parameter and
  // play-mode pages, and for a 3D sound played in range the range page.
  std::vector<CDlgExten*> PagesFor(int kind);
  // The tab shows the pages of the kind (of the current selection).
  bool Show(int kind);
  bool ShowSelectionRollouts();
  // The first of these selection pages on the tab, or null.
  CDlgExten* Shown() const;

 private:
  CTabPage* m_pPage;
  ShowFunction m_Show;
  ObjectPageContext (*m_Context)();
  std::unique_ptr<CDlgLightPoint> m_pPoint;
  std::unique_ptr<CDlgSpotLight> m_pSpot;
  std::unique_ptr<CAreaLightParam> m_pArea;
  std::unique_ptr<CDlgModelParam> m_pModel;
  std::unique_ptr<CSoundParam> m_pSoundParam;
  std::unique_ptr<CSoundPlay> m_pSoundPlay;
  std::unique_ptr<CAddObjDlg> m_pAdd;
};
