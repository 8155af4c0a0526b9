// GL entry points through GLEW, for whichever back-end made the context.

#include <GL/glew.h>

#include "platform/GLPlatformContext.h"

namespace {
// GLEW on this platform is built for GLX; under EGL its glewInit loads the GL
// entry points and then fails on the GLX part with this code.
constexpr GLenum kGlewNoGlxDisplay = 4;
}  // namespace

bool LoadGLEntryPoints(std::string& error) {
  glewExperimental = GL_TRUE;
  const GLenum rc = glewInit();
  if (rc != GLEW_OK && rc != kGlewNoGlxDisplay) {
    error = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(rc));
    return false;
  }
  // glGetString is a plain GL 1.1 export; the extension pointers are what
  // glewInit loads.
  if (glGenFramebuffers == nullptr || glGetString(GL_VERSION) == nullptr) {
    error = "GL entry points missing after glewInit";
    return false;
  }
  return true;
}
