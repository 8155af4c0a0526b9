#pragma once
// The bake progress window: a modeless dialog owned by the main frame that
// runs the bake in slices inside the main loop, shows its progress and lets
// the user pause, continue and stop it.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include "platform/WinTypes.h"

class IBakeEngine;
class IBakingProfile;

class CComputeProcessCtrl : public wxDialog {
 public:
  explicit CComputeProcessCtrl(wxWindow* owner);
  ~CComputeProcessCtrl() override;

  // Starts watching (and, with startNow, running) a bake of engine with
  // profile; autoClose closes the window when the bake ends.
  HRESULT StartJob(IBakeEngine* engine, IBakingProfile* profile, bool autoClose, bool startNow);
};
