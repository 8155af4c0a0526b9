// Cascaded shadow maps: the splits, the fitted light projections, the depth
// textures, and a shadow cast on a tiny scene lit by the sun effect.
#include "render/DefferedEng/ShadowMapMan.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"
#include "render/IShaderState.h"
#include "render/effects/EffectTestSupport.h"
#include "render/stategraph/StateGraphTestSupport.h"

namespace {

using namespace stategraph_test;
using TirvaneEngineAPI::IShaderState;

TEST(ShadowSplits, LambdaBlendsUniformAndLogarithmicSplits) {
  struct Case {
    int i, n;
    float lambda, want;
  };
  const float n = 1.0f, f = 100.0f;
  for (const Case& c : {Case{0, 4, 0.5f, 1.0f}, Case{4, 4, 0.5f, 100.0f}, Case{1, 2, 0.0f, 50.5f},
                        Case{1, 2, 1.0f, 10.0f}, Case{1, 4, 1.0f, std::pow(100.0f, 0.25f)},
                        Case{1, 2, 0.5f, 0.5f * 10.0f + 0.5f * 50.5f}}) {
    EXPECT_NEAR(CShadowMapMan::SplitDistance(c.i, c.n, n, f, c.lambda), c.want, 1e-3f * c.want)
        << c.i << "/" << c.n << " lambda " << c.lambda;
  }
}

TEST(ShadowLightView, ASunStraightOverheadStillGetsAnOrthonormalView) {
  for (const VERTEX3D& sun : {VERTEX3D(0, 0, -1), VERTEX3D(0, 0, 1), VERTEX3D(1e-5f, 0, -1), VERTEX3D(0.5f, 0.3f, -0.8f)}) {
    const MATH_LIB::Matrixd v = CShadowMapMan::LightView(sun);
    const float* m = v.ptr();
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(m[k])) << k;
    VERTEX3D d = sun;
    d.normalize();
    // The view looks along the sun direction: it maps d onto -z.
    const VERTEX3D looked = v.transform3x3(d);
    EXPECT_NEAR(looked.z, -1.0f, 1e-4f);
    EXPECT_NEAR(v.transform3x3(VERTEX3D(1, 0, 0)).length(), 1.0f, 1e-4f);
  }
}

class ShadowMaps : public RenderSceneTest {
 protected:
  ref_pointer<SceneData> SceneWithFloor() {
    ref_pointer<SceneData> scene = NewScene();
    LookDown(*scene);
    scene->GetRoot()->AddChild(Renderable(Quad(-6, -6, 6, 6).get(), Material(0.8f, 0.8f, 0.8f).get()).get());
    RenderingParam& p = scene->GetRenderingParam();
    p.ShadowRes = 1;
    p.SunTime = 8.0f;  // 30 degrees up
    return scene;
  }

  // The red channel of a view from above lit by the sun effect, and the
  // pixel of a point of the floor.
  struct SunLitView {
    static constexpr int kSize = 64;
    std::vector<float> red;
    float At(float x, float y) const {
      const float half = std::tan(18.5f / 57.2957795f) * 10.0f;
      const int px = static_cast<int>((x / half + 1.0f) * 0.5f * kSize);
      const int py = static_cast<int>((y / half + 1.0f) * 0.5f * kSize);
      EXPECT_TRUE(px >= 0 && py >= 0 && px < kSize && py < kSize) << x << ", " << y << " lies outside the view";
      return red[static_cast<size_t>(std::clamp(py, 0, kSize - 1) * kSize + std::clamp(px, 0, kSize - 1))];
    }
  };
  // The scene's G-buffer seen by the camera, its shadow maps and the sun
  // effect with shadows over it.
  SunLitView SunLitFromAbove(SceneData& scene) {
    constexpr int kSize = SunLitView::kSize;
    CShaderManager* shaders = scene.GetShaderManager();
    shaders->SetEffectsOn(true);
    shaders->SetScene(&scene);
    IShaderState state = StateOf(scene, kSize, kSize);

    // The G-buffer.
    ref_pointer<SGTextureImage> gbuffer[4];
    GLuint fbo = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    for (int i = 0; i < 4; ++i) {
      gbuffer[i] = new SGTextureImage(true, GL_TEXTURE_2D);
      gbuffer[i]->BuildAsFrameBuffer(kSize, kSize, GL_RGBA32F, GL_RGBA, GL_FLOAT, false);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, gbuffer[i]->GetID(), 0);
    }
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glDrawBuffers(4, buffers);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    EXPECT_GE(Graph(scene).RenderMain(nullptr, nullptr, &state, false), 0);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    CShadowMapMan* maps = scene.GetShadowMapMan();
    IShaderState shadowState = state;
    shadowState.m_Shadow.m_bShadowPass = true;
    maps->UpdateCascades(shadowState);
    maps->RenderShadowMaps(shadowState);

    ref_pointer<CShaderDeffSunLight> fx =
        new CShaderDeffSunLight(SunStateBit::kSunLight | SunStateBit::kShadowMap, s_context, &scene);
    EXPECT_GE(fx->CreateShader(), 0);
    fx->UpdateGlobalParam(state, MATH_LIB::Matrixd());
    fx->BindGBuffer(gbuffer[0].get(), gbuffer[1].get(), gbuffer[3].get(), gbuffer[2].get());
    effect_test::FloatTarget lit(kSize, kSize, 1);
    EXPECT_TRUE(lit.Complete());
    lit.Bind();
    EXPECT_GE(fx->SetPassState(), 0);
    const std::array<VERTEX3D, 5> rays = state.GetViewCorners(10.0f);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      glMultiTexCoord2f(GL_TEXTURE0, (corners[k][0] + 1) * 0.5f, (corners[k][1] + 1) * 0.5f);
      glMultiTexCoord3f(GL_TEXTURE1, rays[k + 1].x, rays[k + 1].y, rays[k + 1].z);
      glVertex2f(corners[k][0], corners[k][1]);
    }
    glEnd();
    fx->ReSetPassState();
    lit.ReadBack();
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &depth);
    SunLitView view;
    view.red.resize(static_cast<size_t>(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) view.red[static_cast<size_t>(y * kSize + x)] = lit.Pixel(0, x, y)[0];
    return view;
  }
};

TEST_F(ShadowMaps, CascadesCoverTheRangeAndEachCropCoversItsSlice) {
  ref_pointer<SceneData> scene = SceneWithFloor();
  Rebuild(*scene);
  for (int count : {1, 3, 4}) {
    SCOPED_TRACE(count);
    scene->GetRenderingParam().ShadowLevel = count;
    IShaderState state = StateOf(*scene, 64, 48);
    CShadowMapMan* maps = scene->GetShadowMapMan();
    maps->UpdateCascades(state);
    ASSERT_EQ(maps->GetCascadeCount(), count);
    float nearDistance = 0, farDistance = 0;
    state.GetShadowRange(nearDistance, farDistance);
    EXPECT_FLOAT_EQ(maps->GetCascade(0).m_fNear, nearDistance);
    EXPECT_FLOAT_EQ(maps->GetCascadeFar(count - 1), farDistance);
    EXPECT_FLOAT_EQ(maps->GetCascade(count - 1).m_fRelativeFar, 1.0f);
    for (int i = 0; i < count; ++i) {
      const CShadowMapMan::Cascade& c = maps->GetCascade(i);
      if (i > 0) {
        EXPECT_FLOAT_EQ(maps->GetCascade(i - 1).m_fFar, c.m_fNear * 1.005f);
      }
      // The slice's corners land inside the depth texture, touching its edges.
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
      std::vector<VERTEX3D> corners(c.m_NearCorners.begin(), c.m_NearCorners.end());
      corners.insert(corners.end(), c.m_FarCorners.begin(), c.m_FarCorners.end());
      for (const VERTEX3D& p : corners) {
        const VERTEX3D q = c.m_WorldToLightClip.preMult(p);
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        EXPECT_GE(q.z, -1e-4f);
        EXPECT_LE(q.z, 1.0f + 1e-4f);
      }
      EXPECT_NEAR(x0, 0.0f, 1e-3f);
      EXPECT_NEAR(x1, 1.0f, 1e-3f);
      EXPECT_NEAR(y0, 0.0f, 1e-3f);
      EXPECT_NEAR(y1, 1.0f, 1e-3f);
    }
  }
}

TEST_F(ShadowMaps, DepthTexturesAreRemadeWhenTheCountChanges) {
  ref_pointer<SceneData> scene = SceneWithFloor();
  Rebuild(*scene);
  CShadowMapMan* maps = scene->GetShadowMapMan();
  scene->GetRenderingParam().ShadowLevel = 2;
  IShaderState state = StateOf(*scene, 32, 32);
  maps->UpdateCascades(state);
  maps->RenderShadowMaps(state);
  EXPECT_NE(maps->GetDepthTexture(0), 0u);
  EXPECT_NE(maps->GetDepthTexture(1), 0u);
  EXPECT_EQ(maps->GetMapSize(), 256);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint compare = 0;
  glBindTexture(GL_TEXTURE_2D, maps->GetDepthTexture(0));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);

  scene->GetRenderingParam().ShadowLevel = 3;
  state = StateOf(*scene, 32, 32);
  maps->UpdateCascades(state);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(maps->GetDepthTexture(i), 0u) << i;
  maps->RenderShadowMaps(state);
  for (int i = 0; i < 3; ++i) EXPECT_NE(maps->GetDepthTexture(i), 0u) << i;
  // The same settings keep the textures.
  const unsigned kept = maps->GetDepthTexture(2);
  maps->UpdateCascades(state);
  EXPECT_EQ(maps->GetDepthTexture(2), kept);

  // A damaged size setting neither overflows nor asks for a huge texture.
  for (const auto& [units, side] : {std::pair{INT32_MAX, 2048}, std::pair{9, 2048}, std::pair{-3, 256}}) {
    scene->GetRenderingParam().ShadowRes = units;
    state = StateOf(*scene, 32, 32);
    maps->UpdateCascades(state);
    EXPECT_EQ(maps->GetMapSize(), side) << units;
  }
}

// Every cascade's map is a tile of one depth texture: two columns from two
// cascades on, two rows from three on. Each cascade draws the floor into its
// own tile only: with three cascades the fourth tile stays cleared.
TEST_F(ShadowMaps, EachCascadeDrawsIntoItsOwnTileOfTheAtlas) {
  struct Case {
    int count, columns, rows;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 2, 2}, Case{4, 2, 2}}) {
    SCOPED_TRACE(c.count);
    ref_pointer<SceneData> scene = SceneWithFloor();
    scene->GetRenderingParam().ShadowLevel = c.count;
    Rebuild(*scene);
    CShadowMapMan* maps = scene->GetShadowMapMan();
    IShaderState state = StateOf(*scene, 32, 32);
    maps->UpdateCascades(state);
    maps->RenderShadowMaps(state);
    ASSERT_EQ(maps->GetCascadeCount(), c.count);
    const int side = maps->GetMapSize(), width = maps->GetAtlasWidth(), height = maps->GetAtlasHeight();
    EXPECT_EQ(width, c.columns * side);
    EXPECT_EQ(height, c.rows * side);
    std::vector<float> depth(static_cast<size_t>(width) * static_cast<size_t>(height), -1.0f);
    glBindTexture(GL_TEXTURE_2D, maps->GetDepthTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The texels of each tile the floor covers (depth below the clear
    // value); a near cascade whose slice ends above the floor covers none.
    for (int tile = 0; tile < c.columns * c.rows; ++tile) {
      const int x0 = (tile % 2) * side, y0 = (tile / 2) * side;
      if (tile < c.count) {
        EXPECT_EQ(maps->GetTileX(tile), x0);
        EXPECT_EQ(maps->GetTileY(tile), y0);
      }
      int covered = 0;
      for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) covered += depth[static_cast<size_t>(y) * width + x] < 1.0f;
      if (tile == c.count - 1)
        EXPECT_GT(covered, 0) << "the last cascade reaches the floor";
      else if (tile >= c.count)
        EXPECT_EQ(covered, 0) << "tile " << tile;
    }
  }
}

// After a change of rendering context the maps' old names name nothing of
// theirs (or another holder's textures, which take the same numbers): they
// are forgotten, never bound, attached or deleted, and the maps are made anew.
TEST_F(ShadowMaps, ANewContextGetsNewMapsAndLeavesItsTexturesAlone) {
  ref_pointer<SceneData> scene = SceneWithFloor();
  Rebuild(*scene);
  CShadowMapMan* maps = scene->GetShadowMapMan();
  scene->GetRenderingParam().ShadowLevel = 2;
  IShaderState state = StateOf(*scene, 32, 32);
  maps->UpdateCascades(state);
  maps->RenderShadowMaps(state);
  const GLuint old = std::max(maps->GetDepthTexture(0), maps->GetDepthTexture(1));
  ASSERT_NE(old, 0u);

  s_context->DestoryContextAndMembers();
  ASSERT_EQ(s_context->CreateOffscreenContext(0, 0), 0);
  EXPECT_EQ(maps->GetDepthTexture(0), 0u) << "a name of the context that is gone is not handed to the sun effect";
  // The new context's textures take the old numbers.
  std::vector<GLuint> occupants(old);
  glGenTextures(static_cast<GLsizei>(old), occupants.data());
  for (GLuint name : occupants) glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  // A changed count deletes the textures the maps hold: here none.
  scene->GetRenderingParam().ShadowLevel = 3;
  Rebuild(*scene);
  state = StateOf(*scene, 32, 32);
  maps->UpdateCascades(state);
  maps->RenderShadowMaps(state);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(glIsTexture(maps->GetDepthTexture(i))) << i;
    EXPECT_EQ(std::count(occupants.begin(), occupants.end(), maps->GetDepthTexture(i)), 0) << i;
  }
  for (GLuint name : occupants) EXPECT_TRUE(glIsTexture(name)) << name;
  glDeleteTextures(static_cast<GLsizei>(old), occupants.data());
}

// The floor under a raised square, seen from above: the sun effect with
// shadows darkens the floor where the square's shadow falls.
TEST_F(ShadowMaps, TheSunEffectShadowsTheFloorBehindABlocker) {
  ref_pointer<SceneData> scene = SceneWithFloor();
  SGNode* raised = scene->GetRoot()->AddChild(new SGNode());
  raised->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(0, 0, 2);
  raised->AddChild(Renderable(Quad(-1, -1, 1, 1).get(), Material(0.8f, 0.8f, 0.8f).get()).get());
  Rebuild(*scene);
  const SunLitView lit = SunLitFromAbove(*scene);

  // Where the square's shadow falls on the floor, and the point opposite.
  const VERTEX3D sun = scene->GetSunDir();
  ASSERT_LT(sun.z, 0.0f);
  const float t = -2.0f / sun.z;
  const float shadowed = lit.At(t * sun.x, t * sun.y);
  const float open = lit.At(-t * sun.x, -t * sun.y);
  const float blocker = lit.At(0.0f, 0.0f);
  // The floor seen in shadow gets ambient light only; the open floor and the
  // top of the square get the sun as well.
  EXPECT_GT(open, shadowed + 0.2f);
  EXPECT_GT(blocker, shadowed + 0.2f);
  EXPECT_GT(shadowed, 0.0f);
}

// Two faces over the floor with a slot between them: the sun shines through
// the slot onto the floor. A blocker in the scene's anti-leak list (drawn
// into the shadow maps, never seen by the camera) just below the slot
// shadows that floor texel as the faces shadow the floor beside it.
TEST_F(ShadowMaps, TheAntiLeakListShadowsTheFloorBehindAGap) {
  ref_pointer<SceneData> scene = SceneWithFloor();
  const VERTEX3D sun = scene->GetSunDir();
  ASSERT_LT(sun.z, 0.0f);
  // The slot runs across the sun's way over the floor, up the sun's way
  // from the middle of the view, so that the light through it falls on the
  // floor below the camera, in a strip the faces do not hide.
  VERTEX3D along(sun.x, sun.y, 0.0f);
  const float run = along.normalize();
  ASSERT_GT(run, 0.0f);
  const VERTEX3D across(-along.y, along.x, 0.0f);
  const float height = 1.0f, gap = 0.3f, width = 1.2f;
  const float slot = height / sun.z * run;  // where the slot lies along the sun's way
  auto plate = [&](float from, float to, float z) {
    // A rectangle from..to along the sun's way, 8 wide across it.
    const VERTEX3D a = along * from - across * 4.0f, b = along * to - across * 4.0f;
    const VERTEX3D c = along * to + across * 4.0f, d = along * from + across * 4.0f;
    return std::vector<VERTEX3D>{{a.x, a.y, z}, {b.x, b.y, z}, {c.x, c.y, z}, {a.x, a.y, z}, {c.x, c.y, z}, {d.x, d.y, z}};
  };
  for (const auto& [from, to] : {std::pair{slot - width, slot - gap}, std::pair{slot + gap, slot + width}}) {
    ref_pointer<SGGeometryTri> face = new SGGeometryTri();
    for (const VERTEX3D& v : plate(from, to, height)) face->Vertices().push_back(v);
    face->Normals().assign(face->Vertices().size(), VERTEX3D(0, 0, 1));
    face->DiffuseCoords().assign(face->Vertices().size(), VERTEX2D(0, 0));
    face->Indices() = {0, 1, 2, 3, 4, 5};
    face->ReBuildBoundBox();
    scene->GetRoot()->AddChild(Renderable(face.get(), Material(0.8f, 0.8f, 0.8f).get()).get());
  }
  Rebuild(*scene);
  // The floor where the light through the slot falls (the middle of the
  // view), and beside it where the face nearer the middle shadows it.
  const VERTEX3D through(0, 0, 0);
  const VERTEX3D beside = along * (0.5f * (gap + width));

  const SunLitView before = SunLitFromAbove(*scene);
  EXPECT_GT(before.At(through.x, through.y), before.At(beside.x, beside.y) + 0.2f) << "the sun leaks through the slot";

  scene->AddLinePoints(plate(slot - 2 * gap, slot + 2 * gap, height - 0.05f));
  const SunLitView after = SunLitFromAbove(*scene);
  EXPECT_NEAR(after.At(through.x, through.y), after.At(beside.x, beside.y), 0.05f) << "the blocker shadows the slot";
  EXPECT_NEAR(after.At(beside.x, beside.y), before.At(beside.x, beside.y), 0.02f);

  scene->ClearLinePoints();
  const SunLitView cleared = SunLitFromAbove(*scene);
  EXPECT_NEAR(cleared.At(through.x, through.y), before.At(through.x, through.y), 0.02f);
}

TEST(ShadowPolygonOffset, TheDepthCorrectionScalesTheFloorAndTheBiasMovesTheSlopeFromIt) {
  const struct {
    float bias, correction, slope, units;
  } cases[] = {
      {0.0f, 1.3f, 2.0f, 4.0f},          // the default: the floor of before
      {0.0f, 2.6f, 4.0f, 8.0f},          // twice the correction, twice the floor
      {0.0f, 0.65f, 1.0f, 2.0f},
      {0.0f, 0.05f, 2.0f / 26.0f, 4.0f / 26.0f},
      {0.0f, 10.0f, 2.0f * 3.0f / 1.3f, 4.0f * 3.0f / 1.3f},  // above the page's range: its top
      {0.0f, NAN, 2.0f, 4.0f},
      {3.0f, 1.3f, 5.0f, 4.0f},          // the bias adds to the floor
      {1.0f, 1.3f, 3.0f, 4.0f},          // below the floor it acts as well
      {0.5f, 1.3f, 2.5f, 4.0f},
      {-1.0f, 1.3f, 1.0f, 4.0f},         // the slider's lowest setting
      {3.0f, 2.6f, 7.0f, 8.0f},
      {-1.0f, 0.05f, 0.0f, 4.0f / 26.0f},  // never below 0
      {NAN, 1.3f, 2.0f, 4.0f},
  };
  for (const auto& c : cases) {
    const auto [slope, units] = ShadowPolygonOffset(c.bias, c.correction);
    EXPECT_NEAR(slope, c.slope, 1e-5f) << c.bias << " " << c.correction;
    EXPECT_NEAR(units, c.units, 1e-5f) << c.bias << " " << c.correction;
  }
}

}  // namespace
