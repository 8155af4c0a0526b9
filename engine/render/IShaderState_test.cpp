// The per-frame render state: defaults, the stereo camera, the mirror, the
// projection against GL's own, tiles, corners and ranges.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>

#include "GlTestContext.h"
#include "render/IShaderState.h"
#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/nodes/SGNode.h"

using TirvaneEngineAPI::EyeParam;
using TirvaneEngineAPI::IShaderState;

namespace {

void ExpectNear(const VERTEX3D& a, const VERTEX3D& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A camera 10 units from a scene of radius 5 at the origin, looking along +y.
IShaderState Looking(float radius = 5.0f) {
  IShaderState s;
  s.SetCamera({0, -10, 0}, {0, 0, 0}, {0, 0, 1});
  s.m_SceneRadius = radius;
  s.m_SceneBox = SGBoundingBox({-1, -1, -1}, {1, 1, 1});
  return s;
}

TEST(ShaderState, DefaultsWithoutAScene) {
  IShaderState s;
  EXPECT_EQ(s.m_ViewportWidth, 128);
  EXPECT_EQ(s.m_ViewportHeight, 128);
  EXPECT_FLOAT_EQ(s.m_FieldOfView, 37.0f);
  EXPECT_FLOAT_EQ(s.m_NearRatio, 0.0001f);
  EXPECT_TRUE(s.m_bDrawOpaque);
  EXPECT_TRUE(s.m_bDrawTransparent);
  EXPECT_FALSE(s.m_SceneBox.IsValidate());
  EXPECT_EQ(s.m_Switches.m_Sun, 1);
  EXPECT_EQ(s.m_Switches.m_ShadowMap, 1);
  EXPECT_EQ(s.m_PassMode, 1);
  EXPECT_EQ(s.m_SuperSampling, 4);
}

class BoxedScene : public FakeScene {
 public:
  VERTEX3D GetCenter() override { return {1, 2, 3}; }
  SGBoundingBox GetBoundBox() override { return SGBoundingBox({0, 0, 0}, {2, 4, 6}); }
};

TEST(ShaderState, TakesTheScenesSwitchesCameraAndBounds) {
  BoxedScene scene;
  scene.radius = 7.0f;
  RenderingParam& p = scene.GetRenderingParam();
  p.UseUnbakedColor = 1;
  p.UnbakedColor = PixelFloat(0.1f, 0.2f, 0.3f, 0.4f);
  p.WindOn = 1;
  p.FogDensity = 0.5f;
  p.ShadowSmooth = 1;
  p.RenderFlags = 0x20;
  p.StereoEyeDist = 0.25f;
  p.FieldOfView = 50.0f;
  p.ParallelProjection = true;
  p.ParallelZoom = 2.0f;
  p.ShadowLevel = 3;
  p.CameraEye = {1, 1, 1};
  IShaderState s(scene);
  EXPECT_EQ(s.m_Switches.m_LightMap, 1);
  EXPECT_EQ(s.m_Switches.m_Wind, 1);
  EXPECT_EQ(s.m_Switches.m_ParallelProjection, 1);
  EXPECT_FLOAT_EQ(s.m_Switches.m_FogDensity, 0.5f);
  EXPECT_FLOAT_EQ(s.m_LightMapValue[1], 0.2f);
  EXPECT_FLOAT_EQ(s.m_LightMapValue[3], 0.4f);
  EXPECT_TRUE(s.m_Shadow.m_bFilter);
  EXPECT_TRUE(s.m_Shadow.m_bShadowsOn);
  EXPECT_EQ(s.m_Shadow.m_CascadeCount, 3);
  EXPECT_TRUE(s.m_bStereo);
  EXPECT_FALSE(s.m_bCurrentEye);
  EXPECT_FLOAT_EQ(s.m_EyeSeparation, 0.25f);
  EXPECT_TRUE(s.m_bOrtho);
  EXPECT_FLOAT_EQ(s.m_OrthoScale, 2.0f);
  EXPECT_FLOAT_EQ(s.m_SceneRadius, 7.0f);
  ExpectNear(s.m_SceneCenter, {1, 2, 3});
  ExpectNear(s.m_SceneBox.Max(), {2, 4, 6});
  ExpectNear(s.m_Eye, {1, 1, 1});
  p.UseUnbakedColor = 0;
  IShaderState unlit(scene);
  EXPECT_FLOAT_EQ(unlit.m_LightMapValue[0], 0.0f);
  EXPECT_FLOAT_EQ(unlit.m_LightMapValue[3], 1.0f);
}

TEST(ShaderState, StereoEyesLookAtTheClampedFocalPoint) {
  struct Case {
    float radius, focal;
  };
  for (const Case& c : {Case{500.0f, 100.0f}, Case{0.0f, 0.1f}, Case{5.0f, 5.0f}}) {
    IShaderState s = Looking(c.radius);
    s.m_bStereo = true;
    s.m_EyeSeparation = 0.5f;
    ExpectNear(s.GetStereoCenter(), {0, -10 + c.focal, 0});
    // Looking along +y with z up, the right vector is +x.
    ExpectNear(s.GetStereoEye(), {0.5f, -10, 0});
    s.m_bCurrentEye = true;
    ExpectNear(s.GetStereoEye(), {-0.5f, -10, 0});
    ExpectNear(s.GetStereoCenter(), {0, -10 + c.focal, 0});
  }
}

VERTEX3D Reflect(const VERTEX3D& p, const VERTEX3D& point, const VERTEX3D& n) {
  return p - n * (2.0f * ((p - point) * n));
}

TEST(ShaderState, MirrorMatrixReflectsThroughThePlane) {
  struct Case {
    VERTEX3D point, normal;
  };
  VERTEX3D slanted(1, 2, 2);
  slanted.normalize();
  const Case cases[] = {
      {{0, 0, 3}, {0, 0, 1}},    // plain z -> 2 p_z - z, no rotations
      {{0, 0, -2}, {0, 0, -1}},
      {{2, 0, 0}, {1, 0, 0}},
      {{1, -1, 4}, slanted},
  };
  for (const Case& c : cases) {
    IShaderState s;
    s.SetMirror(c.point, c.normal);
    const MATH_LIB::Matrixd m = s.GetMirrorMatrix();
    for (const VERTEX3D& p : {VERTEX3D(0, 0, 0), VERTEX3D(1, 2, 3), VERTEX3D(-4, 5, -6)}) {
      ExpectNear(p * m, Reflect(p, c.point, c.normal), 1e-4f);
    }
  }
  IShaderState none;
  EXPECT_TRUE(none.GetMirrorMatrix().isIdentity());
  EXPECT_EQ(none.GetMirrorPlane(), nullptr);
}

TEST(ShaderState, SceneBoxGrowsByItsMirrorImage) {
  IShaderState s = Looking();
  s.SetMirror({0, 0, -2}, {0, 0, 1});
  const SGBoundingBox box = s.GetSceneBox();
  ExpectNear(box.Min(), {-1, -1, -5});
  ExpectNear(box.Max(), {1, 1, 1});
  // A mirror adds the radius once more to the far plane.
  IShaderState plain = Looking();
  EXPECT_NEAR(s.GetFarPlane(), plain.GetFarPlane() + 5.0f * 1.2f, 1e-4f);
  EXPECT_NEAR(plain.GetFarPlane(), (10.0f + 5.0f) * 1.2f, 1e-4f);
}

// Loads GL's own projection and reads it back.
std::array<float, 16> GLProjection(bool ortho, float l, float r, float b, float t, float n, float f) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  if (ortho) {
    glOrtho(l, r, b, t, n, f);
  } else {
    glFrustum(l, r, b, t, n, f);
  }
  std::array<float, 16> m{};
  glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return m;
}

TEST(ShaderState, ProjectionEqualsGLsFrustumAndOrtho) {
  TIRVANE_REQUIRE_GL();
  struct Case {
    const char* what;
    bool ortho, tiling, fixedClip;
  };
  const Case cases[] = {{"perspective", false, false, false},
                        {"orthographic", true, false, false},
                        {"tiled perspective", false, true, false},
                        {"tiled orthographic", true, true, false},
                        {"fixed clip range", false, false, true}};
  for (const Case& c : cases) {
    IShaderState s = Looking();
    s.SetViewport(0, 0, 200, 100);
    s.m_bOrtho = c.ortho;
    s.m_OrthoScale = 1.5f;
    s.m_bFixedClipRange = c.fixedClip;
    s.m_FixedFar = 40.0f;
    if (c.tiling) {
      s.m_bTiling = true;
      s.SetImageSize(300, 200);
      s.m_TileX = 100;
      s.m_TileY = 50;
      s.m_TileWidth = 100;
      s.m_TileHeight = 50;
    }
    float l, r, t, b;
    s.GetFrustumExtents(l, r, t, b);
    const float n = c.fixedClip ? 0.1f : s.GetFarPlane() * s.m_NearRatio;
    const float f = c.fixedClip ? 40.0f : s.GetFarPlane();
    const std::array<float, 16> expected = GLProjection(c.ortho, l, r, b, t, n, f);
    const MATH_LIB::Matrixd m = s.GetProjectionMatrix();
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(m[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << c.what << " element " << i;
    }
  }
}

TEST(ShaderState, AdjacentTilesMeetExactlyAndCoverTheImage) {
  IShaderState whole = Looking();
  whole.m_bTiling = true;
  whole.SetImageSize(301, 199);
  whole.m_TileWidth = 301;
  whole.m_TileHeight = 199;
  float wl, wr, wt, wb;
  whole.GetFrustumExtents(wl, wr, wt, wb);
  const int xs[] = {0, 77, 150, 301}, ys[] = {0, 99, 199};
  for (int i = 0; i + 1 < 4; ++i) {
    for (int j = 0; j + 1 < 3; ++j) {
      IShaderState tile = whole;
      tile.m_TileX = xs[i];
      tile.m_TileWidth = xs[i + 1] - xs[i];
      tile.m_TileY = ys[j];
      tile.m_TileHeight = ys[j + 1] - ys[j];
      float l, r, t, b;
      tile.GetFrustumExtents(l, r, t, b);
      IShaderState right = tile, above = tile;
      right.m_TileX = xs[i + 1];
      above.m_TileY = ys[j + 1];
      float rl, rr, rt, rb, al, ar, at, ab;
      right.GetFrustumExtents(rl, rr, rt, rb);
      above.GetFrustumExtents(al, ar, at, ab);
      EXPECT_EQ(r, rl) << "tile " << i << "," << j;
      EXPECT_EQ(t, ab) << "tile " << i << "," << j;
      if (i == 0) {
        EXPECT_EQ(l, wl);
      }
      if (i == 2) {
        EXPECT_EQ(r, wr);
      }
      if (j == 0) {
        EXPECT_EQ(b, wb);
      }
      if (j == 1) {
        EXPECT_EQ(t, wt);
      }
    }
  }
}

TEST(ShaderState, FrustumAndEyeParameterOnlyWithoutTiling) {
  IShaderState s = Looking();
  ASSERT_NE(s.GetFrustum(), nullptr);
  EXPECT_TRUE(s.GetFrustum()->IsBoxCulled(SGBoundingBox({-1, -30, -1}, {1, -29, 1})) ) << "a box behind the eye";
  EyeParam* eye = s.GetEyeParam();
  ASSERT_NE(eye, nullptr);
  EXPECT_FLOAT_EQ(eye->m_Threshold, 0.005f);
  EXPECT_TRUE(eye->IsBoxCulled(SGBoundingBox({0, 90, 0}, {0.1f, 90.1f, 0.1f})));
  EXPECT_FALSE(eye->IsBoxCulled(SGBoundingBox({-1, -1, -1}, {1, 1, 1})));
  EXPECT_EQ(eye->m_Culled, 1);
  s.m_bTiling = true;
  EXPECT_EQ(s.GetFrustum(), nullptr);
  EXPECT_EQ(s.GetEyeParam(), nullptr);
}

TEST(ShaderState, ViewCornersSpanTheHalfExtents) {
  IShaderState s = Looking();
  s.SetViewport(0, 0, 200, 100);
  const VERTEX2D half = s.GetHalfExtents(4.0f);
  EXPECT_NEAR(half.y, 4.0f * std::tan(37.0f / 2.0f / 57.2957795f), 1e-5f);
  EXPECT_NEAR(half.x, 2.0f * half.y, 1e-5f);
  const auto corners = s.GetViewCorners(4.0f);
  ExpectNear(corners[0], {0, -6, 0});
  ExpectNear(corners[1], {-half.x, -6, -half.y});
  ExpectNear(corners[2], {half.x, -6, -half.y});
  ExpectNear(corners[3], {half.x, -6, half.y});
  ExpectNear(corners[4], {-half.x, -6, half.y});
  // The right half of the image as a tile.
  s.m_bTiling = true;
  s.SetImageSize(200, 100);
  s.m_TileX = 100;
  s.m_TileWidth = 100;
  s.m_TileHeight = 100;
  const auto tile = s.GetViewCorners(4.0f);
  ExpectNear(tile[1], {0, -6, -half.y});
  ExpectNear(tile[3], {half.x, -6, half.y});
  EXPECT_FLOAT_EQ(s.GetTileScale().x, 0.5f);
  EXPECT_FLOAT_EQ(s.GetTileOffset().x, 0.5f);
}

TEST(ShaderState, ShadowRangeNearAndFarFromTheScene) {
  IShaderState far = Looking(2.0f);  // eye 10 away, beyond twice the radius
  float n, f;
  far.GetShadowRange(n, f);
  EXPECT_NEAR(f, 12.0f * 1.1f, 1e-4f);
  EXPECT_NEAR(n, 8.0f * 0.6f, 1e-4f);
  IShaderState inside = Looking(20.0f);
  inside.m_Shadow.m_DistanceFactor = 0.5f;
  inside.GetShadowRange(n, f);
  EXPECT_NEAR(f, 30.0f * 1.1f * 0.5f, 1e-3f);
  EXPECT_NEAR(n, f * 0.001f, 1e-6f);
}

TEST(ShaderState, ZeroSizesAreRefusedAndNeverDividedBy) {
  IShaderState s = Looking();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(s.SetViewport(0, 0, 0, 100));
  EXPECT_FALSE(s.SetViewport(0, 0, 100, 0));
  EXPECT_FALSE(s.SetImageSize(0.0f, 10.0f));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
  EXPECT_EQ(s.m_ViewportWidth, 128);
  // A viewport written directly with no height still gives finite extents.
  s.m_ViewportHeight = 0;
  const VERTEX2D half = s.GetHalfExtents(1.0f);
  EXPECT_TRUE(std::isfinite(half.x));
  const MATH_LIB::Matrixd m = s.GetProjectionMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m[i])) << i;
  s.m_bTiling = true;
  s.m_ImageHeight = 0.0f;
  EXPECT_TRUE(std::isfinite(s.GetAspect()));
  EXPECT_FLOAT_EQ(s.GetTileScale().y, 1.0f);
}

}  // namespace
