// The passes that end the chain, run on llvmpipe through a processor whose
// input targets hold known values, against C++ references of their
// formulas: the depth-of-field blur map, the final output's composition,
// its tiled depth of field, and the anaglyph combine.

#include "render/DefferedEng/SubProcessors/OutputPasses.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/ShaderClass/ShaderFinOutput.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "scenegraph/materials/TextureHelpers.h"

using namespace stategraph_test;

namespace {

using Fill = std::function<float(int x, int y, int c)>;

// Normal facing +z and the linear depth as the G-buffer packs them.
float PackedDepth(float depth, int c) {
  return c == 0 ? 0.0f : c == 1 ? 0.0f : c == 2 ? std::floor(depth) / 2048.0f : depth - std::floor(depth);
}

class OutputPasses : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
    m_Processor = new CEffectsProcessor(s_context);
  }

  // A float target under the id holding f at every texel.
  SGTextureImage* Target(int id, int w, int h, const Fill& f) {
    ref_pointer<SGTextureImage> t =
        m_Processor->GetSizedTarget(w, h, GL_RGBA32F, GL_RGBA, GL_FLOAT, id, GL_TEXTURE_2D);
    std::vector<float> data(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) data[static_cast<size_t>((y * w + x) * 4 + c)] = f(x, y, c);
    glBindTexture(GL_TEXTURE_2D, t->GetID());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t.get();
  }

  // The target's texels as floats (RGBA).
  std::vector<float> Read(int id) {
    SGTextureImage* t = m_Processor->FindTarget(id);
    if (t == nullptr) return {};
    std::vector<float> out(static_cast<size_t>(t->Width()) * t->Height() * 4);
    glBindTexture(GL_TEXTURE_2D, t->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }

  void RunAlone(CSubProcessor* pass, const TirvaneEngineAPI::IShaderState& state, bool tile = false) {
    m_Processor->ClearPasses();
    m_Processor->AddPass(pass);
    if (tile)
      m_Processor->RunTile(*m_Scene, state);
    else
      m_Processor->Run(*m_Scene, state);
  }

  // The first channels of every texel of an 8-bit target within 1.5 / 255
  // of the reference.
  static void ExpectTexels(const std::vector<float>& got, int w, int h, const Fill& want, int channels = 3) {
    ASSERT_EQ(got.size(), static_cast<size_t>(w) * h * 4);
    int failures = 0;
    for (int y = 0; y < h && failures < 5; ++y)
      for (int x = 0; x < w && failures < 5; ++x)
        for (int c = 0; c < channels; ++c) {
          const float expected = std::clamp(want(x, y, c), 0.0f, 1.0f);
          const float v = got[static_cast<size_t>((y * w + x) * 4 + c)];
          if (!(std::fabs(v - expected) <= 1.5f / 255.0f)) {  // NaN fails too
            ADD_FAILURE() << "texel " << x << "," << y << " channel " << c << ": " << v << " want " << expected;
            ++failures;
          }
        }
  }

  ref_pointer<SceneData> m_Scene;
  ref_pointer<CEffectsProcessor> m_Processor;
};

TEST(OutputVariant, BitsFollowTheFlagsTheSwitchTheSimpleChainAndTiles) {
  struct Case {
    uint32_t flags;
    bool aa, simple, tile;
    uint32_t expect;
  };
  const Case cases[] = {
      {0x0, false, false, false, 0x0},   {0x1, false, false, false, 0x1},  {0x8, false, false, false, 0x2},
      {0x4, false, false, false, 0x8},   {0x40, false, false, false, 0x10}, {0x0, true, false, false, 0x20},
      {0x2, false, false, false, 0x0},   {0x20, false, false, false, 0x0}, {0xEF, true, false, false, 0x3B},
      {0xEF, true, false, true, 0x1B},   {0xEF, true, true, false, 0x0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(COutputProcessor::VariantFor(c.flags, c.aa, c.simple, c.tile), c.expect)
        << std::hex << c.flags << " aa " << c.aa << " simple " << c.simple << " tile " << c.tile;
}

TEST_F(OutputPasses, TheBlurMapIsTheDistanceFromTheFocalPlaneInFocalRanges) {
  constexpr int W = 16, H = 8;
  auto depth = [](int x, int y) { return 2.0f + 9.0f * static_cast<float>(x) + 0.5f * static_cast<float>(y); };
  Target(TargetId::kNmDe, W, H, [&](int x, int y, int c) { return PackedDepth(depth(x, y), c); });
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.DOFFocalDist = 0.5f;
  p.DOFFocalRange = 0.8f;
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, W, H);
  state.m_bFixedClipRange = true;
  state.m_FixedFar = 120.0f;
  RunAlone(new CDOF(TargetId::kNmDe, TargetId::kDOFBlur), state);
  SGTextureImage* map = m_Processor->FindTarget(TargetId::kDOFBlur);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Width(), W);
  const float focus = 120.0f * 0.5f, range = std::pow(0.8f, 5.0f) * 120.0f;
  ExpectTexels(Read(TargetId::kDOFBlur), W, H, [&](int x, int y, int) {
    return std::clamp(std::fabs(depth(x, y) - focus) / range, 0.0f, 1.0f);
  }, 1);
  // Without its depth input the pass makes nothing.
  m_Processor->ClearTargets();
  RunAlone(new CDOF(TargetId::kNmDe, TargetId::kDOFBlur), state);
  EXPECT_EQ(m_Processor->FindTarget(TargetId::kDOFBlur), nullptr);
}

// Colour, bloom and star inputs of known values through the output into an
// eye's 8-bit image, for the flag words of the chain.
TEST_F(OutputPasses, TheOutputComposesToneMappingBloomStarLightnessAndModulation) {
  constexpr int W = 12, H = 8;
  auto colour = [](int x, int y, int c) { return 0.05f + static_cast<float>((x * 7 + y * 3 + c * 5) % 11) / 14.0f; };
  auto bloom4 = [](int x, int y, int c) { return 0.1f * static_cast<float>((x + 2 * y + c) % 5); };
  auto bloom16 = [](int x, int y, int c) { return 0.05f * static_cast<float>((3 * x + y + c) % 4); };
  auto star = [](int x, int y, int c) { return 0.2f * static_cast<float>((x * y + c) % 3); };
  m_Processor->SetSize(W, H);
  Target(TargetId::kSceneColor, W, H, colour);
  Target(TargetId::kBlur1, W, H, bloom4);
  Target(TargetId::kBlur2, W, H, bloom16);
  Target(TargetId::kStar, W, H, star);
  Target(TargetId::kNmDe, W, H, [](int, int, int c) { return PackedDepth(10.0f, c); });
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.OverallBright = 0.9f;
  p.ToneHSL = PixelFloat(0.1f, 0.4f, 0.6f, 1.0f);
  p.HDRBloom1 = 0.5f;
  p.HDRBloom2 = 0.3f;
  p.HDRBrightMiddle = 0.6f;
  p.UnbloomedFactor = 0.7f;
  p.GlareIntensity = 0.4f;
  const float adapted = 0.3f;
  const PixelFloat modulate = HSLToRGB(p.ToneHSL);
  const float mod[3] = {modulate.r, modulate.g, modulate.b};
  struct Case {
    uint32_t flags;
    bool simple;
  };
  for (const Case& c : {Case{0x0, false}, Case{0x1, false}, Case{0x8, false}, Case{0x9, false}, Case{0x9, true}}) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " simple " << c.simple);
    p.RenderFlags = c.flags;
    m_Processor->GetFloatValue(FloatValueId::kAdaptedLuminance) = adapted;
    OutputInputs in;
    in.simple = c.simple;
    in.colour = TargetId::kSceneColor;
    in.normalDepth = TargetId::kNmDe;
    in.bloom4 = TargetId::kBlur1;
    in.bloom16 = TargetId::kBlur2;
    in.star = TargetId::kStar;
    in.output = TargetId::kLeftEye;
    auto* pass = new COutputProcessor(in);
    RunAlone(pass, StateOf(*m_Scene, W, H));
    ASSERT_NE(pass->Effect(), nullptr);
    const bool hdr = !c.simple && (c.flags & 0x1), withStar = !c.simple && (c.flags & 0x8);
    EXPECT_EQ(pass->Effect()->GetStateMask(), (hdr ? FinOutputBit::kHDR : 0u) | (withStar ? FinOutputBit::kStar : 0u));
    ExpectTexels(Read(TargetId::kLeftEye), W, H, [&](int x, int y, int ch) {
      float v = colour(x, y, ch);
      if (hdr) {
        const float rgb[3] = {colour(x, y, 0), colour(x, y, 1), colour(x, y, 2)};
        const float shift = std::clamp(1.0f - (adapted + 2.5f) / 4.1f, 0.0f, 1.0f);
        const float tint[3] = {1.05f, 0.97f, 1.27f};
        const float rod = (rgb[0] * 0.2125f + rgb[1] * 0.7154f + rgb[2] * 0.0721f) * tint[ch];
        v = (v + (rod - v) * shift) * 0.6f / (adapted + 0.01f) * 0.7f;
        v += bloom4(x, y, ch) * 0.5f + bloom16(x, y, ch) * 0.3f;
      }
      if (withStar) v += star(x, y, ch) * 0.4f;
      return v * 0.9f * mod[ch];
    });
  }
}

// Each channel of the output is raised to 1 / gamma, the grey level; a
// gamma below 0.1 counts as 0.1, one above 2 as 2, and one that is not
// finite as 1.
TEST_F(OutputPasses, TheOutputRaisesEachChannelToOneOverGamma) {
  constexpr int W = 8, H = 4;
  auto colour = [](int x, int y, int c) { return 0.04f + static_cast<float>((x * 5 + y * 3 + c * 2) % 9) / 10.0f; };
  m_Processor->SetSize(W, H);
  Target(TargetId::kSceneColor, W, H, colour);
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.RenderFlags = 0;
  const struct {
    float gamma, exponent;
  } cases[] = {{2.0f, 0.5f},   {0.5f, 2.0f},   {1.0f, 1.0f},          {0.0f, 10.0f},
               {-3.0f, 10.0f}, {0.05f, 10.0f}, {3.0f, 0.5f},          {std::nanf(""), 1.0f},
               {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gamma " << c.gamma);
    p.GrayLevel = c.gamma;
    OutputInputs in;
    in.colour = TargetId::kSceneColor;
    in.output = TargetId::kLeftEye;
    RunAlone(new COutputProcessor(in), StateOf(*m_Scene, W, H));
    ExpectTexels(Read(TargetId::kLeftEye), W, H,
                 [&](int x, int y, int ch) { return std::pow(colour(x, y, ch), c.exponent); });
  }
}

// In a tile the blur colour comes from the kept whole image at the tile's
// place, and the gather taps are pixel steps of the whole image (not of the
// tile's viewport). With blur 1 and one depth everywhere every tap counts
// fully: (tile colour + the twelve taps of the whole image) / 13.
TEST_F(OutputPasses, InATileTheDepthOfFieldGathersTheKeptWholeImageAtTheTilesPlace) {
  constexpr int kImage = 16, kTile = 8, kTileX = 8, kTileY = 0;
  auto tileColour = [](int x, int y, int c) { return 0.1f + 0.05f * static_cast<float>((x + y + c) % 4); };
  auto whole = [](int x, int y, int c) { return static_cast<float>((x * 5 + y * 3 + c * 7) % 16) / 16.0f; };
  m_Processor->SetSize(kTile, kTile);
  Target(TargetId::kSceneColor, kTile, kTile, tileColour);
  Target(TargetId::kKeptColor, kImage, kImage, whole);
  Target(TargetId::kDOFBlur, kImage, kImage, [](int, int, int) { return 1.0f; });
  Target(TargetId::kKeptNmDe, kImage, kImage, [](int, int, int c) { return PackedDepth(10.0f, c); });
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.RenderFlags = RenderingParam::kFlagDOF;
  p.FSAA = 1;  // never in a tile
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kTile, kTile);
  state.SetImageSize(kImage, kImage);
  state.m_bTiling = true;
  state.m_TileX = kTileX;
  state.m_TileY = kTileY;
  state.m_TileWidth = kTile;
  state.m_TileHeight = kTile;
  OutputInputs in;
  in.colour = TargetId::kSceneColor;
  in.normalDepth = TargetId::kNmDe;
  in.keptNormalDepth = TargetId::kKeptNmDe;
  in.dofMap = TargetId::kDOFBlur;
  in.dofColour = TargetId::kKeptColor;
  in.output = TargetId::kLeftEye;
  for (float coc : {0.0f, 2.0f}) {
    SCOPED_TRACE(coc);
    p.DOFBlur = coc;
    auto* pass = new COutputProcessor(in);
    RunAlone(pass, state, true);
    ASSERT_NE(pass->Effect(), nullptr);
    EXPECT_EQ(pass->Effect()->GetStateMask(), FinOutputBit::kDOF);
    ExpectTexels(Read(TargetId::kLeftEye), kTile, kTile, [&](int x, int y, int c) {
      float sum = tileColour(x, y, c);
      for (const auto& tap : kDOFFilterTaps) {
        const int tx = static_cast<int>(std::floor(kTileX + x + 0.5f + tap[0] * coc));
        const int ty = static_cast<int>(std::floor(kTileY + y + 0.5f + tap[1] * coc));
        sum += whole(std::clamp(tx, 0, kImage - 1), std::clamp(ty, 0, kImage - 1), c);
      }
      return sum / 13.0f;
    });
  }
}

TEST_F(OutputPasses, TwoEyesMixIntoTheAnaglyphColours) {
  constexpr int W = 8, H = 4;
  auto left = [](int x, int y, int c) { return 0.1f + 0.1f * static_cast<float>((x + c) % 8) + 0.0f * y; };
  auto right = [](int x, int y, int c) { return 0.9f - 0.1f * static_cast<float>((y + 2 * c) % 8) + 0.0f * x; };
  m_Processor->SetSize(W, H);
  Target(TargetId::kLeftEye, W, H, left);
  Target(TargetId::kRightEye, W, H, right);
  RenderingParam& p = m_Scene->GetRenderingParam();
  struct Case {
    PixelFloat l, r;
  };
  for (const Case& c : {Case{PixelFloat(1, 0, 0, 1), PixelFloat(0, 1, 1, 1)},
                        Case{PixelFloat(0.5f, 0.25f, 0, 1), PixelFloat(0.5f, 0.5f, 1, 1)}}) {
    p.StereoLeftColor = c.l;
    p.StereoRightColor = c.r;
    Offscreen frame(W, H);
    ASSERT_TRUE(frame.Bound());
    RunAlone(new CStereoProc(TargetId::kLeftEye, TargetId::kRightEye), StateOf(*m_Scene, W, H));
    const std::vector<uint8_t> pixels = frame.Pixels();
    const float ml[3] = {c.l.r, c.l.g, c.l.b}, mr[3] = {c.r.r, c.r.g, c.r.b};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const float want = std::clamp(left(x, y, ch) * ml[ch] + right(x, y, ch) * mr[ch], 0.0f, 1.0f);
          EXPECT_NEAR(pixels[static_cast<size_t>((y * W + x) * 4 + ch)], want * 255.0f, 1.5f)
              << x << "," << y << " channel " << ch;
        }
  }
}

}  // namespace
