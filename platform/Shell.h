#pragma once
// Opening a file, a folder or a web page with the program the desktop has
// for it (xdg-open), started with an argument vector, never through a shell.
//
// Threads: any.

#include <string>

// Starts the desktop's opener on the target. With wait, returns when the
// opener has ended (it hands the target to its program and ends); without,
// returns at once and the opener is reaped in the background. False when the
// opener could not be started.
bool ShellOpen(const std::string& target, bool wait);
