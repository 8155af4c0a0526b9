// Whole deferred frames with post effects on llvmpipe, the engine's own
// effects: the anaglyph of a stereo frame and the frames with post effects
// against the frame with flag word 0.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "objects/lights/LightSources.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/stategraph/StateGraphTestSupport.h"

using namespace stategraph_test;

namespace {

constexpr int kW = 160, kH = 120;

class PostFrame : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
    const float places[][5] = {{-4, -4, 4, 4, 0}, {-1.3f, -0.7f, 1.1f, 0.9f, 2.5f}};
    const float colours[][3] = {{0.5f, 0.5f, 0.45f}, {0.9f, 0.25f, 0.2f}};
    for (int i = 0; i < 2; ++i) {
      ref_pointer<SGAdvanceMaterial> m = Material(colours[i][0], colours[i][1], colours[i][2]);
      m_Materials.push_back(m);
      const float* p = places[i];
      m_Scene->GetRoot()->AddChild(Renderable(Quad(p[0], p[1], p[2], p[3], p[4], 2).get(), m.get()).get());
    }
    // A ramp rising along y: its normal turns away from the floor's.
    ref_pointer<SGGeometryTri> ramp = new SGGeometryTri();
    VERTEX3D n(0, -1, 1);
    n.normalize();
    ramp->Vertices().insert(ramp->Vertices().end(),
                            {{-3.5f, -3, 0.5f}, {-1.8f, -3, 0.5f}, {-1.8f, -1.5f, 2}, {-3.5f, -1.5f, 2}});
    ramp->Normals().insert(ramp->Normals().end(), {n, n, n, n});
    ramp->Indices().insert(ramp->Indices().end(), {0, 1, 2, 0, 2, 3});
    ramp->ReBuildBoundBox();
    m_Scene->GetRoot()->AddChild(Renderable(ramp.get(), m_Materials[0].get()).get());
    Rebuild(*m_Scene);
    m_Scene->GetShaderManager()->SetEffectsOn(true);
  }
  void TearDown() override { m_Scene->GetShaderManager()->SetEffectsOn(false); }

  // One frame of the chain for the flag word, RGBA bytes bottom row first.
  std::vector<uint8_t> Frame(uint32_t flags, int width = kW, int height = kH) {
    m_Scene->GetRenderingParam().RenderFlags = flags;
    Offscreen target(width, height);
    EXPECT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, width, height);
    m_Renderer.BeginFrame(state, *m_Scene);
    m_Renderer.Render(state, *m_Scene);
    m_Renderer.EndFrame();
    return target.Pixels();
  }
  std::vector<uint8_t> TargetBytes(int id) {
    SGTextureImage* t = m_Renderer.GetEffectsProcessor()->FindTarget(id);
    if (t == nullptr) return {};
    std::vector<uint8_t> out(static_cast<size_t>(t->Width()) * t->Height() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, t->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }

  // Pixels within `reach` of a place where the frame's colour jumps (by
  // more than 30 in a channel to a neighbour).
  static std::vector<bool> NearJumps(const std::vector<uint8_t>& frame, int reach) {
    std::vector<bool> jump(static_cast<size_t>(kW) * kH, false), near(jump.size(), false);
    auto at = [&](int x, int y, int c) { return static_cast<int>(frame[(static_cast<size_t>(y) * kW + x) * 4 + c]); };
    for (int y = 0; y + 1 < kH; ++y)
      for (int x = 0; x + 1 < kW; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(at(x, y, c) - at(x + 1, y, c)) > 30 || std::abs(at(x, y, c) - at(x, y + 1, c)) > 30)
            jump[static_cast<size_t>(y) * kW + x] = true;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (!jump[static_cast<size_t>(y) * kW + x]) continue;
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < kW && ny < kH) near[static_cast<size_t>(ny) * kW + nx] = true;
          }
      }
    return near;
  }
  // Pixels of a and b differing by more than 2 in a channel: inside the
  // allowed ones, and in all.
  static void CountDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                               const std::vector<bool>& allowed, int& inside, int& outside) {
    inside = outside = 0;
    for (size_t i = 0; i < allowed.size(); ++i) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs |= std::abs(a[i * 4 + c] - b[i * 4 + c]) > 2;
      if (differs) ++(allowed[i] ? inside : outside);
    }
  }

  ref_pointer<SceneData> m_Scene;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_Materials;
  CDeferredRenderer m_Renderer{nullptr, 0};
};

// The stereo frame takes red from the first eye's image and green and blue
// from the second's; the eyes see the raised quad at different places.
TEST_F(PostFrame, TwoEyesGiveTheAnaglyphColours) {
  const std::vector<uint8_t> frame = Frame(RenderingParam::kFlagStereo);
  const std::vector<uint8_t> left = TargetBytes(TargetId::kLeftEye), right = TargetBytes(TargetId::kRightEye);
  ASSERT_EQ(left.size(), frame.size());
  ASSERT_EQ(right.size(), frame.size());
  int off = 0, eyesDiffer = 0;
  for (size_t i = 0; i < frame.size(); i += 4) {
    off += std::abs(frame[i] - left[i]) > 1 || std::abs(frame[i + 1] - right[i + 1]) > 1 ||
           std::abs(frame[i + 2] - right[i + 2]) > 1;
    eyesDiffer += std::abs(left[i] - right[i]) > 40;
  }
  EXPECT_EQ(off, 0);
  EXPECT_GT(eyesDiffer, kW) << "the raised quad lies elsewhere for each eye";
}

// Anti-aliasing from the double-size normal-depth buffer changes the frame
// only along the outlines of the geometry.
TEST_F(PostFrame, AntiAliasingActsOnlyAlongOutlines) {
  const std::vector<uint8_t> plain = Frame(0);
  m_Scene->GetRenderingParam().FSAA = 1;
  const std::vector<uint8_t> smoothed = Frame(0);
  int inside = 0, outside = 0;
  CountDifferences(plain, smoothed, NearJumps(plain, 2), inside, outside);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0) << "the outlines are smoothed";
}

// Edge enhancement darkens where the normal turns and leaves the rest.
TEST_F(PostFrame, EdgeEnhancementActsOnlyWhereTheNormalTurns) {
  const std::vector<uint8_t> plain = Frame(0);
  m_Scene->GetRenderingParam().SSAORange = 8.0f;  // a pixel offset of 0.008: about a pixel and a quarter
  const std::vector<uint8_t> edged = Frame(RenderingParam::kFlagEnhanceEdge);
  int inside = 0, outside = 0;
  CountDifferences(plain, edged, NearJumps(plain, 2), inside, outside);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 20) << "the ramp's outline is darkened";
  int darker = 0;
  for (size_t i = 0; i < plain.size(); i += 4) darker += edged[i + 1] + 20 < plain[i + 1];
  EXPECT_GT(darker, 20);
}

// At night with one hot spot of a strong point light, HDR bloom and the star
// add light around the spot only; with the tone mapping made neutral
// (adapted brightness 2: no blue shift; unbloomed factor 2.01 / middle grey)
// the rest of the frame is the frame with flag word 0. The star alone draws
// lines: it reaches far from the spot in a few directions only.
TEST_F(PostFrame, BloomAndStarAddLightOnlyAroundTheBrightestPixels) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SunTime = 0.0f;  // the sun below the horizon
  const VERTEX3D spot(-2.5f, 1.5f, 0.2f);
  m_Scene->GetRoot()->Attatch(new LightSource_Point(spot, PixelFloat(1, 1, 1, 1), 0.8f, 0, 0, 60), m_Scene.get());
  const std::vector<uint8_t> plain = Frame(0);
  p.UnbloomedFactor = 2.01f / p.HDRBrightMiddle;
  const uint32_t flags = RenderingParam::kFlagHDR | RenderingParam::kFlagSTAR;
  auto effects = [&](float bloom, float star) {
    p.HDRBloom1 = p.HDRBloom2 = bloom;
    p.GlareIntensity = star;
    Frame(flags);  // builds the chain, which starts the adaptation at 0.5
    // The frame clock stands still in tests: the adapted value stays.
    m_Renderer.GetEffectsProcessor()->GetFloatValue(FloatValueId::kAdaptedLuminance) = 2.0f;
    return Frame(flags);
  };
  const std::vector<uint8_t> neutral = effects(0.0f, 0.0f), bloomed = effects(0.4f, 0.0f), starred = effects(0.0f, 0.1f);
  auto brightest = [&] {
    size_t at = 0;
    int best = -1;
    for (size_t i = 0; i < plain.size(); i += 4)
      if (plain[i] + plain[i + 1] + plain[i + 2] > best) best = plain[i] + plain[i + 1] + plain[i + 2], at = i / 4;
    return std::array<int, 2>{static_cast<int>(at % kW), static_cast<int>(at / kW)};
  }();
  auto distance = [&](size_t pixel) {
    return std::hypot(static_cast<double>(static_cast<int>(pixel % kW) - brightest[0]),
                      static_cast<double>(static_cast<int>(pixel / kW) - brightest[1]));
  };
  // Bloom reaches about two sixteenth-size texels and the blur's reach
  // beyond them; the star's lines run much farther.
  const double bloomReach = 0.6 * kW, starReach = 0.35 * kW;
  int neutralOff = 0, darker = 0, bloomNear = 0, bloomFar = 0, starFar = 0;
  // Directions from the spot in 10-degree bins: where the frame reaches
  // beyond the star's reach, and where the star adds light there (its lines
  // are a few pixels wide at this size, so a line fills a bin or two).
  std::array<int, 36> farBins{}, starBins{};
  for (size_t i = 0; i < plain.size() / 4; ++i) {
    int added = 0, starAdded = 0;
    for (int c = 0; c < 3; ++c) {
      neutralOff += std::abs(neutral[i * 4 + c] - plain[i * 4 + c]) > 2;
      added = std::max(added, bloomed[i * 4 + c] - plain[i * 4 + c]);
      starAdded = std::max(starAdded, starred[i * 4 + c] - plain[i * 4 + c]);
      darker += bloomed[i * 4 + c] + 2 < plain[i * 4 + c] || starred[i * 4 + c] + 2 < plain[i * 4 + c];
    }
    const double d = distance(i);
    if (d < 6) bloomNear += added > 8;
    bloomFar += d > bloomReach && added > 2;
    if (d > starReach) {
      const double angle = std::atan2(static_cast<double>(static_cast<int>(i / kW) - brightest[1]),
                                      static_cast<double>(static_cast<int>(i % kW) - brightest[0]));
      const size_t bin = static_cast<size_t>((angle + M_PI) / (2 * M_PI) * 36.0) % 36;
      ++farBins[bin];
      if (starAdded > 2) {
        ++starFar;
        ++starBins[bin];
      }
    }
  }
  EXPECT_EQ(neutralOff, 0) << "neutral tone mapping without bloom and star is the plain frame";
  EXPECT_EQ(darker, 0) << "bloom and star only add light";
  EXPECT_GT(bloomNear, 20) << "bloom around the spot at " << brightest[0] << "," << brightest[1];
  EXPECT_EQ(bloomFar, 0) << "no bloom far from the spot";
  EXPECT_GT(starFar, 0) << "the star's lines reach far";
  int directions = 0, lit = 0;
  for (size_t b = 0; b < 36; ++b) {
    directions += farBins[b] > 0;
    lit += starBins[b] > farBins[b] / 10;
  }
  EXPECT_LT(lit, directions * 2 / 3) << "along lines, not all around";
}

// Images too small for the quarter and sixteenth bloom targets, and slivers
// past the target limit: with every effect on and the tone mapping neutral,
// the frame is the frame with flag word 0 (nothing undefined is read from
// the empty or scaled targets), and the chain leaves no GL error.
TEST_F(PostFrame, TinyAndSliverImagesRunEveryEffect) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.UnbloomedFactor = 2.01f / p.HDRBrightMiddle;
  p.HDRBloom1 = p.HDRBloom2 = 0.0f;
  p.GlareIntensity = 0.0f;
  p.FSAA = 1;
  const uint32_t every = RenderingParam::kFlagHDR | RenderingParam::kFlagSTAR;
  struct Size {
    int w, h;
  };
  for (const Size& s : {Size{1, 1}, Size{3, 1}, Size{2049, 7}, Size{kW, kH}}) {
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<uint8_t> plain = Frame(0, s.w, s.h);
    Frame(every, s.w, s.h);
    m_Renderer.GetEffectsProcessor()->GetFloatValue(FloatValueId::kAdaptedLuminance) = 2.0f;
    testing::internal::CaptureStdout();
    const std::vector<uint8_t> effects = Frame(every, s.w, s.h);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("refused"), std::string::npos) << "empty targets are skipped quietly: " << printed;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << s.w << " x " << s.h;
    ASSERT_EQ(effects.size(), plain.size());
    int off = 0;
    for (size_t i = 0; i < plain.size(); ++i) off += i % 4 != 3 && std::abs(effects[i] - plain[i]) > 2;
    EXPECT_LE(off, static_cast<int>(plain.size() / 50)) << s.w << " x " << s.h;
  }
}

// The chain rebuilt for other flags and the targets remade for another
// size leave nothing behind: the frame with every effect comes back the
// same after them (the frame clock stands still in tests, so the adapted
// brightness restarts at the same value).
TEST_F(PostFrame, EffectsToggledAndResizedBetweenFramesComeBackTheSame) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SunTime = 0.0f;
  const VERTEX3D spot(-2.5f, 1.5f, 0.2f);
  m_Scene->GetRoot()->Attatch(new LightSource_Point(spot, PixelFloat(1, 1, 1, 1), 0.8f, 0, 0, 60), m_Scene.get());
  const uint32_t every = RenderingParam::kFlagHDR | RenderingParam::kFlagSTAR | RenderingParam::kFlagDOF |
                         RenderingParam::kFlagEnhanceEdge;
  const std::vector<uint8_t> first = Frame(every);
  ASSERT_NE(first, Frame(0)) << "the effects act on this frame";
  struct Step {
    uint32_t flags;
    int w, h, glare;
  };
  for (const Step& s : {Step{0, kW, kH, 6}, Step{RenderingParam::kFlagHDR, kW / 2, kH / 3, 8},
                        Step{every, 37, 11, 0}, Step{RenderingParam::kFlagSTAR, kW, kH, 2}}) {
    p.GlareType = s.glare;
    Frame(s.flags, s.w, s.h);
    p.GlareType = 6;
    const std::vector<uint8_t> again = Frame(every);
    int off = 0;
    for (size_t i = 0; i < first.size(); ++i) off += std::abs(first[i] - again[i]) > 1;
    EXPECT_EQ(off, 0) << "after flags " << s.flags << " at " << s.w << " x " << s.h << " glare " << s.glare;
  }
}

}  // namespace
