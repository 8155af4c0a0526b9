#include "platform/DisplayProbe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "XvfbServer.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A plain X server resets itself whenever its last client leaves, and turns
// away a client that connects during the reset. A program started right
// after another client left still gets its display.
TEST(StartupDisplay, OpensRightAfterTheLastClientOfAResettingServerLeft) {
  testing_support::XvfbServer server(64, 64, testing_support::XvfbServer::Reset::WhenIdle);
  ASSERT_TRUE(server.Running()) << server.Error();
  const std::string name = server.DisplayName();
  for (int round = 0; round < 40; ++round) {
    _XDisplay* other = OpenStartupDisplay(name.c_str());
    ASSERT_NE(other, nullptr) << "round " << round;
    CloseStartupDisplay(other);  // the server resets now
    _XDisplay* display = OpenStartupDisplay(name.c_str());
    ASSERT_NE(display, nullptr) << "round " << round;
    // The connection is a live one, not one the reset is about to drop.
    XSync(display, False);
    EXPECT_GT(ScreenCount(display), 0);
    CloseStartupDisplay(display);
  }
}

TEST(StartupDisplay, NoDisplayNamedOrNoServerGivesNullWithinItsPatience) {
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenStartupDisplay(nullptr), nullptr);
  EXPECT_EQ(OpenStartupDisplay(""), nullptr);
  EXPECT_LT(SecondsSince(start), 0.5) << "nothing named: no waiting";
  if (saved) setenv("DISPLAY", keep.c_str(), 1);

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenStartupDisplay(":9731", 400), nullptr);
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 0.4);
  EXPECT_LT(waited, 5.0);
  CloseStartupDisplay(nullptr);
}
