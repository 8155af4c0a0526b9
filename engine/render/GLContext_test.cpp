// The engine's rendering context: made off-screen (EGL) and on a real X11
// window (GLX), its shared images, its audio device and its teardown.

#include <gtest/gtest.h>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "XvfbServer.h"
#include "api/EngineRoot.h"
#include "foundation/core/MemManager.h"
#include "render/GLContext.h"

// The X headers define short macros (None, Bool, Status); they come last.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

class GLContextTest : public testing::Test {
 protected:
  void TearDown() override {
    // The other tests of the binary draw with the shared test context.
    m_context.DestoryContextAndMembers();
    testing_support::GlTestContext restore;
  }

  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
  CGLContext m_context;
};

TEST_F(GLContextTest, NullWindowFailsAndChangesNothing) {
  EXPECT_EQ(m_context.CreateContext(nullptr), E_FAIL);
  EXPECT_FALSE(m_context.IsCreated());
  EXPECT_EQ(m_context.GetWindow(), nullptr);
}

TEST_F(GLContextTest, OffscreenContextPassesTheDeviceCheck) {
  ASSERT_EQ(m_context.CreateOffscreenContext(16, 16), 0);
  EXPECT_TRUE(m_context.IsCreated());
  EXPECT_STREQ(m_context.GetBackendName(), "EGL");
  EXPECT_TRUE(m_context.IsHWSupported());
  EXPECT_FALSE(m_context.IsIntel());
  EXPECT_TRUE(m_context.GetAudioDevice().IsOpen()) << "the null sound driver gives a device";
}

TEST_F(GLContextTest, SharedImagesHaveTheirSizesAndLoadOnce) {
  ASSERT_EQ(m_context.CreateOffscreenContext(0, 0), 0);
  struct Case {
    SharedImageId id;
    int width, height;
  };
  const Case cases[] = {{kImageRotate, 64, 64},    {kImageFreeMove, 32, 32},  {kImageScaleInput, 32, 32},
                        {kImageNightSky, 16, 64},  {kImageDaySky, 32, 119},   {kImageSunsetSky, 32, 60},
                        {kImageRamp1, 256, 1},     {kImageRamp3, 256, 1},     {kImageClouds, 256, 256}};
  for (const Case& c : cases) {
    SGTextureImage* image = m_context.GetSharedImage(c.id);
    ASSERT_NE(image, nullptr) << c.id;
    EXPECT_NE(image->GetID(), 0u) << c.id;
    EXPECT_EQ(image->Width(), c.width) << c.id;
    EXPECT_EQ(image->Height(), c.height) << c.id;
  }
  EXPECT_EQ(m_context.GetSharedImage(kImageRotate)->GetName(), "Rotate");
  SGTextureImage* before[kSharedImageCount];
  for (int i = 0; i < kSharedImageCount; ++i) before[i] = m_context.GetSharedImage(SharedImageId(i));
  m_context.LoadSharedImages();
  for (int i = 0; i < kSharedImageCount; ++i) EXPECT_EQ(m_context.GetSharedImage(SharedImageId(i)), before[i]);
}

// Bitmaps come out with their bottom row first and opaque: the day sky's
// bottom (horizon) is lighter than its top (zenith).
TEST_F(GLContextTest, BitmapsAreStoredBottomRowFirstAndOpaque) {
  ASSERT_EQ(m_context.CreateOffscreenContext(0, 0), 0);
  SGTextureImage* sky = m_context.GetSharedImage(kImageDaySky);
  ASSERT_NE(sky, nullptr);
  std::vector<uint8_t> pixels(32 * 119 * 4);
  glBindTexture(GL_TEXTURE_2D, sky->GetID());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const uint8_t* bottom = &pixels[0];
  const uint8_t* top = &pixels[118 * 32 * 4];
  EXPECT_GT(bottom[0] + bottom[1], top[0] + top[1]);
  EXPECT_GT(bottom[2], bottom[0]) << "blue stays blue (no red-blue exchange left over)";
  EXPECT_EQ(bottom[3], 255);
  EXPECT_EQ(top[3], 255);
}

TEST_F(GLContextTest, TeardownReleasesEveryImageAndANewContextLoadsThemAgain) {
  ASSERT_EQ(m_context.CreateOffscreenContext(0, 0), 0);
  m_context.DestoryContextAndMembers();
  EXPECT_FALSE(m_context.IsCreated());
  EXPECT_FALSE(m_context.GetAudioDevice().IsOpen());
  for (int i = 0; i < kSharedImageCount; ++i) EXPECT_EQ(m_context.GetSharedImage(SharedImageId(i)), nullptr) << i;
  ASSERT_EQ(m_context.CreateOffscreenContext(0, 0), 0);
  EXPECT_NE(m_context.GetSharedImage(kImageRotate), nullptr);
  EXPECT_NE(m_context.GetSharedImage(kImageClouds)->GetID(), 0u);
}

TEST(AudioDevice, WithoutADeviceTheEngineGoesOnAndSaysSoOnce) {
  CAudioDevice audio;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(audio.Open("no such sound device"));
  EXPECT_FALSE(audio.Open("no such sound device"));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(audio.IsOpen());
  size_t notices = 0;
  for (size_t at = printed.find("without sound"); at != std::string::npos; at = printed.find("without sound", at + 1)) {
    ++notices;
  }
  EXPECT_LE(notices, 1u) << printed;
  EXPECT_TRUE(audio.Open()) << "the default (null) device still opens";
}

TEST(EngineRoot, GivesARealRenderingContext) {
  CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::MakeTempSubdir("plugins");
  CTirvaneEngine root(nullptr, std::move(parts));
  auto* context = dynamic_cast<CGLContext*>(root.GetXContext());
  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(context->IsCreated());
}

// ---- a real window ----------------------------------------------------------------

TEST(GLContextOnAWindow, MakesItsContextOnTheProgramsWindow) {
  testing_support::XvfbServer server(128, 128);
  if (!server.Running()) GTEST_SKIP() << "no private X server for the window test: " << server.Error();
  // Keeps Mesa's driver loaded past XCloseDisplay, so the leak checker does
  // not count the driver's own allocations as lost.
  TIRVANE_REQUIRE_GL();
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attribs);
  ASSERT_NE(visual, nullptr);
  XSetWindowAttributes wa{};
  wa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
  Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, 40, 30, 0, visual->depth,
                                InputOutput, visual->visual, CWColormap, &wa);
  XFree(visual);
  XMapWindow(display, window);
  XSync(display, False);
  NativeWindow native{display, window};
  {
    CMemManager manager(testing_support::MakeTempSubdir("pages"));
    CGLContext context;
    ASSERT_EQ(context.CreateContext(&native), 0);
    EXPECT_STREQ(context.GetBackendName(), "GLX");
    EXPECT_EQ(context.GetWindow(), &native);
    EXPECT_TRUE(context.IsHWSupported());
    EXPECT_NE(context.GetSharedImage(kImageDaySky), nullptr);
    EXPECT_EQ(context.SetupPixelFormat(&native), 0);
    NativeWindow stale{display, window + 0x1000};
    EXPECT_EQ(context.SetupPixelFormat(&stale), E_FAIL);
    EXPECT_TRUE(context.SwapBuffers());
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
