// The final output effect checked on llvmpipe against C++ references of its
// formulas on small float targets.
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "render/effects/EffectTestSupport.h"
#include "testing/GlTestContext.h"

namespace {

using effect_test::FloatTarget;

constexpr int W = 12, H = 8;

struct Image {
  std::vector<float> data = std::vector<float>(W * H * 4);
  GLuint tex = 0;
  explicit Image(const std::function<float(int, int, int)>& f) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 4; ++c) data[static_cast<size_t>((y * W + x) * 4 + c)] = f(x, y, c);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, W, H, 0, GL_RGBA, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~Image() { glDeleteTextures(1, &tex); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  float At(int x, int y, int c) const {
    x = std::clamp(x, 0, W - 1);
    y = std::clamp(y, 0, H - 1);
    return data[static_cast<size_t>((y * W + x) * 4 + c)];
  }
};

float Ramp(int x, int y, int c) { return 0.1f + static_cast<float>((x * 7 + y * 13 + c * 5) % 17) / 8.0f; }

// Normal (theta, phi) and linear depth packed as the G-buffer does.
float PackedNormalDepth(float theta, float depth, int c) {
  return c == 0 ? theta : c == 1 ? 0.0f : c == 2 ? std::floor(depth) / 2048.0f : depth - std::floor(depth);
}

// Draws the output over the target: identity quad matrix, texture
// coordinates 0..1, screen positions one unit above the eye at the origin.
void DrawOutput(FloatTarget& target, IShaderFx& fx) {
  target.Bind();
  MATH_LIB::Matrixd identity;
  fx.SetMatrix("gViewProjXf_QUAD", identity);
  fx.SetVector("gViewPosWorld", 0, 0, 0, 0);
  ASSERT_GE(fx.SetPassState(), 0);
  glBegin(GL_QUADS);
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    glMultiTexCoord2f(GL_TEXTURE0, c[0], c[1]);
    glMultiTexCoord3f(GL_TEXTURE1, 0, 0, 1);
    glVertex2f(c[0] * 2 - 1, c[1] * 2 - 1);
  }
  glEnd();
  fx.ReSetPassState();
  target.ReadBack();
}

void ExpectImage(const FloatTarget& target, const std::function<float(int, int, int)>& ref, float tolerance = 2e-4f) {
  int failures = 0;
  for (int y = 0; y < H && failures < 5; ++y)
    for (int x = 0; x < W && failures < 5; ++x)
      for (int c = 0; c < 4; ++c) {
        const float want = ref(x, y, c), got = target.Pixel(0, x, y)[c];
        if (!(std::fabs(want - got) <= tolerance * std::max(1.0f, std::fabs(want)))) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << " want " << want;
          ++failures;
        }
      }
}

TEST(FinalOutput, AntiAliasingTargetIsTwiceTheViewportWithinTheLimit) {
  struct Case {
    int vw, vh, w, h;
  };
  for (const Case& c : {Case{640, 480, 1280, 960}, Case{1024, 1024, 2048, 2048}, Case{1920, 1080, 2048, 1152},
                        Case{1280, 1024, 2048, 1638}, Case{600, 3000, 409, 2048},
                        Case{3000, 1, 2048, 1}, Case{1, 1, 2, 2}}) {
    int w = 0, h = 0;
    SRAATargetSize(c.vw, c.vh, w, h);
    EXPECT_EQ(w, c.w) << c.vw << " x " << c.vh;
    EXPECT_EQ(h, c.h) << c.vw << " x " << c.vh;
  }
}

TEST(FinalOutput, ToneMappingBloomStarLightnessModulateAndGammaMatchTheirFormulas) {
  TIRVANE_REQUIRE_GL();
  Image frame(Ramp);
  Image bloom4([](int x, int y, int c) { return Ramp(y, x, c) * 0.5f; });
  Image bloom16([](int x, int y, int c) { return Ramp(x + 3, y, c) * 0.25f; });
  Image star([](int x, int y, int c) { return Ramp(x, y + 5, c); });
  struct Case {
    uint32_t mask;
    float adapted;
  };
  // Adapted brightness 0 and 0.5 shift partly to blue, 2 not at all (the
  // adaptation keeps it within 0..10, so the full shift below -2.5 never
  // reaches the output).
  for (const Case& c : {Case{0x0, 0.75f}, Case{0x1, 0.0f}, Case{0x1, 0.5f}, Case{0x1, 2.0f}, Case{0x2, 0.75f},
                        Case{0x3, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " adapted " << c.adapted);
    ref_pointer<CShaderFinOutput> fx = new CShaderFinOutput(c.mask, nullptr, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    ASSERT_TRUE(fx->IsBuilt());
    const float middleGray = 0.72f, ori = 0.9f, f4 = 0.6f, f16 = 0.3f, fStar = 0.4f, lightness = 1.3f;
    const float modulate[3] = {0.9f, 1.0f, 1.1f}, gammaInv[3] = {1 / 2.2f, 1 / 1.8f, 1.0f};
    fx->SetFloat("AdaptiveIllumin", c.adapted);
    fx->SetFloat("output_factor_Ori", ori);
    fx->SetFloat("output_factor_bloom4", f4);
    fx->SetFloat("output_factor_bloom16", f16);
    fx->SetFloat("output_factor_star", fStar);
    fx->SetFloat("fTotalLightness", lightness);
    fx->SetVector("FinalModulate", modulate[0], modulate[1], modulate[2], 0);
    fx->SetVector("garmma_inv_rgba", gammaInv[0], gammaInv[1], gammaInv[2], 1);
    fx->UseSampler("framebuffer", frame.tex);
    fx->UseSampler("bloomtexture4", bloom4.tex);
    fx->UseSampler("bloomtexture16", bloom16.tex);
    fx->UseSampler("startexture", star.tex);
    FloatTarget target(W, H, 1);
    DrawOutput(target, *fx);
    ExpectImage(target, [&](int x, int y, int ch) {
      if (ch == 3) return 1.0f;
      float rgb[3] = {frame.At(x, y, 0), frame.At(x, y, 1), frame.At(x, y, 2)};
      float v = rgb[ch];
      if (c.mask & 0x1) {
        const float shift = std::clamp(1.0f - (c.adapted + 2.5f) / 4.1f, 0.0f, 1.0f);
        const float rodTint[3] = {1.05f, 0.97f, 1.27f};
        const float rod = (rgb[0] * 0.2125f + rgb[1] * 0.7154f + rgb[2] * 0.0721f) * rodTint[ch];
        v = v + (rod - v) * shift;
        v = v * middleGray / (c.adapted + 0.01f) * ori;
        v += bloom4.At(x, y, ch) * f4 + bloom16.At(x, y, ch) * f16;
      }
      if (c.mask & 0x2) v += star.At(x, y, ch) * fStar;
      return std::pow(v * lightness * modulate[ch], gammaInv[ch]);
    });
  }
}

TEST(FinalOutput, EdgeEnhancementDarkensWhereTheNormalTurnsAndNotAtTheBorders) {
  TIRVANE_REQUIRE_GL();
  // Left of column 6 the normal faces the eye (grey 1), right of it it leans
  // by 1.2 rad (grey cos 1.2): the columns beside the turn are edges, the
  // first and the last column are not.
  Image frame(Ramp);
  auto theta = [](int x) { return x < 6 ? 0.0f : 1.2f; };
  Image normals([&](int x, int, int c) { return PackedNormalDepth(theta(x), 10.0f, c); });
  for (float power : {1.0f, 0.5f}) {
    SCOPED_TRACE(power);
    ref_pointer<CShaderFinOutput> fx = new CShaderFinOutput(FinOutputBit::kEnhanceEdge, nullptr, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    fx->SetFloat("gEdgePower", power);
    fx->SetVector("gPixelOffset", 1.0f / W, 1.0f / H, 0, 0);
    fx->UseSampler("framebuffer", frame.tex);
    fx->UseSampler("SamplerNmDe", normals.tex);
    FloatTarget target(W, H, 1);
    DrawOutput(target, *fx);
    ExpectImage(target, [&](int x, int y, int ch) {
      if (ch == 3) return 1.0f;
      // Taps beyond the border read the border (not the other side).
      auto g = [&](int dx) { return std::cos(theta(std::clamp(x + dx, 0, W - 1))); };
      // Only the column difference is non-zero for a normal that varies along x.
      const float sy = -g(-1) + g(1) - 2 * g(-1) + 2 * g(1) - g(-1) + g(1);
      const bool edge = sy * sy > 0.2f * 0.2f;
      return frame.At(x, y, ch) * (edge ? 1.0f - power : 1.0f);
    }, 1e-3f);
  }
}

TEST(FinalOutput, DepthOfFieldGathersTapsWeightedByDepthAndBlur) {
  TIRVANE_REQUIRE_GL();
  Image frame(Ramp);
  Image blurred([](int x, int y, int c) { return Ramp(x + 1, y + 2, c) * 0.5f; });
  // Blur factor 0.5 everywhere; maxCoC 1 so taps of 2k / W land k texels off.
  Image blur([](int, int, int) { return 0.5f; });
  auto depth = [](int x, int y) { return 5.0f + static_cast<float>((x * 3 + y * 5) % 7); };
  Image normals([&](int x, int y, int c) { return PackedNormalDepth(0.0f, depth(x, y), c); });
  const int taps[12][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 1}, {-2, -1}, {1, -2}, {-1, 2}, {3, 0}, {0, 3}, {-3, 1}, {2, -3}};
  float filterTaps[24];
  for (int i = 0; i < 12; ++i) {
    filterTaps[2 * i] = 2.0f * static_cast<float>(taps[i][0]) / W;
    filterTaps[2 * i + 1] = 2.0f * static_cast<float>(taps[i][1]) / H;
  }
  ref_pointer<CShaderFinOutput> fx = new CShaderFinOutput(FinOutputBit::kDOF, nullptr, nullptr);
  ASSERT_GE(fx->CreateShader(), 0);
  fx->SetFloat("maxCoC", 1.0f);
  fx->SetFloats("filterTaps", filterTaps, 24);
  fx->UseSampler("framebuffer", frame.tex);
  fx->UseSampler("BlurColorTex", blurred.tex);
  fx->UseSampler("BlurTex", blur.tex);
  fx->UseSampler("SamplerNmDe", normals.tex);
  FloatTarget target(W, H, 1);
  DrawOutput(target, *fx);
  // SamplerNmDe repeats at the border, the others clamp.
  auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  ExpectImage(target, [&](int x, int y, int ch) {
    if (ch == 3) return 1.0f;
    float sum = frame.At(x, y, ch), total = 1.0f;
    for (const auto& t : taps) {
      const int tx = x + t[0], ty = y + t[1];
      const float k = depth(wrap(tx, W), wrap(ty, H)) > depth(x, y) ? 1.0f : 0.5f;
      sum += blurred.At(tx, ty, ch) * k;
      total += k;
    }
    return sum / total;
  });
}

TEST(FinalOutput, AntiAliasingOnAFlatSurfaceKeepsTheFrame) {
  TIRVANE_REQUIRE_GL();
  Image frame(Ramp);
  Image flat([](int, int, int c) { return c == 3 ? 0.5f : 1.0f; });  // one normal and depth everywhere
  ref_pointer<CShaderFinOutput> fx = new CShaderFinOutput(FinOutputBit::kSRAA | FinOutputBit::kHDR, nullptr, nullptr);
  ASSERT_GE(fx->CreateShader(), 0);
  fx->UpdateAntiAliasing(W, H, 0.1f, 100.0f);
  fx->SetFloat("AdaptiveIllumin", 2.0f);
  fx->SetFloat("output_factor_Ori", 1.0f);
  fx->SetFloat("fMiddleGray", 2.01f);
  fx->UseSampler("framebuffer", frame.tex);
  fx->UseSampler("SamplerAANmDe", flat.tex);
  FloatTarget target(W, H, 1);
  DrawOutput(target, *fx);
  ExpectImage(target, [&](int x, int y, int ch) { return ch == 3 ? 1.0f : frame.At(x, y, ch); });
}

}  // namespace
