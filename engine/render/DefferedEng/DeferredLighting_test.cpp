// The deferred frame with the engine's own sun, sky and light effects on
// llvmpipe (flag word 0): a floor, a box, the sun, a point and a spot light.
// The box's shadow falls where the sun puts it, the point light's falloff and
// the spot light's cone on the floor follow the light function, and the sky
// fills what no geometry covers.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "objects/lights/LightSources.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/ShaderClass/ShaderDeferred.h"
#include "render/DefferedEng/SubProcessors/LightingPasses.h"
#include "render/IRenderScene.h"
#include "render/stategraph/StateGraphTestSupport.h"

namespace {

using namespace stategraph_test;

constexpr int kSize = 256;
constexpr float kHeight = 10.0f;

// A closed box [x0, x1] x [y0, y1] x [0, h] without its bottom.
ref_pointer<SGGeometryTri> Box(float x0, float y0, float x1, float y1, float h) {
  ref_pointer<SGGeometryTri> g = new SGGeometryTri();
  auto face = [&g](VERTEX3D a, VERTEX3D b, VERTEX3D c, VERTEX3D d, VERTEX3D n) {
    const uint32_t base = static_cast<uint32_t>(g->Vertices().size());
    g->Vertices().insert(g->Vertices().end(), {a, b, c, d});
    g->Normals().insert(g->Normals().end(), {n, n, n, n});
    g->Indices().insert(g->Indices().end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  };
  face({x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}, {0, 0, 1});
  face({x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h}, {0, -1, 0});
  face({x1, y1, 0}, {x0, y1, 0}, {x0, y1, h}, {x1, y1, h}, {0, 1, 0});
  face({x0, y1, 0}, {x0, y0, 0}, {x0, y0, h}, {x0, y1, h}, {-1, 0, 0});
  face({x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h}, {1, 0, 0});
  g->m_Name = "box";
  return g;
}

class DeferredLighting : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene, kHeight);
    // Without highlights: the light adds its diffuse term only.
    m_Grey = Material(0.5f, 0.5f, 0.5f);
    m_Grey->m_Shininess = 0.0f;
    m_Grey->m_SpecularColor = PixelFloat(0, 0, 0, 1);
    m_Scene->GetRoot()->AddChild(Renderable(Quad(-3, -3, 3, 3, 0, 8).get(), m_Grey.get()).get());
    m_Scene->GetRoot()->AddChild(Renderable(Box(-1.5f, 0.5f, -0.5f, 1.5f, 2.0f).get(), m_Grey.get()).get());
    Rebuild(*m_Scene);
    RenderingParam& p = m_Scene->GetRenderingParam();
    p.SunTime = 10.0f;
    p.SunAngleH = 50.0f;
    m_Scene->GetShaderManager()->SetEffectsOn(true);
  }
  void TearDown() override { m_Scene->GetShaderManager()->SetEffectsOn(false); }

  // The lit colour (target 168) of one frame, RGBA floats, bottom row first.
  std::vector<float> LitFrame() {
    Offscreen target(kSize, kSize);
    EXPECT_TRUE(target.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kSize, kSize);
    m_Renderer.BeginFrame(state, *m_Scene);
    m_Renderer.Render(state, *m_Scene);
    m_Renderer.EndFrame();
    std::vector<float> out(kSize * kSize * 4, -1.0f);
    SGTextureImage* lit = m_Renderer.GetEffectsProcessor()->FindTarget(TargetId::kSceneColor);
    EXPECT_NE(lit, nullptr);
    if (lit == nullptr) return out;
    glBindTexture(GL_TEXTURE_2D, lit->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }
  // The pixel that shows the floor point (x, y).
  static int Pixel(float w) {
    const float half = std::tan(18.5f / 57.2957795f) * kHeight;
    return static_cast<int>((w / half + 1.0f) * 0.5f * kSize);
  }
  // The floor point the centre of pixel p shows.
  static float World(int p) {
    const float half = std::tan(18.5f / 57.2957795f) * kHeight;
    return ((p + 0.5f) / kSize * 2.0f - 1.0f) * half;
  }
  static const float* At(const std::vector<float>& img, int x, int y) { return &img[(y * kSize + x) * 4]; }

  ref_pointer<SceneData> m_Scene;
  ref_pointer<SGAdvanceMaterial> m_Grey;
  CDeferredRenderer m_Renderer{nullptr, 0};
};

TEST_F(DeferredLighting, ShadowFalloffAndSkyOfAHeadlessFrame) {
  const std::vector<float> sunOnly = LitFrame();
  // Beyond the floor (the ground, seen from above) the frame is not the
  // G-buffer's clear value; the sky itself is seen in a level view
  // (TheSkyFillsTheFrameWhereNoGeometryIs).
  const float* sky = At(sunOnly, 2, kSize - 3);
  EXPECT_GT(sky[0] + sky[1] + sky[2], 0.05f);
  EXPECT_LT(sky[0] + sky[1] + sky[2], 30.0f);

  // The box's shadow: the floor point below the box top's centre along the
  // sun (outside the box as the camera sees it), against the point mirrored
  // to the other side of the box.
  const VERTEX3D sun = m_Scene->GetSunDir();
  ASSERT_LT(sun.z, 0.0f);
  const VERTEX3D top(-1.0f, 1.0f, 2.0f);
  const VERTEX3D shadow = top + sun * (-top.z / sun.z);
  const float* dark = At(sunOnly, Pixel(shadow.x), Pixel(shadow.y));
  const VERTEX3D lit(2 * top.x - shadow.x, 2 * top.y - shadow.y, 0);
  const float* bright = At(sunOnly, Pixel(lit.x), Pixel(lit.y));
  SCOPED_TRACE(testing::Message() << "shadow at " << shadow.x << ", " << shadow.y);
  EXPECT_LT(dark[1], 0.8f * bright[1]) << "the shadow is darker than the sunlit floor";

  // The point light: what it adds on the floor against the light function
  // a x surface x sat(L.N) x colour, a = 1 / (0.3 + att x d) x (range - d) / range.
  const VERTEX3D lamp(1.0f, -1.0f, 0.5f);
  constexpr float kRange = 2.0f, kAttenuation = 0.5f, kSurface = 0.5f;
  m_Scene->GetRoot()->Attatch(new LightSource_Point(lamp, PixelFloat(1, 1, 1, 1), kRange, kAttenuation, 0, 1),
                              m_Scene.get());
  const std::vector<float> withLamp = LitFrame();
  int checked = 0;
  for (float dx : {0.0f, 0.3f, 0.6f, 0.9f, 1.2f}) {
    const int px = Pixel(lamp.x + dx), py = Pixel(lamp.y);
    const VERTEX3D p(World(px), World(py), 0);
    const VERTEX3D l = lamp - p;
    const float d = l.length();
    const float a = 1.0f / (0.3f + kAttenuation * d) * std::max(0.0f, (kRange - d) / kRange);
    const float expected = a * kSurface * std::clamp(l.z / d, 0.0f, 1.0f);
    const float added = At(withLamp, px, py)[1] - At(sunOnly, px, py)[1];
    EXPECT_NEAR(added, expected, 0.02f * expected + 1e-3f) << "at distance " << d;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
  // Beyond the range the light adds nothing.
  const int far = Pixel(lamp.x + 2.2f);
  EXPECT_NEAR(At(withLamp, far, Pixel(lamp.y))[1], At(sunOnly, far, Pixel(lamp.y))[1], 1e-4f);
}

// Overlapping point lights are shaded together in one draw: on the matte
// floor the frame gains the sum of each real-time light's function, and a
// light baked into the light maps adds nothing there (it only puts its
// highlight on shiny surfaces); beyond every range nothing is added. A group
// of real-time lights only, or of baked ones only, is drawn by a variant
// that works out that term alone, with the same result.
TEST_F(DeferredLighting, OverlappingPointLightsAddTheSumOfTheirLightFunctions) {
  const std::vector<float> sunOnly = LitFrame();
  struct Lamp {
    VERTEX3D position;
    float range, attenuation;
  };
  const Lamp lamps[] = {{{1.0f, -1.0f, 0.5f}, 2.0f, 0.5f},
                        {{0.6f, -1.3f, 0.7f}, 1.5f, 0.2f},
                        {{1.4f, -0.6f, 0.4f}, 2.5f, 1.0f},
                        {{1.1f, -1.1f, 0.6f}, 2.0f, 0.5f}};
  struct Case {
    const char* what;
    bool baked[4];
    uint32_t variant;  // the group bits besides point and group
  };
  const Case cases[] = {{"one light baked", {false, false, false, true}, 0},
                        {"every light in real time", {false, false, false, false}, LightStateBit::kGroupRealtime},
                        {"every light baked", {true, true, true, true}, LightStateBit::kGroupBaked}};
  constexpr float kSurface = 0.5f;
  // The light variants the frames ask for, from the scene's own effects.
  std::vector<uint32_t> asked;
  m_Renderer.SetEffectSource([&asked](TirvaneEngineAPI::IScene& scene, unsigned kind, uint32_t mask) {
    if (kind == SHADER_DEFF_LIGHT) asked.push_back(mask);
    return dynamic_cast<IRenderScene&>(scene).GetShaderManager()->GetPostShader(kind, mask);
  });
  for (const Case& c : cases) {
    asked.clear();
    std::vector<ref_pointer<Attatchment>> attached;
    for (size_t i = 0; i < 4; ++i) {
      const Lamp& l = lamps[i];
      auto* light = new LightSource_Point(l.position, PixelFloat(1, 1, 1, 1), l.range, l.attenuation, 0, 1);
      light->m_bParticipateInBake = c.baked[i];
      attached.emplace_back(light);
      m_Scene->GetRoot()->Attatch(light, m_Scene.get());
    }
    const std::vector<float> lit = LitFrame();
    int groups = 0;
    for (const auto& pass : m_Renderer.GetEffectsProcessor()->Passes())
      if (auto* lights = dynamic_cast<const CDefLightsProcessor*>(pass.get())) groups += lights->GroupDrawCount();
    EXPECT_GE(groups, 1) << c.what << ": the lights were shaded together";
    const uint32_t group = LightStateBit::kPoint | LightStateBit::kPointGroup;
    EXPECT_NE(std::find(asked.begin(), asked.end(), group | c.variant), asked.end()) << c.what;
    for (uint32_t other : {0u, LightStateBit::kGroupRealtime, LightStateBit::kGroupBaked}) {
      if (other != c.variant) {
        EXPECT_EQ(std::find(asked.begin(), asked.end(), group | other), asked.end()) << c.what;
      }
    }
    // Points on the floor near the lamps, between them, and beyond every range.
    const std::pair<float, float> points[] = {{0.2f, -1.24f}, {0.7f, -1.09f}, {1.0f, -1.0f}, {1.4f, -0.88f},
                                              {1.9f, -0.73f}, {2.6f, -0.52f}, {2.9f, -2.9f}, {-2.5f, -2.5f}};
    for (const auto& [x, y] : points) {
      const int px = Pixel(x), py = Pixel(y);
      const VERTEX3D p(World(px), World(py), 0);
      float expected = 0.0f;
      for (size_t i = 0; i < 4; ++i) {
        if (c.baked[i]) continue;
        const Lamp& l = lamps[i];
        const VERTEX3D v = l.position - p;
        const float d = v.length();
        const float a = 1.0f / (0.3f + l.attenuation * d) * std::max(0.0f, (l.range - d) / l.range);
        expected += a * kSurface * std::clamp(v.z / d, 0.0f, 1.0f);
      }
      const float added = At(lit, px, py)[1] - At(sunOnly, px, py)[1];
      EXPECT_NEAR(added, expected, 0.02f * expected + 1e-3f) << c.what << " at " << p.x << ", " << p.y;
    }
    for (const ref_pointer<Attatchment>& light : attached) m_Scene->GetRoot()->Detatch(light, m_Scene.get());
  }
}

// A spot light pointing down adds, inside its cone, what the light function
// gives: a x k x surface x sat(L.N) x colour with the cone factor
// k = (sat(cos to the axis - cos half outer) / sat(cos half inner - cos half outer))^falloff;
// outside the outer cone nothing.
TEST_F(DeferredLighting, ASpotLightsConeOnTheFloorFollowsTheLightFunction) {
  const std::vector<float> sunOnly = LitFrame();
  const VERTEX3D lamp(1.5f, -1.5f, 1.0f);
  constexpr float kRange = 3.0f, kAttenuation = 0.5f, kSurface = 0.5f, kFalloff = 2.0f;
  constexpr float kOuter = 60.0f / 57.2957795f, kInner = 30.0f / 57.2957795f;
  m_Scene->GetRoot()->Attatch(new LightSource_Spot(lamp, VERTEX3D(0, 0, -1), PixelFloat(1, 1, 1, 1), kRange, kOuter,
                                                   kInner, kFalloff, kAttenuation, 0, 1),
                              m_Scene.get());
  const std::vector<float> withSpot = LitFrame();
  const float cosPhi = std::cos(kOuter * 0.5f), cosTheta = std::cos(kInner * 0.5f);
  for (float dx : {0.0f, 0.2f, 0.4f, 0.5f, 0.8f, 1.2f}) {
    const int px = Pixel(lamp.x + dx), py = Pixel(lamp.y);
    const VERTEX3D p(World(px), World(py), 0);
    const VERTEX3D l = lamp - p;
    const float d = l.length();
    const float a = 1.0f / (0.3f + kAttenuation * d) * std::max(0.0f, (kRange - d) / kRange);
    const float axis = l.z / d;  // -L . direction
    const float k = std::pow(std::clamp(axis - cosPhi, 0.0f, 1.0f) / std::clamp(cosTheta - cosPhi, 0.0f, 1.0f), kFalloff);
    const float expected = a * k * kSurface * std::clamp(l.z / d, 0.0f, 1.0f);
    const float added = At(withSpot, px, py)[1] - At(sunOnly, px, py)[1];
    EXPECT_NEAR(added, expected, 0.02f * expected + 1e-3f) << "at " << dx << " beside the axis";
    if (dx >= 0.8f) {
      EXPECT_NEAR(added, 0.0f, 1e-4f) << "outside the cone";
    } else {
      EXPECT_GT(added, 0.01f) << "inside the cone";
    }
  }
}

// The sunlit floor away from the box is lit evenly: the floor does not
// shadow itself in speckles or bands (its depth in the shadow map lies
// behind the surface it is compared with).
TEST_F(DeferredLighting, TheSunlitFloorDoesNotShadowItself) {
  for (float sunHeight : {50.0f, 20.0f}) {
    m_Scene->GetRenderingParam().SunAngleH = sunHeight;
    const std::vector<float> frame = LitFrame();
    const VERTEX3D sun = m_Scene->GetSunDir();
    ASSERT_LT(sun.z, 0.0f);
    // A patch of floor on the far side of the box from its shadow.
    const float cx = -1.0f - 1.5f * sun.x / std::hypot(sun.x, sun.y);
    const float cy = 1.0f - 1.5f * sun.y / std::hypot(sun.x, sun.y);
    float low = 1e9f, high = -1e9f;
    for (int y = Pixel(cy) - 8; y <= Pixel(cy) + 8; ++y) {
      for (int x = Pixel(cx) - 8; x <= Pixel(cx) + 8; ++x) {
        const float g = At(frame, std::clamp(x, 0, kSize - 1), std::clamp(y, 0, kSize - 1))[1];
        low = std::min(low, g);
        high = std::max(high, g);
      }
    }
    EXPECT_GT(low, 0.0f) << "sun height " << sunHeight;
    EXPECT_LT(high - low, 0.05f * high) << "sun height " << sunHeight << ": floor from " << low << " to " << high;
  }
}

// A transparent pane over the floor: the forward pass blends it over the
// lit floor and the transparent layer lights it again behind; the floor
// beside it keeps its colour.
TEST_F(DeferredLighting, ATransparentPaneChangesTheFrameOnlyWhereItIs) {
  const std::vector<float> before = LitFrame();
  ref_pointer<SGAdvanceMaterial> glass = Material(0.1f, 0.1f, 0.9f, 0.5f, MaterialFeature::kTransparent);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(1, -2, 2.5f, -0.5f, 0.5f).get(), glass.get()).get());
  Rebuild(*m_Scene);
  const std::vector<float> after = LitFrame();
  const float* under = At(after, Pixel(1.75f), Pixel(-1.25f));
  const float* floorUnder = At(before, Pixel(1.75f), Pixel(-1.25f));
  EXPECT_GT(std::fabs(under[2] - floorUnder[2]) + std::fabs(under[0] - floorUnder[0]), 0.05f) << "the pane shows";
  const float* beside = At(after, Pixel(-1.0f), Pixel(-1.25f));
  const float* floorBeside = At(before, Pixel(-1.0f), Pixel(-1.25f));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(beside[c], floorBeside[c], 1e-3f) << c;
}

// Seen level from just above the floor, the upper part of the frame shows no
// geometry (the ground lies below the horizon): the sky effect fills it, so
// those pixels are the sky's base colour times the sky brightness and double
// with it.
TEST_F(DeferredLighting, TheSkyFillsTheFrameWhereNoGeometryIs) {
  RenderingParam& p = m_Scene->GetRenderingParam();
  p.CameraEye = VERTEX3D(0, -8, 1);
  p.CameraCenter = VERTEX3D(0, 0, 1);
  p.CameraUp = VERTEX3D(0, 0, 1);
  p.FogDensity = 0.0f;
  p.SkyLightBright = 1.0f;
  const std::vector<float> once = LitFrame();
  p.SkyLightBright = 2.0f;
  const std::vector<float> twice = LitFrame();
  // The box's top is about 6 degrees above the eye: rows from 220 up are sky.
  int checked = 0;
  for (int y = 220; y < kSize; y += 7) {
    for (int x = 0; x < kSize; x += 9) {
      const float* a = At(once, x, y);
      const float* b = At(twice, x, y);
      ASSERT_GT(a[0] + a[1] + a[2], 0.05f) << "sky at " << x << ", " << y;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[c], 2.0f * a[c], 0.02f * 2.0f * a[c] + 1e-3f) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  // The floor below the horizon is not the sky.
  const float* floor = At(once, kSize / 2, 20);
  EXPECT_GT(floor[1], 0.0f);
  EXPECT_GT(std::fabs(At(twice, kSize / 2, 20)[1] - 2.0f * floor[1]), 0.05f * floor[1]);
}

}  // namespace
