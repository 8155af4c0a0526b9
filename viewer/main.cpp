// The stand-alone viewer: wx on the X11 back-end of GTK (the engine draws
// with GLX on the view's X window).

#include <wx/app.h>

#include <cstdlib>

#include "viewer/VantorApp.h"

#ifdef TIRVANE_SANITIZED
#include "app/ToolkitLeaks.h"
extern "C" const char* __lsan_default_suppressions() { return ToolkitLeakSuppressions(); }
#endif

int main(int argc, char** argv) {
#ifdef TIRVANE_SANITIZED
  KeepGLDriverLoaded();
#endif
  setenv("GDK_BACKEND", "x11", 1);
  wxApp::SetInstance(new vantor::CVantorApp());
  return wxEntry(argc, argv);
}
