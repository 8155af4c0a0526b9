#pragma once
// The programs' OpenMP threads wait passively (they sleep instead of
// spinning) unless the environment chooses a policy: an idle or waiting
// bake then takes no processor from the user or from other work.
//
// The OpenMP run-time reads OMP_WAIT_POLICY once, while it is loaded, before
// main runs, and the C library sets up the environment only after that
// (so no earlier hook can add the variable). A program without a chosen
// policy therefore starts itself again with "passive" as the first thing
// in main, before any thread or parallel region exists; the process keeps
// its id. When the restart fails the program goes on with the run-time's
// default.

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

inline void RestartWithPassiveOpenMPWait(char** argv) {
  const char* chosen = std::getenv("OMP_WAIT_POLICY");
  if ((chosen && *chosen) || !argv || !argv[0]) return;
  // The program's own file, not the link to it: a process started from
  // the link would be listed under the link's name ("exe") instead of the
  // program's.
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  execv(self, argv);
}
