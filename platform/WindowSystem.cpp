#include "WindowSystem.h"

#include <atomic>

namespace {
std::atomic<IWindowSystem*> g_provider{nullptr};
}  // namespace

IWindowSystem* SetWindowSystem(IWindowSystem* provider) { return g_provider.exchange(provider); }

IWindowSystem& GetWindowSystem() {
  IWindowSystem* p = g_provider.load();
  return p ? *p : X11WindowSystem();
}

BOOL GetCursorPos(POINT* point) { return point && GetWindowSystem().GetCursorPos(point); }
BOOL SetCursorPos(int x, int y) { return GetWindowSystem().SetCursorPos(x, y); }
BOOL GetClientRect(HWND window, RECT* rect) { return window && rect && GetWindowSystem().GetClientRect(window, rect); }
BOOL GetWindowRect(HWND window, RECT* rect) { return window && rect && GetWindowSystem().GetWindowRect(window, rect); }
BOOL ScreenToClient(HWND window, POINT* point) {
  return window && point && GetWindowSystem().ScreenToClient(window, point);
}
BOOL GetDesktopRect(RECT* rect) { return rect && GetWindowSystem().GetDesktopRect(rect); }
HWND SetCapture(HWND window) { return GetWindowSystem().SetCapture(window); }
BOOL ReleaseCapture() { return GetWindowSystem().ReleaseCapture(); }
HWND GetCapture() { return GetWindowSystem().GetCapture(); }

bool IsSameWindow(HWND a, HWND b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->display == b->display && a->window == b->window;
}
