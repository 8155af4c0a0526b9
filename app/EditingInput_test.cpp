// Editing in the program itself, under a private X server with input sent
// through the X server (xdotool, the XTest extension): a click on the view
// selects what lies under it and shows its handle, 'M' shows the transform
// gizmo, Delete removes the object, Ctrl+Z brings it back and Ctrl+Y takes
// it away again. Each step is read back from the view's picture.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::CloseWindow;
using testing_support::ProgramRun;

using Picture = std::vector<uint32_t>;

Picture Grab(Display* display, unsigned long window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return {};
  Picture out;
  out.reserve(size_t(image->width) * image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

// Pixels that differ by more than a little in some channel.
size_t Differing(const Picture& a, const Picture& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (d > 24 || d < -24) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// Strongly red pixels: the selected object's handle box is drawn red.
size_t RedPixels(const Picture& p) {
  size_t n = 0;
  for (uint32_t c : p) n += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
  return n;
}

// The picture once the program has stopped changing it (two grabs alike).
Picture Settled(Display* display, unsigned long window) {
  Picture last = Grab(display, window);
  for (int i = 0; i < 60; ++i) {
    std::this_thread::sleep_for(500ms);
    Picture next = Grab(display, window);
    if (Differing(last, next) == 0) return next;
    last = std::move(next);
  }
  return last;
}

// The picture once it differs from the reference in more than some pixels
// and has then settled (the program may be slow to take the input on a
// busy machine); the last picture on time-out.
Picture Changed(Display* display, unsigned long window, const Picture& reference, size_t pixels) {
  for (int i = 0; i < 120; ++i) {
    if (Differing(Grab(display, window), reference) > pixels) break;
    std::this_thread::sleep_for(250ms);
  }
  return Settled(display, window);
}

// Runs xdotool on the display; true when it succeeded.
bool Xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> env{"DISPLAY=" + display};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp, argv{const_cast<char*>("xdotool")};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class EditingInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.Running()) GTEST_SKIP() << server.Error();
    if (!Xdotool(server.DisplayName(), {"version"})) GTEST_SKIP() << "xdotool is not installed";
    display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  bool Send(const std::vector<std::string>& args) { return Xdotool(server.DisplayName(), args); }

  testing_support::XvfbServer server{1280, 900};
  Display* display = nullptr;
};

TEST_F(EditingInputTest, AClickSelectsAndShowsTheHandleDeleteUndoAndRedoChangeTheScene) {
  ProgramRun run(server.DisplayName(), {TIRVANE_PROGRAM, TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitReady(180s, {"toplevel", "view"})) << run.Errors() << run.Output();
  const unsigned long top = run.ReadyValue("toplevel"), view = run.ReadyValue("view");
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, view, &attributes));
  const std::string cx = std::to_string(attributes.width / 2), cy = std::to_string(attributes.height / 2);
  const std::string viewId = std::to_string(view);

  const Picture before = Settled(display, view);
  ASSERT_TRUE(Send({"mousemove", "--window", viewId, cx, cy, "click", "1"}));
  // The click gives the view the keyboard, as a desktop's window manager
  // would.
  ASSERT_TRUE(Send({"windowfocus", "--sync", viewId}));
  const Picture selected = Changed(display, view, before, 50);
  testing_support::WindowColours(display, view, run.Dir() + "selected.ppm");
  EXPECT_GT(RedPixels(selected), RedPixels(before) + 50) << "no handle drawn: " << run.Dir() << "selected.ppm";

  ASSERT_TRUE(Send({"key", "m"}));
  const Picture gizmo = Changed(display, view, selected, 100);
  testing_support::WindowColours(display, view, run.Dir() + "gizmo.ppm");
  EXPECT_GT(Differing(gizmo, selected), 100u) << "no gizmo drawn: " << run.Dir() << "gizmo.ppm";

  ASSERT_TRUE(Send({"key", "Delete"}));
  const Picture deleted = Changed(display, view, gizmo, before.size() / 100);
  testing_support::WindowColours(display, view, run.Dir() + "deleted.ppm");
  const size_t changed = Differing(deleted, before);
  EXPECT_GT(changed, before.size() / 100) << "the delete changed nothing: " << run.Dir() << "deleted.ppm";
  EXPECT_LT(RedPixels(deleted), RedPixels(selected));

  // Undo brings the object back (unselected); redo deletes it again. The
  // pictures are compared by how near they are to the two states, since a
  // frame drawn while the view settles may be shaded a little differently.
  ASSERT_TRUE(Send({"key", "ctrl+z"}));
  const Picture undone = Changed(display, view, deleted, changed / 2);
  testing_support::WindowColours(display, view, run.Dir() + "undone.ppm");
  EXPECT_GT(Differing(undone, deleted), changed / 2) << run.Dir() << "undone.ppm";
  EXPECT_LT(Differing(undone, before), changed / 2) << run.Dir() << "undone.ppm";
  ASSERT_TRUE(Send({"key", "ctrl+y"}));
  const Picture redone = Changed(display, view, undone, changed / 2);
  EXPECT_LT(Differing(redone, deleted), changed / 2);
  EXPECT_GT(Differing(redone, undone), changed / 2);

  // Undo again, select the object once more, cut it (the picture loses it as
  // with Delete) and paste it back where it stood, selected.
  ASSERT_TRUE(Send({"key", "ctrl+z"}));
  const Picture restored = Changed(display, view, redone, changed / 2);
  EXPECT_LT(Differing(restored, before), changed / 2);
  ASSERT_TRUE(Send({"mousemove", "--window", viewId, cx, cy, "click", "1"}));
  const Picture reselected = Changed(display, view, restored, 50);
  EXPECT_GT(RedPixels(reselected), RedPixels(restored) + 50);
  ASSERT_TRUE(Send({"key", "ctrl+x"}));
  const Picture cut = Changed(display, view, reselected, changed / 2);
  testing_support::WindowColours(display, view, run.Dir() + "cut.ppm");
  EXPECT_LT(Differing(cut, deleted), changed / 2) << "the cut left the object: " << run.Dir() << "cut.ppm";
  ASSERT_TRUE(Send({"key", "ctrl+v"}));
  const Picture pasted = Changed(display, view, cut, changed / 2);
  testing_support::WindowColours(display, view, run.Dir() + "pasted.ppm");
  EXPECT_LT(Differing(pasted, reselected), changed / 2) << "the paste did not bring it back: " << run.Dir() << "pasted.ppm";
  EXPECT_GT(RedPixels(pasted), RedPixels(cut) + 50) << "the pasted object is not selected";

  CloseWindow(display, top);
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

}  // namespace
