// The bake logic's context and host in the running program: the application
// object's engine objects and choices, the main frame's panels, its progress
// window, the "Bake Prepare" dialog and the function pane. They live with the
// program's top so that the bake logic includes none of the windows.

#include "app/bake/BakeControl.h"

#include <wx/app.h>

#include "app/TirSoftApp.h"
#include "app/frame/MainFrame.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/pages/BakingModeDlg.h"
#include "app/pages/FunctionView.h"

namespace {

class CFrameBakeHost : public IBakeHost {
 public:
  void HidePanels() override {
    if (CMainFrame* frame = CMainFrame::getSingletonPtr()) frame->HidePanels(true);
  }
  // Without a frame (nothing to dock it in) the window stands on its own.
  HRESULT ShowComputeProcess(TirvaneEngineAPI::IBakeEngine* engine, TirvaneEngineAPI::IBakingProfile* profile,
                             bool autoClose, bool startNow) override {
    if (CMainFrame* frame = CMainFrame::getSingletonPtr())
      return frame->ShowComputeProcess(engine, profile, autoClose, startNow);
    CComputeProcessCtrl* window = CComputeProcessCtrl::getSingletonPtr();
    if (!window) window = new CComputeProcessCtrl(nullptr);
    window->Show();
    window->Move(110, 160);
    window->Raise();
    return window->StartJob(engine, profile, autoClose, startNow);
  }
  bool ShowBakePrepare(TirvaneEngineAPI::IBakeEngine* engine, BakingParam& param) override {
    CDlgBakingMode dialog(CMainFrame::getSingletonPtr(), engine, param);
    return dialog.ShowModal() == wxID_OK;
  }
  void TurnOffBakeRate() override {
    if (CFunctionView* pane = CFunctionView::getSingletonPtr()) pane->TurnOffBakeRate();
  }
};

}  // namespace

BakeContext CurrentBakeContext() {
  BakeContext context;
  auto* app = dynamic_cast<CTirSoftApp*>(wxApp::GetInstance());
  if (!app) return context;
  context.scene = app->GetScene();
  context.engine = app->GetBakeEngine();
  context.root = app->GetEngine();
  context.opera = app->GetOperaEngine();
  context.choices = {&app->FastProcessMode, &app->RenderingProfile, &app->InitProfile};
  return context;
}

IBakeHost& FrameBakeHost() {
  static CFrameBakeHost host;
  return host;
}
