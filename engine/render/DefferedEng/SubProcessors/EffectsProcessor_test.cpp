// The effects processor: the size limit, the target registry with its
// rebuild rule, the shared pool, the run modes with kept targets, and the
// view rays of the screen quad.
#include "render/DefferedEng/SubProcessors/EffectsProcessor.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scenegraph/nodes/Attatchment.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/GlTestContext.h"

namespace {

constexpr GLenum kF16 = GL_RGBA16F_ARB;

// A pass that records its runs and optionally makes a target.
class Probe : public CSubProcessor {
 public:
  Probe(std::string name, bool everyTile, bool whole, std::vector<std::string>* log, int makes = 0)
      : m_Name(std::move(name)), m_Every(everyTile), m_Whole(whole), m_Log(log), m_Makes(makes) {}
  void Execute(CEffectsProcessor& p, TirvaneEngineAPI::IScene&) override {
    // "*": the bloom target 151 is visible to the pass.
    m_Log->push_back(m_Name + ":" + std::to_string(p.RunMode()) + (p.FindTarget(151) ? "*" : ""));
    if (m_Makes) p.GetTarget(kF16, GL_RGBA, GL_FLOAT, m_Makes, GL_TEXTURE_2D);
  }
  bool RunsInEveryTile() const override { return m_Every; }
  bool NeedsWholeImage() const override { return m_Whole; }
  std::string Describe() const override { return m_Name; }

 private:
  std::string m_Name;
  bool m_Every, m_Whole;
  std::vector<std::string>* m_Log;
  int m_Makes;
};

TEST(EffectsProcessor, SizesAreLimitedTo2048OnTheLongerSide) {
  struct Case {
    int w, h, expectW, expectH;
  };
  for (const Case& c : {Case{4096, 1024, 2048, 512}, Case{1000, 3000, 682, 2048}, Case{2048, 2048, 2048, 2048},
                        Case{300, 200, 300, 200}, Case{3000, 1, 2048, 1}, Case{1, 5000, 1, 2048}}) {
    CEffectsProcessor p(nullptr);
    EXPECT_EQ(p.Width(), 128);
    p.SetSize(c.w, c.h);
    EXPECT_EQ(p.Width(), c.expectW) << c.w << " x " << c.h;
    EXPECT_EQ(p.Height(), c.expectH) << c.w << " x " << c.h;
  }
}

TEST(EffectsProcessor, TargetsAreKeptByIdAndRebuiltOnlyWhenTheirAttributesChange) {
  TIRVANE_REQUIRE_GL();
  CEffectsProcessor p(nullptr);
  p.SetSize(64, 32);
  ref_pointer<SGTextureImage> a = p.GetTarget(kF16, GL_RGBA, GL_FLOAT, 168, GL_TEXTURE_2D);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Width(), 64);
  EXPECT_EQ(a->Height(), 32);
  EXPECT_EQ(p.GetTarget(kF16, GL_RGBA, GL_FLOAT, 168, GL_TEXTURE_2D), a) << "the same attributes: the same texture";
  EXPECT_EQ(p.AllocationCount(), 1);
  EXPECT_EQ(p.RebuildCount(), 0);
  // Another format, then another size, under the same id.
  ref_pointer<SGTextureImage> b = p.GetTarget(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 168, GL_TEXTURE_2D);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->InternalFormat(), static_cast<uint32_t>(GL_RGBA8));
  ref_pointer<SGTextureImage> c = p.GetSizedTarget(16, 16, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 168, GL_TEXTURE_2D);
  EXPECT_EQ(c->Width(), 16);
  EXPECT_EQ(p.GetSizedTarget(16, 16, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 168, GL_TEXTURE_2D), c);
  EXPECT_EQ(p.RebuildCount(), 2);
  EXPECT_EQ(p.FindTarget(168), c.get());
  EXPECT_EQ(p.FindTarget(5), nullptr) << "FindTarget never makes a target";
  // A new processor size drops the targets: the next request makes one
  // without counting a rebuild.
  p.SetSize(32, 32);
  EXPECT_EQ(p.FindTarget(168), nullptr);
  p.GetTarget(kF16, GL_RGBA, GL_FLOAT, 168, GL_TEXTURE_2D);
  EXPECT_EQ(p.RebuildCount(), 2);
  EXPECT_EQ(p.AllocationCount(), 4);
  // The same size again keeps them.
  p.SetSize(32, 32);
  EXPECT_NE(p.FindTarget(168), nullptr);
}

TEST(EffectsProcessor, ThePoolSharesTexturesInTurnButNeverWhileOneIsHeld) {
  TIRVANE_REQUIRE_GL();
  CEffectsProcessor p(nullptr);
  auto temp = [&p](int w, int h) { return p.GetTempTarget(w, h, kF16, GL_RGBA, GL_FLOAT, GL_TEXTURE_2D); };
  SGTextureImage* first = nullptr;
  {
    ref_pointer<SGTextureImage> a = temp(32, 32);
    first = a.get();
  }
  // Passes one after the other share the texture.
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(temp(32, 32).get(), first) << pass;
  {
    // Two users at once get two textures; a third sees the first two busy.
    ref_pointer<SGTextureImage> a = temp(32, 32), b = temp(32, 32), c = temp(32, 32);
    EXPECT_EQ(a.get(), first);
    EXPECT_NE(b, a);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
  }
  EXPECT_EQ(p.TempTextureCount(), 3u);
  EXPECT_EQ(temp(32, 32).get(), first) << "released textures come back";
  EXPECT_EQ(p.AllocationCount(), 3);
  EXPECT_NE(temp(16, 32).get(), first) << "other attributes, another texture";
  ref_pointer<SGTextureImage> big = temp(4096, 64);
  EXPECT_EQ(big->Width(), 2048);
  EXPECT_EQ(big->Height(), 32);
  p.ClearTargets();
  EXPECT_EQ(p.TempTextureCount(), 0u);
}

TEST(EffectsProcessor, RunModesChooseThePassesAndTilesReadTheKeptTargets) {
  TIRVANE_REQUIRE_GL();
  FakeScene scene;
  std::vector<std::string> log;
  CEffectsProcessor p(nullptr);
  p.SetSize(32, 32);
  RegisterKeptTargetId(151);
  // geometry (every tile), bloom (whole image, makes 151), output (neither).
  p.AddPass(new Probe("geometry", true, false, &log));
  p.AddPass(new Probe("bloom", false, true, &log, 151));
  p.AddPass(new Probe("output", false, false, &log));
  p.AddPass(nullptr);
  EXPECT_EQ(p.Passes().size(), 3u);
  TirvaneEngineAPI::IShaderState state;
  state.SetViewport(0, 0, 32, 32);

  p.Run(scene, state);
  EXPECT_EQ(log, (std::vector<std::string>{"geometry:0", "bloom:0", "output:0*"}));
  log.clear();
  p.RunPrepass(scene, state);
  EXPECT_EQ(log, (std::vector<std::string>{"geometry:1", "bloom:1"}));
  EXPECT_TRUE(p.Targets().empty()) << "the prepass drops its targets after keeping them";
  SGTextureImage* kept = p.FindTarget(151);
  ASSERT_NE(kept, nullptr);
  log.clear();
  p.RunTile(scene, state);
  p.RunTile(scene, state);
  EXPECT_EQ(log, (std::vector<std::string>{"geometry:2*", "output:2*", "geometry:2*", "output:2*"}));
  EXPECT_EQ(p.FindTarget(151), kept) << "a tile reads the prepass result";
  p.EndTiled();
  EXPECT_EQ(p.FindTarget(151), nullptr);
  // A whole frame after a tiled image does not see the kept targets.
  p.RunPrepass(scene, state);
  log.clear();
  p.Run(scene, state);
  EXPECT_EQ(log, (std::vector<std::string>{"geometry:0", "bloom:0", "output:0*"}));
  p.Reset();
  EXPECT_EQ(p.FindTarget(151), nullptr);
  EXPECT_TRUE(p.Passes().empty());
}

TEST(EffectsProcessor, KeptIdsAreRegisteredOnce) {
  const size_t before = KeptTargetIds().size();
  RegisterKeptTargetId(9001);
  RegisterKeptTargetId(9001);
  EXPECT_EQ(KeptTargetIds().size(), before + 1);
  EXPECT_EQ(KeptTargetIds().back(), 9001);
}

TEST(EffectsProcessor, FloatValuesAreInsertedAsZeroOnFirstRead) {
  CEffectsProcessor p(nullptr);
  EXPECT_FALSE(p.HasFloatValue(1));
  EXPECT_EQ(p.GetFloatValue(1), 0.0f);
  p.GetFloatValue(2) = 0.5f;
  EXPECT_EQ(p.GetFloatValue(2), 0.5f);
  p.ClearValues();
  EXPECT_FALSE(p.HasFloatValue(2));
}

// The camera at (0, -10, 0) looking along +y, z up, square viewport.
TirvaneEngineAPI::IShaderState Camera() {
  TirvaneEngineAPI::IShaderState s;
  s.SetViewport(0, 0, 64, 64);
  s.m_SceneRadius = 5.0f;
  s.m_SceneCenter = VERTEX3D(0, 0, 0);
  s.SetCamera(VERTEX3D(0, -10, 0), VERTEX3D(0, 0, 0), VERTEX3D(0, 0, 1));
  return s;
}

TEST(EffectsProcessor, QuadRaysAreUnitViewRaysOrSliceCorners) {
  TirvaneEngineAPI::IShaderState s = Camera();
  const std::array<VERTEX3D, 4> rays = CEffectsProcessor::QuadRays(s, true);
  const float t = std::tan(0.5f * s.m_FieldOfView / 57.2957795f);
  const VERTEX3D expect[4] = {{-t, 1, -t}, {t, 1, -t}, {t, 1, t}, {-t, 1, t}};
  for (int i = 0; i < 4; ++i) {
    const VERTEX3D e = expect[i] * (1.0f / expect[i].length());
    EXPECT_NEAR(rays[i].x, e.x, 1e-4f) << i;
    EXPECT_NEAR(rays[i].y, e.y, 1e-4f) << i;
    EXPECT_NEAR(rays[i].z, e.z, 1e-4f) << i;
  }
  // Under a parallel projection without rays the corners lie in the eye
  // plane (slice distance 0).
  s.m_bOrtho = true;
  for (const VERTEX3D& c : CEffectsProcessor::QuadRays(s, false)) EXPECT_NEAR(c.y, -10.0f, 1e-4f);
  // With a fixed clip range the slice is the mean of 0.1 and the fixed far.
  s.m_bOrtho = false;
  s.m_bFixedClipRange = true;
  s.m_FixedFar = 40.1f;
  for (const VERTEX3D& c : CEffectsProcessor::QuadRays(s, false)) EXPECT_NEAR(c.y, -10.0f + 20.1f, 1e-3f);
  // A mirror reflects the rays and keeps them finite and of unit length.
  s.m_bFixedClipRange = false;
  s.SetMirror(VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0));
  const std::array<VERTEX3D, 4> mirrored = CEffectsProcessor::QuadRays(s, true);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(std::isfinite(mirrored[i].x) && std::isfinite(mirrored[i].y) && std::isfinite(mirrored[i].z)) << i;
    EXPECT_NEAR(mirrored[i].length(), 1.0f, 1e-4f) << i;
    EXPECT_NEAR(mirrored[i].y, -rays[i].y, 1e-4f) << i;
  }
}

}  // namespace
