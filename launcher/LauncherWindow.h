#pragma once
// The launcher's own small windows, drawn with Xlib alone (the launcher is
// one static program): the unpack window with its bar, and the failure box
// with an OK button. Without an X display, or when a scripted run sends the
// programs' boxes to standard error (TIRVANE_MESSAGE_BOXES=stderr), there
// are no windows; the messages go to standard error all the same.

#include <memory>
#include <string>

namespace Launcher {

class UnpackWindow {
 public:
  // Null when no window can be shown.
  static std::unique_ptr<UnpackWindow> Open(const std::string& packageName);
  ~UnpackWindow();
  // Fills the bar (0..1) and draws at once.
  void SetProgress(double fraction);

 private:
  struct Impl;
  explicit UnpackWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_Impl;
};

// Shows the text in a box until OK, a key or the window's close; false when
// no box could be shown.
bool ShowFailureBox(const std::string& text);

}  // namespace Launcher
