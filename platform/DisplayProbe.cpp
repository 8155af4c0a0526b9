#include "platform/DisplayProbe.h"

#include <X11/Xlib.h>

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

namespace {

int EndOnALostDisplay(Display* display) {
  std::fflush(stdout);
  const char* name = display ? DisplayString(display) : "";
  std::fprintf(stderr, "%s: the connection to the X display \"%s\" was lost (the X server ended or the connection broke)\n",
               program_invocation_short_name, name ? name : "");
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void SayWhenTheDisplayIsLost() { XSetIOErrorHandler(EndOnALostDisplay); }
