#include "viewer/FrameTimeOverlay.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "testing/RgbaTarget.h"
#include "viewer/SceneViewer.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace viewer_testing;
using namespace frame_time_layout;

TEST(FrameTimeText, MillisecondsWithOneDecimalWithinTheirRangeAndTheUnit) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.0123, "12.3 ms"}, {0.0, "0.0 ms"},       {1.5, "1500.0 ms"},
               {20.0, "9999.9 ms"}, {-1.0, "0.0 ms"},      {0.00004, "0.0 ms"}};
  for (const auto& c : cases) EXPECT_EQ(FrameTimeText(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(FrameTimeGlyphOf('8').segments, 0x7Fu);
  EXPECT_EQ(FrameTimeGlyphOf('1').segments, 0x06u);  // the two on the right
  EXPECT_EQ(FrameTimeGlyphOf('.').segments, 0x80u);
  EXPECT_EQ(FrameTimeGlyphOf('.').width, kPointWidth);
  EXPECT_TRUE(FrameTimeGlyphOf('m').small);
  EXPECT_EQ(FrameTimeGlyphOf('x').segments, 0u);
  EXPECT_EQ(FrameTimeGlyphOf(' ').width, 0);
  // Digits, the point, a blank and the two letters, each followed by a gap
  // but the last.
  EXPECT_EQ(FrameTimeTextWidth("10.0 ms"), 3 * kDigitWidth + kPointWidth + kWideWidth + kDigitWidth + 6 * kGap);
  EXPECT_EQ(FrameTimeTextWidth(""), 0);
}

// Draws into a grey target of 160 by 60 pixels and reads it back, rows from
// the top.
class FrameTimePicture : public OffscreenViewerTest {
 protected:
  static constexpr int kW = 160, kH = 60;

  template <typename Draw>
  void Capture(Draw draw) {
    testing_support::RgbaTarget target(kW, kH);
    rgba = target.Draw([&draw] {
      glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      draw();
    });
    ASSERT_FALSE(rgba.empty()) << "the target cannot be bound";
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
  const int boxRight = kMargin + 2 * kPadding + FrameTimeTextWidth("18.1 ms");
  EXPECT_LT(Red(boxRight - 1, 10), 40);
  EXPECT_NEAR(Red(boxRight + 1, 10), 128, 2);
  EXPECT_NEAR(Red(10, kMargin + 2 * kPadding + kDigitHeight + 3), 128, 2);
}

// Along the bottom row of "10.0 ms" the lit runs are the "1", the two
// zeros with the point between them, spaced alike on both sides (no gap as
// wide as a digit after it), the three legs of the "m" and the foot of the
// "s"; the letters are lower-case, lit only below the middle row.
TEST_F(FrameTimePicture, ThePointSitsBetweenItsDigitsAndTheUnitFollowsSmall) {
  Capture([] { DrawFrameTime(0.0100, kW, kH); });
  const int top = kMargin + kPadding, left = kMargin + kPadding;
  std::vector<std::pair<int, int>> runs;  // [first, last] lit columns, from the text's left
  for (int x = kMargin; x < kW; ++x) {
    if (Red(x, top + kDigitHeight - 2) <= 200) continue;
    if (!runs.empty() && runs.back().second == x - left - 1) {
      runs.back().second = x - left;
    } else {
      runs.push_back({x - left, x - left});
    }
  }
  const int zero = kAdvance, point = 2 * kAdvance, second = point + kPointWidth + kGap;
  const int m = second + kDigitWidth + 2 * kGap, legs = (kWideWidth - kStroke) / 2;
  const int s = m + kWideWidth + kGap;
  const std::vector<std::pair<int, int>> expected = {
      {kDigitWidth - kStroke, kDigitWidth - 1},  // the "1"'s right stroke
      {zero, zero + kDigitWidth - 1},
      {point, point + kPointWidth - 1},
      {second, second + kDigitWidth - 1},
      {m, m + kStroke - 1},
      {m + legs, m + legs + kStroke - 1},
      {m + kWideWidth - kStroke, m + kWideWidth - 1},
      {s, s + kDigitWidth - 1}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(point - (zero + kDigitWidth), second - (point + kPointWidth));
  // Above the middle row the letters are dark, the digits lit.
  EXPECT_LT(Red(left + m + 1, top + 2), 40);
  EXPECT_LT(Red(left + s + kDigitWidth / 2, top + 1), 40);
  EXPECT_GT(Red(left + second + kDigitWidth / 2, top + 1), 200);
  // The letters' tops stand on the middle segment's row.
  EXPECT_GT(Red(left + m + kWideWidth / 2, top + kSmallTop + 1), 200);
  EXPECT_GT(Red(left + s + kDigitWidth / 2, top + kSmallTop + 1), 200);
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
