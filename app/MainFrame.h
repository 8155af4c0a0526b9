#pragma once
// The main window: the 3D view filling the client area, the status bar and
// the auto-save timer. The ribbon, the panes and the frame's commands are
// added around this later; HidePanels and RestorePanels are the points where
// the panes are hidden during start-up and long jobs.
//
// Threads: the UI thread.

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>

#include "app/StatusBarMan.h"
#include "foundation/Observer.h"
#include "foundation/Singleton.h"
#include "platform/WinTypes.h"

class CTirSoftView;

class CMainFrame : public wxFrame, public CObserver, public Singleton<CMainFrame> {
 public:
  CMainFrame();
  ~CMainFrame() override;

  CTirSoftView* GetView() const { return m_pView; }
  // The top-level window as the engine knows it (null before it is shown).
  HWND GetEngineWindow();

  // (Re)starts the auto-save timer with the interval in milliseconds.
  void ArmAutoSaveTimer(int milliseconds);
  bool IsAutoSaveArmed() const { return m_AutoSave.IsRunning(); }
  int GetAutoSaveInterval() const { return m_AutoSave.GetInterval(); }
  // What the auto-save timer runs.
  void SetAutoSaveHandler(std::function<void()> handler) { m_AutoSaveHandler = std::move(handler); }
  // Runs the timer's work once, as when it fires.
  void OnAutoSaveTimer();

  void HidePanels();
  void RestorePanels();

  void OnChange(DWORD flags) override;

 private:
  ref_pointer<CStatusBarMan> m_StatusBar;  // the frame's status bar, for the frame's life
  CTirSoftView* m_pView = nullptr;
  wxTimer m_AutoSave;
  std::function<void()> m_AutoSaveHandler;
  NativeWindow m_Native;
};
