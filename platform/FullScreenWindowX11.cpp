// The Xlib provider of the full-screen window, and the provider switch.

#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <vector>

#include "FullScreenWindow.h"

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class CX11FullScreenWindows : public IFullScreenWindows {
 public:
  ~CX11FullScreenWindows() override {
    while (!m_Windows.empty()) DestroyFullScreenWindow(m_Windows.back().native.get());
  }

  HWND CreateFullScreenWindow(HWND embedded, int width, int height) override {
    auto* display = embedded ? static_cast<Display*>(embedded->display) : nullptr;
    if (!display || !embedded->window || width <= 0 || height <= 0) return nullptr;
    // Errors (a window that is gone) are answered with null, not with the
    // default handler's end of the process.
    auto* previous = XSetErrorHandler(&IgnoreXError);
    XWindowAttributes attributes{};
    XSetWindowAttributes set{};
    Window window = 0;
    if (XGetWindowAttributes(display, embedded->window, &attributes)) {
      set.override_redirect = True;
      set.background_pixel = BlackPixel(display, XScreenNumberOfScreen(attributes.screen));
      set.border_pixel = 0;
      set.colormap = XCreateColormap(display, attributes.root, attributes.visual, AllocNone);
      window = XCreateWindow(display, attributes.root, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, attributes.depth, InputOutput, attributes.visual,
                             CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap, &set);
      if (window) XMapRaised(display, window);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!window) {
      if (set.colormap) XFreeColormap(display, set.colormap);
      return nullptr;
    }
    m_Windows.push_back({std::make_unique<NativeWindow>(NativeWindow{display, window}), set.colormap});
    return m_Windows.back().native.get();
  }

  void DestroyFullScreenWindow(HWND window) override {
    for (auto it = m_Windows.begin(); it != m_Windows.end(); ++it) {
      if (it->native.get() != window) continue;
      auto* display = static_cast<Display*>(window->display);
      auto* previous = XSetErrorHandler(&IgnoreXError);
      XDestroyWindow(display, window->window);
      XFreeColormap(display, it->colormap);
      XSync(display, False);
      XSetErrorHandler(previous);
      m_Windows.erase(it);
      return;
    }
  }

 private:
  struct Made {
    std::unique_ptr<NativeWindow> native;
    Colormap colormap;
  };
  std::vector<Made> m_Windows;
};

std::atomic<IFullScreenWindows*> g_provider{nullptr};

}  // namespace

std::unique_ptr<IFullScreenWindows> CreateX11FullScreenWindows() { return std::make_unique<CX11FullScreenWindows>(); }

IFullScreenWindows* SetFullScreenWindows(IFullScreenWindows* provider) { return g_provider.exchange(provider); }

IFullScreenWindows& GetFullScreenWindows() {
  if (IFullScreenWindows* p = g_provider.load()) return *p;
  static const std::unique_ptr<IFullScreenWindows> fallback = CreateX11FullScreenWindows();
  return *fallback;
}
