#include "platform/GLPlatformContext.h"

namespace {
thread_local IPlatformGLContext* t_current = nullptr;
}  // namespace

IPlatformGLContext::~IPlatformGLContext() {
  if (t_current == this) t_current = nullptr;
}

void IPlatformGLContext::ReleaseOtherCurrent() {
  if (t_current != nullptr && t_current != this) {
    t_current->ReleaseCurrent();
    t_current = nullptr;
  }
}

void IPlatformGLContext::NoteCurrent(bool current) {
  if (current) {
    t_current = this;
  } else if (t_current == this) {
    t_current = nullptr;
  }
}
