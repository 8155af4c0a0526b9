// Display modes through the X server's resize-and-rotate extension, on a
// private X server of a known size, and without any X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DisplayModes.h"
#include "XvfbServer.h"

namespace {

class DisplayScope {
 public:
  explicit DisplayScope(const char* display) {
    const char* was = std::getenv("DISPLAY");
    if (was) m_was = was, m_had = true;
    if (display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  ~DisplayScope() {
    if (m_had) {
      setenv("DISPLAY", m_was.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::string m_was;
  bool m_had = false;
};

TEST(DisplayModesTest, TheScreensModeIsListedCurrentAndKept) {
  testing_support::XvfbServer server(640, 480);
  ASSERT_TRUE(server.Running()) << server.Error();
  DisplayScope display(server.DisplayName().c_str());
  const std::vector<DisplayModeInfo> modes = display_modes::List();
  ASSERT_FALSE(modes.empty());
  DisplayModeInfo current;
  ASSERT_TRUE(display_modes::Current(&current));
  EXPECT_EQ(current.width, 640);
  EXPECT_EQ(current.height, 480);
  EXPECT_EQ(current.bitsPerPixel, 24);

  EXPECT_FALSE(display_modes::Change(1234, 567)) << "a size the screen does not offer";
  EXPECT_TRUE(display_modes::Change(640, 480));
  EXPECT_TRUE(display_modes::Restore());
  ASSERT_TRUE(display_modes::Current(&current));
  EXPECT_EQ(current.width, 640);
}

TEST(DisplayModesTest, WithoutAnXServerNothingIsListedOrSwitched) {
  DisplayScope display(nullptr);
  EXPECT_TRUE(display_modes::List().empty());
  DisplayModeInfo current;
  EXPECT_FALSE(display_modes::Current(&current));
  EXPECT_FALSE(display_modes::Change(640, 480));
}

}  // namespace
