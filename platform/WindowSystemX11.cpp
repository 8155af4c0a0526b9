// The Xlib provider of the window-system queries. Window queries go to the
// display connection the window came with; the cursor and the desktop are
// asked on a connection of our own, opened on first use.

#include <X11/Xlib.h>

#include <memory>

#include "WindowSystem.h"

namespace {

// Catches the X errors of one query (a window id that is gone) instead of
// letting Xlib end the process; restores the previous handler.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display) : m_display(display) {
    s_error = 0;
    m_previous = XSetErrorHandler(&XErrorTrap::Handler);
  }
  ~XErrorTrap() { XSetErrorHandler(m_previous); }
  // Flushes the requests and tells whether any of them failed.
  bool Failed() {
    XSync(m_display, False);
    return s_error != 0;
  }

 private:
  static int Handler(Display*, XErrorEvent* event) {
    s_error = event->error_code;
    return 0;
  }
  static inline int s_error = 0;
  Display* m_display;
  int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

Display* WindowDisplay(HWND window) { return window ? static_cast<Display*>(window->display) : nullptr; }

class CX11WindowSystem : public IWindowSystem {
 public:
  ~CX11WindowSystem() override {
    if (m_own) XCloseDisplay(m_own);
  }

  bool GetCursorPos(POINT* point) override {
    Display* d = OwnDisplay();
    if (!d) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    point->x = rx;
    point->y = ry;
    return true;
  }

  bool SetCursorPos(int x, int y) override {
    Display* d = OwnDisplay();
    if (!d) return false;
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XFlush(d);
    return true;
  }

  bool GetClientRect(HWND window, RECT* rect) override {
    int x = 0, y = 0, w = 0, h = 0;
    if (!Geometry(window, x, y, w, h)) return false;
    *rect = RECT{0, 0, w, h};
    return true;
  }

  bool GetWindowRect(HWND window, RECT* rect) override {
    int x = 0, y = 0, w = 0, h = 0;
    if (!Geometry(window, x, y, w, h)) return false;
    *rect = RECT{x, y, x + w, y + h};
    return true;
  }

  bool ScreenToClient(HWND window, POINT* point) override {
    int x = 0, y = 0, w = 0, h = 0;
    if (!Geometry(window, x, y, w, h)) return false;
    point->x -= x;
    point->y -= y;
    return true;
  }

  bool GetDesktopRect(RECT* rect) override {
    Display* d = OwnDisplay();
    if (!d) return false;
    const int screen = DefaultScreen(d);
    *rect = RECT{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
    return true;
  }

  HWND SetCapture(HWND window) override {
    HWND previous = m_capture;
    m_capture = window;
    return previous;
  }
  bool ReleaseCapture() override {
    m_capture = nullptr;
    return true;
  }
  HWND GetCapture() override { return m_capture; }

 private:
  // Opened on first use, and again at a later call while no display could
  // be opened.
  Display* OwnDisplay() {
    if (!m_own) m_own = XOpenDisplay(nullptr);
    return m_own;
  }

  // The window's origin on the screen and its size.
  static bool Geometry(HWND window, int& x, int& y, int& w, int& h) {
    Display* d = WindowDisplay(window);
    if (!d || !window->window) return false;
    XErrorTrap trap(d);
    XWindowAttributes attributes{};
    Window child = 0;
    const bool ok = XGetWindowAttributes(d, window->window, &attributes) &&
                    XTranslateCoordinates(d, window->window, attributes.root, 0, 0, &x, &y, &child);
    if (trap.Failed() || !ok) return false;
    w = attributes.width;
    h = attributes.height;
    return true;
  }

  Display* m_own = nullptr;
  HWND m_capture = nullptr;
};

}  // namespace

std::unique_ptr<IWindowSystem> CreateX11WindowSystem() { return std::make_unique<CX11WindowSystem>(); }

IWindowSystem& X11WindowSystem() {
  // Never destroyed: at the process end the X server may be gone already
  // (a test's private server), and closing the connection then would sync
  // with it, upon which Xlib (or the toolkit's handler) ends the process
  // with a failure. The process end closes the connection.
  static IWindowSystem* const provider = CreateX11WindowSystem().release();
  return *provider;
}
