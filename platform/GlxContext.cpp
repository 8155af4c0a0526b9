// GLX back-end: a GL context on the X11 window of the program's GL canvas.
//
// The window's visual is fixed when the program creates the window, so the
// pixel-format step checks that visual instead of choosing one. X errors
// raised by the checks are trapped (the default handler would end the
// process) and reported as values.

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

#include "platform/GLPlatformContext.h"

namespace {

// Catches the X errors of one request sequence. The X error handler is
// process-wide, so traps do not overlap.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display) : m_display(display), m_lock(Mutex()) {
    s_error = 0;
    m_previous = XSetErrorHandler(&XErrorTrap::Handler);
  }
  ~XErrorTrap() { XSetErrorHandler(m_previous); }
  // Waits for the requests so far and returns the first error code (0: none).
  int Sync() {
    XSync(m_display, False);
    return s_error;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static int Handler(Display*, XErrorEvent* event) {
    if (s_error == 0) s_error = event->error_code;
    return 0;
  }

  Display* m_display;
  std::lock_guard<std::mutex> m_lock;
  int (*m_previous)(Display*, XErrorEvent*) = nullptr;
  static inline int s_error = 0;
};

struct VisualInfoDeleter {
  void operator()(XVisualInfo* v) const { XFree(v); }
};
using VisualInfoPtr = std::unique_ptr<XVisualInfo, VisualInfoDeleter>;

Display* DisplayOf(const NativeWindow& window) { return static_cast<Display*>(window.display); }

// The window's visual and size; null with *xError set when the window cannot
// be queried.
VisualInfoPtr WindowVisual(const NativeWindow& window, int* width, int* height, int* xError) {
  *xError = 0;
  Display* display = DisplayOf(window);
  if (display == nullptr || window.window == 0) return nullptr;
  XWindowAttributes attrs{};
  {
    XErrorTrap trap(display);
    const Status ok = XGetWindowAttributes(display, window.window, &attrs);
    *xError = trap.Sync();
    if (!ok || *xError != 0) return nullptr;
  }
  *width = attrs.width;
  *height = attrs.height;
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attrs.visual);
  wanted.screen = XScreenNumberOfScreen(attrs.screen);
  int count = 0;
  return VisualInfoPtr(XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count));
}

bool VisualSuitsGL(Display* display, XVisualInfo* visual) {
  auto get = [&](int attribute) {
    int value = 0;
    return glXGetConfig(display, visual, attribute, &value) == 0 ? value : 0;
  };
  return get(GLX_USE_GL) && get(GLX_RGBA) && get(GLX_DOUBLEBUFFER) && get(GLX_RED_SIZE) >= 8 &&
         get(GLX_GREEN_SIZE) >= 8 && get(GLX_BLUE_SIZE) >= 8;
}

class GlxContext : public IPlatformGLContext {
 public:
  GlxContext(Display* display, GLXDrawable drawable, GLXContext context)
      : m_display(display), m_drawable(drawable), m_context(context) {}
  ~GlxContext() override {
    if (glXGetCurrentContext() == m_context) ReleaseCurrent();
    glXDestroyContext(m_display, m_context);
  }

  bool MakeCurrent(const NativeWindow* window) override {
    GLXDrawable target = m_drawable;
    if (window != nullptr) {
      if (DisplayOf(*window) != m_display || window->window == 0) return false;
      target = window->window;
    }
    ReleaseOtherCurrent();
    XErrorTrap trap(m_display);
    const bool ok = glXMakeCurrent(m_display, target, m_context) && trap.Sync() == 0;
    NoteCurrent(ok);
    return ok;
  }
  // A window destroyed under the context raises an X error, returned here as
  // false instead of reaching the process-ending default handler.
  bool SwapBuffers(const NativeWindow* window) override {
    if (window != nullptr && DisplayOf(*window) != m_display) return false;
    XErrorTrap trap(m_display);
    glXSwapBuffers(m_display, window ? window->window : m_drawable);
    return trap.Sync() == 0;
  }
  std::string WindowSystemExtensions() override {
    const char* exts = glXQueryExtensionsString(m_display, DefaultScreen(m_display));
    return exts ? exts : "";
  }
  const char* BackendName() const override { return "GLX"; }

 protected:
  void ReleaseCurrent() override { glXMakeCurrent(m_display, None, nullptr); }

 private:
  Display* m_display;
  GLXDrawable m_drawable;
  GLXContext m_context;
};

}  // namespace

WindowPixelFormat CheckWindowPixelFormat(const NativeWindow& window, int* xError) {
  int width = 0, height = 0, error = 0;
  VisualInfoPtr visual = WindowVisual(window, &width, &height, &error);
  if (xError) *xError = error;
  if (DisplayOf(window) == nullptr || window.window == 0 || error != 0) return WindowPixelFormat::kWindowUnusable;
  if (!visual || !VisualSuitsGL(DisplayOf(window), visual.get())) return WindowPixelFormat::kNoGLFormat;
  return WindowPixelFormat::kUsable;
}

std::unique_ptr<IPlatformGLContext> CreateWindowGLContext(const NativeWindow& window, std::string& error) {
  int width = 0, height = 0, xError = 0;
  VisualInfoPtr visual = WindowVisual(window, &width, &height, &xError);
  Display* display = DisplayOf(window);
  if (display == nullptr || window.window == 0 || xError != 0) {
    error = "the window cannot be used (X error " + std::to_string(xError) + ")";
    return nullptr;
  }
  if (!visual || !VisualSuitsGL(display, visual.get())) {
    error = "the window's visual has no RGBA double-buffered GL format";
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    error = "a window of " + std::to_string(width) + " x " + std::to_string(height) + " is refused";
    return nullptr;
  }
  GLXContext context = nullptr;
  {
    XErrorTrap trap(display);
    context = glXCreateContext(display, visual.get(), nullptr, True);
    if (trap.Sync() != 0 && context != nullptr) {
      glXDestroyContext(display, context);
      context = nullptr;
    }
  }
  if (context == nullptr) {
    error = "glXCreateContext failed";
    return nullptr;
  }
  auto result = std::make_unique<GlxContext>(display, window.window, context);
  if (!result->MakeCurrent(nullptr)) {
    error = "glXMakeCurrent failed";
    return nullptr;
  }
  return result;
}
