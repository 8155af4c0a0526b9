// EGL back-end: desktop-GL contexts without a window, on Mesa's surfaceless
// platform when there is no X display.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <mutex>

#include "platform/GLPlatformContext.h"

namespace {

EGLDisplay OpenDisplay() {
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // The surfaceless platform needs no X server, so it is preferred even where
  // a display exists.
  if (HasExtensionWord(clientExts, "EGL_MESA_platform_surfaceless")) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr) {
      EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (d != EGL_NO_DISPLAY) return d;
    }
  }
  // Older loaders pick the platform from the environment only.
  if (std::getenv("DISPLAY") == nullptr) setenv("EGL_PLATFORM", "surfaceless", 0);
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The display is initialised once and never terminated: terminating it would
// end every context of the process made on it.
struct SharedDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

SharedDisplay& Display() {
  static SharedDisplay shared;
  static std::once_flag once;
  std::call_once(once, [] {
    shared.display = OpenDisplay();
    EGLint major = 0, minor = 0;
    if (shared.display == EGL_NO_DISPLAY || !eglInitialize(shared.display, &major, &minor)) {
      shared.display = EGL_NO_DISPLAY;
      shared.error = "eglInitialize failed";
    }
  });
  return shared;
}

EGLConfig ChooseConfig(EGLDisplay display, bool pbuffer) {
  const EGLint pbufferAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                   EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                   EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                   EGL_DEPTH_SIZE,   24,              EGL_NONE};
  // Surfaceless platforms may offer configs without pbuffer support.
  const EGLint anyAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (pbuffer && eglChooseConfig(display, pbufferAttribs, &config, 1, &count) && count > 0) return config;
  if (eglChooseConfig(display, anyAttribs, &config, 1, &count) && count > 0) return config;
  return nullptr;
}

class EglContext : public IPlatformGLContext {
 public:
  EglContext(EGLDisplay display, EGLContext context, EGLSurface surface)
      : m_display(display), m_context(context), m_surface(surface) {}
  ~EglContext() override {
    if (eglGetCurrentContext() == m_context) ReleaseCurrent();
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    eglDestroyContext(m_display, m_context);
  }

  bool MakeCurrent(const NativeWindow* window) override {
    if (window != nullptr) return false;  // no windows off-screen
    ReleaseOtherCurrent();
    const bool ok = eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
    NoteCurrent(ok);
    return ok;
  }
  bool SwapBuffers(const NativeWindow* window) override { return window == nullptr; }
  std::string WindowSystemExtensions() override {
    const char* exts = eglQueryString(m_display, EGL_EXTENSIONS);
    return exts ? exts : "";
  }
  const char* BackendName() const override { return "EGL"; }

 protected:
  void ReleaseCurrent() override { eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

 private:
  EGLDisplay m_display;
  EGLContext m_context;
  EGLSurface m_surface;
};

}  // namespace

std::unique_ptr<IPlatformGLContext> CreateOffscreenGLContext(int width, int height, std::string& error) {
  const SharedDisplay& shared = Display();
  if (shared.display == EGL_NO_DISPLAY) {
    error = shared.error;
    return nullptr;
  }
  if (width < 0 || height < 0 || (width == 0) != (height == 0)) {
    error = "an off-screen drawable of " + std::to_string(width) + " x " + std::to_string(height) + " is refused";
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "desktop OpenGL is not available through EGL";
    return nullptr;
  }
  const bool wantPbuffer = width > 0;
  EGLConfig config = ChooseConfig(shared.display, true);
  if (config == nullptr) {
    error = "no EGL config for desktop OpenGL";
    return nullptr;
  }
  // Past the config's limit a driver may clamp the pbuffer silently (Mesa
  // does): such a size is refused rather than handed out smaller.
  EGLint maxWidth = 0, maxHeight = 0;
  if (wantPbuffer && eglGetConfigAttrib(shared.display, config, EGL_MAX_PBUFFER_WIDTH, &maxWidth) &&
      eglGetConfigAttrib(shared.display, config, EGL_MAX_PBUFFER_HEIGHT, &maxHeight) &&
      maxWidth > 0 && maxHeight > 0 && (width > maxWidth || height > maxHeight)) {
    error = "an off-screen drawable of " + std::to_string(width) + " x " + std::to_string(height) +
            " is refused (at most " + std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + ")";
    return nullptr;
  }
  // No version requested: Mesa then gives its highest compatibility profile.
  EGLContext context = eglCreateContext(shared.display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) {
    error = "eglCreateContext failed";
    return nullptr;
  }
  const bool surfaceless =
      HasExtensionWord(eglQueryString(shared.display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  EGLSurface surface = EGL_NO_SURFACE;
  if (wantPbuffer || !surfaceless) {
    const EGLint attribs[] = {EGL_WIDTH, wantPbuffer ? width : 1, EGL_HEIGHT, wantPbuffer ? height : 1, EGL_NONE};
    surface = eglCreatePbufferSurface(shared.display, config, attribs);
  }
  if (surface == EGL_NO_SURFACE && !surfaceless) {
    eglDestroyContext(shared.display, context);
    error = "neither a surfaceless context nor a pbuffer is available";
    return nullptr;
  }
  auto result = std::make_unique<EglContext>(shared.display, context, surface);
  if (!result->MakeCurrent(nullptr)) {
    error = "eglMakeCurrent failed";
    return nullptr;
  }
  return result;
}
