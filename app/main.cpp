// The main program: wx on the X11 back-end of GTK (the engine draws with GLX
// on the view's X window).

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/TirSoftApp.h"
#include "platform/OmpWaitPolicy.h"
#include "app/WxMessageBoxes.h"
#include "platform/DisplayProbe.h"

#ifdef TIRVANE_SANITIZED
#include "app/ToolkitLeaks.h"
extern "C" const char* __lsan_default_suppressions() { return ToolkitLeakSuppressions(); }
#endif

int main(int argc, char** argv) {
  RestartWithPassiveOpenMPWait(argv);
#ifdef TIRVANE_SANITIZED
  KeepGLDriverLoaded();
#endif
  setenv("GDK_BACKEND", "x11", 1);
  RouteToolkitReportsToStandardError();
  EndOnALostDisplayOnceStarted();
  // The engine draws on X windows: without an X display there is nothing to
  // start (the toolkit would only fail on its own error box).
  const char* displayName = std::getenv("DISPLAY");
  // The connection stays open while the toolkit starts (see DisplayProbe.h).
  _XDisplay* display = OpenStartupDisplay(displayName);
  if (!display) {
    std::fprintf(stderr, "tirvane: cannot open the X display \"%s\"\n", displayName ? displayName : "");
    return 1;
  }
  // File names are bytes: the program takes them as given. The toolkit sees
  // only the program's name, so it neither re-encodes a name in the locale's
  // character set nor drops one it cannot convert.
  auto* app = new CTirSoftApp();
  app->SetCommandLine(std::vector<std::string>(argv, argv + argc));
  wxApp::SetInstance(app);
  int toolkitArgc = 1;
  char fallbackName[] = "tirvane";
  char* toolkitArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
  const int status = wxEntry(toolkitArgc, toolkitArgv);
  CloseStartupDisplay(display);
  return status;
}
