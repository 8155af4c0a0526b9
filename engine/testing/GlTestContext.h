#pragma once
// An OpenGL context for tests on a machine without a display: the engine's
// off-screen back-end (EGL on Mesa), surfaceless where the driver offers it,
// else a 1x1 pbuffer. The GL entry points are loaded through GLEW, so engine
// code that draws or uploads textures runs unchanged inside a test.

#include <string>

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

}  // namespace testing_support

// Declares a GL test context in the current test and fails the test when it
// cannot be made current (GL tests run on every machine the suite runs on).
#define TIRVANE_REQUIRE_GL()                                   \
  ::testing_support::GlTestContext tirvane_gl_context_;        \
  ASSERT_TRUE(tirvane_gl_context_.IsCurrent())                 \
      << "no OpenGL test context: " << tirvane_gl_context_.Error()
