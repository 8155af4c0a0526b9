// A package of the sample scene, written by the package writer from the
// built programs, run as a program under a private X server: the launcher
// unpacks it and starts the viewer, which opens the scene from the package
// and draws it; closing the window ends the viewer with status 0.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ViewerPackage.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Runs args[0] with the extra environment, output into dir/out and dir/err.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& dir) {
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> cargs, cenv;
  std::vector<std::string> argsCopy(args);
  for (auto& a : argsCopy) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of a child that ends within the limit, else -1.
int WaitExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (pid == -1 && got > 0)) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

// The top-level window of that name.
unsigned long FindWindow(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  unsigned long found = 0;
  XQueryTree(display, root, &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void CloseWindow(Display* display, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The distinct colours of a window's picture, which is written to path as
// a PPM file (0 when it cannot be read).
size_t WindowColours(Display* display, unsigned long window, const std::string& path) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image->width << " " << image->height << "\n255\n";
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      colours.insert(p);
      const char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                           static_cast<char>(p & 0xFF)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(image);
  return colours.size();
}

// Ends this process's remaining children (a viewer left running by a failed
// check) when the test ends.
struct ChildReaper {
  ~ChildReaper() {
    std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/children");
    pid_t pid = 0;
    while (in >> pid) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(VantorPackageRunTest, ThePackagedSampleUnpacksStartsTheViewerAndIsDrawn) {
  testing_support::XvfbServer server(1280, 900);
  if (!server.Running()) GTEST_SKIP() << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  // The viewer outlives the launcher that starts it: it becomes this
  // process's child, so that its end can be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ChildReaper reaper;

  const std::string dir = testing_support::MakeTempSubdir("package");
  std::filesystem::copy_file(TIRVANE_SAMPLE_SCENE, dir + "house.kqv");
  const std::string package = dir + "house-tour";
  std::string message;
  ASSERT_TRUE(ViewerPackage::WritePackage(ViewerPackage::ViewerPackageSources(TIRVANE_PROGRAM_FOLDER, dir, "house"),
                                          package, message))
      << message;

  const std::string ready = dir + "ready";
  const pid_t launcher = Spawn({package}, {"DISPLAY=" + server.DisplayName(), "XDG_CACHE_HOME=" + dir + "cache",
                                           "TIRVANE_READY_FILE=" + ready, "TIRVANE_MESSAGE_BOXES=stderr",
                                           "NO_AT_BRIDGE=1", "ALSOFT_DRIVERS=null"},
                               dir);
  ASSERT_GT(launcher, 0);
  ASSERT_EQ(WaitExit(launcher, 60s), 0) << testing_support::ReadFileBytes(dir + "err");
  EXPECT_TRUE(std::filesystem::exists(dir + "cache/TirvanePlay/vantor"));

  unsigned long view = 0;
  const auto end = std::chrono::steady_clock::now() + 180s;
  while (view == 0 && std::chrono::steady_clock::now() < end) {
    std::ifstream in(ready);
    std::string key;
    unsigned long value = 0;
    while (in >> key >> value) {
      if (key == "view") view = value;
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(view, 0u) << testing_support::ReadFileBytes(dir + "err");
  const std::string shot = dir + "view.ppm";
  const size_t colours = WindowColours(display, view, shot);
  EXPECT_GT(colours, 8u) << "the view shows no scene: " << shot;
  std::printf("screenshot of the packaged sample: %s (%zu colours)\n", shot.c_str(), colours);
  EXPECT_NE(testing_support::ReadFileBytes(dir + "out").find("OnNewDocument\n"), std::string::npos);

  const unsigned long top = FindWindow(display, "Vantor");
  ASSERT_NE(top, 0u);
  CloseWindow(display, top);
  EXPECT_EQ(WaitExit(-1, 120s), 0) << testing_support::ReadFileBytes(dir + "err");
  XCloseDisplay(display);
}

}  // namespace
