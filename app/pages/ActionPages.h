#pragma once
// The roll-outs of the Actions tab: the track editor ("Track Animation"),
// the animation list of a track that plays only in chosen key-frame
// animations ("Accepted Ani", shown under the editor while the track's
// play condition is "Specific") and the wind sway page ("Dynamic
// Property"). The pages write through the undoable edits of ActionPageLogic
// and load their controls when the scene tells of a new selection, of
// changed tracks or of undo and redo.
//
// The button and box handlers are public so that tests can call them the
// way the controls do. Threads: the UI thread.

#include <wx/timer.h>

#include <array>
#include <string>
#include <vector>

#include "app/pages/ActionPageLogic.h"
#include "app/pages/TabPage.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;

class CDlgAssignedAniList : public CDlgExten {
 public:
  explicit CDlgAssignedAniList(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 144; }
  void OnSceneNotify(int flags) override;

  // The boxes take the names of the scene's first three animations and
  // are ticked for the names the selected track lists.
  void RefreshNames();
  // The track's list becomes the names of the ticked boxes, in box order.
  void ApplyChecks();
  wxCheckBox* Box(int i) const { return m_pBoxes.at(size_t(i)); }
  static constexpr const char* kNoAnimation = "未添加动画";

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Accepted Ani"; }

 private:
  void EnableBoxes(bool on);
  ObjectPageContext (*m_Context)();
  std::array<wxCheckBox*, 3> m_pBoxes{};
};

class CTrackEditDlg : public CDlgExten {
 public:
  // assigned: the animation list shown under the editor for "Specific".
  CTrackEditDlg(CTabPage* page, CDlgAssignedAniList& assigned, ObjectPageContext (*context)() = CurrentObjectContext);
  ~CTrackEditDlg() override;
  UINT GetDialogID() const override { return 142; }
  void OnSceneNotify(int flags) override;

  void Refresh();
  void OnAuto();
  void OnSpecific();
  void OnLoop();
  void OnPlay();
  void OnAddPoint();
  void OnDeletePoint();
  void OnBack();
  void OnForward();
  // The trackbar moved: the track takes its speed (after a drag, one
  // change from the speed where the drag began).
  void ApplySpeedSlider();
  // The trackbar's thumb dragged: the track takes the speed unrecorded.
  void DragSpeedSlider();
  // Enter in the speed box: the track takes the typed speed.
  void ApplySpeedEdit();
  // One step of playback (the timer's tick).
  void OnTimer();

  bool Playing() const { return m_Timer.IsRunning(); }
  bool AutoFlag() const { return m_bAuto; }
  wxSlider* SpeedSlider() const { return m_pSpeed; }
  wxTextCtrl* SpeedEdit() const { return m_pSpeedEdit; }
  wxButton* Button(const char* name) const;
  wxCheckBox* LoopBox() const { return m_pLoop; }
  wxRadioButton* AutoButton() const { return m_pAuto; }
  wxRadioButton* SpecificButton() const { return m_pSpecific; }
  CDlgAssignedAniList& AssignedList() { return m_Assigned; }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Track Animation"; }

 private:
  void EnableControls(bool on);
  void ApplyPlayFlags();
  void StopPlaying();
  void AfterEdit();
  // A control's work runs after its event: it may rebuild the tab's pages.
  void Later(void (CTrackEditDlg::*handler)());

  CDlgAssignedAniList& m_Assigned;
  ObjectPageContext (*m_Context)();
  bool m_bAuto = true;
  bool m_bLoading = false;
  float m_fSpeed = 0.0f;
  // A drag of the speed trackbar under way: its track and its speed before.
  ANITRACK::CAniTrack* m_pDragTrack = nullptr;
  float m_fDragStart = 0.0f;
  wxTimer m_Timer;
  wxSlider* m_pSpeed = nullptr;
  wxTextCtrl* m_pSpeedEdit = nullptr;
  wxButton *m_pBack = nullptr, *m_pPlay = nullptr, *m_pForward = nullptr, *m_pAdd = nullptr, *m_pDelete = nullptr;
  wxRadioButton *m_pAuto = nullptr, *m_pSpecific = nullptr;
  wxCheckBox* m_pLoop = nullptr;
};

class CDlgDynamicParameter : public CDlgExten {
 public:
  explicit CDlgDynamicParameter(CTabPage* page, ObjectPageContext (*context)() = CurrentObjectContext);
  UINT GetDialogID() const override { return 145; }
  void OnSceneNotify(int flags) override;

  void Refresh();
  void OnEnable();
  // The trackbar moved (after a drag: one change from where it began).
  void ApplySlider();
  // The trackbar's thumb dragged: the hardness written unrecorded.
  void DragSlider();
  void ApplyEdit();
  wxCheckBox* EnableBox() const { return m_pEnable; }
  wxSlider* HardnessSlider() const { return m_pSlider; }
  wxTextCtrl* HardnessEdit() const { return m_pEdit; }

 protected:
  void BuildControls(wxPanel* window) override;
  void ForgetControls() override;
  std::string Title() const override { return "Dynamic Property"; }

 private:
  // The selected node's state (null without one); "Enable" is enabled
  // exactly while a node is selected.
  ShaderAniState* GetSelectedAniState();
  ObjectPageContext (*m_Context)();
  bool m_bLoading = false;
  // A drag of the trackbar under way: its state and its hardness before.
  ShaderAniState* m_pDragState = nullptr;
  float m_fDragStart = 0.0f;
  wxSlider* m_pSlider = nullptr;
  wxCheckBox* m_pEnable = nullptr;
  wxTextCtrl* m_pEdit = nullptr;
};
