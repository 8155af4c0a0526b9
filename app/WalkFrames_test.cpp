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
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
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
#include "render/GLContext.h"
#include "testing/GlTestContext.h"
#include "testing/RgbaTarget.h"
#include "testing/TestSupport.h"
#include "viewer/SceneViewer.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;

using Picture = std::vector<uint8_t>;  // RGBA rows

Picture DrawFrame(CSceneViewer& viewer, bool fast) {
  viewer.UpdateFrame(kWidth, kHeight, false);
  testing_support::RgbaTarget target(kWidth, kHeight);
  return target.Draw([&] { viewer.Render(fast); });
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

// The pixels of the sample's house: all that is neither sky (blue before
// all else) nor ground (green before all else, in shadow too).
std::vector<bool> HouseMask(const Picture& rgba) {
  std::vector<bool> mask(rgba.size() / 4, false);
  for (size_t i = 0; i < mask.size(); ++i) {
    const int r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2];
    const bool sky = b > r + 10 && b >= g;
    const bool ground = g > r + 10 && g > b;
    mask[i] = !sky && !ground;
  }
  return mask;
}

struct Outline {
  size_t pixels = 0;
  int left = kWidth, right = -1, bottom = kHeight, top = -1;
};

Outline OutlineOf(const std::vector<bool>& mask) {
  Outline o;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!mask[static_cast<size_t>(y) * kWidth + x]) continue;
      ++o.pixels;
      o.left = std::min(o.left, x);
      o.right = std::max(o.right, x);
      o.bottom = std::min(o.bottom, y);
      o.top = std::max(o.top, y);
    }
  }
  return o;
}

// The engine of the program with an off-screen viewer on the sample at its
// start view.
class SampleView {
 public:
  SampleView() : m_Memory(testing_support::MakeTempSubdir("pages")) {
    CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
    parts.makeMemManager = false;
    parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
    parts.factories.createXContext = [](TirvaneEngineAPI::iTirvaneEngine&) { return std::make_unique<CGLContext>(); };
    root = std::make_unique<CTirvaneEngine>(nullptr, parts);
    viewer = new CSceneViewer(root.get());
    if (viewer->BindOffscreen() != S_OK) return;
    scene = root->CreateScene(nullptr);
    bool noView = false;
    if (scene->LoadFile(TIRVANE_SAMPLE_SCENE, &noView) < 0) return;
    viewer->SetScene(scene.get());
    viewer->ResetView(noView);
    loaded = true;
  }
  ~SampleView() {
    scene = nullptr;
    viewer = nullptr;
    root.reset();
    testing_support::GlTestContext restore;
  }
  SampleView(const SampleView&) = delete;
  SampleView& operator=(const SampleView&) = delete;

  std::unique_ptr<CTirvaneEngine> root;
  ref_pointer<CSceneViewer> viewer;
  ref_pointer<TirvaneEngineAPI::IScene> scene;
  bool loaded = false;

 private:
  CMemManager m_Memory;
};

// The fast frame draws the geometry where the full frame draws it: before
// any bake, from the start view, the house's outline in the two frames is
// the same (the fast frame only leaves out shadows and screen effects).
TEST(WalkFramesTest, BeforeABakeTheFastFrameDrawsTheHouseWhereTheFullFrameDoes) {
  SampleView sample;
  ASSERT_TRUE(sample.loaded);
  // Fast frames straight after the load, before any full frame, and after one.
  const Picture fastFirst = DrawFrame(*sample.viewer, true);
  const Picture full = DrawFrame(*sample.viewer, false);
  const Picture fast = DrawFrame(*sample.viewer, true);
  const std::string dir = testing_support::MakeTempSubdir("walk-outline");
  WritePicture(fastFirst, dir + "fast-first.ppm");
  WritePicture(full, dir + "full.ppm");
  WritePicture(fast, dir + "fast.ppm");
  const std::vector<bool> fullMask = HouseMask(full);
  const Outline fullOutline = OutlineOf(fullMask);
  ASSERT_GT(fullOutline.pixels, static_cast<size_t>(kWidth * kHeight / 20)) << "no house in " << dir;
  for (const auto& [name, picture] : {std::pair{"first fast frame", &fastFirst}, std::pair{"fast frame", &fast}}) {
    const std::vector<bool> mask = HouseMask(*picture);
    const Outline outline = OutlineOf(mask);
    size_t disagree = 0;
    for (size_t i = 0; i < mask.size(); ++i) disagree += mask[i] != fullMask[i] ? 1 : 0;
    std::printf("%s: house %zu pixels (full frame %zu), %zu disagree; box x %d..%d y %d..%d (full %d..%d, %d..%d)\n",
                name, outline.pixels, fullOutline.pixels, disagree, outline.left, outline.right, outline.bottom,
                outline.top, fullOutline.left, fullOutline.right, fullOutline.bottom, fullOutline.top);
    // The full frame's shadow along the walls' foot and its light markers
    // account for a few pixels: a moved or scaled house for far more.
    EXPECT_LE(disagree, fullOutline.pixels / 20) << name << ", pictures in " << dir;
    EXPECT_LE(std::abs(outline.left - fullOutline.left), 2) << name;
    EXPECT_LE(std::abs(outline.right - fullOutline.right), 2) << name;
    EXPECT_LE(std::abs(outline.bottom - fullOutline.bottom), 2) << name;
    EXPECT_LE(std::abs(outline.top - fullOutline.top), 2) << name;
  }
}

TEST(WalkFramesTest, AfterABakeTheFastFrameShowsTheBakedLightLikeTheFullFrame) {
  SampleView sample;
  ASSERT_TRUE(sample.loaded);
  CSceneViewer* viewer = sample.viewer.get();
  TirvaneEngineAPI::IScene* scene = sample.scene.get();
  // A walk starts from a full frame: its output's exposure is the fast
  // frame's.
  DrawFrame(*viewer, false);
  const Picture fastBefore = DrawFrame(*viewer, true);
  const Picture fullBefore = DrawFrame(*viewer, false);
  // The same fast frame again: what the frames repeat to (nothing).
  const double repeat = MeanDifference(fastBefore, DrawFrame(*viewer, true));
  // The sample's lamps stand inside the house; a lamp before the front
  // wall gives the bake light that the start view sees.
  const SGBoundingBox box = scene->GetBoundBox();
  const VERTEX3D lo = box.Min(), hi = box.Max();
  const float reach = std::max(hi.x - lo.x, hi.y - lo.y);
  auto* lamp = new LightSource_Point(VERTEX3D(0.5f * (lo.x + hi.x), lo.y - 0.15f * (hi.y - lo.y), 0.5f * (lo.z + hi.z)),
                                     PixelFloat{1.0f, 0.9f, 0.8f, 1.0f}, reach, 1.0f / reach, 0.0f, 1.0f);
  lamp->m_bParticipateInBake = true;
  ref_pointer<Attatchment> light = lamp;
  scene->GetRoot()->Attatch(light, scene);
  scene->GetLightSourceMan()->Add(light);  // a bake counts the listed lights
  scene->Notify(SceneChange::kLightAdded);
  Bake(*sample.root, *scene);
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
  const double unbakedToFull = MeanDifference(fastBefore, full);
  std::printf("mean differences (0..255): fast-full %.1f after the bake (%.1f before); from the unbaked fast frame "
              "the baked fast frame %.1f, the baked full frame %.1f; the bake changed the full frame by %.1f; a "
              "repeated frame %.1f (pictures in %s)\n",
              fastToFull, MeanDifference(fastBefore, fullBefore), bakeInFast, unbakedToFull, bakeInFull, repeat,
              dir.c_str());
  EXPECT_EQ(repeat, 0.0);
  // The fast frame has no shadows, no screen-space effects and a sky
  // without the sun's glow: at most 12 of 255 on average (8.9 on llvmpipe).
  EXPECT_GE(fastToFull, 0.0);
  EXPECT_LE(fastToFull, 12.0);
  // Both baked frames differ clearly from the unbaked fast frame (4.4 and
  // 11.2 on llvmpipe), and the bake brings the fast frame nearer the full one.
  EXPECT_GT(bakeInFast, 2.0);
  EXPECT_GT(unbakedToFull, 2.0);
  EXPECT_LT(fastToFull, unbakedToFull);
  EXPECT_GT(bakeInFull, 1.0);
  EXPECT_GT(bakeInFast, 0.5 * bakeInFull);
}

}  // namespace
