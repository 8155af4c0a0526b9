// The GL context back-ends on real drawables: an X11 window on a private X
// server (GLX) and an off-screen pbuffer (EGL).

#include <gtest/gtest.h>

#include <array>

#include "GlTestContext.h"
#include "XvfbServer.h"
#include "platform/GLPlatformContext.h"

// The X headers define short macros (None, Bool, Status); they come last.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

// Clears the current drawable's back buffer to a colour and reads the pixel
// at (x, y) back.
std::array<uint8_t, 4> ClearAndRead(float r, float g, float b, int x, int y) {
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::array<uint8_t, 4> pixel{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

class XWindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (!m_server.Running()) GTEST_SKIP() << "no private X server for the GLX test: " << m_server.Error();
    // Mesa unloads its driver when the last display using it closes, and the
    // leak checker then counts the driver's own allocations as lost; the
    // shared off-screen test context keeps the driver loaded.
    ASSERT_TRUE(m_keepDriverLoaded.IsCurrent()) << m_keepDriverLoaded.Error();
    m_display = XOpenDisplay(m_server.DisplayName().c_str());
    ASSERT_NE(m_display, nullptr);
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(m_display, DefaultScreen(m_display), attribs);
    ASSERT_NE(visual, nullptr) << "the X server offers no GL visual";
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(m_display, RootWindow(m_display, visual->screen), visual->visual, AllocNone);
    wa.event_mask = StructureNotifyMask;
    m_window = XCreateWindow(m_display, RootWindow(m_display, visual->screen), 0, 0, 64, 48, 0, visual->depth,
                             InputOutput, visual->visual, CWColormap | CWEventMask, &wa);
    XFree(visual);
    XMapWindow(m_display, m_window);
    for (XEvent e;;) {
      XNextEvent(m_display, &e);
      if (e.type == MapNotify) break;
    }
    m_native.display = m_display;
    m_native.window = m_window;
  }
  void TearDown() override {
    if (m_display == nullptr) return;
    if (m_window) XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }

  testing_support::XvfbServer m_server{128, 128};
  testing_support::GlTestContext m_keepDriverLoaded;
  Display* m_display = nullptr;
  Window m_window = 0;
  NativeWindow m_native;
};

TEST_F(XWindowFixture, ContextOnTheWindowDrawsAndReadsBack) {
  EXPECT_EQ(CheckWindowPixelFormat(m_native, nullptr), WindowPixelFormat::kUsable);
  std::string error;
  std::unique_ptr<IPlatformGLContext> context = CreateWindowGLContext(m_native, error);
  ASSERT_TRUE(context) << error;
  EXPECT_STREQ(context->BackendName(), "GLX");
  ASSERT_TRUE(LoadGLEntryPoints(error)) << error;
  EXPECT_NE(context->WindowSystemExtensions().find("GLX_"), std::string::npos);
  const auto pixel = ClearAndRead(1.0f, 0.0f, 0.0f, 63, 47);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_TRUE(context->SwapBuffers());
}

// The program may destroy its window before the engine's context: the
// context then reports failures instead of ending the process.
TEST_F(XWindowFixture, ContextOutlivingItsWindowReportsFailures) {
  std::string error;
  std::unique_ptr<IPlatformGLContext> context = CreateWindowGLContext(m_native, error);
  ASSERT_TRUE(context) << error;
  EXPECT_TRUE(context->SwapBuffers());
  XDestroyWindow(m_display, m_window);
  XSync(m_display, False);
  EXPECT_FALSE(context->SwapBuffers());
  EXPECT_FALSE(context->SwapBuffers(&m_native));
  m_window = 0;
  context.reset();
}

TEST_F(XWindowFixture, UnusableWindowsAreRefusedWithAReason) {
  NativeWindow missing{m_display, m_window + 0x1000};
  int xError = 0;
  EXPECT_EQ(CheckWindowPixelFormat(missing, &xError), WindowPixelFormat::kWindowUnusable);
  EXPECT_NE(xError, 0);
  std::string error;
  EXPECT_FALSE(CreateWindowGLContext(missing, error));
  EXPECT_NE(error.find("cannot be used"), std::string::npos) << error;
  NativeWindow noDisplay{nullptr, m_window};
  EXPECT_EQ(CheckWindowPixelFormat(noDisplay, &xError), WindowPixelFormat::kWindowUnusable);
}

TEST(OffscreenGLContext, PbufferDrawsAtItsSize) {
  std::string error;
  std::unique_ptr<IPlatformGLContext> context = CreateOffscreenGLContext(32, 16, error);
  ASSERT_TRUE(context) << error;
  EXPECT_STREQ(context->BackendName(), "EGL");
  ASSERT_TRUE(LoadGLEntryPoints(error)) << error;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 32);
  EXPECT_EQ(viewport[3], 16);
  const auto pixel = ClearAndRead(0.0f, 1.0f, 0.0f, 31, 15);
  EXPECT_EQ(pixel[1], 255);
  NativeWindow window;
  EXPECT_FALSE(context->MakeCurrent(&window)) << "an off-screen context draws into no window";
}

// Half-given sizes, and sizes the driver would clamp to a smaller pbuffer.
TEST(OffscreenGLContext, SizesItCannotGiveAreRefused) {
  for (const auto& [w, h] : {std::pair{32, 0}, std::pair{-1, -1}, std::pair{100000, 100000}, std::pair{0x7fffffff, 1}}) {
    std::string error;
    EXPECT_FALSE(CreateOffscreenGLContext(w, h, error)) << w << " x " << h;
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
  }
}

}  // namespace
