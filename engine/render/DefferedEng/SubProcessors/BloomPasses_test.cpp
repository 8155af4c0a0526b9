// The HDR exposure and bloom passes on llvmpipe, each against a C++
// reference of its formula on a small float target: downsample, average
// luminance with its one-frame-late read-back, eye adaptation, bright pass,
// two-pass blur.
#include "render/DefferedEng/SubProcessors/BloomPasses.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/system/Timer.h"
#include "render/DefferedEng/SubProcessors/PostPassTestSupport.h"
#include "render/DefferedEng/SubProcessors/StarPasses.h"
#include "render/effects/ShaderPost.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/GlTestContext.h"

namespace {

using post_test::Image;
using post_test::Paint;
using post_test::ReadTarget;

float Ramp(int x, int y, int c) { return static_cast<float>((x * 7 + y * 13 + c * 5) % 17) / 4.0f; }

int Texel(float coordinate, int size) { return std::clamp(static_cast<int>(std::floor(coordinate)), 0, size - 1); }

void ExpectImage(const Image& got, int w, int h, const std::function<float(int, int, int)>& ref,
                 float tolerance = 1e-4f) {
  ASSERT_EQ(got.w, w);
  ASSERT_EQ(got.h, h);
  int failures = 0;
  for (int y = 0; y < h && failures < 5; ++y)
    for (int x = 0; x < w && failures < 5; ++x)
      for (int c = 0; c < 4; ++c) {
        const float want = ref(x, y, c), have = got.At(x, y, c);
        if (!(std::fabs(want - have) <= tolerance * std::max(1.0f, std::fabs(want)))) {  // NaN fails too
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << have << " want " << want;
          ++failures;
        }
      }
}

class BloomPasses : public testing::Test {
 protected:
  void SetUp() override {
    TIRVANE_REQUIRE_GL();
    processor.SetSize(64, 64);
  }
  FakeScene scene;
  CEffectsProcessor processor{nullptr};
};

TEST_F(BloomPasses, DownsampleFiltersMatchTheirReferenceAndSizes) {
  struct Case {
    int filter, factor, w, h, outW, outH;
  };
  // The box starts at the output pixel's centre; factor 3 keeps its taps off
  // texel edges. The vertical filter of a 256 x 256 texture gives 256 x 64.
  for (const Case& c : {Case{CDownsample::kBox, 3, 15, 12, 5, 4}, Case{CDownsample::kHorizontal, 4, 32, 6, 8, 6},
                        Case{CDownsample::kVertical, 4, 256, 256, 256, 64}}) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter);
    const Image source(c.w, c.h, Ramp);
    Paint::Upload(processor, 168, source);
    CDownsample pass(c.filter, c.factor, 168, 5);
    pass.Execute(processor, scene);
    const std::vector<float> weights = DownsampleWeights(1.0f, c.factor);
    const int r = c.factor;
    const float stride = 0.2f + 0.05f * static_cast<float>(c.factor);
    ExpectImage(ReadTarget(processor, 5), c.outW, c.outH, [&](int x, int y, int ch) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(c.outW);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(c.outH);
      float sum = 0.0f;
      if (c.filter == CDownsample::kBox) {
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j)
            sum += source.At(Texel((u + static_cast<float>(i) / static_cast<float>(c.w)) * static_cast<float>(c.w), c.w),
                             Texel((v + static_cast<float>(j) / static_cast<float>(c.h)) * static_cast<float>(c.h), c.h),
                             ch);
        return sum / 16.0f;
      }
      const float cx = u * static_cast<float>(c.w), cy = v * static_cast<float>(c.h);
      for (int p = -r; p <= r; ++p) {
        const float d = static_cast<float>(p) * stride;
        const bool horizontal = c.filter == CDownsample::kHorizontal;
        const float ax = std::clamp(horizontal ? cx + d : cx, 0.5f, static_cast<float>(c.w) - 0.5f);
        const float ay = std::clamp(horizontal ? cy : cy + d, 0.5f, static_cast<float>(c.h) - 0.5f);
        sum += weights[static_cast<size_t>(p + r)] * source.At(Texel(ax, c.w), Texel(ay, c.h), ch);
      }
      return sum;
    });
  }
}

TEST_F(BloomPasses, TheChainsTwoBoxDownsamplesOf1000x600Give250x150And62x37) {
  processor.SetSize(1000, 600);
  const Image grey(1000, 600, [](int, int, int c) { return c == 3 ? 1.0f : 0.25f; });
  Paint::Upload(processor, 168, grey, GL_RGBA16F_ARB);
  CDownsample quarter(CDownsample::kBox, 4, 168, 5), sixteenth(CDownsample::kBox, 4, 5, 9);
  quarter.Execute(processor, scene);
  sixteenth.Execute(processor, scene);
  ExpectImage(ReadTarget(processor, 5), 250, 150, [](int, int, int c) { return c == 3 ? 1.0f : 0.25f; });
  ExpectImage(ReadTarget(processor, 9), 62, 37, [](int, int, int c) { return c == 3 ? 1.0f : 0.25f; });
  EXPECT_EQ(processor.FindTarget(9)->InternalFormat(), static_cast<uint32_t>(GL_RGBA16F_ARB));
}

double MeanLuminance(const Image& image) {
  double sum = 0.0;
  for (int y = 0; y < image.h; ++y)
    for (int x = 0; x < image.w; ++x)
      sum += 0.27 * std::fabs(image.At(x, y, 0)) + 0.67 * std::fabs(image.At(x, y, 1)) +
             0.06 * std::fabs(image.At(x, y, 2));
  return sum / (image.w * image.h);
}

// The read-back never waits for the frame's own image: each frame stores the
// luminance of the frame before, the first an unmeasured 0.75. The tile
// prepass measures its own image.
TEST_F(BloomPasses, TheAverageLuminanceIsThePreviousFramesAndTheFirstFrameUsesTheUnmeasuredValue) {
  Image current(8, 6, Ramp);
  processor.AddPass(new Paint(9, &current));
  processor.AddPass(new CCaculateAverageIllumin(9, FloatValueId::kAverageLuminance));
  TirvaneEngineAPI::IShaderState state;
  state.SetViewport(0, 0, 64, 64);
  float& value = processor.GetFloatValue(FloatValueId::kAverageLuminance);

  const Image first = current;
  processor.Run(scene, state);
  EXPECT_FLOAT_EQ(value, CCaculateAverageIllumin::kUnmeasured);
  current = Image(8, 6, [](int x, int y, int c) { return -Ramp(y, x, c) / 3.0f; });  // absolute values count
  processor.Run(scene, state);
  EXPECT_NEAR(value, MeanLuminance(first), 1e-5);
  const Image second = current;
  current = Image(4, 4, [](int, int, int) { return 0.0f; });  // a size change in between
  processor.Run(scene, state);
  EXPECT_NEAR(value, MeanLuminance(second), 1e-5);
  processor.Run(scene, state);
  EXPECT_FLOAT_EQ(value, 0.0f) << "a black image averages 0";

  current = Image(8, 6, Ramp);
  processor.RunPrepass(scene, state);
  EXPECT_NEAR(value, MeanLuminance(current), 1e-5) << "the prepass measures its own image";
}

// After a change of GL context the read in flight belongs to the old one: it
// is dropped (the frame uses the unmeasured value) and the next frames read
// and measure in the new context again.
TEST_F(BloomPasses, AContextChangeDropsTheReadInFlightAndMeasuresAgain) {
  Image current(8, 6, Ramp);
  processor.AddPass(new Paint(9, &current));
  processor.AddPass(new CCaculateAverageIllumin(9, FloatValueId::kAverageLuminance));
  TirvaneEngineAPI::IShaderState state;
  state.SetViewport(0, 0, 64, 64);
  float& value = processor.GetFloatValue(FloatValueId::kAverageLuminance);
  processor.Run(scene, state);
  processor.Run(scene, state);
  ASSERT_NEAR(value, MeanLuminance(current), 1e-5);
  gl_context_generation::Advance();
  processor.Run(scene, state);
  EXPECT_FLOAT_EQ(value, CCaculateAverageIllumin::kUnmeasured);
  current = Image(8, 6, [](int x, int y, int c) { return Ramp(y, x, c) * 2.0f; });
  const Image after = current;
  processor.Run(scene, state);
  processor.Run(scene, state);
  EXPECT_NEAR(value, MeanLuminance(after), 1e-5);
}

TEST_F(BloomPasses, TheAverageIsClampedAndFallsBackOnBadArithmetic) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float texel, expect;
  };
  for (const Case& c : {Case{250.0f, 100.0f}, Case{nan, 0.5f}, Case{inf, 0.0f}}) {
    SCOPED_TRACE(c.texel);
    Paint::Upload(processor, 9, Image(2, 2, [&](int, int, int) { return c.texel; }));
    CCaculateAverageIllumin pass(9, 1);
    pass.Execute(processor, scene);
    pass.Execute(processor, scene);
    EXPECT_FLOAT_EQ(processor.GetFloatValue(1), c.expect);
  }
  CCaculateAverageIllumin missing(77, 1);
  processor.GetFloatValue(1) = 3.0f;
  missing.Execute(processor, scene);
  EXPECT_FLOAT_EQ(processor.GetFloatValue(1), 0.75f) << "without a texture";
}

TEST_F(BloomPasses, AdaptationFollowsTheAverageWithTheFrameClock) {
  CTimerObject& clock = CTimerObject::sTimer;
  const double savedNow = clock.GetSystemTime(), savedStart = clock.GetStartTime();
  clock.SetStartTime(0.0);
  CCaculateAdaptiveIllumin pass(1, 2);
  float& average = processor.GetFloatValue(1);
  float& adapted = processor.GetFloatValue(2);
  // Syncs the library-wide previous time with the clock.
  clock.SetSystemTime(100.0);
  pass.Execute(processor, scene);

  struct Step {
    double now;
    float average, adaptedBefore, expect;
    const char* what;
  };
  const float oneFrame = 1.0f - std::pow(0.98f, 1.0f), oneSecond = 1.0f - std::pow(0.98f, 30.0f);
  for (const Step& s : {
           Step{100.0 + 1.0 / 30.0, 0.0f, 0.5f, 0.5f - 0.5f * oneFrame, "a black image decays towards 0"},
           Step{100.0 + 1.0 / 30.0, 0.0f, 0.5f, 0.5f, "a second pass in the same frame sees dt 0"},
           Step{105.0 + 1.0 / 30.0, 2.0f, 1.0f, 1.0f + oneSecond, "5 s count as 1 s"},
           Step{50.0, 2.0f, 1.0f, 1.0f, "a restarted clock gives dt 0"},
           Step{51.0, 100.0f, 9.9f, 10.0f, "clamped to 10"},
           Step{52.0, 0.3f, std::numeric_limits<float>::quiet_NaN(), 0.3f, "NaN becomes the average"},
       }) {
    SCOPED_TRACE(s.what);
    clock.SetSystemTime(s.now);
    average = s.average;
    adapted = s.adaptedBefore;
    pass.Execute(processor, scene);
    EXPECT_NEAR(adapted, s.expect, 1e-5f);
  }
  clock.SetSystemTime(savedNow);
  clock.SetStartTime(savedStart);
}

TEST_F(BloomPasses, TheBrightPassMatchesItsReferenceForBloomAndStar) {
  RenderingParam& param = scene.GetRenderingParam();
  param.HDRBrightMiddle = 0.6f;
  param.HDRBrightLimit = 0.7f;
  param.HDRBrightOffset = 1.3f;
  param.GlareFilter = 1.9f;
  const Image source(8, 6, Ramp);
  Paint::Upload(processor, 5, source);
  struct Case {
    bool adaptive, star;
    float adaptedValue, adaptedUsed;
  };
  for (const Case& c : {Case{true, false, 0.4f, 0.4f}, Case{false, false, 0.4f, 0.0f}, Case{false, true, 0.4f, 0.0f},
                        Case{true, false, std::numeric_limits<float>::infinity(), 0.0f}}) {
    SCOPED_TRACE(testing::Message() << "adaptive " << c.adaptive << " star " << c.star << " adapted " << c.adaptedValue);
    processor.GetFloatValue(FloatValueId::kAdaptedLuminance) = c.adaptedValue;
    CLightCollect pass(5, 1, c.adaptive, c.star);
    pass.Execute(processor, scene);
    EXPECT_EQ(processor.FindTarget(1)->InternalFormat(), static_cast<uint32_t>(GL_RGBA16F_ARB));
    const float threshold = c.star ? param.GlareFilter : param.HDRBrightLimit;
    ExpectImage(
        ReadTarget(processor, 1), 8, 6,
        [&](int x, int y, int ch) {
          if (ch == 3) return 1.0f;
          float v = source.At(x, y, ch) - threshold;
          if (c.adaptive) {
            v = std::max(v * param.HDRBrightMiddle / (c.adaptedUsed + 0.001f), 0.0f);
            return v / (param.HDRBrightOffset + v);
          }
          return std::max(v, 0.0f);
        },
        2e-3f);
  }
}

TEST_F(BloomPasses, TheBlurRunsAlongYThenXWithTheSourceWidthStep) {
  scene.GetRenderingParam().HDRBlur = 1.5f;
  const Image source(8, 6, Ramp);
  Paint::Upload(processor, 1, source);
  CGaussBlur pass(1, 151);
  pass.Execute(processor, scene);
  const float offsets[5] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f}, weights[5] = {0.843f, 0.532f, 0.358f, 0.22f, 0.1f};
  const float basis = 1.5f / 8.0f;  // texture units, both axes
  // One blur step of an image along an axis, sampled nearest at texel centres.
  auto blur = [&](const Image& in, bool alongY) {
    return Image(in.w, in.h, [&](int x, int y, int c) {
      if (c == 3) return 1.0f;
      float sum = in.At(x, y, c);
      for (int i = 0; i < 5; ++i)
        for (float sign : {1.0f, -1.0f}) {
          const float d = sign * offsets[i] * basis;
          sum += weights[i] * (alongY ? in.At(x, Texel((static_cast<float>(y) + 0.5f) + d * static_cast<float>(in.h), in.h), c)
                                      : in.At(Texel((static_cast<float>(x) + 0.5f) + d * static_cast<float>(in.w), in.w), y, c));
        }
      return sum / 5.0f;
    });
  };
  const Image expect = blur(blur(source, true), false);
  ExpectImage(ReadTarget(processor, 151), 8, 6, [&](int x, int y, int c) { return expect.At(x, y, c); });
  EXPECT_EQ(processor.FindTarget(151)->InternalFormat(), static_cast<uint32_t>(GL_RGBA32F));
}

// The post list of the chain with HDR and star (flag word 0x9) after a lit
// image of one bright spot: bloom around the spot in both blurred targets,
// nothing far from it, and a star texture.
TEST_F(BloomPasses, TheHdrAndStarListBloomsAroundTheBrightestPixels) {
  // The sixteenth must be larger than the blur's reach of 6.75 texels.
  processor.SetSize(512, 384);
  const Image lit(512, 384, [](int x, int y, int c) {
    if (c == 3) return 1.0f;
    return std::abs(x - 160) < 8 && std::abs(y - 192) < 8 ? 20.0f : 0.1f;
  });
  processor.AddPass(new Paint(TargetId::kSceneColor, &lit, GL_RGBA16F_ARB));
  processor.AddPass(new CDownsample(CDownsample::kBox, 4, TargetId::kSceneColor, TargetId::kQuarter));
  processor.AddPass(new CDownsample(CDownsample::kBox, 4, TargetId::kQuarter, TargetId::kSixteenth));
  processor.AddPass(new CCaculateAverageIllumin(TargetId::kSixteenth, FloatValueId::kAverageLuminance));
  processor.AddPass(new CCaculateAdaptiveIllumin(FloatValueId::kAverageLuminance, FloatValueId::kAdaptedLuminance));
  processor.AddPass(new CLightCollect(TargetId::kQuarter, TargetId::kBloom1, true, false));
  processor.AddPass(new CLightCollect(TargetId::kSixteenth, TargetId::kBloom2, true, false));
  processor.AddPass(new CLightCollect(TargetId::kQuarter, TargetId::kStarBright, false, true));
  processor.AddPass(new CGaussBlur(TargetId::kBloom1, TargetId::kBlur1));
  processor.AddPass(new CGaussBlur(TargetId::kBloom2, TargetId::kBlur2));
  processor.AddPass(new CStar(TargetId::kStarBright, TargetId::kStar));
  processor.GetFloatValue(FloatValueId::kAdaptedLuminance) = 0.5f;
  TirvaneEngineAPI::IShaderState state;
  state.SetViewport(0, 0, 512, 384);
  processor.Run(scene, state);
  processor.Run(scene, state);

  struct Expect {
    int id, w, h;
  };
  for (const Expect& e : {Expect{TargetId::kBlur1, 128, 96}, Expect{TargetId::kBlur2, 32, 24}}) {
    SCOPED_TRACE(e.id);
    const Image bloom = ReadTarget(processor, e.id);
    ASSERT_EQ(bloom.w, e.w);
    ASSERT_EQ(bloom.h, e.h);
    // The spot's centre (160, 192) of 512 x 384, and a corner far from it.
    const int sx = 160 * e.w / 512, sy = 192 * e.h / 384;
    EXPECT_GT(bloom.At(sx, sy, 0), 0.01f);
    EXPECT_GT(bloom.At(sx, sy, 0), 20.0f * bloom.At(e.w - 1, 0, 0)) << "bloom stays around the spot";
  }
  const Image star = ReadTarget(processor, TargetId::kStar);
  ASSERT_EQ(star.w, 256);
  float brightest = 0.0f;
  for (float v : star.rgba) brightest = std::max(brightest, v);
  EXPECT_GT(brightest, 0.0f);
  EXPECT_NEAR(processor.GetFloatValue(FloatValueId::kAverageLuminance), MeanLuminance(ReadTarget(processor, 9)),
              1e-3) << "the second frame reads the first frame's sixteenth";
}

TEST_F(BloomPasses, MissingSourcesPrintTheirLineAndMakeNoTarget) {
  struct Case {
    CSubProcessor* pass;
    int destination;
    const char* line;
  };
  for (const Case& c : {Case{new CLightCollect(5, 1, true, false), 1, "CLightCollect::Execute !intexture.get() \n"},
                        Case{new CGaussBlur(2, 154), 154, "CGaussBlur::Execute !intexture.get() \n"},
                        Case{new CDownsample(CDownsample::kBox, 4, 168, 5), 5, ""}}) {
    ref_pointer<CSubProcessor> pass(c.pass);
    testing::internal::CaptureStdout();
    pass->Execute(processor, scene);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(processor.FindTarget(c.destination), nullptr);
  }
}

}  // namespace
