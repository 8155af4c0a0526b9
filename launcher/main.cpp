// strell: heads every viewer package. Unpacks the package's files into the
// user's cache folder and starts the viewer on the package, then ends.
// While it unpacks a small window says so; a failure goes to standard error
// and into a box on the screen, and nothing runs after one.

#include <cstdio>
#include <string>

#include "launcher/LauncherWindow.h"
#include "launcher/Unpack.h"

int main() {
  std::string error;
  const std::string package = Launcher::OwnProgramPath();
  bool ok = !package.empty();
  if (!ok) error = "cannot find the package's own path";
  {
    std::unique_ptr<Launcher::UnpackWindow> window =
        ok ? Launcher::UnpackWindow::Open(package.substr(package.rfind('/') + 1)) : nullptr;
    ok = ok && Launcher::UnpackPackage(package, Launcher::UserCacheFolder(), error);
    if (window) window->SetProgress(1.0);
  }
  if (!ok) {
    std::fprintf(stderr, "PackFailed: %s\n", error.c_str());
    Launcher::ShowFailureBox("The package could not be unpacked:\n" + package + "\n" + error);
  }
  return ok ? 0 : 1;
}
