// strell: heads every viewer package. Unpacks the package's files into the
// user's cache folder and starts the viewer on the package, then ends.
// Failures go to standard error; nothing runs after one.

#include <cstdio>
#include <string>

#include "launcher/Unpack.h"

int main() {
  std::string error;
  const std::string package = Launcher::OwnProgramPath();
  bool ok = !package.empty();
  if (!ok) error = "cannot find the package's own path";
  ok = ok && Launcher::UnpackPackage(package, Launcher::UserCacheFolder(), error);
  if (!ok) std::fprintf(stderr, "PackFailed: %s\n", error.c_str());
  return ok ? 0 : 1;
}
