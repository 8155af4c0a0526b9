// The Xlib provider of the window-system queries against a private X server.

#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "XvfbServer.h"

// The X headers define short macros (None, Bool, Status); they come last.
#include <X11/Xlib.h>

namespace {

TEST(WindowSystemX11, WindowsCursorAndDesktopComeFromTheServer) {
  testing_support::XvfbServer server(320, 240);
  if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 30, 40, 200, 100, 0, 0, 0);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  const char* previousDisplay = std::getenv("DISPLAY");
  const std::string saved = previousDisplay ? previousDisplay : "";
  setenv("DISPLAY", server.DisplayName().c_str(), 1);
  {
    std::unique_ptr<IWindowSystem> x11 = CreateX11WindowSystem();
    NativeWindow native{display, window};
    RECT r{};
    ASSERT_TRUE(x11->GetClientRect(&native, &r));
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    ASSERT_TRUE(x11->GetWindowRect(&native, &r));
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 230);
    EXPECT_EQ(r.bottom, 140);
    POINT p{35, 47};
    ASSERT_TRUE(x11->ScreenToClient(&native, &p));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 7);
    ASSERT_TRUE(x11->SetCursorPos(50, 60));
    ASSERT_TRUE(x11->GetCursorPos(&p));
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);
    ASSERT_TRUE(x11->GetDesktopRect(&r));
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);
    EXPECT_EQ(x11->SetCapture(&native), nullptr);
    EXPECT_EQ(x11->GetCapture(), &native);
    EXPECT_TRUE(x11->ReleaseCapture());
    EXPECT_EQ(x11->GetCapture(), nullptr);
    // A window id that is gone is refused, and the output stays as it was.
    NativeWindow gone{display, window + 1000};
    r = RECT{1, 2, 3, 4};
    EXPECT_FALSE(x11->GetClientRect(&gone, &r));
    EXPECT_EQ(r.right, 3);
    NativeWindow noDisplay{nullptr, window};
    EXPECT_FALSE(x11->GetWindowRect(&noDisplay, &r));
  }
  if (previousDisplay) {
    setenv("DISPLAY", saved.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

TEST(WindowSystem, CallsGoToTheInstalledProviderAndNullsAreRefused) {
  struct Fixed : IWindowSystem {
    bool GetCursorPos(POINT* p) override { *p = POINT{7, 8}; return true; }
    bool SetCursorPos(int, int) override { return true; }
    bool GetClientRect(HWND, RECT* r) override { *r = RECT{0, 0, 5, 6}; return true; }
    bool GetWindowRect(HWND, RECT* r) override { *r = RECT{1, 1, 6, 7}; return true; }
    bool ScreenToClient(HWND, POINT* p) override { --p->x; return true; }
    bool GetDesktopRect(RECT* r) override { *r = RECT{0, 0, 9, 9}; return true; }
    HWND SetCapture(HWND w) override { return w; }
    bool ReleaseCapture() override { return true; }
    HWND GetCapture() override { return nullptr; }
  } fixed;
  IWindowSystem* before = SetWindowSystem(&fixed);
  NativeWindow w{nullptr, 1};
  POINT p;
  RECT r;
  EXPECT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 7);
  EXPECT_TRUE(GetClientRect(&w, &r));
  EXPECT_EQ(r.bottom, 6);
  EXPECT_FALSE(GetClientRect(nullptr, &r));
  EXPECT_FALSE(GetWindowRect(&w, nullptr));
  EXPECT_FALSE(GetCursorPos(nullptr));
  EXPECT_EQ(SetWindowSystem(before), &fixed);
  // Handles compare by the window they name.
  NativeWindow same{nullptr, 1}, other{nullptr, 2};
  EXPECT_TRUE(IsSameWindow(&w, &same));
  EXPECT_FALSE(IsSameWindow(&w, &other));
  EXPECT_FALSE(IsSameWindow(&w, nullptr));
  EXPECT_TRUE(IsSameWindow(nullptr, nullptr));
}

}  // namespace
