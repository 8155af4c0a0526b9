#pragma once
// The viewer program: starts in a fixed order (interface language, window,
// engine, viewer, first document, the scene or package named on the command
// line), then runs the loop as wx event handling: input of the 3D view goes
// to the program's routing before wx sees it, and each idle turn draws one
// frame. The loop keeps turning only while something moves; otherwise wx
// waits for the next event and the viewer uses no processor time.
//
// Threads: the UI thread.

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "viewer/VantorFrame.h"
#include "viewer/VantorProgram.h"

class CWxWindowSystem;
class CWxFullScreenWindows;
class CTirSoftView;

namespace vantor {

// Exit status of a start-up without an engine or a viewer.
constexpr int kStartFailedExitCode = 1;

class CVantorApp : public wxApp {
 public:
  CVantorApp();
  ~CVantorApp() override;

  // The command line as the process got it (bytes, not converted by the
  // toolkit); without it OnInit takes the toolkit's arguments.
  void SetCommandLine(std::vector<std::string> args) { m_Args = std::move(args); }
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;
  int FilterEvent(wxEvent& event) override;

  CViewerProgram* Program() { return m_Program.get(); }
  CViewerFrame* Frame() { return m_pFrame; }
  // True once the engine, the viewer and the first document exist.
  bool IsStarted() const { return m_bStarted; }
  // One idle turn (tests call it directly); true while the loop should keep
  // turning.
  bool RunTurn();

 private:
  void StartEngine();
  void OnIdle(wxIdleEvent& event);
  void OnFrameClose();
  bool RouteInput(wxEvent& event);
  // The view that shows the scene: the full-screen one while it exists.
  CTirSoftView* ActiveView();
  void ReportReady();

  std::vector<std::string> m_Args;
  CViewerFrame* m_pFrame = nullptr;  // owned by wx
  std::unique_ptr<CViewerProgram> m_Program;
  std::unique_ptr<CWxWindowSystem> m_WindowSystem;
  std::unique_ptr<CWxFullScreenWindows> m_FullScreen;
  NativeWindow m_OtherWindow;  // stands for every window but the view
  bool m_bStarted = false;
  bool m_bClosing = false;
  bool m_bReadyReported = false;
  int m_nExitCode = 0;
};

}  // namespace vantor

wxDECLARE_APP(vantor::CVantorApp);
