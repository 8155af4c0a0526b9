#include "app/WxWindowSystem.h"

#include <X11/Xlib.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>

CWxWindowSystem::CWxWindowSystem() : m_Windows(CreateX11WindowSystem()) {}

CWxWindowSystem::~CWxWindowSystem() = default;

bool CWxWindowSystem::GetCursorPos(POINT* point) {
  int x = 0, y = 0;
  wxGetMousePosition(&x, &y);
  point->x = x;
  point->y = y;
  return true;
}

bool CWxWindowSystem::SetCursorPos(int x, int y) {
  auto* display = static_cast<Display*>(wxGetDisplay());
  if (!display) return false;
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XFlush(display);
  return true;
}

bool CWxWindowSystem::GetClientRect(HWND window, RECT* rect) { return m_Windows->GetClientRect(window, rect); }

bool CWxWindowSystem::GetWindowRect(HWND window, RECT* rect) { return m_Windows->GetWindowRect(window, rect); }

bool CWxWindowSystem::ScreenToClient(HWND window, POINT* point) { return m_Windows->ScreenToClient(window, point); }

bool CWxWindowSystem::GetDesktopRect(RECT* rect) {
  const wxSize size = wxGetDisplaySize();
  rect->left = 0;
  rect->top = 0;
  rect->right = size.x;
  rect->bottom = size.y;
  return true;
}

HWND CWxWindowSystem::SetCapture(HWND window) { return m_Windows->SetCapture(window); }

bool CWxWindowSystem::ReleaseCapture() { return m_Windows->ReleaseCapture(); }

HWND CWxWindowSystem::GetCapture() { return m_Windows->GetCapture(); }
