// A frame through the deferred pass chain on llvmpipe, with stand-in sun,
// sky and light effects: the G-buffer reaches the sun pass, the sky fills
// the pixels without geometry, a point light adds only inside its volume,
// the transparency map copies the lit image, and the targets are made once
// and again only after a resize.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "objects/lights/LightSources.h"
#include "objects/probe/ReflectProbes.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/DefferedEng/SubProcessors/DeferredPassFx.h"
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"
#include "render/DefferedEng/SubProcessors/LightingPasses.h"
#include "render/DefferedEng/SubProcessors/TransparencyPasses.h"
#include "render/effects/ShaderFx.h"
#include "render/DefferedEng/DeferredTestSupport.h"
#include "render/stategraph/StateGraphTestSupport.h"

namespace {

using namespace stategraph_test;
using deferred_test::StandIn;

class DeferredFrame : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
    LookDown(*m_Scene);
    m_Floor = Material(0.8f, 0.2f, 0.1f);
    m_Scene->GetRoot()->AddChild(Renderable(Quad(-2, -2, 2, 2, 0, 4).get(), m_Floor.get()).get());
    Rebuild(*m_Scene);
    m_Scene->GetRenderingParam().SimpleEnv = 1;  // no ground
    CShaderManager* shaders = m_Scene->GetShaderManager();
    shaders->SetEffectsOn(true);
    shaders->SetScene(m_Scene.get());
    m_Renderer.SetEffectSource([this](TirvaneEngineAPI::IScene&, unsigned kind, uint32_t mask) -> IShaderFx* {
      if (kind == SHADER_DEFF_LIGHT && m_FailEveryOtherLight && m_LightRequests++ % 2 == 0) return nullptr;
      return deferred_test::StandInFor(m_Effects, kind, mask);
    });
  }
  void TearDown() override { m_Scene->GetShaderManager()->SetEffectsOn(false); }

  // One frame of the scene's camera into the bound target.
  void Frame(int width, int height) {
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, width, height);
    m_Renderer.BeginFrame(state, *m_Scene);
    m_Renderer.Render(state, *m_Scene);
    m_Renderer.EndFrame();
  }
  // The sun and sky variants do not depend on the simple-environment bit
  // here: both come from the stand-in's program choice.
  int SkyVariants() const {
    int n = 0;
    for (const auto& [key, fx] : m_Effects) n += key.first == SHADER_DEFF_SUN_LIGHT && (key.second & 0x4000);
    return n;
  }

  ref_pointer<SceneData> m_Scene;
  ref_pointer<SGAdvanceMaterial> m_Floor;
  CDeferredRenderer m_Renderer{nullptr, 0};
  std::map<std::pair<unsigned, uint32_t>, ref_pointer<StandIn>> m_Effects;
  bool m_FailEveryOtherLight = false;
  int m_LightRequests = 0;
};

// The pixel column of world x seen from height 10 on a viewport of size.
int PixelAt(float x, int size) {
  const float half = std::tan(18.5f / 57.2957795f) * 10.0f;
  return static_cast<int>((x / half + 1.0f) * 0.5f * size);
}

TEST_F(DeferredFrame, TheChainLightsTheGBufferFillsTheSkyAndAddsTheLightInsideItsVolume) {
  constexpr int kSize = 64;
  m_Scene->GetRenderingParam().SimpleEnv = 0;
  ref_pointer<LightSource_Point> lamp =
      new LightSource_Point(VERTEX3D(1.2f, 0, 0.3f), PixelFloat(1, 1, 1, 1), 0.5f, 0, 0, 1);
  m_Scene->GetRoot()->Attatch(lamp.get(), m_Scene.get());
  ASSERT_EQ(CollectLights(*m_Scene).size(), 1u);
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());
  Frame(kSize, kSize);
  const int floorByte = Byte(std::floor(0.8f * 32.0f) / 32.0f);
  ExpectPixel(target.At(PixelAt(-1.2f, kSize), kSize / 2), floorByte, Byte(0.2f), 0, "the lit floor", 3);
  ExpectPixel(target.At(PixelAt(1.2f, kSize), kSize / 2), floorByte, Byte(0.2f) + Byte(0.25f), 0,
              "the floor inside the light's volume", 3);
  // Seen from above, the scene's ground fills what the floor leaves; the sky
  // shows where nothing is drawn (AnEmptySceneSeenFromBelowIsAllSky).
  for (const auto& beyond : {target.At(PixelAt(1.2f, kSize), kSize - 2), target.At(1, 1)}) {
    EXPECT_FALSE(beyond[0] == 0 && beyond[1] == 0 && beyond[2] == 255) << "the ground beyond the floor";
    EXPECT_GT(beyond[1], beyond[2]) << "the ground's green beyond the floor";
  }
  EXPECT_EQ(SkyVariants(), 1);
  // Without transparent geometry only the opaque layer is lit: the light
  // effect is set up once, and the transparency map, which only the
  // transparent layer reads, is made but not filled.
  int lights = 0;
  for (const auto& [key, fx] : m_Effects) lights += fx->lights;
  EXPECT_EQ(lights, 1);
  CEffectsProcessor* p = m_Renderer.GetEffectsProcessor();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->FindTarget(TargetId::kSceneColor) && p->FindTarget(TargetId::kTransMap));
  EXPECT_EQ(p->IntValueOr(IntValueId::kTransMapCopied, -1), 0);
  EXPECT_EQ(p->IntValueOr(IntValueId::kLayerCovered + 4, -1), 0);
  EXPECT_EQ(p->IntValueOr(IntValueId::kLayerCovered + 6, -1), 1);
}

// A transparent pane: the forward pass draws it, the transparency map is
// the lit image as the forward pass left it, and the transparent layer's
// light is set up as well.
TEST_F(DeferredFrame, ATransparentPaneFillsTheTransparencyMapAndLightsItsLayer) {
  constexpr int kSize = 64;
  m_Scene->GetRenderingParam().SimpleEnv = 0;
  ref_pointer<SGAdvanceMaterial> glass = Material(0.1f, 0.1f, 0.9f, 0.5f, MaterialFeature::kTransparent);
  m_Scene->GetRoot()->AddChild(Renderable(Quad(-1, -1, 1, 1, 0.5f).get(), glass.get()).get());
  Rebuild(*m_Scene);
  m_Scene->GetRoot()->Attatch(new LightSource_Point(VERTEX3D(0, 0, 0.8f), PixelFloat(1, 1, 1, 1), 2.0f, 0, 0, 1),
                              m_Scene.get());
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());
  // The lit image right after the forward pass, when the map is copied.
  CEffectsProcessor* processor = nullptr;
  std::vector<float> afterForward;
  Frame(kSize, kSize);
  processor = m_Renderer.GetEffectsProcessor();
  ASSERT_NE(processor, nullptr);
  processor->SetPassObserver([&](const CSubProcessor& pass) {
    if (pass.Describe().rfind("CTransForwardPass", 0) != 0) return;
    SGTextureImage* lit = processor->FindTarget(TargetId::kSceneColor);
    afterForward.assign(static_cast<size_t>(kSize) * kSize * 4, 0.0f);
    glBindTexture(GL_TEXTURE_2D, lit->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, afterForward.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  for (auto& [key, fx] : m_Effects) fx->lights = 0;
  Frame(kSize, kSize);
  processor->SetPassObserver(nullptr);
  EXPECT_EQ(processor->IntValueOr(IntValueId::kTransMapCopied, -1), 1);
  EXPECT_EQ(processor->IntValueOr(IntValueId::kLayerCovered + 4, -1), 1);
  // The layer's passes shade the pane's rectangle (a fifth of the view
  // across) at most.
  const WindowRect pane = TransparentRect(*processor);
  EXPECT_GT(pane.width, 0);
  EXPECT_LE(pane.width, kSize / 2);
  EXPECT_LE(pane.height, kSize / 2);
  EXPECT_LE(pane.x, kSize / 2 - 4);
  EXPECT_GE(pane.x + pane.width, kSize / 2 + 4);
  EXPECT_LE(pane.y, kSize / 2 - 4);
  EXPECT_GE(pane.y + pane.height, kSize / 2 + 4);
  std::vector<float> map(static_cast<size_t>(kSize) * kSize * 4);
  glBindTexture(GL_TEXTURE_2D, processor->FindTarget(TargetId::kTransMap)->GetID());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, map.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(map, afterForward);
  int lights = 0;
  for (const auto& [key, fx] : m_Effects) lights += fx->lights;
  EXPECT_EQ(lights, 2) << "the light in both layers";
}

// The transparent layer's rectangle comes from the screen boxes of its
// panes, without a read of the stencil: a pane beside the view leaves the
// layer alone, and one hidden under the floor is shaded over a rectangle
// whose pixels the stencil rejects, so the picture is the one without it.
TEST_F(DeferredFrame, TheTransparentLayersRectangleComesFromThePanesScreenBoxes) {
  constexpr int kSize = 64;
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());
  Frame(kSize, kSize);
  const std::vector<uint8_t> without = target.Pixels();
  ref_pointer<SGAdvanceMaterial> glass = Material(0.1f, 0.1f, 0.9f, 0.5f, MaterialFeature::kTransparent);
  struct Case {
    const char* what;
    float x0, x1, z;
    bool covered;
  };
  const Case cases[] = {
      {"a pane beside the view", 40.0f, 42.0f, 0.5f, false},
      {"a pane under the floor", -1.0f, 1.0f, -0.5f, true},
  };
  for (const Case& c : cases) {
    ref_pointer<SGNode> pane = Renderable(Quad(c.x0, -1, c.x1, 1, c.z).get(), glass.get()).get();
    m_Scene->GetRoot()->AddChild(pane.get());
    Rebuild(*m_Scene);
    Frame(kSize, kSize);
    CEffectsProcessor* processor = m_Renderer.GetEffectsProcessor();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->IntValueOr(IntValueId::kLayerCovered + 4, -1), c.covered ? 1 : 0) << c.what;
    WindowRect boxes;
    ASSERT_TRUE(TransparentLayerBoxRect(*m_Scene, processor->State(), kSize, kSize, boxes)) << c.what;
    EXPECT_EQ(boxes.width > 0 && boxes.height > 0, c.covered) << c.what;
    if (c.covered) {
      const WindowRect layer = TransparentRect(*processor);
      EXPECT_EQ(layer.x, boxes.x) << c.what;
      EXPECT_EQ(layer.y, boxes.y) << c.what;
      EXPECT_EQ(layer.width, boxes.width) << c.what;
      EXPECT_EQ(layer.height, boxes.height) << c.what;
    }
    EXPECT_EQ(target.Pixels(), without) << c.what;
    m_Scene->GetRoot()->RemoveChild(pane.get());
    Rebuild(*m_Scene);
  }
}

// The centre texel of one face of a cube map.
std::vector<uint8_t> CubeCentre(CCubeMap& cube, int face) {
  const int size = cube.GetFace(face) ? cube.GetFace(face)->Width() : 0;
  std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.GetTexture());
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  const size_t at = (static_cast<size_t>(size / 2) * size + size / 2) * 4;
  return std::vector<uint8_t>(texels.begin() + at, texels.begin() + at + 4);
}

TEST_F(DeferredFrame, BoxProbesAreDrawnOnlyWhileTheirMapsAreDirty) {
  constexpr int kSize = 32;
  ref_pointer<EnvReflectProbe> probe = new EnvReflectProbe(1.0f);
  probe->SetPos(VERTEX3D(0, 0, 1));
  probe->GetDetailLevel() = REF_TEX_LOW;
  m_Scene->GetRoot()->Attatch(probe.get(), m_Scene.get());
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());

  EnvMapsDirty() = false;
  Frame(kSize, kSize);
  EXPECT_EQ(probe->m_CubeMap->GetTexture(), 0u) << "a clean map is not drawn";

  EnvMapsDirty() = true;
  Frame(kSize, kSize);
  EXPECT_FALSE(EnvMapsDirty());
  ASSERT_NE(probe->m_CubeMap->GetTexture(), 0u);
  EXPECT_EQ(probe->m_CubeMap->GetFace(0)->Width(), EnvProbeFaceSize(REF_TEX_LOW));
  // From its centre the probe sees the floor below and no floor above.
  EXPECT_NE(CubeCentre(*probe->m_CubeMap, 5), CubeCentre(*probe->m_CubeMap, 4));

  // Later frames leave the map alone until something dirties it again.
  probe->FreeMem();
  probe->m_CubeMap = new CCubeMap();
  Frame(kSize, kSize);
  EXPECT_EQ(probe->m_CubeMap->GetTexture(), 0u);
  m_Scene->GetProbeManager()->OnChange(0x20);
  Frame(kSize, kSize);
  EXPECT_NE(probe->m_CubeMap->GetTexture(), 0u);
}

// Paints the whole texture one byte value; the first texel read back.
void Paint(SGTextureImage& texture, uint8_t value) {
  std::vector<uint8_t> texels(static_cast<size_t>(texture.Width()) * texture.Height() * 4, value);
  glBindTexture(GL_TEXTURE_2D, texture.GetID());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.Width(), texture.Height(), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}
bool StillPainted(SGTextureImage& texture, uint8_t value) {
  std::vector<uint8_t> texels(static_cast<size_t>(texture.Width()) * texture.Height() * 4);
  glBindTexture(GL_TEXTURE_2D, texture.GetID());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return std::all_of(texels.begin(), texels.end(), [value](uint8_t b) { return b == value; });
}

TEST_F(DeferredFrame, PlaneProbesAreDrawnAgainOnlyWhenTheViewOrTheSceneChanged) {
  constexpr int kSize = 32;
  ref_pointer<PlaneReflectProbe> probe = new PlaneReflectProbe(1.0f);
  probe->GetDetailLevel() = REF_TEX_HIGHEST;
  m_Scene->GetRoot()->Attatch(probe.get(), m_Scene.get());
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());
  Frame(kSize, kSize);
  ASSERT_TRUE(probe->m_MirrorTexture);
  SGTextureImage& mirror = *probe->m_MirrorTexture;
  EXPECT_EQ(mirror.Width(), kSize) << "the whole base width at the highest detail";
  EXPECT_FALSE(StillPainted(mirror, 0)) << "the mirrored scene is drawn";

  Paint(mirror, 77);
  Frame(kSize, kSize);
  EXPECT_TRUE(StillPainted(mirror, 77)) << "the same view again: not drawn";
  m_Scene->GetProbeManager()->OnChange(0x8000);
  Frame(kSize, kSize);
  EXPECT_FALSE(StillPainted(mirror, 77)) << "after a change of the scene";
  Paint(mirror, 77);
  TirvaneEngineAPI::IShaderState moved = StateOf(*m_Scene, kSize, kSize);
  moved.SetCamera(moved.m_Eye + VERTEX3D(1, 0, 0), moved.m_Center, moved.m_Up);
  m_Renderer.BeginFrame(moved, *m_Scene);
  m_Renderer.EndFrame();
  EXPECT_FALSE(StillPainted(mirror, 77)) << "after the view moved";
}

TEST(ProbeCubeSize, ASizeTheDeviceRefusesFallsBackToItsLargestOnce) {
  EXPECT_EQ(FitCubeFaceSize(512, 2048), 512);
  EXPECT_EQ(FitCubeFaceSize(512, 0), 512) << "no answer from the device: as asked";
  testing::internal::CaptureStdout();
  EXPECT_EQ(FitCubeFaceSize(512, 256), 256);
  EXPECT_EQ(FitCubeFaceSize(512, 256), 256);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("at most 256"), std::string::npos) << said;
  EXPECT_EQ(said.find("at most 256"), said.rfind("at most 256")) << "said once";
}

TEST_F(DeferredFrame, TargetsAreMadeOnceAndAgainOnlyAfterAResize) {
  Offscreen target(96, 64);
  ASSERT_TRUE(target.Bound());
  Frame(64, 64);
  CEffectsProcessor* p = m_Renderer.GetEffectsProcessor();
  ASSERT_NE(p, nullptr);
  const int first = p->AllocationCount();
  EXPECT_GE(first, 6) << "four G-buffer targets, the lit image and the transparency map";
  const ref_pointer<CSubProcessor> firstPass = p->Passes().front();
  Frame(64, 64);
  Frame(64, 64);
  EXPECT_EQ(p->AllocationCount(), first) << "no target is made per frame";
  EXPECT_EQ(p->Passes().front(), firstPass) << "the same flag word keeps the chain";
  Frame(96, 64);
  EXPECT_EQ(p->AllocationCount(), 2 * first) << "a resize makes every target once";
  Frame(96, 64);
  EXPECT_EQ(p->AllocationCount(), 2 * first);
  EXPECT_EQ(p->RebuildCount(), 0) << "a resize drops the targets before they are asked for";
  // A changed flag word rebuilds the chain at the next frame.
  m_Scene->GetRenderingParam().RenderFlags = 0x40;
  Frame(96, 64);
  EXPECT_NE(p->Passes().front(), firstPass);
  EXPECT_EQ(p->Passes().size(), 12u);
}

}  // namespace

namespace {

TEST(SunLightMask, BitsFollowTheParametersTheStateAndTheSun) {
  const VERTEX3D up(0, 0, -1), down(0, 0, 1);
  struct Case {
    const char* what;
    uint32_t flags;
    bool simpleEnv, shadowsOn, soft, fog, ortho, trans, simplePass;
    VERTEX3D sun;
    uint32_t expect;
  };
  const Case cases[] = {
      {"plain daylight", 0, false, false, false, false, false, false, false, up, 0x10000000},
      {"shadows", 0, false, true, false, false, false, false, false, up, 0x90000000},
      {"soft shadows", 0, false, true, true, false, false, false, false, up, 0x91000000},
      {"sun below the horizon", 0, false, true, true, false, false, false, false, down, 0},
      {"occlusion and grey", 0x82, false, false, false, false, false, false, false, up, 0x50002000},
      {"occlusion and grey in the simple chain", 0x82, false, false, false, false, false, false, true, up,
       0x10000000},
      {"fog, parallel, transparent layer", 0, false, false, false, true, true, true, false, up, 0x30020800},
      {"simple environment", 0, true, true, false, false, false, false, false, up, 0x2000000},
  };
  for (const Case& c : cases) {
    RenderingParam param;
    param.RenderFlags = c.flags;
    param.ShadowSmooth = c.soft;
    param.FogDensity = c.fog ? 0.01f : 0.0f;
    TirvaneEngineAPI::IShaderState state;
    state.m_Switches.m_Leading = c.simpleEnv;
    state.m_Shadow.m_bShadowsOn = c.shadowsOn;
    state.m_bOrtho = c.ortho;
    EXPECT_EQ(SunLightMask(param, state, c.sun, c.trans, c.simplePass), c.expect) << c.what;
  }
  RenderingParam param;
  param.CloudShadowOn = 1;
  TirvaneEngineAPI::IShaderState state;
  state.m_Mirror.m_bRenderingEnvMap = true;
  EXPECT_EQ(SunLightMask(param, state, up, false, false), 0x10011000u) << "clouds and an environment map";
}

TEST(GBufferClear, TwoZeroPairsPackTo8192Below) {
  EXPECT_EQ(GBufferClearValue(), -8192.0f);
  EXPECT_EQ(PackClearPair(1.0f, 2.0f), (64.0f + 0.9375f) * 128.0f) << "the second value is limited";
}

TEST_F(DeferredFrame, LightsAreCulledSkippedOrShadedByTheirPlacement) {
  auto point = [](VERTEX3D at) { return new LightSource_Point(at, PixelFloat(1, 1, 1, 1), 0.5f, 0, 0, 1); };
  SGNode* root = m_Scene->GetRoot();
  root->Attatch(point(VERTEX3D(0.5f, 0, 0.3f)), m_Scene.get());
  root->Attatch(point(VERTEX3D(0, 0, 20)), m_Scene.get());  // behind the camera
  ref_pointer<LightSource_Area> baked =
      new LightSource_Area(VERTEX3D(-1, 0, 1), VERTEX3D(0, 0, -1), PixelFloat(1, 1, 1, 1), 0, 1, 1, 5, 1);
  baked->m_bParticipateInBake = true;
  baked->Update(false);
  ref_pointer<LightSource_Area> live =
      new LightSource_Area(VERTEX3D(1, 0, 1), VERTEX3D(0, 0, -1), PixelFloat(1, 1, 1, 1), 0, 1, 1, 5, 1);
  live->Update(false);
  ASSERT_FALSE(live->m_Samples.empty());
  root->Attatch(baked.get(), m_Scene.get());
  root->Attatch(live.get(), m_Scene.get());
  const size_t samples = baked->m_Samples.size() + live->m_Samples.size();
  ASSERT_EQ(CollectLights(*m_Scene).size(), 2 + samples) << "each area light becomes its samples";

  Offscreen target(64, 64);
  ASSERT_TRUE(target.Bound());
  Frame(64, 64);
  auto* lights = dynamic_cast<CDefLightsProcessor*>(m_Renderer.GetEffectsProcessor()->Passes()[3].get());
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->CulledCount(), 1) << "the light behind the camera";
  EXPECT_EQ(lights->ShadedCount(), 1 + static_cast<int>(live->m_Samples.size()))
      << "the point light in view and the samples of the area light kept out of baking";
}

}  // namespace

namespace {

// The whole-image prepass and the tiles give the picture drawn whole.
TEST_F(DeferredFrame, ATiledPictureThroughTheChainEqualsTheFrame) {
  constexpr int kW = 300, kH = 260;
  m_Scene->GetRenderingParam().RenderFlags = 0x2;  // the prepass shares the normal-depth
  std::vector<uint8_t> whole(static_cast<size_t>(kW) * kH * 3), tiled(whole.size(), 0xAB);
  {
    Offscreen target(kW, kH);
    ASSERT_TRUE(target.Bound());
    Frame(kW, kH);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_BGR, GL_UNSIGNED_BYTE, whole.data());
  }
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, kW, kH);
  ASSERT_EQ(m_Renderer.RenderTiledImage(tiled.data(), nullptr, kW, kH, 1, *m_Scene, state), 0);
  int differing = 0, floor = 0;
  for (size_t i = 0; i < whole.size(); i += 3) {
    for (int c = 0; c < 3; ++c) differing += std::abs(whole[i + c] - tiled[i + c]) > 2;
    floor += whole[i + 2] > 150;  // red: the lit floor
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(floor, kW * kH / 4);
  EXPECT_TRUE(m_Renderer.GetEffectsProcessor()->KeptTargets().empty()) << "the kept targets end with the image";
}

}  // namespace

namespace {

// A light whose effect is missing still returns its marked volume to the
// layer's stencil value, so that the light after it shades only its own
// volume.
TEST_F(DeferredFrame, ALightWithoutItsEffectLeavesNoMarkForTheNextLight) {
  constexpr int kSize = 64;
  for (float x : {-1.2f, 1.2f}) {
    m_Scene->GetRoot()->Attatch(new LightSource_Point(VERTEX3D(x, 0, 0.3f), PixelFloat(1, 1, 1, 1), 0.5f, 0, 0, 1),
                                m_Scene.get());
  }
  m_FailEveryOtherLight = true;
  Offscreen target(kSize, kSize);
  ASSERT_TRUE(target.Bound());
  Frame(kSize, kSize);
  auto* lights = dynamic_cast<CDefLightsProcessor*>(m_Renderer.GetEffectsProcessor()->Passes()[3].get());
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->ShadedCount(), 1);
  const int red = Byte(std::floor(0.8f * 32.0f) / 32.0f);
  ExpectPixel(target.At(PixelAt(-1.2f, kSize), kSize / 2), red, Byte(0.2f), 0, "the volume of the failed light", 3);
  ExpectPixel(target.At(PixelAt(1.2f, kSize), kSize / 2), red, Byte(0.2f) + Byte(0.25f), 0, "the second light", 3);
}

}  // namespace

namespace {

TEST_F(DeferredFrame, AnEmptySceneSeenFromBelowIsAllSky) {
  m_Scene->GetRoot()->ClearChildren();
  Rebuild(*m_Scene);
  RenderingParam& param = m_Scene->GetRenderingParam();
  param.SimpleEnv = 0;
  param.CameraEye = VERTEX3D(0, 0, 1);  // looking up, away from the ground
  param.CameraCenter = VERTEX3D(0, 0, 10);
  Offscreen target(32, 32);
  ASSERT_TRUE(target.Bound());
  Frame(32, 32);
  const std::vector<uint8_t> pixels = target.Pixels();
  int sky = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) sky += pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 255;
  EXPECT_EQ(sky, 32 * 32);
}

// The double-size normal-depth pass: only with the anti-aliasing switch and
// not in a tile; at most 2048 on the longer side.
TEST_F(DeferredFrame, TheAntiAliasingNormalDepthIsTwiceTheSizeAndOnlyWhenAsked) {
  struct Case {
    int fsaa;
    bool tiling;
    int width, height, expectW, expectH;
  };
  for (const Case& c : {Case{1, false, 1600, 1200, 2048, 1536}, Case{1, false, 40, 30, 80, 60},
                        Case{0, false, 40, 30, 0, 0}, Case{1, true, 40, 30, 0, 0}}) {
    m_Scene->GetRenderingParam().FSAA = c.fsaa;
    CEffectsProcessor p(nullptr);
    p.SetSize(c.width, c.height);
    TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, c.width, c.height);
    state.m_bTiling = c.tiling;
    p.AddPass(new CGBufferGenProcessor({157, 158, 159, 164}, true, true, 0));
    p.Run(*m_Scene, state);
    SGTextureImage* aa = p.FindTarget(TargetId::kAANmDe);
    EXPECT_EQ(aa ? aa->Width() : 0, c.expectW) << c.width << " fsaa " << c.fsaa << " tiling " << c.tiling;
    EXPECT_EQ(aa ? aa->Height() : 0, c.expectH);
    EXPECT_EQ(p.FindTarget(157), nullptr) << "the variant makes only the normal-depth target";
  }
}

// Sharing publishes only in the tile prepass; a blit without destination
// copies into the frame buffer the caller bound.
class FillTarget : public CSubProcessor {
 public:
  void Execute(CEffectsProcessor& p, TirvaneEngineAPI::IScene&) override {
    ref_pointer<SGTextureImage> t = p.GetTarget(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 168, GL_TEXTURE_2D);
    if (!p.BindColorTarget(p.Width(), p.Height(), t.get())) return;
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    p.FrameBuffer().End();
  }
  bool RunsInEveryTile() const override { return true; }
  bool NeedsWholeImage() const override { return false; }
  std::string Describe() const override { return "FillTarget"; }
};

TEST_F(DeferredFrame, SharingAndBlitsFollowTheRunMode) {
  RegisterKeptTargetId(TargetId::kKeptColor);
  CEffectsProcessor p(nullptr);
  p.SetSize(8, 8);
  p.AddPass(new FillTarget());
  p.AddPass(new CTextureIndexShare(168, 144, 0));
  TirvaneEngineAPI::IShaderState state = StateOf(*m_Scene, 8, 8);
  p.Run(*m_Scene, state);
  EXPECT_EQ(p.FindTarget(144), nullptr) << "no alias in a whole frame";
  p.RunPrepass(*m_Scene, state);
  ASSERT_NE(p.FindTarget(144), nullptr) << "the prepass keeps the alias for the tiles";
  p.RunTile(*m_Scene, state);
  EXPECT_NE(p.FindTarget(144), p.FindTarget(168)) << "a tile does not share again; it reads the kept one";
  p.Run(*m_Scene, state);
  EXPECT_EQ(p.FindTarget(144), nullptr) << "a whole frame drops the kept targets";

  p.AddPass(new CBitBlitProcessor(168, 0, 0));
  Offscreen target(8, 8);
  ASSERT_TRUE(target.Bound());
  p.Run(*m_Scene, state);
  ExpectPixel(target.At(4, 4), Byte(0.2f), Byte(0.4f), Byte(0.6f), "the source copied into the bound target");
}

}  // namespace

namespace {

// Stereo: each eye's chain ends in its own image, and the combine draws
// into the caller's frame buffer.
TEST_F(DeferredFrame, StereoDrawsBothEyeImagesAndCombinesThem) {
  m_Scene->GetRenderingParam().RenderFlags = 0x20;
  Offscreen target(64, 64);
  ASSERT_TRUE(target.Bound());
  Frame(64, 64);
  CEffectsProcessor* p = m_Renderer.GetEffectsProcessor();
  for (int id : {TargetId::kLeftEye, TargetId::kRightEye}) {
    SGTextureImage* eye = p->FindTarget(id);
    ASSERT_NE(eye, nullptr) << id;
    EXPECT_EQ(eye->Width(), 64);
    EXPECT_EQ(eye->InternalFormat(), static_cast<uint32_t>(GL_RGBA8));
  }
  const int red = Byte(std::floor(0.8f * 32.0f) / 32.0f);
  ExpectPixel(target.At(32, 32), red, Byte(0.2f), 0, "the floor in the combined image", 3);
}

}  // namespace

// A new scene is drawn the deferred way on this driver; a driver that lacks
// something the chain needs has the effects switched off, and only then.
TEST_F(DeferredFrame, ANewSceneTakesTheChainUnlessTheDriverLacksWhatItNeeds) {
  ref_pointer<SceneData> fresh = NewScene();
  EXPECT_TRUE(fresh->GetShaderManager()->EffectsOn());
  EXPECT_EQ(CDeferredRenderer::MissingForPassChain(), "");
  EXPECT_TRUE(CDeferredRenderer::UsesPassChain(*fresh));

  CShaderManager* shaders = fresh->GetShaderManager();
  EXPECT_TRUE(CDeferredRenderer::KeepEffectsWithin(shaders, ""));
  EXPECT_TRUE(shaders->EffectsOn());
  EXPECT_FALSE(CDeferredRenderer::KeepEffectsWithin(shaders, "float textures"));
  EXPECT_FALSE(shaders->EffectsOn()) << "the forward frame from here on";
  EXPECT_FALSE(CDeferredRenderer::UsesPassChain(*fresh));
  EXPECT_TRUE(CDeferredRenderer::KeepEffectsWithin(shaders, "float textures")) << "already off: said once";
  EXPECT_TRUE(CDeferredRenderer::KeepEffectsWithin(nullptr, "float textures"));
}

// The passes switch blending, the alpha and stencil tests on as they need;
// the frame leaves them as it found them (a fast frame drawn next blended
// over its own target at half its colours).
TEST_F(DeferredFrame, TheFrameLeavesBlendingAndTheTestsAsFound) {
  Offscreen target(64, 64);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  Frame(64, 64);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
}

// The pixels a light's reach can cover, seen from 10 above the origin on a
// 100 x 100 viewport.
TEST(BoxWindowRect, CoversTheBoxsPixelsOrTheWholeViewWhenTheEyeIsAmongThem) {
  TirvaneEngineAPI::IShaderState state;
  state.SetCamera(VERTEX3D(0, 0, 10), VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0));
  state.SetViewport(0, 0, 100, 100);
  const MATH_LIB::Matrixd vp = state.GetViewMatrix() * state.GetProjectionMatrix();
  struct Case {
    const char* what;
    SGBoundingBox box;
    bool whole, empty;
  };
  const Case cases[] = {
      {"a small box under the eye", {VERTEX3D(-0.5f, -0.5f, -0.5f), VERTEX3D(0.5f, 0.5f, 0.5f)}, false, false},
      {"the eye inside the box", {VERTEX3D(-1, -1, 9), VERTEX3D(1, 1, 11)}, true, false},
      {"a box behind the eye", {VERTEX3D(-1, -1, 12), VERTEX3D(1, 1, 14)}, true, false},
      {"a box far beside the view", {VERTEX3D(100, -1, -1), VERTEX3D(102, 1, 1)}, false, true},
  };
  for (const Case& c : cases) {
    const WindowRect r = BoxWindowRect(c.box, vp, 100, 100);
    if (c.whole) {
      EXPECT_TRUE(r.x == 0 && r.y == 0 && r.width == 100 && r.height == 100) << c.what;
    } else if (c.empty) {
      EXPECT_TRUE(r.width <= 0 || r.height <= 0) << c.what;
    } else {
      // The box's nearest face (z = 0.5, 9.5 from the eye) spans about
      // 1 / (9.5 tan 18.5) of the half view: a few pixels round the centre.
      EXPECT_TRUE(r.x > 40 && r.x < 50 && r.y > 40 && r.y < 50) << c.what << " at " << r.x << "," << r.y;
      EXPECT_TRUE(r.x + r.width > 50 && r.x + r.width < 60 && r.y + r.height > 50 && r.y + r.height < 60) << c.what;
    }
  }
}

// The transparent layer's rectangle read from the stencil: the smallest one
// round the pixels of the value, empty without them, the whole target
// without a stencil.
TEST_F(DeferredFrame, TheStencilRectangleIsTheSmallestRoundTheValuesPixels) {
  constexpr int kWidth = 40, kHeight = 30;
  GLuint fbo = 0, buffers[2] = {0, 0};
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(2, buffers);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  struct Mark {
    int x, y, width, height, value;
  };
  struct Case {
    const char* what;
    std::vector<Mark> marks;
    int x, y, width, height;
  };
  const Case cases[] = {
      {"no pixel of the value", {{0, 0, kWidth, kHeight, 6}}, 0, 0, 0, 0},
      {"one pixel", {{7, 11, 1, 1, 4}}, 7, 11, 1, 1},
      {"two patches apart", {{2, 20, 3, 4, 4}, {30, 5, 2, 2, 4}, {10, 10, 5, 5, 6}}, 2, 5, 30, 19},
      {"the corners", {{0, 0, 1, 1, 4}, {kWidth - 1, kHeight - 1, 1, 1, 4}}, 0, 0, kWidth, kHeight},
  };
  glEnable(GL_SCISSOR_TEST);
  for (const Case& c : cases) {
    glDisable(GL_SCISSOR_TEST);
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (const Mark& m : c.marks) {
      glScissor(m.x, m.y, m.width, m.height);
      glClearStencil(m.value);
      glClear(GL_STENCIL_BUFFER_BIT);
    }
    const WindowRect r = StencilRect(kWidth, kHeight, 4);
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.y, c.y) << c.what;
    EXPECT_EQ(r.width, c.width) << c.what;
    EXPECT_EQ(r.height, c.height) << c.what;
  }
  glDisable(GL_SCISSOR_TEST);
  glClearStencil(0);
  // Without a stencil every pixel passes the layer's tests.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  const WindowRect whole = StencilRect(kWidth, kHeight, 4);
  EXPECT_TRUE(whole.x == 0 && whole.y == 0 && whole.width == kWidth && whole.height == kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(2, buffers);
  glDeleteFramebuffers(1, &fbo);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A copy of a target lands whole on the whole destination: texel for texel
// at the same size and format, whether the driver has the image copy or
// not, converted between formats, and scaled (a uniform source stays
// uniform) to another size; no GL error either way.
TEST_F(DeferredFrame, ATargetCopyIsTheSourceWithOrWithoutTheImageCopy) {
  constexpr int kWidth = 12, kHeight = 8;
  std::vector<float> pattern(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<float>(i % 29) / 32.0f;
  const std::vector<float> uniform(pattern.size(), 0.375f);
  auto texture = [](int width, int height, GLenum internal, const std::vector<float>* texels) {
    ref_pointer<SGTextureImage> t = new SGTextureImage(true, GL_TEXTURE_2D);
    t->BuildAsFrameBuffer(width, height, internal, GL_RGBA, GL_FLOAT, true);
    if (texels) {
      glBindTexture(GL_TEXTURE_2D, t->GetID());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, texels->data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    return t;
  };
  auto texels = [](SGTextureImage& t) {
    std::vector<float> out(static_cast<size_t>(t.Width()) * t.Height() * 4, -1.0f);
    glBindTexture(GL_TEXTURE_2D, t.GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  };
  struct Case {
    const char* what;
    bool imageCopy;
    GLenum destinationFormat;
    int width, height;
    bool uniformSource;
  };
  const Case cases[] = {
      {"same size and format, image copy", true, GL_RGBA16F_ARB, kWidth, kHeight, false},
      {"same size and format, no image copy", false, GL_RGBA16F_ARB, kWidth, kHeight, false},
      {"another format", true, GL_RGBA32F_ARB, kWidth, kHeight, false},
      {"another size", true, GL_RGBA16F_ARB, kWidth / 2, kHeight * 2, true},
  };
  const GLboolean version = __GLEW_VERSION_4_3, extension = __GLEW_ARB_copy_image;
  CFrameBufferObject draw, read;
  for (const Case& c : cases) {
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    ref_pointer<SGTextureImage> source = texture(kWidth, kHeight, GL_RGBA16F_ARB, c.uniformSource ? &uniform : &pattern);
    ref_pointer<SGTextureImage> destination = texture(c.width, c.height, c.destinationFormat, nullptr);
    if (!c.imageCopy) __GLEW_VERSION_4_3 = __GLEW_ARB_copy_image = GL_FALSE;
    CopyTexture(draw, read, *source, *destination);
    __GLEW_VERSION_4_3 = version;
    __GLEW_ARB_copy_image = extension;
    const std::vector<float> got = texels(*destination);
    if (c.uniformSource) {
      EXPECT_EQ(got, std::vector<float>(got.size(), 0.375f)) << c.what;
    } else {
      EXPECT_EQ(got, pattern) << c.what;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
  }
}

// A minimised window (no pixels), a sliver and a view from a camera at NaN
// draw nothing harmful; the next ordinary frame is whole again.
TEST_F(DeferredFrame, EmptyAndDegenerateViewsLeaveTheNextFrameWhole) {
  const int sizes[][2] = {{0, 0}, {0, 64}, {64, 0}, {1, 1}, {3000, 1}};
  {
    Offscreen target(64, 64);
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
      Frame(size[0], size[1]);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    RenderingParam& p = m_Scene->GetRenderingParam();
    const VERTEX3D eye = p.CameraEye;
    p.CameraEye = VERTEX3D(std::nanf(""), 0, 10);
    Frame(64, 64);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    p.CameraEye = eye;
  }
  Offscreen target(64, 64);
  Frame(64, 64);
  const RGBA middle = target.At(32, 32);
  EXPECT_GT(middle[0], 0) << "the floor is drawn";
}
