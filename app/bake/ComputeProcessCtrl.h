#pragma once
// The bake progress window: a modeless dialog owned by the main frame that
// runs the bake in slices inside the main loop, shows its progress and lets
// the user pause, continue and stop it. The job's logic is CBakeJob; this
// window holds its widgets and its messages.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include "app/core/MainLoop.h"
#include "app/bake/BakeJob.h"
#include "foundation/core/Observer.h"
#include "foundation/core/Singleton.h"
#include "platform/WinTypes.h"

class wxButton;
class wxCheckBox;
class wxGauge;
class wxSlider;
class wxStaticText;

namespace TirvaneEngineAPI {
class IBakeEngine;
class IBakingProfile;
}  // namespace TirvaneEngineAPI
using TirvaneEngineAPI::IBakeEngine;
using TirvaneEngineAPI::IBakingProfile;

class CComputeProcessCtrl : public wxDialog,
                            public Singleton<CComputeProcessCtrl>,
                            public CObserver,
                            public IBakeLoopStep {
 public:
  // clock: seconds of a monotonic clock (default: timeGetTime() x 0.001).
  explicit CComputeProcessCtrl(wxWindow* owner, CBakeJob::Clock clock = {});
  ~CComputeProcessCtrl() override;

  // Starts watching (and, with startNow, running) a bake of engine with
  // profile; autoClose closes the window when the bake ends.
  HRESULT StartJob(IBakeEngine* engine, IBakingProfile* profile, bool autoClose, bool startNow);

  // IBakeLoopStep.
  bool JobActive() const override { return m_Job.Active(); }
  bool PreviewEnabled() const override { return m_Job.UpdateEnabled(); }
  void PollJob() override;
  void RefreshPreview() override;
  unsigned ResultsShown() const override { return m_Job.ResultsShown(); }

  void OnBnClickedStart();
  void OnBnClickedPause();
  void OnBnClickedClose();
  void OnBnClickedUpdate();
  // The window's close box: always asks before the job is dropped.
  void OnCloseWindow(wxCloseEvent& event);
  void OnChange(DWORD flags) override;
  // The document is about to release engine, having stopped it: a job bound
  // to it ends without calling it again, and the window forgets it and hides.
  void ReleaseEngine(IBakeEngine* engine);

  CBakeJob& Job() { return m_Job; }
  wxSlider* Balance() const { return m_pBalance; }
  wxButton* PauseButton() const { return m_pPause; }
  wxCheckBox* UpdateBox() const { return m_pUpdate; }
  wxStaticText* ProcessLabel() const { return m_pProcess; }
  wxStaticText* ElapsedLabel() const { return m_pElapsed; }
  wxGauge* Progress() const { return m_pProgress; }

 private:
  void UpdateStatus();
  // Back to hidden and inactive: panels and ribbon restored.
  void LeaveBake();
  bool ConfirmDrop();

  CBakeJob m_Job;
  bool m_bNoticeUp = false;  // the ray tree's notice is on the screen
  bool m_bEndHeld = false;   // the bake ended while it was: told once it is answered
  wxButton* m_pPause = nullptr;
  wxCheckBox* m_pUpdate = nullptr;
  wxSlider* m_pBalance = nullptr;
  wxStaticText* m_pProcess = nullptr;
  wxStaticText* m_pElapsed = nullptr;
  wxGauge* m_pProgress = nullptr;
};
