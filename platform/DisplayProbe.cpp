#include "platform/DisplayProbe.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

_XDisplay* OpenStartupDisplay(const char* name, int patienceMs) {
  const char* chosen = name ? name : std::getenv("DISPLAY");
  if (!chosen || !*chosen) return nullptr;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (;;) {
    if (Display* display = XOpenDisplay(chosen)) return display;
    if (std::chrono::steady_clock::now() >= giveUp) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void CloseStartupDisplay(_XDisplay* display) {
  if (display) XCloseDisplay(display);
}
