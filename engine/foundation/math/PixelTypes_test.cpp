#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/math/MathHelpers.h"
#include "foundation/math/PixelTypes.h"

TEST(FloatByte, TruncatesAndLimits) {
  const struct {
    float in;
    uint8_t out;
  } cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {2.0f, 255},
               {-0.5f, 0}, {NAN, 0},   {1.0f / 255.0f, 1}};
  for (const auto& c : cases) EXPECT_EQ(FloatByte(c.in).b, c.out) << c.in;
  FloatByte v(0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(v), 127.0f / 255.0f);
  v *= 2.0f;
  EXPECT_EQ(v.b, 254);
  v += FloatByte(0.5f);
  EXPECT_EQ(v.b, 255);
  FloatByte w(0.25f);
  w += 0.25f;
  EXPECT_EQ(w.b, 126);  // (63 / 255 + 0.25) * 255 truncated
  EXPECT_FLOAT_EQ(LightMapData::operator-(1.0f, FloatByte(1.0f)), 0.0f);
}

TEST(PixelFloat, ArithmeticAndConversions) {
  PixelFloat a(1, 2, 3, 4), b(2, 2, 2, 2);
  EXPECT_EQ(a * b, PixelFloat(2, 4, 6, 8));
  EXPECT_EQ(a * 0.5f, PixelFloat(0.5f, 1, 1.5f, 2));
  EXPECT_EQ(a + b, PixelFloat(3, 4, 5, 6));
  PixelFloat c;
  EXPECT_EQ(c, PixelFloat(0, 0, 0, 0));
  c = Pixel(255, 0, 51, 255);
  EXPECT_EQ(c, PixelFloat(1, 0, 0.2f, 1));
  PixelFloat d(-1, 0.5f, 2, 1.5f);
  d.ClampToOneAndZero();
  EXPECT_EQ(d, PixelFloat(0, 0.5f, 1, 1));
}

TEST(LogLuv, SharedBlackIsPlainZero) {
  EXPECT_EQ(g_LogLuvBlack.c[0], 0);
  EXPECT_EQ(g_LogLuvBlack.c[3], 255);
  EXPECT_EQ(g_LogLuvBlack.Get(), PixelFloat(0, 0, 0, 1));
  EXPECT_FALSE(g_LogLuvBlack.HasPow());
  EXPECT_FALSE(PixelFloat_RGBLogLuv().HasPow());
  EXPECT_TRUE(PixelFloat_RGBLogLuv(PixelFloat(0.01f, 0, 0, 1)).HasPow());
}

TEST(LogLuv, LowDynamicRangeColoursAreExactToOneStep) {
  for (int r = 0; r <= 20; ++r)
    for (int g = 0; g <= 20; ++g)
      for (int b = 0; b <= 20; b += 4) {
        float fr = r / 20.0f, fg = g / 20.0f, fb = b / 20.0f;
        unsigned char c0, c1, c2, c3;
        LogLuvEncode_ToBYTE(fr, fg, fb, c0, c1, c2, c3);
        ASSERT_EQ(c3, 255);
        EXPECT_EQ(c0, static_cast<unsigned char>(fr * 255.0f));
        PixelFloat back = LogLuvDecode(c0, c1, c2, c3);
        EXPECT_LE(fr - back.r, 1.0f / 255.0f + 1e-6f);
        EXPECT_GE(fr - back.r, 0.0f);
        EXPECT_LE(fg - back.g, 1.0f / 255.0f + 1e-6f);
        EXPECT_EQ(back.a, 1.0f);
      }
}

TEST(LogLuv, HighDynamicRangeSweep) {
  // Brighter than 1: the fourth byte never reads as the plain marker, the
  // luminance survives within 2 % (small channels that decode below zero are clamped), every channel within 6 % of the brightest
  // one, and nothing decodes negative.
  for (float scale : {1.01f, 1.5f, 3.0f, 10.0f, 100.0f, 1e4f})
    for (int hue = 0; hue < 24; ++hue) {
      float h = hue / 24.0f * 6.0f;
      float r = std::clamp(std::fabs(h - 3.0f) - 1.0f, 0.0f, 1.0f);
      float g = std::clamp(2.0f - std::fabs(h - 2.0f), 0.0f, 1.0f);
      float b = std::clamp(2.0f - std::fabs(h - 4.0f), 0.0f, 1.0f);
      PixelFloat in(0.2f + r * scale, 0.2f + g * scale, 0.2f + b * scale, 1.0f);
      if (std::max(in.r, std::max(in.g, in.b)) <= 1.0f) continue;
      PixelFloat_RGBLogLuv packed(in);
      ASSERT_NE(packed.c[3], 255);
      PixelFloat out = packed;
      EXPECT_GE(out.r, 0.0f);
      EXPECT_GE(out.g, 0.0f);
      EXPECT_GE(out.b, 0.0f);
      EXPECT_EQ(out.a, 1.0f);
      float y0 = 0.212671f * in.r + 0.71516f * in.g + 0.072169f * in.b;
      float y1 = 0.212671f * out.r + 0.71516f * out.g + 0.072169f * out.b;
      EXPECT_NEAR(y1 / y0, 1.0f, 0.02f) << scale << " " << hue;
      float m = std::max(in.r, std::max(in.g, in.b));
      EXPECT_NEAR(out.r, in.r, 0.06f * m);
      EXPECT_NEAR(out.g, in.g, 0.06f * m);
      EXPECT_NEAR(out.b, in.b, 0.06f * m);
    }
}

TEST(LogLuv, NegativeInputIsTakenAsZeroAndSumReencodes) {
  PixelFloat_RGBLogLuv v(PixelFloat(-3, 0.5f, -1, 1));
  EXPECT_EQ(v.Get(), PixelFloat(0, 127 / 255.0f, 0, 1));
  PixelFloat_RGBLogLuv s(PixelFloat(0.6f, 0.6f, 0.6f, 1));
  s += PixelFloat(0.6f, 0.6f, 0.6f, 1);
  EXPECT_NE(s.c[3], 255);  // now above 1: stored as HDR
  EXPECT_NEAR(static_cast<PixelFloat>(s).g, 1.2f, 0.02f);
}
