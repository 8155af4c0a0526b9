#pragma once
// The window-system queries of the engine's input handling: the cursor, the
// rectangles of a native window, mouse capture and the desktop, under the
// names the input code calls them by.
//
// Every call goes to one provider. The default provider asks the X server of
// the window (Xlib); a program may install its toolkit's provider, and tests
// install a scripted one. A query that cannot be answered (no display, a
// window that is gone) returns false and leaves its output as it was.
//
// Threads: the UI thread.

#include <memory>

#include "WinTypes.h"

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;
  // Cursor position in screen coordinates.
  virtual bool GetCursorPos(POINT* point) = 0;
  virtual bool SetCursorPos(int x, int y) = 0;
  // (0, 0, width, height) of the window's drawing area.
  virtual bool GetClientRect(HWND window, RECT* rect) = 0;
  // The window's drawing area in screen coordinates.
  virtual bool GetWindowRect(HWND window, RECT* rect) = 0;
  // A screen point made relative to the window's drawing area.
  virtual bool ScreenToClient(HWND window, POINT* point) = 0;
  // The whole desktop in screen coordinates.
  virtual bool GetDesktopRect(RECT* rect) = 0;
  // Routes the mouse to the window until ReleaseCapture; returns the window
  // that had the capture before (null when none).
  virtual HWND SetCapture(HWND window) = 0;
  virtual bool ReleaseCapture() = 0;
  // The window that has the capture, null when none.
  virtual HWND GetCapture() = 0;
};

// Installs a provider (not owned; it must outlive its use); null restores
// the default. Returns the provider that was installed before.
IWindowSystem* SetWindowSystem(IWindowSystem* provider);
IWindowSystem& GetWindowSystem();

// The Xlib provider (the default one is shared by the process). Cursor and
// desktop queries go to a display connection of its own, opened from
// $DISPLAY on first use and closed with the provider; answers are false
// while there is no X display. The capture is only recorded, since the X
// server routes the pointer to the window that took a button press by
// itself.
IWindowSystem& X11WindowSystem();
std::unique_ptr<IWindowSystem> CreateX11WindowSystem();

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL GetDesktopRect(RECT* rect);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// True when both handles name the same native window (or both are null).
bool IsSameWindow(HWND a, HWND b);

// A point inside a rectangle: left and top count, right and bottom do not.
inline bool PtInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
