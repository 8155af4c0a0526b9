// The Xlib provider of the full-screen window against a private X server.

#include "platform/FullScreenWindow.h"

#include <gtest/gtest.h>

#include "XvfbServer.h"

// The X headers define short macros (None, Bool, Status); they come last.
#include <X11/Xlib.h>

namespace {

TEST(FullScreenWindowX11, AWindowOfTheEmbeddedVisualCoversTheScreenOnTopUntilDestroyed) {
  testing_support::XvfbServer server(320, 240);
  if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const Window embedded = XCreateSimpleWindow(display, DefaultRootWindow(display), 30, 40, 200, 100, 0, 0, 0);
  XMapWindow(display, embedded);
  XSync(display, False);
  NativeWindow native{display, embedded};
  {
    std::unique_ptr<IFullScreenWindows> windows = CreateX11FullScreenWindows();
    HWND screen = windows->CreateFullScreenWindow(&native, 320, 240);
    ASSERT_NE(screen, nullptr);
    XWindowAttributes attributes{}, embeddedAttributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, screen->window, &attributes));
    ASSERT_TRUE(XGetWindowAttributes(display, embedded, &embeddedAttributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 240);
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.visual, embeddedAttributes.visual);
    // It stands above the embedded window.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count));
    ASSERT_GE(count, 2u);
    EXPECT_EQ(children[count - 1], screen->window);
    XFree(children);
    const unsigned long id = screen->window;
    windows->DestroyFullScreenWindow(screen);
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    EXPECT_FALSE(XGetWindowAttributes(display, id, &attributes) && attributes.map_state == IsViewable);
    XSetErrorHandler(previous);
    // Nothing is made without a window to copy, or without a size.
    NativeWindow gone{display, embedded + 1000};
    EXPECT_EQ(windows->CreateFullScreenWindow(&gone, 320, 240), nullptr);
    EXPECT_EQ(windows->CreateFullScreenWindow(&native, 0, 240), nullptr);
    EXPECT_EQ(windows->CreateFullScreenWindow(nullptr, 320, 240), nullptr);
  }
  XDestroyWindow(display, embedded);
  XCloseDisplay(display);
}

}  // namespace
