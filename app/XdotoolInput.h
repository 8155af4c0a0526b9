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

// The chain as xdotool is given it. A synced move ("mousemove --sync X Y")
// waits for the pointer to leave where it stood, and where it stands on the
// target already (over a window) xdotool waits some fifteen seconds before
// it goes on: unless the chain's moves before it put the pointer elsewhere,
// such a move is made from a pixel beside the target.
inline std::vector<std::string> WithMovesThatEnd(const std::vector<std::string>& commands) {
  const auto number = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  std::vector<std::string> chain;
  std::string atX, atY;  // where the chain's last absolute move put the pointer; "" when not known
  for (size_t i = 0; i < commands.size(); ++i) {
    const bool absolute = commands[i] == "mousemove" && i + 2 < commands.size() && number(commands[i + 1]) &&
                          number(commands[i + 2]);
    const bool synced = commands[i] == "mousemove" && i + 3 < commands.size() && commands[i + 1] == "--sync" &&
                        number(commands[i + 2]) && number(commands[i + 3]);
    if (synced) {
      const std::string& x = commands[i + 2];
      const std::string& y = commands[i + 3];
      if (atX.empty() || (atX == x && atY == y))
        chain.insert(chain.end(), {"mousemove", std::to_string(std::stoi(x) > 0 ? std::stoi(x) - 1 : 1), y});
      atX = x;
      atY = y;
    } else if (absolute) {
      atX = commands[i + 1];
      atY = commands[i + 2];
    } else if (commands[i].rfind("mousemove", 0) == 0) {
      atX.clear();  // relative, or to a window
      atY.clear();
    }
    chain.push_back(commands[i]);
  }
  return chain;
}

// xdotool with a chain of commands, not waited for (-1 when it can not
// start); the display is the process's DISPLAY.
inline pid_t Start(const std::vector<std::string>& commands) {
  std::vector<std::string> args{"xdotool"};
  const std::vector<std::string> chain = WithMovesThatEnd(commands);
  args.insert(args.end(), chain.begin(), chain.end());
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
  const std::vector<std::string> chain = WithMovesThatEnd(commands);
  args.insert(args.end(), chain.begin(), chain.end());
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
