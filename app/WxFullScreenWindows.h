#pragma once
// The programs' full-screen window: a frameless top-level window above the
// others at the screen's top-left corner, filled by a 3D view of the same
// pixel format as the embedded one. Its input reaches the program like the
// embedded view's (the program asks for the view while it exists), and a
// close from the desktop asks the program to leave full screen instead.
// The program installs it for its lifetime.
//
// Threads: the UI thread.

#include <functional>

#include "platform/FullScreenWindow.h"

class wxFrame;
class wxWindow;
class CTirSoftView;

class CWxFullScreenWindows : public IFullScreenWindows {
 public:
  // parent: the program's main window (the full-screen window is its child
  // and goes with it). configure: called with each new view (presenter,
  // cursors, focus handling). leave: a close of the window from outside.
  CWxFullScreenWindows(wxWindow* parent, std::function<void(CTirSoftView&)> configure,
                       std::function<void()> leave);
  ~CWxFullScreenWindows() override;
  CWxFullScreenWindows(const CWxFullScreenWindows&) = delete;
  CWxFullScreenWindows& operator=(const CWxFullScreenWindows&) = delete;

  HWND CreateFullScreenWindow(HWND embedded, int width, int height) override;
  void DestroyFullScreenWindow(HWND window) override;

  // The full-screen view and its window, null while there is none.
  CTirSoftView* GetView() { return m_pView; }
  wxFrame* GetFrame() { return m_pFrame; }

  // The frame title (the desktop's window lists show it).
  static constexpr const char* kTitle = "Full Screen";

 private:
  void Forget();

  wxWindow* m_pParent;
  std::function<void(CTirSoftView&)> m_Configure;
  std::function<void()> m_Leave;
  wxFrame* m_pFrame = nullptr;       // owned by wx
  CTirSoftView* m_pView = nullptr;   // owned by the frame
  HWND m_hWindow = nullptr;          // the view's handle, kept by the view
  IFullScreenWindows* m_pPrevious = nullptr;
};
