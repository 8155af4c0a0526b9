// The scene renderer's tiled images: the tile walk, a tiled picture against
// the same view drawn whole, the shadow maps of an image and of the frames
// after it, a context lost between tiles, the row stride, and the refusals.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/SubProcessors/TileCaptureContext.h"
#include "api/ILightSourceMan.h"
#include "objects/cubemap/CubeMap.h"
#include "objects/lights/LightSources.h"
#include "foundation/system/UICallBack.h"
#include "render/GLContext.h"
#include "render/stategraph/StateGraphTestSupport.h"

using namespace stategraph_test;

namespace {

class TiledImageTest : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
    // Quads of four colours at odd places, some across tile borders.
    const float places[][4] = {{-3.1f, -1.3f, -0.7f, 0.9f}, {-0.5f, -2.7f, 1.9f, 0.3f},
                               {0.45f, 0.15f, 3.7f, 2.35f}, {-2.2f, 1.1f, 0.2f, 2.9f}};
    const float colours[][3] = {{1, 0.2f, 0.2f}, {0.2f, 1, 0.4f}, {0.3f, 0.4f, 1}, {1, 1, 0.2f}};
    for (int i = 0; i < 4; ++i) {
      ref_pointer<SGAdvanceMaterial> m = Material(colours[i][0], colours[i][1], colours[i][2]);
      m_Materials.push_back(m);
      const float* p = places[i];
      m_Scene->GetRoot()->AddChild(Renderable(Quad(p[0], p[1], p[2], p[3], 0.1f * i, 3).get(), m.get()).get());
    }
    Rebuild(*m_Scene);
  }

  // The sun 30 degrees up with shadows on, and a roof over the quads that
  // casts a long shadow over tile borders.
  void RaiseARoofInTheSun() {
    RenderingParam& param = m_Scene->GetRenderingParam();
    param.ShadowsOn = 1;
    param.SunTime = 8.0f;
    param.SunAngleH = 35.0f;
    m_Materials.push_back(Material(0.7f, 0.7f, 0.7f));
    ref_pointer<SGRenderable> roof = Renderable(Quad(-0.9f, -0.6f, 0.7f, 0.8f, 1.2f, 2).get(), m_Materials.back().get());
    m_Scene->GetRoot()->AddChild(roof.get());
    Rebuild(*m_Scene);
  }

  // One full frame of the view into a fresh target, read back as BGR.
  std::vector<uint8_t> DrawWhole(CDeferredRenderer& renderer, TirvaneEngineAPI::IShaderState& state, int width,
                                 int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    Offscreen target(width, height);
    EXPECT_TRUE(target.Bound());
    renderer.BeginFrame(state, *m_Scene);
    renderer.Render(state, *m_Scene);
    renderer.EndFrame();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

  ref_pointer<SceneData> m_Scene;
  std::vector<ref_pointer<SGAdvanceMaterial>> m_Materials;
};

TEST(TileCaptureContext, WalksTheGridBottomRowFirst) {
  TIRVANE_REQUIRE_GL();
  struct Case {
    int width, height, columns, rows, lastWidth, lastHeight;
  };
  const Case cases[] = {{300, 300, 2, 2, 44, 44}, {600, 300, 3, 2, 88, 44}, {256, 256, 1, 1, 256, 256}};
  std::vector<uint8_t> tile(256 * 256 * 3);
  for (const Case& c : cases) {
    CTileCaptureContext capture(256, 256, tile.data(), c.width, c.height);
    std::vector<std::array<int, 4>> seen;
    int more = 1;
    for (int guard = 0; more && guard < 20; ++guard) {
      ASSERT_TRUE(capture.BeginTile(1));
      seen.push_back({capture.CurrentColumn(), capture.CurrentRow(), capture.CurrentWidth(), capture.CurrentHeight()});
      more = capture.EndTile();
    }
    EXPECT_EQ(capture.CurrentTile(), -1);
    ASSERT_EQ(static_cast<int>(seen.size()), c.columns * c.rows) << c.width << " x " << c.height;
    EXPECT_EQ(seen.front()[0], 0);
    EXPECT_EQ(seen.front()[1], 0) << "the bottom row first";
    EXPECT_EQ(seen.back(), (std::array<int, 4>{c.columns - 1, c.rows - 1, c.lastWidth, c.lastHeight}));
    ASSERT_TRUE(capture.BeginTile(1));
    EXPECT_EQ(capture.CurrentTile(), 0) << "a new walk after the end";
    capture.EndTile();
  }
  CTileCaptureContext capture(256, 256, tile.data(), 10, 10);
  ASSERT_TRUE(capture.BeginTile(12));
  EXPECT_EQ(capture.Factor(), CTileCaptureContext::kMaxFactor) << "a factor of 12 is used as 8";
  EXPECT_EQ(capture.EndTile(), 0);
}

// An odd-sized picture drawn in tiles equals the same view drawn whole
// (shadows off; the next test has them on).
TEST_F(TiledImageTest, ATiledPictureEqualsTheViewDrawnWhole) {
  constexpr int kWidth = 1001, kHeight = 601;
  m_Scene->GetRenderingParam().ShadowsOn = 0;
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
  CDeferredRenderer renderer(s_context, 0);
  glClearColor(0, 0, 0, 1);
  std::vector<uint8_t> whole(static_cast<size_t>(kWidth) * kHeight * 3);
  {
    Offscreen target(kWidth, kHeight);
    ASSERT_TRUE(target.Bound());
    renderer.BeginFrame(state, *m_Scene);
    renderer.Render(state, *m_Scene);
    renderer.EndFrame();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGR, GL_UNSIGNED_BYTE, whole.data());
  }
  std::vector<uint8_t> tiled(whole.size(), 0xAB);
  ASSERT_EQ(renderer.RenderTiledImage(tiled.data(), nullptr, kWidth, kHeight, 1, *m_Scene, state), 0);
  // Each tile's passes rebuild view rays from the tile's own corners: a
  // colour may round one step the other way, nothing more.
  int largest = 0;
  for (size_t i = 0; i < whole.size(); ++i) largest = std::max(largest, std::abs(whole[i] - tiled[i]));
  EXPECT_LE(largest, 1);
  int coloured = 0;
  for (size_t i = 0; i < whole.size(); i += 3) coloured += whole[i] || whole[i + 1] || whole[i + 2];
  EXPECT_GT(coloured, kWidth * kHeight / 5) << "the quads cover a good part of the picture";
}

// With the sun's shadows on, a tiled picture equals the picture drawn whole
// on the shadow edges too, also where an edge crosses a tile seam: every
// tile reads shadow maps fitted to the whole view.
TEST_F(TiledImageTest, SunShadowEdgesJoinAcrossTileSeams) {
  constexpr int kWidth = 1001, kHeight = 601;
  RaiseARoofInTheSun();
  RenderingParam& param = m_Scene->GetRenderingParam();
  ASSERT_LT(m_Scene->GetSunDir().z, 0.0f);
  CDeferredRenderer renderer(s_context, 0);
  glClearColor(0, 0, 0, 1);
  auto drawWhole = [&] {
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
    return DrawWhole(renderer, state, kWidth, kHeight);
  };
  const std::vector<uint8_t> whole = drawWhole();
  std::vector<uint8_t> tiled(whole.size(), 0xAB);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
  ASSERT_EQ(renderer.RenderTiledImage(tiled.data(), nullptr, kWidth, kHeight, 1, *m_Scene, state), 0);
  param.ShadowsOn = 0;
  const std::vector<uint8_t> unshadowed = drawWhole();

  auto at = [](const std::vector<uint8_t>& img, int x, int y) {
    return &img[(static_cast<size_t>(y) * kWidth + x) * 3];
  };
  auto shadowed = [&](int x, int y) { return at(unshadowed, x, y)[1] > at(whole, x, y)[1] + 24; };
  int inShadow = 0, edges = 0, edgesAtSeams = 0, largest = 0, largestOnEdges = 0, beyondRounding = 0;
  for (int y = 0; y + 1 < kHeight; ++y) {
    for (int x = 0; x + 1 < kWidth; ++x) {
      const bool here = shadowed(x, y);
      const bool edge = here != shadowed(x + 1, y) || here != shadowed(x, y + 1);
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(at(whole, x, y)[c] - at(tiled, x, y)[c]));
      largest = std::max(largest, difference);
      beyondRounding += difference > 2;
      inShadow += here;
      if (!edge) continue;
      ++edges;
      largestOnEdges = std::max(largestOnEdges, difference);
      constexpr int kTile = CDeferredRenderer::kTileSize;
      const int sx = x % kTile, sy = y % kTile;
      edgesAtSeams += std::min({sx, sy, kTile - 1 - sx, kTile - 1 - sy}) < 2;
    }
  }
  EXPECT_GT(inShadow, kWidth * kHeight / 50) << "the roof and the quads cast shadows";
  EXPECT_GT(edgesAtSeams, 20) << "shadow edges cross tile seams";
  // Positions rebuilt from each tile's view rays move a filtered edge by a
  // hair: a few grey levels on a handful of pixels, nothing like a step.
  EXPECT_LE(largestOnEdges, 4) << "over " << edges << " shadow-edge pixels";
  EXPECT_LE(largest, 4);
  EXPECT_LE(beyondRounding, edges / 100) << "pixels more than 2 levels apart";
}

// The maps drawn for a tiled image serve that image only: whatever kind of
// image was drawn (another view, supersampled with the whole-image prepass,
// the colour channel, a refused size), the next frame fits the sun's
// cascades to its own view and equals the frame drawn before the image.
TEST_F(TiledImageTest, FramesAfterAnyTiledImageFitTheirOwnCascades) {
  constexpr int kSide = 128;
  RaiseARoofInTheSun();
  RenderingParam& param = m_Scene->GetRenderingParam();
  ASSERT_LT(m_Scene->GetSunDir().z, 0.0f);
  CDeferredRenderer renderer(s_context, 0);
  auto frame = [&] {
    Offscreen target(kSide, kSide);
    EXPECT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSide, kSide);
    renderer.BeginFrame(state, *m_Scene);
    renderer.Render(state, *m_Scene);
    renderer.EndFrame();
    return target.Pixels();
  };
  frame();  // the scene's split weight reaches the maps one frame late
  const std::vector<uint8_t> before = frame();
  // A view from the side, far from the frame's, and wider than high.
  TirvaneEngineAPI::IShaderState other = StateOf(*m_Scene, 64, 64);
  other.SetCamera(VERTEX3D(7, -7, 2), VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 1));
  struct Case {
    const char* what;
    unsigned width, height;
    int factor;
    uint32_t flags;
    bool colourChannel;
    HRESULT result;
  };
  const Case cases[] = {
      {"an image of another view", 300, 200, 1, 0, false, 0},
      {"supersampled, with the whole-image prepass", 300, 200, 2, RenderingParam::kFlagSSAO, false, 0},
      {"of the colour channel", 300, 200, 1, 0, true, 0},
      {"refused", 0, 200, 1, 0, false, E_FAIL},
  };
  std::vector<uint8_t> image(300 * 200 * 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TirvaneEngineAPI::IShaderState s = other;
    s.m_bColorChannel = c.colourChannel;
    param.RenderFlags = c.flags;
    testing::internal::CaptureStdout();
    const HRESULT result = renderer.RenderTiledImage(image.data(), nullptr, c.width, c.height, c.factor, *m_Scene, s);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    param.RenderFlags = 0;
    const std::vector<uint8_t> after = frame();
    int largest = 0;
    for (size_t i = 0; i < before.size(); ++i) largest = std::max(largest, std::abs(before[i] - after[i]));
    EXPECT_LE(largest, 1);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With ambient occlusion on, every tile (the narrow ones at the right and
// top edges too) reads the whole image's normal-depth with the kernel of a
// frame of the image's size: the tiled picture equals the view drawn whole.
TEST_F(TiledImageTest, AmbientOcclusionOfATiledPictureEqualsTheViewDrawnWhole) {
  constexpr int kWidth = 601, kHeight = 301;  // edge tiles 89 wide, 45 high
  RenderingParam& param = m_Scene->GetRenderingParam();
  param.ShadowsOn = 0;
  CDeferredRenderer renderer(s_context, 0);
  glClearColor(0, 0, 0, 1);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
  auto drawWhole = [&] { return DrawWhole(renderer, state, kWidth, kHeight); };
  const std::vector<uint8_t> open = drawWhole();
  param.RenderFlags = RenderingParam::kFlagSSAO;
  const std::vector<uint8_t> whole = drawWhole();
  std::vector<uint8_t> tiled(whole.size(), 0xAB);
  ASSERT_EQ(renderer.RenderTiledImage(tiled.data(), nullptr, kWidth, kHeight, 1, *m_Scene, state), 0);
  param.RenderFlags = 0;
  int occluded = 0, largest = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    occluded += open[i] > whole[i] + 4;
    largest = std::max(largest, std::abs(whole[i] - tiled[i]));
  }
  EXPECT_GT(occluded, 1000) << "the occlusion darkens the quads' borders";
  EXPECT_LE(largest, 2);
}

TEST_F(TiledImageTest, RowsGoWhereTheStrideSays) {
  constexpr unsigned kWidth = 301, kHeight = 5;
  constexpr size_t kStride = 4 * ((kWidth * 3 + 3) / 4) + 8;  // padded further than a DIB row
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
  CDeferredRenderer renderer(s_context, 0);
  std::vector<uint8_t> packed(kWidth * kHeight * 3), strided(kStride * kHeight, 0xAB);
  ASSERT_EQ(renderer.RenderTiledImage(packed.data(), nullptr, kWidth, kHeight, 2, *m_Scene, state), 0);
  ASSERT_EQ(renderer.RenderTiledImage(strided.data(), nullptr, kWidth, kHeight, 2, *m_Scene, state, kStride), 0);
  for (unsigned y = 0; y < kHeight; ++y) {
    EXPECT_EQ(std::memcmp(packed.data() + y * kWidth * 3, strided.data() + y * kStride, kWidth * 3), 0) << y;
    for (size_t pad = kWidth * 3; pad < kStride; ++pad) EXPECT_EQ(strided[y * kStride + pad], 0xAB) << y;
  }
}

TEST_F(TiledImageTest, ImagesOutsideTheTileTableAreRefused) {
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, 64, 64);
  CDeferredRenderer renderer(s_context, 0);
  uint8_t pixel[3] = {};
  struct Case {
    const char* what;
    void* out;
    unsigned width, height;
    size_t stride;
  };
  const Case cases[] = {
      {"no buffer", nullptr, 1, 1, 0},
      {"no width", pixel, 0, 1, 0},
      {"81 tiles across", pixel, 80 * 256 + 1, 1, 0},
      {"81 tiles up", pixel, 1, 80 * 256 + 1, 0},
      {"a width whose tile count wraps", pixel, 0xFFFFFFFFu, 1, 0},
      {"a height whose tile count wraps", pixel, 1, 0xFFFFFF80u, 0},
      {"a stride shorter than a row", pixel, 2, 1, 5},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases)
    EXPECT_EQ(renderer.RenderTiledImage(c.out, nullptr, c.width, c.height, 1, *m_Scene, state, c.stride), E_FAIL)
        << c.what;
  testing::internal::GetCapturedStdout();
}

}  // namespace

namespace {

// The six faces look along +X, -X, +Y, -Y, +Z, -Z: a quad below the centre,
// facing up, fills the middle of the -Z face only.
// A full frame refreshes the lights of the scene's light manager first (an
// area light gets its radiance samples).
TEST_F(TiledImageTest, AFrameBringsTheScenesLightsUpToDate) {
  ref_pointer<LightSource_Area> light =
      new LightSource_Area(VERTEX3D(0, 0, 3), VERTEX3D(0, 0, -1), PixelFloat(1, 1, 1, 1), 1.0f, 2.0f, 1.0f, 5.0f, 1.0f);
  TirvaneEngineAPI::ILightSourceMan* lights = m_Scene->GetLightSourceMan();
  ASSERT_NE(lights, nullptr);
  lights->Add(light.get());
  ASSERT_TRUE(light->m_Samples.empty());
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, 32, 32);
  CDeferredRenderer renderer(s_context, 0);
  Offscreen target(32, 32);
  ASSERT_TRUE(target.Bound());
  renderer.BeginFrame(state, *m_Scene);
  renderer.Render(state, *m_Scene);
  renderer.EndFrame();
  EXPECT_EQ(light->m_Samples.size(), light->GenRadianceList(false).size());
  EXPECT_FALSE(light->m_Samples.empty());
}

TEST_F(TiledImageTest, CubeFacesLookAlongTheAxes) {
  ref_pointer<SceneData> scene = NewScene();
  ref_pointer<SGAdvanceMaterial> m = Material(0.2f, 1, 0.6f);
  scene->GetRoot()->AddChild(Renderable(Quad(-5, -5, 5, 5, -3).get(), m.get()).get());
  Rebuild(*scene);
  scene->GetRenderingParam().SimpleEnv = 1;  // a black background instead of sky and ground
  ref_pointer<CCubeMap> cube = new CCubeMap();
  VERTEX3D centre(0, 0, 0);
  TirvaneEngineAPI::IShaderState state = StateOf(*scene, 32, 32);
  CDeferredRenderer renderer(s_context, 1);
  glClearColor(0, 0, 0, 1);
  renderer.RenderCubeFaces(cube.get(), &centre, 34, *scene, state, true, 0);
  EXPECT_EQ(cube->GetFaceSize(), 32) << "the face size is a multiple of 4";
  for (int face = 0; face < 6; ++face) {
    ASSERT_NE(cube->GetFace(face), nullptr);
    const PixelFloat middle = cube->GetFace(face)->GetPixelStore()->GetFloatData(16, 16);
    if (face == 5) {
      EXPECT_GT(middle.g, 0.2f) << "the lit green quad below";
      EXPECT_GT(middle.g, 2 * middle.r);
    } else {
      EXPECT_NEAR(middle.g, 0.0f, 0.02f) << face;
    }
  }
}

}  // namespace

namespace {

// A progress receiver that loses the rendering context after the first
// tile: the context is destroyed and made again, and other holders take the
// new context's first texture names.
class LoseTheContextAfterTheFirstTile : public UICallBack {
 public:
  explicit LoseTheContextAfterTheFirstTile(CGLContext* context) : m_pContext(context) {}
  void StepProgress(float) override {
    if (++m_Steps != 1) return;
    m_pContext->DestoryContextAndMembers();
    EXPECT_EQ(m_pContext->CreateOffscreenContext(0, 0), 0);
    occupants.resize(64);
    glGenTextures(static_cast<GLsizei>(occupants.size()), occupants.data());
    for (GLuint name : occupants) glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  std::vector<GLuint> occupants;

 private:
  CGLContext* m_pContext;
  int m_Steps = 0;
};

// The tiles after a context loss draw the whole image's shadow maps again
// in the new context: the picture equals one drawn without the loss (the
// maps of the old context are neither read nor deleted).
TEST_F(TiledImageTest, TilesAfterAContextLossGetTheImagesShadowMapsAgain) {
  constexpr int kWidth = 300, kHeight = 200;
  RaiseARoofInTheSun();
  CDeferredRenderer renderer(s_context, 0);
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kWidth, kHeight);
  std::vector<uint8_t> kept(kWidth * kHeight * 3), lost(kWidth * kHeight * 3, 0xAB);
  glClearColor(0, 0, 0, 1);
  ASSERT_EQ(renderer.RenderTiledImage(kept.data(), nullptr, kWidth, kHeight, 1, *m_Scene, state), 0);
  LoseTheContextAfterTheFirstTile lose(s_context);
  testing::internal::CaptureStdout();
  EXPECT_EQ(renderer.RenderTiledImage(lost.data(), &lose, kWidth, kHeight, 1, *m_Scene, state), 0);
  testing::internal::GetCapturedStdout();
  // The attribute stacks pushed in the old context cannot be popped in the new one.
  while (glGetError() != GL_NO_ERROR) {
  }
  int largest = 0;
  for (size_t i = 0; i < kept.size(); ++i) largest = std::max(largest, std::abs(kept[i] - lost[i]));
  EXPECT_LE(largest, 1);
  for (GLuint name : lose.occupants) EXPECT_TRUE(glIsTexture(name)) << name;
  glDeleteTextures(static_cast<GLsizei>(lose.occupants.size()), lose.occupants.data());
}

}  // namespace
