#pragma once
// The display modes of the screen and switching between them, through the
// X server's resize-and-rotate extension where it offers one. Without an X
// display or without the extension the list is empty, there is no current
// mode and nothing switches.
//
// Threads: the UI thread.

#include <vector>

struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refresh = 0;  // Hz, 0 when unknown
  bool operator==(const DisplayModeInfo& o) const {
    return width == o.width && height == o.height && bitsPerPixel == o.bitsPerPixel && refresh == o.refresh;
  }
};

namespace display_modes {

// Every size and rate the screen offers, in the server's order (one entry
// per size and rate).
std::vector<DisplayModeInfo> List();
// The mode in force; false when none can be told.
bool Current(DisplayModeInfo* mode);
// Switches to the size (at the size's first rate, or the given rate when
// the size offers it); false, with nothing changed, when the size is not
// offered or the server refuses. The mode in force before the first switch
// is remembered for Restore.
bool Change(int width, int height, int refresh = 0);
// Back to the mode before the first switch; true when nothing needed it.
bool Restore();

}  // namespace display_modes
