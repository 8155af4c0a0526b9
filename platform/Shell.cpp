#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* const kOpener = "xdg-open";

}  // namespace

bool ShellOpen(const std::string& target, bool wait) {
  std::string opener = kOpener, argument = target;
  std::vector<char*> argv = {opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  if (wait) {
    int status = 0;
    waitpid(pid, &status, 0);
  } else {
    // An opener that runs its program in the foreground may take as long
    // as that program: it is waited for off the caller's thread.
    std::thread([pid] {
      int status = 0;
      waitpid(pid, &status, 0);
    }).detach();
  }
  return true;
}
