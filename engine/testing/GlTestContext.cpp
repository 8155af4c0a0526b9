#include "GlTestContext.h"

#include <memory>
#include <mutex>

#include "foundation/core/GLNameGeneration.h"
#include "platform/GLPlatformContext.h"

namespace testing_support {
namespace {

struct SharedContext {
  std::unique_ptr<IPlatformGLContext> context;
  std::string error;
};

// Made with the engine's own off-screen back-end, surfaceless where the
// driver allows it.
SharedContext& Shared() {
  static SharedContext shared;
  static std::once_flag once;
  std::call_once(once, [] { shared.context = CreateOffscreenGLContext(0, 0, shared.error); });
  return shared;
}

}  // namespace

GlTestContext::GlTestContext() {
  SharedContext& s = Shared();
  if (!s.context) {
    m_error = s.error;
    return;
  }
  if (!s.context->MakeCurrent()) {
    m_error = "eglMakeCurrent failed";
    return;
  }
  static std::once_flag glewOnce;
  static std::string glewError;
  std::call_once(glewOnce, [] { LoadGLEntryPoints(glewError); });
  m_error = glewError;
  m_ok = m_error.empty();
}

OtherGlTestContext::OtherGlTestContext() : m_context(CreateOffscreenGLContext(0, 0, m_error)) {
  if (m_context && !m_context->MakeCurrent()) {
    m_error = "eglMakeCurrent failed";
    m_context.reset();
  }
  if (m_context) gl_context_generation::Advance();
}

OtherGlTestContext::~OtherGlTestContext() {
  if (!m_context) return;
  gl_context_generation::Advance();
  m_context.reset();
  GlTestContext restore;
}

}  // namespace testing_support
