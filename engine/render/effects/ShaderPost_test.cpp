// The post effects checked on llvmpipe against C++ references of their
// formulas on small float targets.
#include "render/effects/ShaderPost.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"
#include "render/effects/EffectTestSupport.h"
#include "testing/GlTestContext.h"

namespace {

using effect_test::FloatTarget;

// A W x H RGBA32F source texture of HDR-like values, with the C++ fetch that
// clamps to the edge as the samplers do.
class Source {
 public:
  Source(int w, int h, std::function<float(int, int, int)> f) : m_W(w), m_H(h), m_Data(static_cast<size_t>(w * h * 4)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) m_Data[static_cast<size_t>((y * w + x) * 4 + c)] = f(x, y, c);
    glGenTextures(1, &m_Tex);
    glBindTexture(GL_TEXTURE_2D, m_Tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, m_Data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~Source() { glDeleteTextures(1, &m_Tex); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  GLuint Tex() const { return m_Tex; }
  float At(int x, int y, int c) const {
    x = std::clamp(x, 0, m_W - 1);
    y = std::clamp(y, 0, m_H - 1);
    return m_Data[static_cast<size_t>((y * m_W + x) * 4 + c)];
  }

 private:
  int m_W, m_H;
  std::vector<float> m_Data;
  GLuint m_Tex = 0;
};

float Ramp(int x, int y, int c) { return static_cast<float>((x * 7 + y * 13 + c * 5) % 17) / 4.0f; }

// Draws the effect's first pass over the target with texture coordinates
// 0..1 (the full-screen quad of the passes) and reads it back.
void DrawScreen(FloatTarget& target, IShaderFx& fx) {
  target.Bind();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ASSERT_GE(fx.SetPassState(), 0);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  fx.ReSetPassState();
  target.ReadBack();
}

// Compares every pixel's RGBA with the reference.
void ExpectImage(const FloatTarget& target, int w, int h, const std::function<float(int, int, int)>& ref,
                 float tolerance = 1e-4f) {
  int failures = 0;
  for (int y = 0; y < h && failures < 5; ++y)
    for (int x = 0; x < w && failures < 5; ++x)
      for (int c = 0; c < 4; ++c) {
        const float want = ref(x, y, c), got = target.Pixel(0, x, y)[c];
        if (!(std::fabs(want - got) <= tolerance * std::max(1.0f, std::fabs(want)))) {  // NaN fails too
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << " want " << want;
          ++failures;
        }
      }
}

TEST(DownsampleWeights, TheTableHasNoCentreWeightSumsToOneAndIsClampedToItsSize) {
  struct Case {
    float radius;
    int ss;
    size_t size;
  };
  for (const Case& c : {Case{1, 4, 9}, Case{2, 2, 9}, Case{1.9f, 3, 11}, Case{10, 4, 49}, Case{1e9f, 4, 49},
                        Case{0.5f, 1, 1}, Case{-1, 4, 1}, Case{1, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.radius << " x " << c.ss);
    const std::vector<float> w = DownsampleWeights(c.radius, c.ss);
    ASSERT_EQ(w.size(), c.size);
    const int d = static_cast<int>(w.size() / 2);
    EXPECT_EQ(w[static_cast<size_t>(d)], 0.0f);
    if (d > 0) {
      EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0f), 1.0f, 1e-5f);
    }
    for (int j = 1; j <= d; ++j) EXPECT_EQ(w[static_cast<size_t>(d - j)], w[static_cast<size_t>(d + j)]);
  }
  // The chain's filter: eight taps of 1/8 around an empty centre.
  for (float v : DownsampleWeights(1, 4)) {
    if (v != 0.0f) {
      EXPECT_FLOAT_EQ(v, 0.125f);
    }
  }
  // ss 2, radius 2: taps 1, 2 weigh 1/0.5^3, taps 3, 4 weigh 1/1.5^3.
  const std::vector<float> w = DownsampleWeights(2, 2);
  const float near = 8.0f, far = 1.0f / 3.375f, sum = 4 * near + 4 * far;
  EXPECT_FLOAT_EQ(w[5], near / sum);
  EXPECT_FLOAT_EQ(w[8], far / sum);
}

TEST(PostEffects, DownsampleVariantsMatchTheirFilters) {
  TIRVANE_REQUIRE_GL();
  constexpr int W = 16, H = 12;
  Source src(W, H, Ramp);
  struct Case {
    uint32_t mask;
    float radius;
    int ss, outW, outH;
  };
  // 0x3 compiles as the box; the box here is drawn 1:1 so every tap hits a
  // texel centre.
  for (const Case& c : {Case{0x1, 0, 0, W, H}, Case{0x3, 0, 0, W, H}, Case{0x2, 1, 4, W / 4, H},
                        Case{0x4, 1, 4, W, H / 4}, Case{0x2, 2, 2, W / 2, H}, Case{0x4, 1.9f, 3, W, H / 3}}) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " ss " << c.ss);
    ref_pointer<CShaderDownsample> fx = new CShaderDownsample(c.mask, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    ASSERT_TRUE(fx->IsBuilt());
    const bool box = (c.mask & 0x1) != 0;
    if (box) {
      fx->SetFloat("dx", 1.0f / W);
      fx->SetFloat("dy", 1.0f / H);
      EXPECT_EQ(fx->UpdateParam(1, 4, W, H), 0);
    } else {
      EXPECT_EQ(fx->UpdateParam(c.radius, c.ss, W, H), static_cast<int>(DownsampleWeights(c.radius, c.ss).size()));
    }
    fx->UseSampler("framebuffer", src.Tex());
    FloatTarget target(c.outW, c.outH, 1);
    DrawScreen(target, *fx);
    const std::vector<float> w = DownsampleWeights(c.radius, c.ss);
    const int d = static_cast<int>(w.size() / 2);
    const float stride = 0.2f + 0.05f * static_cast<float>(c.ss);
    ExpectImage(target, c.outW, c.outH, [&](int x, int y, int ch) {
      float sum = 0.0f;
      if (box) {
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) sum += src.At(x + i, y + j, ch);
        return sum / 16.0f;
      }
      const float cx = (x + 0.5f) * W / c.outW, cy = (y + 0.5f) * H / c.outH;
      for (int p = -d; p <= d; ++p) {
        const float ax = c.mask & 0x2 ? std::clamp(cx + p * stride, 0.5f, W - 0.5f) : cx;
        const float ay = c.mask & 0x2 ? cy : std::clamp(cy + p * stride, 0.5f, H - 0.5f);
        sum += w[static_cast<size_t>(p + d)] * src.At(static_cast<int>(ax), static_cast<int>(ay), ch);
      }
      return sum;
    });
  }
}

TEST(PostEffects, ADownsampleReachingBeyondTheWeightTableIsClampedToIt) {
  TIRVANE_REQUIRE_GL();
  // ss x radius = 40 > 24: the filter keeps 49 taps whose weights sum to 1,
  // so a source constant along the filter axis comes out unchanged.
  constexpr int W = 64, H = 4;
  Source src(W, H, [](int, int y, int c) { return 1.0f + static_cast<float>(y + c); });
  ref_pointer<CShaderDownsample> fx = new CShaderDownsample(0x2, nullptr);
  ASSERT_GE(fx->CreateShader(), 0);
  EXPECT_EQ(fx->UpdateParam(10, 4, W, H), 2 * kDownsampleMaxReach + 1);
  fx->UseSampler("framebuffer", src.Tex());
  FloatTarget target(W / 4, H, 1);
  DrawScreen(target, *fx);
  ExpectImage(target, W / 4, H, [&](int, int y, int c) { return src.At(0, y, c); });
}

TEST(PostEffects, GaussBlurStepsAlongItsAxisWithItsWeights) {
  TIRVANE_REQUIRE_GL();
  constexpr int W = 24, H = 20;
  Source src(W, H, Ramp);
  const float offsets[5] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  const float weights[5] = {0.843f, 0.532f, 0.358f, 0.22f, 0.1f};
  // basis = 2 texels puts every tap on a texel centre; basis 0 gives the
  // centre x 5.106 / 5.
  struct Case {
    uint32_t mask;
    float texels;
  };
  for (const Case& c : {Case{0x1, 2}, Case{0x2, 2}, Case{0x1, 0}}) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " basis " << c.texels);
    ref_pointer<CShaderGaussBlur> fx = new CShaderGaussBlur(c.mask, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    EXPECT_EQ(fx->CurrentTechnique()->name, c.mask == 0x1 ? "GaussBlurVNV" : "GaussBlurHNV");
    const bool alongX = c.mask == 0x1;
    fx->SetFloat("basis", c.texels / (alongX ? W : H));
    fx->UseSampler("framebuffer", src.Tex());
    FloatTarget target(W, H, 1);
    DrawScreen(target, *fx);
    ExpectImage(target, W, H, [&](int x, int y, int ch) {
      if (ch == 3) return 1.0f;
      float sum = src.At(x, y, ch);
      for (int i = 0; i < 5; ++i) {
        const int o = static_cast<int>(offsets[i] * c.texels);
        sum += weights[i] * (alongX ? src.At(x + o, y, ch) + src.At(x - o, y, ch)
                                    : src.At(x, y + o, ch) + src.At(x, y - o, ch));
      }
      return sum / 5.0f;
    });
  }
}

TEST(PostEffects, BrightPassKeepsWhatLiesAboveTheThreshold) {
  TIRVANE_REQUIRE_GL();
  constexpr int W = 8, H = 8;
  Source src(W, H, Ramp);
  struct Case {
    uint32_t mask;
    float threshold, middleGray, adapted, offset;
  };
  for (const Case& c : {Case{0x0, 1.0f, 0, 0, 0}, Case{0x1, 0.6f, 0.75f, 0.5f, 0.8f}, Case{0x1, 0.8f, 0.72f, 2.0f, 2.0f}}) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " threshold " << c.threshold);
    ref_pointer<CShaderLightCollection> fx = new CShaderLightCollection(c.mask, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    fx->SetFloat("BRIGHT_PASS_THRESHOLD", c.threshold);
    if (c.mask) {
      fx->SetFloat("fMiddleGray", c.middleGray);
      fx->SetFloat("AdaptiveIllumin", c.adapted);
      fx->SetFloat("BRIGHT_PASS_OFFSET", c.offset);
    }
    fx->UseSampler("framebuffer", src.Tex());
    FloatTarget target(W, H, 1);
    DrawScreen(target, *fx);
    ExpectImage(target, W, H, [&](int x, int y, int ch) {
      if (ch == 3) return 1.0f;
      float v = src.At(x, y, ch) - c.threshold;
      if (!c.mask) return std::max(v, 0.0f);
      v = std::max(v * c.middleGray / (c.adapted + 0.001f), 0.0f);
      return v / (c.offset + v);
    });
  }
}

TEST(PostEffects, StereoMixesTheEyesIntoAnAnaglyph) {
  TIRVANE_REQUIRE_GL();
  constexpr int W = 6, H = 4;
  Source left(W, H, Ramp);
  Source right(W, H, [](int x, int y, int c) { return Ramp(y, x, c) + 0.25f; });
  struct Case {
    bool defaults;
    float l[4], r[4];
  };
  for (const Case& c : {Case{true, {1, 0, 0, 1}, {0, 1, 1, 1}}, Case{false, {0.5f, 0.25f, 0, 1}, {0.5f, 0.75f, 1, 0}}}) {
    ref_pointer<CShaderStereo> fx = new CShaderStereo(nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    if (!c.defaults) {
      fx->SetVector("vMixLeft", c.l[0], c.l[1], c.l[2], c.l[3]);
      fx->SetVector("vMixRight", c.r[0], c.r[1], c.r[2], c.r[3]);
    }
    fx->UseSampler("LeftImage", left.Tex());
    fx->UseSampler("RightImage", right.Tex());
    FloatTarget target(W, H, 1);
    DrawScreen(target, *fx);
    ExpectImage(target, W, H, [&](int x, int y, int ch) {
      return ch == 3 ? 1.0f : left.At(x, y, ch) * c.l[ch] + right.At(x, y, ch) * c.r[ch];
    });
  }
}

TEST(PostEffects, DOFFactorIsTheDistanceFromTheFocalPlaneInRanges) {
  TIRVANE_REQUIRE_GL();
  // Linear depth packed as the G-buffer does: (z, w) = (floor(d) / 2048, fract(d)).
  constexpr int W = 8, H = 2;
  auto depth = [](int x, int y) { return 2.0f + 3.25f * static_cast<float>(x) + 40.5f * static_cast<float>(y); };
  Source src(W, H, [&](int x, int y, int c) {
    const float d = depth(x, y);
    return c == 2 ? std::floor(d) / 2048.0f : c == 3 ? d - std::floor(d) : 0.5f;
  });
  struct Case {
    float dist, range;
  };
  for (const Case& c : {Case{10, 8}, Case{30, 100}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.dist << " / " << c.range);
    ref_pointer<CShaderDOF> fx = new CShaderDOF(nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    fx->SetFloat("focalDist", c.dist);
    fx->SetFloat("focalRange", c.range);
    fx->UseSampler("depthTex", src.Tex());
    FloatTarget target(W, H, 1);
    DrawScreen(target, *fx);
    ExpectImage(target, W, H, [&](int x, int y, int) {
      return std::clamp(std::fabs(depth(x, y) - c.dist) / c.range, 0.0f, 1.0f);
    });
  }
}

TEST(PostEffects, StarLineSumsItsSamplesAndTheMergeAddsTheBoundLines) {
  TIRVANE_REQUIRE_GL();
  constexpr int W = 10, H = 6;
  Source src(W, H, Ramp);
  float offsets[16], weights[32];
  for (int i = 0; i < 8; ++i) {
    offsets[2 * i] = static_cast<float>(i) / W;  // i texels along x, one up on odd taps
    offsets[2 * i + 1] = static_cast<float>(i % 2) / H;
    for (int c = 0; c < 4; ++c) weights[4 * i + c] = 0.05f * static_cast<float>(i + 1) + 0.01f * static_cast<float>(c);
  }
  {
    ref_pointer<CShaderStar> fx = new CShaderStar(0x1, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    fx->SetFloats("g_avSampleOffsets", offsets, 16);
    fx->SetFloats("g_avSampleWeights", weights, 32);
    fx->UseSampler("framebuffer", src.Tex());
    FloatTarget target(W, H, 1);
    DrawScreen(target, *fx);
    ExpectImage(target, W, H, [&](int x, int y, int ch) {
      float sum = 0.0f;
      for (int i = 0; i < 8; ++i) sum += weights[4 * i + ch] * src.At(x + i, y + i % 2, ch);
      return sum;
    });
  }
  // Six line textures, each a shifted ramp; 0 lines give (0, 0, 0, 1) and
  // 8 lines merge the six that are bound.
  std::vector<std::unique_ptr<Source>> lines;
  for (int k = 0; k < 6; ++k)
    lines.push_back(std::make_unique<Source>(W, H, [k](int x, int y, int c) { return Ramp(x + k, y, c); }));
  for (int count : {0, 2, 4, 6, 8}) {
    SCOPED_TRACE(testing::Message() << count << " lines");
    ref_pointer<CShaderStar> fx = new CShaderStar(0x2, nullptr);
    ASSERT_GE(fx->CreateShader(), 0);
    fx->SetInt("glarelines", count);
    fx->SetFloats("g_avSampleWeights", weights, 32);
    for (int k = 0; k < 6; ++k) fx->UseSampler("s" + std::to_string(k), lines[static_cast<size_t>(k)]->Tex());
    FloatTarget target(W, H, 1);
    DrawScreen(target, *fx);
    ExpectImage(target, W, H, [&](int x, int y, int ch) {
      float sum = ch == 3 ? 1.0f : 0.0f;
      for (int k = 0; k < std::min(count, 6); ++k) sum += weights[4 * k + ch] * lines[static_cast<size_t>(k)]->At(x, y, ch);
      return sum;
    });
  }
}

TEST(PostEffects, AVariantWithoutAValidTechniqueFailsAndStaysUnbuilt) {
  TIRVANE_REQUIRE_GL();
  // A blur or star mask without a direction or mode defines no program.
  for (ref_pointer<IShaderFx> fx : {ref_pointer<IShaderFx>(new CShaderGaussBlur(0, nullptr)),
                                    ref_pointer<IShaderFx>(new CShaderStar(0, nullptr))}) {
    SCOPED_TRACE(fx->GetType());
    EXPECT_LT(fx->CreateShader(), 0);
    EXPECT_FALSE(fx->IsBuilt());
    EXPECT_LT(fx->SetPassState(), 0);
  }
}

TEST(PostEffects, NewPostShaderMakesTheWrapperOfEachKind) {
  struct Case {
    unsigned kind;
    uint32_t mask;
    bool made;
  };
  for (const Case& c : {Case{SHADER_FIN_OUTPUT, 0x23, true}, Case{SHADER_GAUSS_BLUR, 2, true}, Case{SHADER_LIGHT_COLLECTION, 1, true}, Case{SHADER_STAR, 1, true},
                        Case{SHADER_DOWNSAMPLE, 4, true}, Case{SHADER_DOF, 0, true}, Case{SHADER_STEREO, 0, true},
                        Case{SHADER_GBUFFER, 0, false}}) {
    ref_pointer<IShaderFx> fx = NewPostShader(c.kind, c.mask, nullptr, nullptr);
    ASSERT_EQ(fx.get() != nullptr, c.made) << c.kind;
    if (fx) {
      EXPECT_EQ(fx->GetType(), c.kind);
      EXPECT_EQ(fx->GetStateMask(), c.mask);
      EXPECT_FALSE(fx->IsBuilt());
    }
  }
}

}  // namespace
