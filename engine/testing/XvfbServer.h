#pragma once
// A private X server for tests that need real windows: Xvfb on a free
// display number, started by the test and stopped when the object goes.

#include <sys/types.h>

#include <string>

namespace testing_support {

class XvfbServer {
 public:
  // Whether the server resets itself each time its last client leaves (as a
  // plain Xvfb does); tests keep it from doing so unless they ask for it.
  enum class Reset { Never, WhenIdle };
  // Starts Xvfb with one screen of the given size (24-bit colour); when it is
  // not installed or does not come up, Running() is false and Error() says
  // why.
  explicit XvfbServer(int width = 256, int height = 256, Reset reset = Reset::Never);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return m_pid > 0 && !m_display.empty(); }
  // The display name (":N") to open.
  const std::string& DisplayName() const { return m_display; }
  const std::string& Error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
  std::string m_error;
};

}  // namespace testing_support
