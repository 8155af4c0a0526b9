// The main program: wx on the X11 back-end of GTK (the engine draws with GLX
// on the view's X window).

#include <wx/app.h>

#include <cstdlib>

#include "app/TirSoftApp.h"

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 1);
  wxApp::SetInstance(new CTirSoftApp());
  return wxEntry(argc, argv);
}
