// The launcher's failure box on a private X server: a damaged package is
// reported on standard error and in a box, which stays until the user
// presses its OK button (a real click through xdotool); then the launcher
// ends with status 1.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The top-level window named exactly "Tirvane" (0 when none).
Window FindBox(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::string(name) == "Tirvane") found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(env);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("TIRVANE_MESSAGE_BOXES=", 0) != 0) environment.push_back(entry);
  }
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

TEST(LauncherWindow, AFailureStaysInABoxUntilItsOkButtonIsPressed) {
  if (testing_support::RunProgram({"/bin/sh", "-c", "command -v xdotool >/dev/null"}) != 0) {
    GTEST_SKIP() << "xdotool is not installed";
  }
  testing_support::XvfbServer server(640, 480);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  // A copy of the launcher alone is a package without its table.
  const std::string dir = testing_support::MakeTempSubdir("launcherbox");
  const std::string package = dir + "broken package";
  ASSERT_TRUE(testing_support::WriteFileBytes(package, testing_support::ReadFileBytes(TIRVANE_STRELL)));
  chmod(package.c_str(), 0755);
  const std::string display_ = "DISPLAY=" + server.DisplayName();
  const pid_t launcher = Spawn({package}, {display_, "XDG_CACHE_HOME=" + dir + "cache"});
  ASSERT_GT(launcher, 0);
  Window box = 0;
  for (int i = 0; i < 100 && !box; ++i) {
    std::this_thread::sleep_for(100ms);
    box = FindBox(display);
  }
  ASSERT_NE(box, 0u);
  std::this_thread::sleep_for(500ms);
  // Still waiting for the user.
  EXPECT_EQ(waitpid(launcher, nullptr, WNOHANG), 0);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, box, &attributes));
  XImage* image = XGetImage(display, box, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  size_t dark = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) dark += (XGetPixel(image, x, y) & 0xFFFFFF) == 0 ? 1 : 0;
  }
  XDestroyImage(image);
  EXPECT_GT(dark, 100u) << "the box shows no text or button";
  // The OK button sits centred below the text, 24 pixels high, 20 above
  // the bottom edge.
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, box, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  const std::string clickX = std::to_string(x + attributes.width / 2);
  const std::string clickY = std::to_string(y + attributes.height - 20 - 12);
  const pid_t click = Spawn({"xdotool", "mousemove", "--sync", clickX, clickY, "click", "1"}, {display_});
  ASSERT_GT(click, 0);
  waitpid(click, nullptr, 0);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    std::this_thread::sleep_for(100ms);
    ended = waitpid(launcher, &status, WNOHANG) == launcher;
  }
  if (!ended) kill(launcher, SIGKILL), waitpid(launcher, &status, 0);
  ASSERT_TRUE(ended) << "the box did not close on its OK button";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  XCloseDisplay(display);
}

}  // namespace
