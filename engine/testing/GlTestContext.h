#pragma once
// An OpenGL context for tests on a machine without a display: the engine's
// off-screen back-end (EGL on Mesa), surfaceless where the driver offers it,
// else a 1x1 pbuffer. The GL entry points are loaded through GLEW, so engine
// code that draws or uploads textures runs unchanged inside a test.

#include <memory>
#include <string>

class IPlatformGLContext;

namespace testing_support {

// Makes the process-wide test context current on the calling thread,
// creating it on first use. The context lives until the process ends; it is
// a compatibility-profile context (fixed-function calls and luminance
// formats work).
class GlTestContext {
 public:
  GlTestContext();

  // True when a context is current and GL entry points are loaded.
  bool IsCurrent() const { return m_ok; }
  // Why no context could be made ("" when IsCurrent()).
  const std::string& Error() const { return m_error; }

 private:
  bool m_ok = false;
  std::string m_error;
};

// A second off-screen context for tests of what happens to GL names when the
// rendering context changes: current while it lives and counted as a
// rendering-context creation (and, when it ends, a teardown); the shared test
// context is current again afterwards.
class OtherGlTestContext {
 public:
  OtherGlTestContext();
  ~OtherGlTestContext();
  OtherGlTestContext(const OtherGlTestContext&) = delete;
  OtherGlTestContext& operator=(const OtherGlTestContext&) = delete;

  bool IsCurrent() const { return m_context != nullptr; }
  const std::string& Error() const { return m_error; }

 private:
  std::string m_error;
  std::unique_ptr<IPlatformGLContext> m_context;
};

}  // namespace testing_support

// Declares a GL test context in the current test and fails the test when it
// cannot be made current (GL tests run on every machine the suite runs on).
#define TIRVANE_REQUIRE_GL()                                   \
  ::testing_support::GlTestContext tirvane_gl_context_;        \
  ASSERT_TRUE(tirvane_gl_context_.IsCurrent())                 \
      << "no OpenGL test context: " << tirvane_gl_context_.Error()
