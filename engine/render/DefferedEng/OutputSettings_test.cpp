// Whole frames on llvmpipe for the image's gamma (the grey level) and the
// textures' level of detail: full frames, fast frames and tiled stills.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "scenegraph/materials/SGTextureManager.h"

using namespace stategraph_test;

namespace {

enum class Kind { kFull, kFast, kTiled };

const char* NameOf(Kind kind) { return kind == Kind::kFull ? "full frame" : kind == Kind::kFast ? "fast frame" : "tiled still"; }

class OutputSettings : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    m_Scene->GetShaderManager()->SetEffectsOn(true);
  }
  void TearDown() override { m_Scene->GetShaderManager()->SetEffectsOn(false); }

  // One picture of the scene's camera, RGBA bytes bottom row first.
  std::vector<uint8_t> Picture(Kind kind, int width, int height) {
    Offscreen target(width, height);
    EXPECT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, width, height);
    if (kind == Kind::kFast) {
      m_Renderer.RenderFast(state, *m_Scene);
      return target.Pixels();
    }
    if (kind == Kind::kFull) {
      m_Renderer.BeginFrame(state, *m_Scene);
      m_Renderer.Render(state, *m_Scene);
      m_Renderer.EndFrame();
      return target.Pixels();
    }
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(m_Renderer.RenderTiledImage(bgr.data(), nullptr, width, height, 1, *m_Scene, state), 0);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      out[i * 4] = bgr[i * 3 + 2];
      out[i * 4 + 1] = bgr[i * 3 + 1];
      out[i * 4 + 2] = bgr[i * 3];
    }
    return out;
  }

  ref_pointer<SceneData> m_Scene;
  CDeferredRenderer m_Renderer{nullptr, 0};
};

// The grey level is the final image's gamma: a flat patch of colour c shows
// c at 1 and c^(1/2) per channel at 2, in every kind of picture the
// programs and the image export draw. Below 0.1 counts as 0.1 (c^10, a dark
// picture), above 2 as 2, and a value that is not finite as 1.
TEST_F(OutputSettings, TheGreyLevelSetsTheGammaOfTheFinalImage) {
  constexpr int kW = 48, kH = 48;
  ref_pointer<SGAdvanceMaterial> m = Material(0.7f, 0.45f, 0.15f);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-8, -8, 8, 8, 0, 2).get(), m.get()).get());
  Rebuild(*m_Scene);
  LookDown(*m_Scene);
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SimpleEnv = 1;
  for (Kind kind : {Kind::kFull, Kind::kFast, Kind::kTiled}) {
    SCOPED_TRACE(NameOf(kind));
    // The fast frame lights the patch by the ambient light alone here.
    p.OverallBright = kind == Kind::kFast ? 5.0f : 1.0f;
    p.GrayLevel = 1.0f;
    const std::vector<uint8_t> original = Picture(kind, kW, kH);
    const uint8_t* o = &original[(static_cast<size_t>(kH / 2) * kW + kW / 2) * 4];
    ASSERT_GT(o[0], o[1] + 20) << "the patch is not coloured";
    ASSERT_GT(o[1], o[2] + 20) << "the patch is not coloured";
    ASSERT_LT(o[0], 250) << "the patch is clipped";
    const struct {
      float level;
      double exponent;  // of the colour as drawn at gamma 1
    } cases[] = {
        {1.0f, 1.0},
        {2.0f, 0.5},
        {0.0f, 10.0},                                      // below 0.1 counts as 0.1
        {-1.0f, 10.0},
        {3.0f, 0.5},                                       // above 2 counts as 2
        {std::nanf(""), 1.0},                              // not finite counts as 1
        {std::numeric_limits<float>::infinity(), 1.0},
    };
    for (const auto& c : cases) {
      p.GrayLevel = c.level;
      const std::vector<uint8_t> f = Picture(kind, kW, kH);
      for (int y : {kH / 4, kH / 2, 3 * kH / 4}) {
        const uint8_t* a = &f[(static_cast<size_t>(y) * kW + kW / 2) * 4];
        for (int channel = 0; channel < 3; ++channel)
          EXPECT_NEAR(a[channel], 255.0 * std::pow(o[channel] / 255.0, c.exponent), 3.0)
              << "grey level " << c.level << " channel " << channel;
      }
    }
  }
  p.GrayLevel = 1.0f;
}

// A patch lit above what a display shows (its red channel clipped): at
// gamma 2 the clipped red stays at full strength and green, within what a
// display shows, becomes its square root; the full frame, the fast frame
// (which works on the colours as shown) and the tiled still agree.
TEST_F(OutputSettings, AnOverbrightColourStaysAtFullStrengthUnderTheGammaInEveryKindOfPicture) {
  constexpr int kW = 48, kH = 48;
  ref_pointer<SGAdvanceMaterial> m = Material(0.9f, 0.3f, 0.1f);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-8, -8, 8, 8, 0, 2).get(), m.get()).get());
  Rebuild(*m_Scene);
  LookDown(*m_Scene);
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SimpleEnv = 1;
  for (Kind kind : {Kind::kFull, Kind::kFast, Kind::kTiled}) {
    SCOPED_TRACE(NameOf(kind));
    // Bright enough that red goes past 1 and green does not.
    const float bright = kind == Kind::kFast ? 15.0f : 2.5f;
    p.OverallBright = bright;
    p.GrayLevel = 1.0f;
    const std::vector<uint8_t> shown = Picture(kind, kW, kH);
    const uint8_t* o = &shown[(static_cast<size_t>(kH / 2) * kW + kW / 2) * 4];
    ASSERT_EQ(o[0], 255) << "red is not clipped";
    ASSERT_LT(o[1], 200) << "green is clipped too";
    p.GrayLevel = 2.0f;
    const std::vector<uint8_t> lighter = Picture(kind, kW, kH);
    const uint8_t* a = &lighter[(static_cast<size_t>(kH / 2) * kW + kW / 2) * 4];
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(a[channel], 255.0 * std::sqrt(o[channel] / 255.0), 3.0) << "channel " << channel;
  }
  p.GrayLevel = 1.0f;
  p.OverallBright = 1.0f;
}

// A checkerboard on ground seen at a grazing angle: a lower texture detail
// blurs the far squares (less contrast between neighbouring pixels), a
// higher one sharpens them; the texture is not uploaded again for a change,
// and the default draws as a scene that never heard of the setting.
TEST_F(OutputSettings, TheTextureDetailSetsTheSharpnessOfMinifiedTextures) {
  constexpr int kW = 160, kH = 120, kSide = 64, kCell = 4;
  ref_pointer<SGTextureImage> checker = new SGTextureImage(true);
  checker->SetName("checker");
  ASSERT_EQ(checker->GetTextureMap()->AllocByInternalFormat(GL_RGBA8, kSide, kSide), S_OK);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const float v = ((r / kCell + c / kCell) % 2) ? 1.0f : 0.0f;
      checker->GetTextureMap()->SetFloatData(r, c, PixelFloat(v, v, v, 1.0f));
    }
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1, 1, MaterialFeature::kDiffuseTexture);
  m->m_DiffuseTex = checker;
  ref_pointer<SGGeometryTri> ground = Quad(-60, -5, 60, 115, 0, 4);
  for (VERTEX2D& uv : ground->DiffuseCoords()) {
    uv.x *= 60.0f;
    uv.y *= 60.0f;
  }
  m_Scene->GetRoot()->AddChild(Renderable(ground.get(), m.get()).get());
  Rebuild(*m_Scene);
  m_Scene->RefreshTextures();
  ASSERT_NE(checker->GetID(), 0u) << "the texture was not built";
  const unsigned id = checker->GetID();
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SimpleEnv = 1;
  p.CameraEye = VERTEX3D(0, 0, 1.2f);
  p.CameraCenter = VERTEX3D(0, 12, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  const auto contrast = [&](const std::vector<uint8_t>& f) {
    // Mean difference of horizontal neighbours over the lower half (ground).
    double sum = 0.0;
    int n = 0;
    for (int y = 4; y < kH / 2 - 4; ++y)
      for (int x = 0; x + 1 < kW; ++x) {
        sum += std::abs(f[(static_cast<size_t>(y) * kW + x) * 4 + 1] - f[(static_cast<size_t>(y) * kW + x + 1) * 4 + 1]);
        ++n;
      }
    return sum / n;
  };
  for (Kind kind : {Kind::kFull, Kind::kFast}) {
    SCOPED_TRACE(NameOf(kind));
    const double untouched = contrast(Picture(kind, kW, kH));
    double measured[3] = {};
    const float details[3] = {0.0f, 4.0f, 10.0f};
    for (int i = 0; i < 3; ++i) {
      p.TextureDetail = details[i];
      m_Scene->Notify(SceneChange::kTextureDetail);
      measured[i] = contrast(Picture(kind, kW, kH));
    }
    EXPECT_EQ(checker->GetID(), id) << "the texture was built again";
    EXPECT_LT(measured[0] * 1.3, measured[1]) << "detail 0 is not blurrier than the default";
    EXPECT_LT(measured[1] * 1.1, measured[2]) << "detail 10 is not sharper than the default";
    EXPECT_NEAR(measured[1], untouched, untouched * 0.02) << "the default detail changed the picture";
    p.TextureDetail = 4.0f;
    m_Scene->Notify(SceneChange::kTextureDetail);
  }
}

// A scene loaded or reset with a detail level of its own samples with it
// (the full change notice carries the texture-detail bit), also for a
// texture listed after the change.
TEST_F(OutputSettings, AFullChangeAndALaterTextureTakeTheScenesDetail) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.TextureDetail = 0.0f;
  m_Scene->Notify(SceneChange::kAll);
  EXPECT_FLOAT_EQ(m_Scene->GetTextureManager()->GetSampling().lodBias, 2.0f);
  ref_pointer<SGTextureImage> later = new SGTextureImage(true);
  later->SetName("later");
  m_Scene->AddTexture(later.get());
  EXPECT_FLOAT_EQ(later->GetSampling().lodBias, 2.0f);
  p.TextureDetail = 10.0f;
  m_Scene->Notify(SceneChange::kTextureDetail);
  EXPECT_FLOAT_EQ(later->GetSampling().lodBias, -1.0f);
}

}  // namespace
