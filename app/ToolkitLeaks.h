#pragma once
// LeakSanitizer suppressions of the sanitizer build: allocations of the
// desktop libraries under the program that live until the process ends (type
// systems, caches, display and GL driver state). The program's and the
// engine's own code are never listed. The program and the test binary that
// runs the toolkit return this from __lsan_default_suppressions.

#include <dlfcn.h>

// The GL vendor library is unloaded at exit, before the leak check runs, so
// its allocations could not be told apart by name; the sanitizer builds keep
// it loaded.
inline void KeepGLDriverLoaded() { dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE); }

inline const char* ToolkitLeakSuppressions() {
  return "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgdk_pixbuf-2.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libfontconfig.so\n"
         // The web engine of the online page.
         "leak:libwebkit2gtk-4.0.so\n"
         "leak:libjavascriptcoregtk-4.0.so\n"
         "leak:libfreetype.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libatk-bridge-2.0.so\n"
         "leak:libatspi.so\n"
         "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libXext.so\n"
         "leak:libxcb.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLX.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libgallium\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM\n"
         "leak:libwx_gtk3u_core-3.2.so\n"
         "leak:libwx_baseu-3.2.so\n"
         "leak:libwx_gtk3u_gl-3.2.so\n";
}
