#pragma once
// The window of the full-screen view: a window of its own at the screen's
// top-left corner, above every other window and without a frame, on which
// the viewer draws while it is in full screen.
//
// Every call goes to one provider. The default provider makes a plain X
// window on the display of the embedded window (drawing only: its input
// reaches no program); a program installs its toolkit's provider, whose
// window hands its input to the program like the 3D view's.
//
// Threads: the UI thread.

#include <memory>

#include "WinTypes.h"

class IFullScreenWindows {
 public:
  virtual ~IFullScreenWindows() = default;
  // A window of width x height at (0, 0), shown on top, on the display of
  // the embedded window and with a pixel format that suits the GL contexts
  // of the embedded window. Null when none can be made. The handle stays
  // valid until DestroyFullScreenWindow.
  virtual HWND CreateFullScreenWindow(HWND embedded, int width, int height) = 0;
  // Destroys a window this provider made (nothing for other handles).
  virtual void DestroyFullScreenWindow(HWND window) = 0;
};

// Installs a provider (not owned; it must outlive its use); null restores
// the default. Returns the provider that was installed before.
IFullScreenWindows* SetFullScreenWindows(IFullScreenWindows* provider);
IFullScreenWindows& GetFullScreenWindows();

// The Xlib provider: an override-redirect window (no window manager moves,
// frames or lowers it) of the embedded window's visual.
std::unique_ptr<IFullScreenWindows> CreateX11FullScreenWindows();
