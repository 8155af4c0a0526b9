// The frames a walk through the sample shows, drawn off-screen by the engine
// this program runs: the fast frame (the one drawn while the camera moves on
// a slow driver) looks like the full frame without its shadows and
// screen-space effects, and a bake changes it as it changes the full frame:
// the fast frame shows what was baked.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/EngineRoot.h"
#include "api/IBakeEngine.h"
#include "api/ILightSourceMan.h"
#include "api/IScene.h"
#include "bake/BakingProfile.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/MemManager.h"
#include "objects/lights/LightSources.h"
#include "scenegraph/nodes/SGNode.h"
#include "render/FrameBufferObject.h"
#include "render/GLContext.h"
#include "testing/GlTestContext.h"
#include "testing/TestSupport.h"
#include "viewer/SceneViewer.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;

using Picture = std::vector<uint8_t>;  // RGBA rows

Picture DrawFrame(CSceneViewer& viewer, bool fast) {
  viewer.UpdateFrame(kWidth, kHeight, false);
  CRenderTarget target(kWidth, kHeight);
  ref_pointer<SGTextureImage> colour =
      CreateFrameBufferTexture(RenderTargetFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, kWidth, kHeight);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
  target.SetDepthBuffer(new CDepthBuffer(false));
  CFrameBufferObject fbo;
  Picture rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  if (!fbo.Begin(target)) return {};
  viewer.Render(fast);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  fbo.End();
  return rgba;
}

// The picture as a PPM file (rows from the top), for a look at a failure.
void WritePicture(const Picture& rgba, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) out.write(reinterpret_cast<const char*>(&rgba[(y * kWidth + x) * 4]), 3);
  }
}

// Mean absolute difference over the colour channels, 0..255.
double MeanDifference(const Picture& a, const Picture& b) {
  if (a.size() != b.size() || a.empty()) return -1.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) sum += std::fabs(static_cast<double>(a[i + c]) - b[i + c]);
  }
  return sum / (3.0 * static_cast<double>(a.size() / 4));
}

void Bake(TirvaneEngineAPI::iTirvaneEngine& root, TirvaneEngineAPI::IScene& scene) {
  ref_pointer<TirvaneEngineAPI::IBakeEngine> bake = root.CreateBakeEngine(&scene, nullptr);
  ASSERT_NE(bake, nullptr);
  // "Exterior(Bright)" at "Low": direct light with filtered edges and
  // ambient occlusion.
  ref_pointer<TirvaneEngineAPI::IBakingProfile> input = bake->CreateProfile();
  input->SetProfie(1, 0, 1);
  ASSERT_GE(bake->BuildInput(input.get(), &root), 0);
  BakingParam& param = scene.GetBakingParam();
  param.OutputMask = static_cast<uint32_t>(input->ChooseLightMapFormat(&scene));
  input->EstimateBakingParam(param, scene.GetBoundBox());
  ASSERT_GE(bake->RunInputStages(input.get()), 0);
  ref_pointer<TirvaneEngineAPI::IBakingProfile> run = bake->CreateProfile();
  run->SetProfie(1, 0, 1);
  ASSERT_GE(bake->Start(run.get(), TirvaneEngineAPI::kBakeDirectLight | TirvaneEngineAPI::kBakeEdgeFilter |
                                       TirvaneEngineAPI::kBakeAmbientOcclusion),
            0);
  for (int slice = 0; bake->Running() && slice < 100000; ++slice) bake->Generate(0.5f);
  ASSERT_FALSE(bake->Running());
}

TEST(WalkFramesTest, AfterABakeTheFastFrameShowsTheBakedLightLikeTheFullFrame) {
  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
  parts.makeMemManager = false;
  parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
  parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
  auto root = std::make_unique<CTirvaneEngine>(nullptr, parts);
  {
    ref_pointer<CSceneViewer> viewer = new CSceneViewer(root.get());
    ASSERT_EQ(viewer->BindOffscreen(), S_OK);
    ref_pointer<TirvaneEngineAPI::IScene> scene = root->CreateScene(nullptr);
    bool noView = false;
    ASSERT_GE(scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView), 0);
    viewer->SetScene(scene.get());
    viewer->ResetView(noView);
    // A walk starts from a full frame: its output's exposure is the fast
    // frame's.
    DrawFrame(*viewer, false);
    const Picture fastBefore = DrawFrame(*viewer, true);
    const Picture fullBefore = DrawFrame(*viewer, false);
    // The sample's lamps stand inside the house; a lamp before the front
    // wall gives the bake light that the start view sees.
    const SGBoundingBox box = scene->GetBoundBox();
    const VERTEX3D lo = box.Min(), hi = box.Max();
    const float reach = std::max(hi.x - lo.x, hi.y - lo.y);
    auto* lamp = new LightSource_Point(VERTEX3D(0.5f * (lo.x + hi.x), lo.y - 0.15f * (hi.y - lo.y), 0.5f * (lo.z + hi.z)),
                                       PixelFloat{1.0f, 0.9f, 0.8f, 1.0f}, reach, 1.0f / reach, 0.0f, 1.0f);
    lamp->m_bParticipateInBake = true;
    ref_pointer<Attatchment> light = lamp;
    scene->GetRoot()->Attatch(light, scene.get());
    scene->GetLightSourceMan()->Add(light);  // a bake counts the listed lights
    scene->Notify(SceneChange::kLightAdded);
    Bake(*root, *scene);
    viewer->MakeCurrent();
    const Picture fast = DrawFrame(*viewer, true);
    const Picture full = DrawFrame(*viewer, false);
    const std::string dir = testing_support::MakeTempSubdir("walk-frames");
    WritePicture(fastBefore, dir + "fast-before.ppm");
    WritePicture(fullBefore, dir + "full-before.ppm");
    WritePicture(fast, dir + "fast-after.ppm");
    WritePicture(full, dir + "full-after.ppm");
    const double fastToFull = MeanDifference(fast, full);
    const double bakeInFast = MeanDifference(fastBefore, fast);
    const double bakeInFull = MeanDifference(fullBefore, full);
    std::printf("mean differences (0..255): fast-full %.1f after the bake (%.1f before); the bake changed the "
                "fast frame by %.1f, the full frame by %.1f (pictures in %s)\n",
                fastToFull, MeanDifference(fastBefore, fullBefore), bakeInFast, bakeInFull, dir.c_str());
    // The fast frame has no shadows, no screen-space effects and a sky
    // without the sun's glow: at most 12 of 255 on average (8.7 on llvmpipe).
    EXPECT_GE(fastToFull, 0.0);
    EXPECT_LE(fastToFull, 12.0);
    EXPECT_GT(bakeInFull, 1.0);
    EXPECT_GT(bakeInFast, 0.5 * bakeInFull);
  }
  root.reset();
  testing_support::GlTestContext restore;
}

}  // namespace
