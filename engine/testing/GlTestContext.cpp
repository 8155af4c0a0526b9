#include "GlTestContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace testing_support {
namespace {

// GLEW on this platform is built for GLX; without an X display its glewInit
// loads the GL entry points and then fails on the GLX part with this code.
constexpr GLenum kGlewNoGlxDisplay = 4;

struct EglState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  std::string error;
};

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t len = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + len, name)) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[len] == ' ' || p[len] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

EGLDisplay OpenDisplay() {
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (HasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr) {
      EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (d != EGL_NO_DISPLAY) return d;
    }
  }
  // Older loaders pick the platform from the environment only.
  if (std::getenv("DISPLAY") == nullptr) setenv("EGL_PLATFORM", "surfaceless", 0);
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

bool CreateContext(EglState& s) {
  s.display = OpenDisplay();
  EGLint major = 0, minor = 0;
  if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) {
    s.error = "eglInitialize failed";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    s.error = "desktop OpenGL is not available through EGL";
    return false;
  }
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,   EGL_RED_SIZE,    8,
                                  EGL_GREEN_SIZE,   8,               EGL_BLUE_SIZE,
                                  8,                EGL_ALPHA_SIZE,  8,
                                  EGL_DEPTH_SIZE,   24,              EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(s.display, configAttribs, &config, 1, &count) || count < 1) {
    // Surfaceless platforms may offer configs without pbuffer support.
    const EGLint anyConfig[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    if (!eglChooseConfig(s.display, anyConfig, &config, 1, &count) || count < 1) {
      s.error = "no EGL config for desktop OpenGL";
      return false;
    }
  }
  // No version requested: Mesa then gives its highest compatibility profile.
  s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, nullptr);
  if (s.context == EGL_NO_CONTEXT) {
    s.error = "eglCreateContext failed";
    return false;
  }
  const char* displayExts = eglQueryString(s.display, EGL_EXTENSIONS);
  if (!HasExtension(displayExts, "EGL_KHR_surfaceless_context")) {
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    s.surface = eglCreatePbufferSurface(s.display, config, pbufferAttribs);
    if (s.surface == EGL_NO_SURFACE) {
      s.error = "neither a surfaceless context nor a pbuffer is available";
      return false;
    }
  }
  return true;
}

bool LoadEntryPoints(std::string& error) {
  glewExperimental = GL_TRUE;
  const GLenum rc = glewInit();
  if (rc != GLEW_OK && rc != kGlewNoGlxDisplay) {
    error = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(rc));
    return false;
  }
  // glTexImage2D is a plain GL 1.1 export; the extension pointers are what glewInit loads.
  if (glGenFramebuffers == nullptr || glGetString(GL_VERSION) == nullptr) {
    error = "GL entry points missing after glewInit";
    return false;
  }
  return true;
}

EglState& SharedState() {
  static EglState state;
  static std::once_flag once;
  std::call_once(once, [] { CreateContext(state); });
  return state;
}

}  // namespace

GlTestContext::GlTestContext() {
  EglState& s = SharedState();
  if (!s.error.empty()) {
    m_error = s.error;
    return;
  }
  if (!eglMakeCurrent(s.display, s.surface, s.surface, s.context)) {
    m_error = "eglMakeCurrent failed";
    return;
  }
  static std::once_flag glewOnce;
  static std::string glewError;
  std::call_once(glewOnce, [] { LoadEntryPoints(glewError); });
  m_error = glewError;
  m_ok = m_error.empty();
}

}  // namespace testing_support
