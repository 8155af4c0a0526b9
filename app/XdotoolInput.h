#pragma once
// Real X input for the program's tests: xdotool drives the X server's test
// extension, so the program receives its events as a user's.

#include <spawn.h>
#include <sys/wait.h>
#include <wx/gdicmn.h>

#include <string>
#include <vector>

#include "testing/TestSupport.h"

extern char** environ;

namespace xdotool_input {

inline bool Available() {
  return testing_support::RunProgram({"/bin/sh", "-c", "command -v xdotool >/dev/null"}) == 0;
}

// xdotool with a chain of commands, not waited for (-1 when it can not
// start); the display is the process's DISPLAY.
inline pid_t Start(const std::vector<std::string>& commands) {
  std::vector<std::string> args{"xdotool"};
  args.insert(args.end(), commands.begin(), commands.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// xdotool with a chain of commands on the given display, waited for; its
// exit status.
inline int Run(const std::string& display, const std::vector<std::string>& commands) {
  std::vector<std::string> args{"/usr/bin/env", "DISPLAY=" + display, "xdotool"};
  args.insert(args.end(), commands.begin(), commands.end());
  return testing_support::RunProgram(args);
}

inline bool Ended(pid_t pid) { return pid <= 0 || waitpid(pid, nullptr, WNOHANG) == pid; }

inline wxPoint Centre(const wxRect& rect) { return {rect.x + rect.width / 2, rect.y + rect.height / 2}; }

// A left click at a point of the screen.
inline std::vector<std::string> ClickAt(const wxPoint& point) {
  return {"mousemove", "--sync", std::to_string(point.x), std::to_string(point.y), "click", "1"};
}

// Typing text as key presses, so that more commands may follow in the same
// chain (xdotool's own "type" takes every argument after it as text).
inline std::vector<std::string> TypeKeys(const std::string& text) {
  std::vector<std::string> keys{"key", "--delay", "40"};
  for (char c : text) {
    if (c == ' ') {
      keys.push_back("space");
    } else if (c == '.') {
      keys.push_back("period");
    } else if (c == '-') {
      keys.push_back("minus");
    } else if (c == '/') {
      keys.push_back("slash");
    } else if (c == '_') {
      keys.push_back("underscore");
    } else {
      keys.push_back(std::string(1, c));
    }
  }
  return keys;
}

}  // namespace xdotool_input
