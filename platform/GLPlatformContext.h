#pragma once
// One OpenGL context of the window system, with the drawable it draws to.
//
// Two back-ends stand behind this interface: GLX on an X11 window the program
// hands over (GlxContext.cpp) and EGL without a window, on a pbuffer or
// surfaceless (EglContext.cpp). Both give a compatibility-profile context, so
// fixed-function and shader drawing mix.
//
// Threads: a context is used on one thread at a time, the one that made it
// current.

#include <memory>
#include <string>

#include "platform/WinTypes.h"

class IPlatformGLContext {
 public:
  virtual ~IPlatformGLContext();

  // Makes the context current on its own drawable, or on another window that
  // accepts its pixel format (CheckWindowPixelFormat); false when that fails.
  virtual bool MakeCurrent(const NativeWindow* window = nullptr) = 0;
  // Presents the back buffer of its own drawable or of the given window;
  // false when that window is gone; nothing to present off-screen (true).
  virtual bool SwapBuffers(const NativeWindow* window = nullptr) = 0;
  // The window system's extension string ("" where it has none).
  virtual std::string WindowSystemExtensions() = 0;
  // "GLX" or "EGL".
  virtual const char* BackendName() const = 0;

 protected:
  // A thread has at most one current context of one window-system API: the
  // back-ends call these around making a context current, so that a context
  // of the other back-end is released first.
  void ReleaseOtherCurrent();
  void NoteCurrent(bool current);
  // Releases the context from the calling thread.
  virtual void ReleaseCurrent() = 0;
};

// Whether the calling thread has a context of either back-end current.
bool HasCurrentGLContext();

// How a window's pixel format suits a GL context.
enum class WindowPixelFormat {
  kUsable,         // RGBA, double-buffered, at least 8 bits per colour channel
  kNoGLFormat,     // the window's visual offers no such GL format
  kWindowUnusable, // the window cannot be queried (bad display or window id)
};

// Checks the window's visual; *xError gets the X error code of an unusable
// window (0 when none was raised).
WindowPixelFormat CheckWindowPixelFormat(const NativeWindow& window, int* xError);

// A GLX context on the X11 window, current on return. Null, with the reason in
// error, when the window is unusable, its visual has no suitable GL format, it
// has no size, or the context cannot be made or made current.
std::unique_ptr<IPlatformGLContext> CreateWindowGLContext(const NativeWindow& window, std::string& error);

// An EGL context without a window, current on return. With a size above 0 it
// draws into a pbuffer of that size (surfaceless only when the driver has no
// pbuffer); with 0 x 0 it is surfaceless where the driver allows it. Without
// an X display the surfaceless platform is used. Null, with the reason in
// error, when no desktop-GL context can be made or the driver would give a
// pbuffer of another size.
std::unique_ptr<IPlatformGLContext> CreateOffscreenGLContext(int width, int height, std::string& error);

// True when name occurs in the blank-separated extension list as a whole word
// (not as the beginning or end of a longer one); false for an empty name or
// a null list.
bool HasExtensionWord(const char* list, const char* name);

// Loads the GL entry points of the current context (GLEW). Under EGL, GLEW
// reports a missing GLX display after loading the GL functions; that counts
// as success once a core entry point is present.
bool LoadGLEntryPoints(std::string& error);
