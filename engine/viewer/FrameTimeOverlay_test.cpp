#include "viewer/FrameTimeOverlay.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/FrameBufferObject.h"
#include "viewer/SceneViewer.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;
using namespace frame_time_layout;

TEST(FrameTimeText, MillisecondsWithOneDecimalWithinTheirRange) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.0123, "12.3"}, {0.0, "0.0"}, {1.5, "1500.0"}, {20.0, "9999.9"}, {-1.0, "0.0"}, {0.00004, "0.0"}};
  for (const auto& c : cases) EXPECT_EQ(FrameTimeText(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(FrameTimeSegments('8'), 0x7Fu);
  EXPECT_EQ(FrameTimeSegments('1'), 0x06u);  // the two on the right
  EXPECT_EQ(FrameTimeSegments('.'), 0x80u);
  EXPECT_EQ(FrameTimeSegments('x'), 0u);
}

// Draws into a grey target of 160 by 60 pixels and reads it back, rows from
// the top.
class FrameTimePicture : public OffscreenViewerTest {
 protected:
  static constexpr int kW = 160, kH = 60;

  template <typename Draw>
  void Capture(Draw draw) {
    CRenderTarget target(kW, kH);
    ref_pointer<SGTextureImage> colour =
        CreateFrameBufferTexture(RenderTargetFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, kW, kH);
    target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
    target.SetDepthBuffer(new CDepthBuffer(false));
    CFrameBufferObject fbo;
    ASSERT_TRUE(fbo.Begin(target));
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    rgba.assign(kW * kH * 4, 0);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    fbo.End();
  }
  int Red(int x, int yFromTop) const { return rgba[(static_cast<size_t>(kH - 1 - yFromTop) * kW + x) * 4]; }
  int Blue(int x, int yFromTop) const { return rgba[(static_cast<size_t>(kH - 1 - yFromTop) * kW + x) * 4 + 2]; }

  std::vector<uint8_t> rgba;
};

// Yellow where a segment is lit, the dark box where it is not, the
// background outside the box.
TEST_F(FrameTimePicture, LitSegmentsAreYellowOnTheDarkBox) {
  Capture([] { DrawFrameTime(0.0181, kW, kH); });  // "18.1"
  const int top = kMargin + kPadding, left = kMargin + kPadding;
  const int midY = top + kDigitHeight / 2, centreX = kDigitWidth / 2;
  // "1": the right strokes lit, top and middle dark.
  EXPECT_GT(Red(left + kDigitWidth - 2, top + 5), 200);
  EXPECT_LT(Red(left + centreX, top + 1), 40);
  EXPECT_LT(Red(left + centreX, midY), 40);
  // "8": all seven.
  const int eight = left + kAdvance;
  for (auto [x, y] : {std::pair{eight + centreX, top + 1}, {eight + centreX, midY}, {eight + centreX, top + kDigitHeight - 2},
                      {eight + 1, top + 5}, {eight + kDigitWidth - 2, top + kDigitHeight - 5}}) {
    EXPECT_GT(Red(x, y), 200) << x << "," << y;
    EXPECT_LT(Blue(x, y), 100) << x << "," << y;
  }
  // The point, then the background beyond the box's right edge and below it.
  EXPECT_GT(Red(left + 2 * kAdvance + 1, top + kDigitHeight - 2), 200);
  EXPECT_NEAR(Red(kMargin + 2 * kPadding + 4 * kAdvance + 3, 10), 128, 2);
  EXPECT_NEAR(Red(10, kMargin + 2 * kPadding + kDigitHeight + 3), 128, 2);
}

// The viewer draws the display after its frame only while it is switched
// on.
TEST_F(FrameTimePicture, TheViewerDrawsTheDisplayOnlyWhileItIsOn) {
  ref_pointer<PickScene> scene{new PickScene};
  viewer->SetScene(scene.get());
  viewer->UpdateFrame(kW, kH, false);
  EXPECT_FALSE(viewer->IsFrameTimeShown());
  const int boxX = kMargin + 1, boxY = kMargin + 1;
  Capture([this] { viewer->Render(false); });
  EXPECT_NEAR(Red(boxX, boxY), 128, 2);
  viewer->ShowFrameTime(true);
  Capture([this] { viewer->Render(false); });
  EXPECT_LT(Red(boxX, boxY), 40);
  viewer->ShowFrameTime(false);
  Capture([this] { viewer->Render(false); });
  EXPECT_NEAR(Red(boxX, boxY), 128, 2);
}

}  // namespace
