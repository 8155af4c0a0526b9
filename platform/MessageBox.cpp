#include "MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  MessageBoxHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

int DefaultMessageBoxButton(UINT type) {
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},                // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},        // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},      // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},           // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},               // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},     // MB_RETRYCANCEL
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind > MB_RETRYCANCEL) kind = MB_OK;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return kButtons[kind][def];
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const std::string t = text ? text : "";
  const std::string c = caption ? caption : "";
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    handler = g_handler;
  }
  if (handler) return handler(owner, t, c, type);
  std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
  std::fflush(stderr);
  return DefaultMessageBoxButton(type);
}

void FatalExit(const std::string& text, const std::string& caption) {
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}
