// The stand-alone viewer: wx on the X11 back-end of GTK (the engine draws
// with GLX on the view's X window).

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/VantorApp.h"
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
  // The viewer draws on X windows: without an X display there is nothing to
  // start. The connection stays open while the toolkit starts (see
  // DisplayProbe.h): the launcher's window may just have closed.
  const char* displayName = std::getenv("DISPLAY");
  _XDisplay* display = OpenStartupDisplay(displayName);
  if (!display) {
    std::fprintf(stderr, "vantor: cannot open the X display \"%s\"\n", displayName ? displayName : "");
    return 1;
  }
  // File names are bytes: the viewer takes them as given (the launcher hands
  // over its own path, wherever the package lies). The toolkit sees only the
  // program's name, so it neither re-encodes a name in the locale's
  // character set nor drops one it cannot convert.
  auto* app = new vantor::CVantorApp();
  app->SetCommandLine(std::vector<std::string>(argv, argv + argc));
  wxApp::SetInstance(app);
  int toolkitArgc = 1;
  char fallbackName[] = "vantor";
  char* toolkitArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
  const int status = wxEntry(toolkitArgc, toolkitArgv);
  CloseStartupDisplay(display);
  return status;
}
