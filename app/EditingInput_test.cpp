// Editing in the program itself, under a private X server with input sent
// through the X server (xdotool, the XTest extension): a click on the view
// selects what lies under it and shows its handle, 'M' shows the transform
// gizmo, Delete removes the object, Ctrl+Z brings it back and Ctrl+Y takes
// it away again; a drag on the gizmo's X arrow moves the object along X; a
// rectangle dragged over the view selects the objects in it. Each step is
// read back from the view's picture.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/XdotoolInput.h"
#include "testing/DesktopTestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The picture once it has stayed the same for 2 s (at most a minute): on a
// busy machine a fast frame may stand for a second or more before the full
// frame that follows it.
Picture Settled(Display* display, unsigned long window) {
  Picture last = Grab(display, window);
  int unchanged = 0;
  for (int i = 0; i < 120 && unchanged < 4; ++i) {
    std::this_thread::sleep_for(500ms);
    Picture next = Grab(display, window);
    unchanged = Differing(last, next) == 0 ? unchanged + 1 : 0;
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
  return xdotool_input::Run(display, args) == 0;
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
  Picture deleted = Changed(display, view, gizmo, before.size() / 100);
  // On a busy machine a frame drawn before the selection was let go may
  // stand for a while: wait for the handle to go too.
  for (int i = 0; i < 60 && RedPixels(deleted) >= RedPixels(selected); ++i) {
    std::this_thread::sleep_for(500ms);
    deleted = Settled(display, view);
  }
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

// ---- dragging: the gizmo and the rectangle ------------------------------------------------

struct Pixel {
  int x, y;
};

// The pixels of the picture (w wide) that pass the test and did not in the
// reference.
template <class Test>
std::vector<Pixel> NewPixels(const Picture& p, const Picture& reference, int w, Test test) {
  std::vector<Pixel> out;
  for (size_t i = 0; i < p.size() && i < reference.size(); ++i)
    if (test(p[i]) && !test(reference[i])) out.push_back({static_cast<int>(i % w), static_cast<int>(i / w)});
  return out;
}

bool Reddish(uint32_t c) { return ((c >> 16) & 0xFF) > 90 && ((c >> 8) & 0xFF) < 50 && (c & 0xFF) < 50; }
bool Bluish(uint32_t c) { return (c & 0xFF) > 90 && ((c >> 16) & 0xFF) < 50 && ((c >> 8) & 0xFF) < 50; }

struct Centroid {
  double x = 0, y = 0;
  size_t n = 0;
};
Centroid CentreOf(const std::vector<Pixel>& pixels) {
  Centroid c;
  for (const Pixel& p : pixels) c.x += p.x, c.y += p.y;
  c.n = pixels.size();
  if (c.n) c.x /= c.n, c.y /= c.n;
  return c;
}

TEST_F(EditingInputTest, DraggingTheXArrowMovesTheObjectAndARectangleSelectsWhatLiesInIt) {
  ProgramRun run(server.DisplayName(), {TIRVANE_PROGRAM, TIRVANE_SAMPLE_SCENE});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitReady(180s, {"toplevel", "view"})) << run.Errors() << run.Output();
  const unsigned long top = run.ReadyValue("toplevel"), view = run.ReadyValue("view");
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, view, &attributes));
  const int w = attributes.width, h = attributes.height;
  const std::string viewId = std::to_string(view);
  auto at = [&](double fx, double fy) {
    return std::vector<std::string>{std::to_string(static_cast<int>(fx * w)), std::to_string(static_cast<int>(fy * h))};
  };
  auto move = [&](int x, int y) { return Send({"mousemove", "--window", viewId, std::to_string(x), std::to_string(y)}); };
  // A drag made of small steps, as a hand makes it.
  auto drag = [&](int x0, int y0, int x1, int y1) {
    EXPECT_TRUE(move(x0, y0));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Send({"mousedown", "1"}));
    std::this_thread::sleep_for(300ms);
    for (int i = 1; i <= 12; ++i) {
      EXPECT_TRUE(move(x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12));
      std::this_thread::sleep_for(80ms);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Send({"mouseup", "1"}));
    // The frame after the release (the rectangle's outline gone) may take
    // a while on a busy machine.
    std::this_thread::sleep_for(2s);
  };

  // Select the object in the middle and show the gizmo.
  const Picture before = Settled(display, view);
  std::vector<std::string> click{"mousemove", "--window", viewId};
  for (auto& s : at(0.5, 0.5)) click.push_back(s);
  click.insert(click.end(), {"click", "1"});
  ASSERT_TRUE(Send(click));
  ASSERT_TRUE(Send({"windowfocus", "--sync", viewId}));
  const Picture selected = Changed(display, view, before, 50);
  ASSERT_TRUE(Send({"key", "m"}));
  Picture gizmo = Changed(display, view, selected, 100);
  // On a busy machine a quicker frame may stand for a while before the
  // frame with the whole gizmo: wait for its Z arrow too.
  for (int i = 0; i < 60 && CentreOf(NewPixels(gizmo, selected, w, Bluish)).n <= 5; ++i) {
    std::this_thread::sleep_for(500ms);
    gizmo = Settled(display, view);
  }
  testing_support::WindowColours(display, view, run.Dir() + "drag-0-gizmo.ppm");

  // The X arrow: the new reddish pixels; its origin end lies by the Z
  // arrow (the new bluish ones).
  const std::vector<Pixel> red = NewPixels(gizmo, selected, w, Reddish);
  const Centroid blue = CentreOf(NewPixels(gizmo, selected, w, Bluish));
  ASSERT_GT(red.size(), 20u) << run.Dir() << "drag-0-gizmo.ppm";
  ASSERT_GT(blue.n, 5u) << run.Dir() << "drag-0-gizmo.ppm";
  const Centroid arrow = CentreOf(red);
  Pixel tip = red.front();
  double far = -1.0;
  for (const Pixel& p : red) {
    const double d = std::hypot(p.x - blue.x, p.y - blue.y);
    if (d > far) far = d, tip = p;
  }
  const double dx = tip.x - arrow.x, dy = tip.y - arrow.y, length = std::hypot(dx, dy);
  ASSERT_GT(length, 5.0);
  // Grab the arrow half way from its middle to its tip and pull it on by
  // 100 pixels along itself.
  const int gx = static_cast<int>(arrow.x + 0.5 * dx), gy = static_cast<int>(arrow.y + 0.5 * dy);
  const int mx = static_cast<int>(gx + 100 * dx / length), my = static_cast<int>(gy + 100 * dy / length);
  drag(gx, gy, mx, my);
  const Picture moved = Changed(display, view, gizmo, 200);
  testing_support::WindowColours(display, view, run.Dir() + "drag-1-moved.ppm");
  const Centroid after = CentreOf(NewPixels(moved, before, w, Reddish));
  const Centroid arrowBefore = CentreOf(NewPixels(gizmo, before, w, Reddish));
  // The gizmo went with the object, along the arrow.
  const double shift = ((after.x - arrowBefore.x) * dx + (after.y - arrowBefore.y) * dy) / length;
  EXPECT_GT(shift, 40.0) << "the object did not follow the arrow: " << run.Dir() << "drag-1-moved.ppm";
  EXPECT_GT(Differing(moved, gizmo), 500u) << run.Dir() << "drag-1-moved.ppm";

  // One undo step puts it back.
  ASSERT_TRUE(Send({"key", "ctrl+z"}));
  const Picture undone = Changed(display, view, moved, 200);
  EXPECT_LT(Differing(undone, gizmo), Differing(moved, gizmo) / 3) << run.Dir();

  // Leave the gizmo and the selection: Escape, then a click on the sky.
  ASSERT_TRUE(Send({"key", "Escape"}));
  std::vector<std::string> sky{"mousemove", "--window", viewId};
  for (auto& s : at(0.5, 0.04)) sky.push_back(s);
  sky.insert(sky.end(), {"click", "1"});
  ASSERT_TRUE(Send(sky));
  const Picture cleared = Changed(display, view, undone, 50);
  testing_support::WindowColours(display, view, run.Dir() + "rect-0-cleared.ppm");
  auto redIn = [&](const Picture& p, double from, double to) {
    size_t n = 0;
    for (const Pixel& q : NewPixels(p, cleared, w, [](uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60; }))
      n += q.x >= from * w && q.x < to * w;
    return n;
  };

  // The house stands in the middle of the view. A rectangle dragged to
  // the right over its left half takes only what lies wholly inside, so not
  // the house: no selection box is drawn.
  const int x0 = static_cast<int>(0.02 * w), x1 = static_cast<int>(0.5 * w);
  const int y0 = static_cast<int>(0.05 * h), y1 = static_cast<int>(0.97 * h);
  drag(x0, y0, x1, y1);
  const Picture inside = Settled(display, view);
  testing_support::WindowColours(display, view, run.Dir() + "rect-1-inside.ppm");
  EXPECT_LT(redIn(inside, 0.0, 1.0), 20u) << "the cut house is selected: " << run.Dir() << "rect-1-inside.ppm";

  // The same rectangle dragged to the left also takes what only reaches
  // in: the house, whose box is drawn across the view.
  drag(x1, y0, x0, y1);
  const Picture touching = Changed(display, view, inside, 100);
  testing_support::WindowColours(display, view, run.Dir() + "rect-2-touching.ppm");
  EXPECT_GT(redIn(touching, 0.55, 1.0), 100u) << "the house is not selected: " << run.Dir() << "rect-2-touching.ppm";

  // Dragged to the right over the whole view, the rectangle holds the house
  // wholly.
  ASSERT_TRUE(Send(sky));
  const Picture none = Changed(display, view, touching, 100);
  drag(static_cast<int>(0.01 * w), y0, static_cast<int>(0.99 * w), static_cast<int>(0.99 * h));
  const Picture whole = Changed(display, view, none, 100);
  testing_support::WindowColours(display, view, run.Dir() + "rect-3-whole.ppm");
  EXPECT_GT(redIn(whole, 0.55, 1.0), 100u) << "the house is not selected: " << run.Dir() << "rect-3-whole.ppm";

  CloseWindow(display, top);
  // The move was undone: nothing is left to save.
  EXPECT_EQ(run.WaitExit(120s), 0) << run.Errors();
}

}  // namespace
