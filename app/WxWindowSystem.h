#pragma once
// The window-system queries of the engine (cursor, window rectangles,
// capture) answered on the toolkit's own display connection: the pointer and
// the desktop through wx, the windows through the Xlib provider (which asks
// each window's own connection). The program installs it for its lifetime,
// so the engine opens no X connection of its own.
//
// Threads: the UI thread.

#include <memory>

#include "platform/WindowSystem.h"

class CWxWindowSystem : public IWindowSystem {
 public:
  CWxWindowSystem();
  ~CWxWindowSystem() override;

  bool GetCursorPos(POINT* point) override;
  bool SetCursorPos(int x, int y) override;
  bool GetClientRect(HWND window, RECT* rect) override;
  bool GetWindowRect(HWND window, RECT* rect) override;
  bool ScreenToClient(HWND window, POINT* point) override;
  bool GetDesktopRect(RECT* rect) override;
  HWND SetCapture(HWND window) override;
  bool ReleaseCapture() override;
  HWND GetCapture() override;

 private:
  std::unique_ptr<IWindowSystem> m_Windows;  // window queries only
};
