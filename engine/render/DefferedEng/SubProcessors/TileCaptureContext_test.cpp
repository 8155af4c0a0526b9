// The tile walk's private processor and a supersampled tiled image of the
// deferred frame against the same view drawn whole at the supersampled size
// and reduced, on llvmpipe with the engine's own effects.

#include "render/DefferedEng/SubProcessors/TileCaptureContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/stategraph/StateGraphTestSupport.h"

using namespace stategraph_test;

namespace {

class TileCapture : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
    // A floor and two raised quads of other colours, across tile borders.
    const float places[][5] = {{-4, -4, 4, 4, 0}, {-1.3f, -0.7f, 2.1f, 1.9f, 1.5f}, {-3.1f, 0.4f, -0.2f, 2.6f, 0.7f}};
    const float colours[][3] = {{0.6f, 0.6f, 0.5f}, {0.9f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.9f}};
    for (int i = 0; i < 3; ++i) {
      ref_pointer<SGAdvanceMaterial> m = Material(colours[i][0], colours[i][1], colours[i][2]);
      m_Materials.push_back(m);
      const float* p = places[i];
      m_Scene->GetRoot()->AddChild(Renderable(Quad(p[0], p[1], p[2], p[3], p[4], 4).get(), m.get()).get());
    }
    Rebuild(*m_Scene);
    // The sun's cascades follow each tile's own view; without shadows the
    // tiles see the same lighting as the whole view.
    m_Scene->GetRenderingParam().ShadowsOn = 0;
    m_Scene->GetShaderManager()->SetEffectsOn(true);
  }
  void TearDown() override { m_Scene->GetShaderManager()->SetEffectsOn(false); }

  // One frame of the deferred chain at width x height, BGR bytes bottom row
  // first, reduced by factor x factor box averages.
  std::vector<uint8_t> WholeReduced(int width, int height, int factor) {
    const int w = width * factor, h = height * factor;
    std::vector<uint8_t> full(static_cast<size_t>(w) * h * 3);
    {
      Offscreen target(w, h);
      EXPECT_TRUE(target.Bound());
      TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, w, h);
      m_Renderer.BeginFrame(state, *m_Scene);
      m_Renderer.Render(state, *m_Scene);
      m_Renderer.EndFrame();
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, full.data());
    }
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    const int area = factor * factor;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int sy = 0; sy < factor; ++sy)
            for (int sx = 0; sx < factor; ++sx)
              sum += full[(static_cast<size_t>(y * factor + sy) * w + x * factor + sx) * 3 + c];
          out[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((sum + area / 2) / area);
        }
    return out;
  }

  ref_pointer<SceneData> m_Scene;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_Materials;
  CDeferredRenderer m_Renderer{nullptr, 0};
};

TEST_F(TileCapture, ThePrivateProcessorReducesVerticallyThenHorizontally) {
  std::vector<uint8_t> tile(256 * 256 * 3);
  CTileCaptureContext capture(256, 256, tile.data(), 300, 300, CTileCaptureContext::kBottomToTop, m_Scene.get());
  ASSERT_TRUE(capture.BeginTile(4));
  CEffectsProcessor* p = capture.Processor();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Width(), 1024);
  EXPECT_EQ(p->Height(), 1024);
  ASSERT_EQ(p->Passes().size(), 2u);
  EXPECT_EQ(p->Passes()[0]->Describe(), "CDownsample 2 4 1 4");
  EXPECT_EQ(p->Passes()[1]->Describe(), "CDownsample 1 4 4 2");
  EXPECT_EQ(capture.EndTile(), 1);
  struct Size {
    int id, w, h;
  };
  for (const Size& s : {Size{CTileCaptureContext::kDrawnTarget, 1024, 1024},
                        Size{CTileCaptureContext::kVerticalTarget, 1024, 256},
                        Size{CTileCaptureContext::kReducedTarget, 256, 256}}) {
    SGTextureImage* t = p->FindTarget(s.id);
    ASSERT_NE(t, nullptr) << s.id;
    EXPECT_EQ(t->Width(), s.w) << s.id;
    EXPECT_EQ(t->Height(), s.h) << s.id;
  }
  // Factor 1 draws at tile size and has nothing to reduce.
  ASSERT_TRUE(capture.BeginTile(1));
  EXPECT_EQ(p->Width(), 256);
  EXPECT_TRUE(p->Passes().empty());
  capture.EndTile();
}

// The drawn tile stays within 2048 a side by a smaller factor, so that the
// reduction still gives the whole tile.
TEST_F(TileCapture, AFactorBeyondTheSizeLimitIsLoweredToFitTheTile) {
  struct Case {
    int tile, requested, used;
  };
  for (const Case& c : {Case{256, 12, 8}, Case{512, 8, 4}, Case{300, 8, 6}, Case{1024, 3, 2}, Case{2048, 4, 1}}) {
    std::vector<uint8_t> tile(static_cast<size_t>(c.tile) * c.tile * 3);
    CTileCaptureContext capture(c.tile, c.tile, tile.data(), c.tile, c.tile, CTileCaptureContext::kBottomToTop,
                                m_Scene.get());
    ASSERT_TRUE(capture.BeginTile(c.requested)) << c.tile;
    EXPECT_EQ(capture.Factor(), c.used) << c.tile;
    CEffectsProcessor* p = capture.Processor();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Width(), c.used * c.tile) << c.tile;
    EXPECT_EQ(capture.EndTile(), 0);
    SGTextureImage* result =
        p->FindTarget(c.used > 1 ? CTileCaptureContext::kReducedTarget : CTileCaptureContext::kDrawnTarget);
    ASSERT_NE(result, nullptr) << c.tile;
    EXPECT_EQ(result->Width(), c.tile) << c.tile;
    EXPECT_EQ(result->Height(), c.tile) << c.tile;
  }
}

// The tiles of a picture drawn at twice its size each and reduced equal the
// whole view drawn at twice the size and reduced the same way.
TEST_F(TileCapture, ASupersampledTiledPictureEqualsTheWholeViewReduced) {
  constexpr int kWidth = 512, kHeight = 384, kFactor = 2;
  const std::vector<uint8_t> whole = WholeReduced(kWidth, kHeight, kFactor);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
  std::vector<uint8_t> tiled(whole.size(), 0xAB);
  ASSERT_EQ(m_Renderer.RenderTiledImage(tiled.data(), nullptr, kWidth, kHeight, kFactor, *m_Scene, state), 0);
  int differing = 0, worst = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    const int d = std::abs(static_cast<int>(whole[i]) - static_cast<int>(tiled[i]));
    differing += d > 2;
    worst = std::max(worst, d);
  }
  EXPECT_LE(differing, static_cast<int>(whole.size() / 1000)) << "worst difference " << worst;
  int coloured = 0;
  for (size_t i = 0; i < whole.size(); i += 3) coloured += whole[i + 2] > whole[i] + 40;  // the red quad
  EXPECT_GT(coloured, kWidth * kHeight / 20) << "the red quad covers a good part of the picture";
}

// Odd and tiny pictures, and one a pixel wider than the target limit: every
// byte of the picture is written (two fills give the same picture), and where
// the whole view fits it equals the whole view reduced.
TEST_F(TileCapture, OddAndTinyPicturesAreWrittenWholeAndMatchTheWholeView) {
  struct Case {
    int w, h, factor;
  };
  for (const Case& c : {Case{1, 1, 2}, Case{3, 1, 2}, Case{257, 3, 2}, Case{2049, 7, 1}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.factor);
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, c.w, c.h);
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 3;
    std::vector<uint8_t> a(bytes, 0xAB), b(bytes, 0x54);
    ASSERT_EQ(m_Renderer.RenderTiledImage(a.data(), nullptr, c.w, c.h, c.factor, *m_Scene, state), 0);
    ASSERT_EQ(m_Renderer.RenderTiledImage(b.data(), nullptr, c.w, c.h, c.factor, *m_Scene, state), 0);
    EXPECT_EQ(a, b) << "a byte left unwritten keeps its fill";
    if (c.w * c.factor > 2048) continue;
    const std::vector<uint8_t> whole = WholeReduced(c.w, c.h, c.factor);
    int differing = 0;
    for (size_t i = 0; i < bytes; ++i) differing += std::abs(static_cast<int>(whole[i]) - static_cast<int>(a[i])) > 2;
    EXPECT_LE(differing, static_cast<int>(bytes / 100) + 1);
  }
}

}  // namespace
