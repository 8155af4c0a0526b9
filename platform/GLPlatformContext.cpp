#include "platform/GLPlatformContext.h"

#include <cstring>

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

bool HasCurrentGLContext() { return t_current != nullptr; }

bool HasExtensionWord(const char* list, const char* name) {
  if (list == nullptr || name == nullptr || *name == '\0') return false;
  const size_t len = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + len, name)) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[len] == ' ' || p[len] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}
