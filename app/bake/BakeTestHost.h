#pragma once
// A bake host for the bake tests: records what the bake logic asked of the
// windows and answers "Bake Prepare" as the test says.

#include <wx/button.h>

#include <string>
#include <vector>

#include "app/TirSoftApp.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/BakeControl.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/frame/MainFrame.h"

class CTestBakeHost : public IBakeHost {
 public:
  void HidePanels() override { calls.push_back("HidePanels"); }
  HRESULT ShowComputeProcess(TirvaneEngineAPI::IBakeEngine*, TirvaneEngineAPI::IBakingProfile*, bool autoClose,
                             bool startNow) override {
    calls.push_back(std::string("ShowComputeProcess") + (autoClose ? " auto" : "") + (startNow ? " now" : ""));
    return 0;
  }
  bool ShowBakePrepare(TirvaneEngineAPI::IBakeEngine*, BakingParam&) override {
    calls.push_back("ShowBakePrepare");
    return prepareOk;
  }
  void TurnOffBakeRate() override { calls.push_back("TurnOffBakeRate"); }

  bool prepareOk = true;
  std::vector<std::string> calls;
};

// The program's own windows, with "Bake Prepare" answered OK as a user
// would: a scripted bake through the real progress window.
class CScriptedBakeHost : public IBakeHost {
 public:
  void HidePanels() override { FrameBakeHost().HidePanels(); }
  HRESULT ShowComputeProcess(TirvaneEngineAPI::IBakeEngine* engine, TirvaneEngineAPI::IBakingProfile* profile,
                             bool autoClose, bool startNow) override {
    return FrameBakeHost().ShowComputeProcess(engine, profile, autoClose, startNow);
  }
  bool ShowBakePrepare(TirvaneEngineAPI::IBakeEngine*, BakingParam&) override { return true; }
  void TurnOffBakeRate() override { FrameBakeHost().TurnOffBakeRate(); }
};

// The frame's "Bake" of the program's scene in a bake mode at an accuracy
// command, "Bake Prepare" answered OK: true when the progress window shows
// the active job.
inline bool StartProgramBake(CTirSoftApp& app, CMainFrame& frame, int mode, UINT accuracy) {
  app.FastProcessMode = mode;
  CScriptedBakeHost host;
  if (RunBakeSequence(CurrentBakeContext(), host, accuracy) != BakeCommandResult::kStarted) return false;
  CComputeProcessCtrl* progress = frame.GetComputeProcess();
  return progress && progress->IsShown() && progress->Job().Active();
}

// The progress window's button of the label, or null.
inline wxButton* ProgressWindowButton(CMainFrame& frame, const wxString& label) {
  for (wxWindow* child : frame.GetComputeProcess()->GetChildren()) {
    auto* button = dynamic_cast<wxButton*>(child);
    if (button && button->GetLabel() == label) return button;
  }
  return nullptr;
}
