// Whole deferred frames on llvmpipe with the engine's own effects, for
// settings whose pictures once went wrong: ambient occlusion on open flat
// ground and beside an object's outline, grey mode's shades, the output's
// gamma, edge enhancement at the image's borders, and the depth-of-field
// blur of a tiled still against the window frame, and what is drawn over
// a frame (the edit mode's light markers) against the scene's depth; and
// the fast frame of a model made of many small parts.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/stategraph/StateGraphTestSupport.h"

using namespace stategraph_test;

namespace {

class RenderMends : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    m_Scene->GetShaderManager()->SetEffectsOn(true);
  }
  void TearDown() override { m_Scene->GetShaderManager()->SetEffectsOn(false); }

  // A box of side 2 standing on the origin (its five visible faces).
  void AddBox(float x, float y, float side, float height) {
    m_Box = Material(0.6f, 0.6f, 0.6f);
    const float h = side * 0.5f;
    auto face = [&](VERTEX3D a, VERTEX3D b, VERTEX3D c, VERTEX3D d) {
      ref_pointer<SGGeometryTri> g = new SGGeometryTri();
      VERTEX3D n = (b - a) ^ (d - a);
      n.normalize();
      g->Vertices().insert(g->Vertices().end(), {a, b, c, d});
      g->Normals().insert(g->Normals().end(), {n, n, n, n});
      g->Indices().insert(g->Indices().end(), {0, 1, 2, 0, 2, 3});
      g->ReBuildBoundBox();
      m_Scene->GetRoot()->AddChild(Renderable(g.get(), m_Box.get()).get());
    };
    const float x0 = x - h, x1 = x + h, y0 = y - h, y1 = y + h;
    face({x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height});
    face({x0, y0, 0}, {x1, y0, 0}, {x1, y0, height}, {x0, y0, height});
    face({x1, y1, 0}, {x0, y1, 0}, {x0, y1, height}, {x1, y1, height});
    face({x1, y0, 0}, {x1, y1, 0}, {x1, y1, height}, {x1, y0, height});
    face({x0, y1, 0}, {x0, y0, 0}, {x0, y0, height}, {x0, y1, height});
  }

  // One frame of the chain, RGBA bytes bottom row first.
  std::vector<uint8_t> Frame(uint32_t flags, int width, int height) {
    m_Scene->GetRenderingParam().RenderFlags = flags;
    Offscreen target(width, height);
    EXPECT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, width, height);
    m_Renderer.BeginFrame(state, *m_Scene);
    m_Renderer.Render(state, *m_Scene);
    m_Renderer.EndFrame();
    return target.Pixels();
  }
  // A tiled still of the same view: BGR bytes bottom row first, as RGBA.
  std::vector<uint8_t> Tiled(uint32_t flags, int width, int height, int factor) {
    m_Scene->GetRenderingParam().RenderFlags = flags;
    Offscreen target(width, height);
    EXPECT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, width, height);
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(m_Renderer.RenderTiledImage(bgr.data(), nullptr, width, height, factor, *m_Scene, state), 0);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      out[i * 4] = bgr[i * 3 + 2];
      out[i * 4 + 1] = bgr[i * 3 + 1];
      out[i * 4 + 2] = bgr[i * 3];
    }
    return out;
  }

  ref_pointer<SceneData> m_Scene;
  ref_pointer<SGAdvanceMaterial> m_Box;
  CDeferredRenderer m_Renderer{nullptr, 0};
};

int Green(const std::vector<uint8_t>& f, int width, int x, int y) {
  return f[(static_cast<size_t>(y) * width + x) * 4 + 1];
}

// Ambient occlusion darkens only where something stands close by: open
// flat ground up to the horizon and to the image's borders keeps its light
// (no bands), and so does the ground beyond a few pixels of a box standing
// on it, the ground seen just over its top edge included (no halo), for
// cameras low and high over ground and boxes of several sizes; the box's
// foot, where it meets the ground, darkens.
TEST_F(RenderMends, AmbientOcclusionLeavesOpenFlatGroundAndTheGroundBesideOutlinesAlone) {
  constexpr int kW = 320, kH = 180, kReach = 12;
  const struct {
    float side, eyeHeight, distance;
  } cases[] = {{0.0f, 1.7f, 10.0f}, {0.0f, 40.0f, 60.0f}, {2.0f, 1.7f, 10.0f},
               {2.0f, 6.0f, 14.0f}, {40.0f, 30.0f, 120.0f}, {0.2f, 0.3f, 1.5f}};
  for (const auto& c : cases) {
    m_Scene = NewScene();
    m_Scene->GetShaderManager()->SetEffectsOn(true);
    // Without a box a tiny one far below the view gives the scene its size.
    if (c.side > 0.0f) AddBox(0, 0, c.side, c.side);
    else AddBox(0, -c.distance * 3.0f, 1.0f, 0.01f);
    Rebuild(*m_Scene);
    RenderingParam& p = m_Scene->GetRenderingParam();
    p.GroundHeight = 0.0f;
    p.CameraEye = VERTEX3D(0, -c.distance, c.eyeHeight);
    p.CameraCenter = VERTEX3D(0, 0, c.eyeHeight * 0.5f);
    p.CameraUp = VERTEX3D(0, 0, 1);
    const std::vector<uint8_t> plain = Frame(0, kW, kH), occluded = Frame(RenderingParam::kFlagSSAO, kW, kH);
    // The box's pixels (lit grey) widened by the reach.
    std::vector<char> box(static_cast<size_t>(kW) * kH, 0), nearBox(box.size(), 0);
    for (size_t i = 0; i < box.size(); ++i) {
      const uint8_t* px = &plain[i * 4];
      box[i] = std::abs(px[0] - px[1]) < 3 && std::abs(px[1] - px[2]) < 3;
    }
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int dy = -kReach; dy <= kReach && !nearBox[static_cast<size_t>(y) * kW + x]; ++dy)
          for (int dx = -kReach; dx <= kReach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && box[static_cast<size_t>(ny) * kW + nx]) {
              nearBox[static_cast<size_t>(y) * kW + x] = 1;
              break;
            }
          }
    int open = 0, darkened = 0, boxPixels = 0, foot = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y) * kW + x;
        const bool darker = Green(occluded, kW, x, y) + 12 < Green(plain, kW, x, y);
        if (box[i]) {
          ++boxPixels;
          foot += darker;
        } else if (!nearBox[i]) {
          ++open;
          darkened += darker;
        }
      }
    EXPECT_GT(open, kW * kH / 4) << "side " << c.side;
    EXPECT_LE(darkened, open / 1000) << "side " << c.side << " eye " << c.eyeHeight << ": " << darkened << " of "
                                     << open << " open ground pixels darkened";
    if (c.side > 0.0f && boxPixels > 200) {
      EXPECT_GT(foot, 0) << "side " << c.side << ": the box's foot darkens";
    }
  }
}

// A floor of five ramps, each tilted by its own angle towards the sun.
void AddRamps(SceneData& scene, SGAdvanceMaterial* material) {
  for (int i = 0; i < 5; ++i) {
    const float angle = static_cast<float>(i) * 0.3f;  // 0 to 1.2 radians
    const float x0 = -4.0f + 1.6f * i, x1 = x0 + 1.4f;
    const float rise = std::tan(angle) * 3.0f;
    ref_pointer<SGGeometryTri> g = new SGGeometryTri();
    VERTEX3D n(0, -std::sin(angle), std::cos(angle));
    g->Vertices().insert(g->Vertices().end(), {{x0, -1.5f, 0}, {x1, -1.5f, 0}, {x1, 1.5f, rise}, {x0, 1.5f, rise}});
    g->Normals().insert(g->Normals().end(), {n, n, n, n});
    g->Indices().insert(g->Indices().end(), {0, 1, 2, 0, 2, 3});
    g->ReBuildBoundBox();
    scene.GetRoot()->AddChild(Renderable(g.get(), material).get());
  }
}

// Grey mode draws every surface in the grey colour under the frame's own
// light: the ramps keep their shades (about as many as the frame of a
// material of the grey colour shows), for several sun heights and colours
// of the grey.
TEST_F(RenderMends, GreyModeShowsTheShadesOfTheLight) {
  constexpr int kW = 200, kH = 120;
  const struct {
    float sunTime;
    float grey;
  } cases[] = {{12.0f, 0.8f}, {9.0f, 0.8f}, {16.0f, 0.5f}};
  for (const auto& c : cases) {
    m_Scene = NewScene();
    m_Scene->GetShaderManager()->SetEffectsOn(true);
    ref_pointer<SGAdvanceMaterial> red = Material(0.9f, 0.1f, 0.1f);
    ref_pointer<SGAdvanceMaterial> grey = Material(c.grey, c.grey, c.grey);
    AddRamps(*m_Scene, red.get());
    Rebuild(*m_Scene);
    RenderingParam& p = m_Scene->GetRenderingParam();
    LookDown(*m_Scene, 9.0f);
    p.SimpleEnv = 0;
    p.SunTime = c.sunTime;
    p.GreyColor = PixelFloat(c.grey, c.grey, c.grey, 1.0f);
    const std::vector<uint8_t> greyMode = Frame(RenderingParam::kFlagGrey, kW, kH);
    // The same scene in the grey material, drawn normally.
    m_Scene->GetRoot()->ClearChildren();
    AddRamps(*m_Scene, grey.get());
    Rebuild(*m_Scene);
    const std::vector<uint8_t> coloured = Frame(0, kW, kH);
    std::set<int> shades, reference;
    for (int i = 0; i < 5; ++i) {
      const float x = -4.0f + 1.6f * i + 0.7f;
      const int px = static_cast<int>((x / (std::tan(18.5f / 57.2957795f) * 9.0f * kW / kH) + 1.0f) * 0.5f * kW);
      const int g = Green(greyMode, kW, px, kH / 2);
      shades.insert(g / 4);
      reference.insert(Green(coloured, kW, px, kH / 2) / 4);
      const uint8_t* a = &greyMode[(static_cast<size_t>(kH / 2) * kW + px) * 4];
      EXPECT_NEAR(a[0], a[2], 2) << "grey, sun " << c.sunTime << " ramp " << i;
    }
    // As many shades as the grey material shows under the same light, and
    // never only lit and unlit.
    EXPECT_GE(shades.size() + 1, reference.size()) << "sun " << c.sunTime;
    EXPECT_GE(shades.size(), 3u) << "sun " << c.sunTime;
  }
}

// The output raises the whole frame to 1 / gamma (the grey level): a mid
// grey gets lighter for a gamma above 1 and darker below; a gamma past 2
// counts as 2, one below 0.1 as 0.1.
TEST_F(RenderMends, TheGammaSettingActsOnTheWholeFrame) {
  constexpr int kW = 64, kH = 64;
  ref_pointer<SGAdvanceMaterial> m = Material(0.5f, 0.5f, 0.5f);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-8, -8, 8, 8, 0, 2).get(), m.get()).get());
  Rebuild(*m_Scene);
  LookDown(*m_Scene);
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SimpleEnv = 1;
  p.GrayLevel = 1.0f;
  const std::vector<uint8_t> linear = Frame(0, kW, kH);
  const float base = Green(linear, kW, kW / 2, kH / 2) / 255.0f;
  ASSERT_GT(base, 0.1f);
  ASSERT_LT(base, 0.9f);
  for (float gamma : {2.2f, 1.8f, 0.5f, 1.0f, -1.0f, 0.0f}) {
    p.GrayLevel = gamma;
    const std::vector<uint8_t> f = Frame(0, kW, kH);
    const float expected = std::pow(base, 1.0f / std::clamp(gamma, 0.1f, 2.0f));
    EXPECT_NEAR(Green(f, kW, kW / 2, kH / 2) / 255.0f, expected, 2.5f / 255.0f) << "gamma " << gamma;
  }
}

// Edge enhancement of a plain floor filling the view darkens no row or
// column, the borders included, in the window frame and in a tiled still.
TEST_F(RenderMends, EdgeEnhancementDrawsNoLinesAlongTheBorders) {
  constexpr int kW = 300, kH = 200;
  ref_pointer<SGAdvanceMaterial> m = Material(0.6f, 0.5f, 0.4f);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-40, -40, 40, 40, 0, 8).get(), m.get()).get());
  Rebuild(*m_Scene);
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.CameraEye = VERTEX3D(0, -6, 4);
  p.CameraCenter = VERTEX3D(0, 0, 0);
  p.CameraUp = VERTEX3D(0, 0, 1);
  p.SimpleEnv = 1;
  for (float offset : {1.0f, 4.0f}) {
    p.SSAORange = offset;  // the edge's pixel offset, in thousandths
    for (bool tiled : {false, true}) {
      const std::vector<uint8_t> plain = tiled ? Tiled(0, kW, kH, 1) : Frame(0, kW, kH);
      const std::vector<uint8_t> edged =
          tiled ? Tiled(RenderingParam::kFlagEnhanceEdge, kW, kH, 1) : Frame(RenderingParam::kFlagEnhanceEdge, kW, kH);
      int darker = 0;
      for (size_t i = 0; i < plain.size(); i += 4) darker += edged[i + 1] + 8 < plain[i + 1];
      EXPECT_EQ(darker, 0) << "offset " << offset << (tiled ? ", tiled" : ", window");
    }
  }
}

// The depth-of-field blur of a tiled still is as strong as the window
// frame's: the near square's edge over the far floor and the floor blur by
// as much, with and without supersampling.
TEST_F(RenderMends, ATiledStillBlursItsDepthOfFieldAsTheWindowFrameDoes) {
  constexpr int kW = 300, kH = 300;
  ref_pointer<SGAdvanceMaterial> floor = Material(0.2f, 0.2f, 0.2f);
  ref_pointer<SGAdvanceMaterial> near = Material(0.95f, 0.95f, 0.95f);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-8, -8, 8, 8, 0, 4).get(), floor.get()).get());
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-6, -6, 0.3f, 6, 8.5f, 2).get(), near.get()).get());
  Rebuild(*m_Scene);
  LookDown(*m_Scene);
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.SimpleEnv = 1;
  p.DOFBlur = 6.0f;
  // How far the blur moves the picture from the sharp one: the sum of the
  // changes over the image.
  const std::vector<uint8_t> sharp = Frame(0, kW, kH);
  auto blur = [&](const std::vector<uint8_t>& f) {
    double sum = 0.0;
    for (size_t i = 0; i < f.size(); i += 4) sum += std::abs(static_cast<int>(f[i + 1]) - sharp[i + 1]);
    return sum;
  };
  const double window = blur(Frame(RenderingParam::kFlagDOF, kW, kH));
  ASSERT_GT(window, 1000.0) << "the window frame blurs";
  for (int factor : {1, 2}) {
    const double tiled = blur(Tiled(RenderingParam::kFlagDOF, kW, kH, factor));
    EXPECT_GT(tiled, window * 0.75) << "factor " << factor << ": " << tiled << " beside the window's " << window;
    EXPECT_LT(tiled, window * 1.33) << "factor " << factor << ": " << tiled << " beside the window's " << window;
  }
}

// What is drawn over a whole frame with the depth test (the edit mode's
// light markers, a tool's handles) is hidden behind the scene's surfaces
// and seen before them, as over the fast frame: a roof over the view, a
// red quad under it on the left and above it on the right. Into a target
// whose depth is laid out otherwise nothing is copied and the frame is
// still drawn.
TEST_F(RenderMends, WhatIsDrawnOverTheFrameIsHiddenBehindTheScenesSurfaces) {
  constexpr int kW = 64, kH = 64;
  ref_pointer<SGAdvanceMaterial> m = Material(0.2f, 0.6f, 0.2f);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-20, -20, 20, 20, 2, 2).get(), m.get()).get());
  Rebuild(*m_Scene);
  LookDown(*m_Scene);
  m_Scene->GetRenderingParam().SimpleEnv = 1;
  m_Scene->GetRenderingParam().RenderFlags = 0;
  auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
  for (const bool packed : {true, false}) {
    Offscreen target(kW, kH, packed);
    ASSERT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kW, kH);
    m_Renderer.BeginFrame(state, *m_Scene);
    m_Renderer.Render(state, *m_Scene);
    m_Renderer.EndFrame();
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(state.GetProjectionMatrix().ptr());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(state.GetViewMatrix().ptr());
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    for (const float z : {1.0f, 3.0f}) {
      const float x0 = z < 2.0f ? -20.0f : 0.0f, x1 = x0 + 20.0f;
      glVertex3f(x0, -20, z);
      glVertex3f(x1, -20, z);
      glVertex3f(x1, 20, z);
      glVertex3f(x0, 20, z);
    }
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> f = target.Pixels();
    const uint8_t* left = &f[(static_cast<size_t>(kH / 2) * kW + kW / 4) * 4];
    const uint8_t* right = &f[(static_cast<size_t>(kH / 2) * kW + 3 * kW / 4) * 4];
    EXPECT_TRUE(red(right)) << "packed " << packed << ": the quad above the roof is not seen";
    if (packed) {
      EXPECT_FALSE(red(left)) << "the quad under the roof shows through it";
      EXPECT_GT(left[1], 60) << "the roof is not drawn";
    }
  }
}

// A model of many small parts (each a few pixels wide, as the meshes of a
// large model seen from inside it): the fast frame draws every part the
// full frame draws, at the origin and far from it.
class FastFrameParts : public RenderSceneTest {};

TEST_F(FastFrameParts, TheFastFrameShowsTheSmallPartsTheFullFrameShows) {
  constexpr int kSize = 96, kParts = 24;
  for (const VERTEX3D at : {VERTEX3D(0, 0, 0), VERTEX3D(5000, -3000, 0)}) {
    ref_pointer<SceneData> scene = NewScene();
    scene->GetShaderManager()->SetEffectsOn(false);  // the forward full frame
    RenderingParam& p = scene->GetRenderingParam();
    p.CameraEye = at + VERTEX3D(0, 0, 10);
    p.CameraCenter = at;
    p.CameraUp = VERTEX3D(0, 1, 0);
    // Squares of side 0.2 seen from 10 away: their diagonal over their
    // distance lies between 0.005 and 0.05. Of 512 triangles each, too many
    // to be merged with others into larger buffers.
    ref_pointer<SGAdvanceMaterial> part = Material(0.8f, 0.6f, 0.4f);
    for (int j = 0; j < kParts; ++j) {
      for (int i = 0; i < kParts; ++i) {
        const float x = at.x + (i - kParts / 2) * 0.25f, y = at.y + (j - kParts / 2) * 0.25f;
        scene->GetRoot()->AddChild(Renderable(Quad(x, y, x + 0.2f, y + 0.2f, 0, 16).get(), part.get()).get());
      }
    }
    Rebuild(*scene);
    TirvaneEngineAPI::IShaderState state = StateOf(*scene, kSize, kSize);
    CDeferredRenderer renderer(s_context, 0);
    renderer.SetLitFastFrame(false);
    std::vector<uint8_t> fast, full;
    {
      Offscreen target(kSize, kSize);
      renderer.RenderFast(state, *scene);
      fast = target.Pixels();
    }
    {
      Offscreen target(kSize, kSize);
      renderer.BeginFrame(state, *scene);
      renderer.Render(state, *scene);
      renderer.EndFrame();
      full = target.Pixels();
    }
    size_t covered = 0;
    for (size_t i = 0; i < fast.size(); i += 4) covered += fast[i] != 0;
    EXPECT_GT(covered, static_cast<size_t>(kSize * kSize / 3)) << "at x " << at.x << ": the parts are drawn";
    EXPECT_EQ(fast, full) << "at x " << at.x;
  }
}

}  // namespace
