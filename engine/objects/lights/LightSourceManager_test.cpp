// The bake-time light list: world-space clones, the selection modes, the
// sun, the sample count.

#include <gtest/gtest.h>

#include <omp.h>

#include "TestSupport.h"
#include "api/ILightSourceMan.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/lights/LightSourceManager.h"
#include "objects/lights/LightTestSupport.h"

namespace {

using namespace lights_test;

const PixelFloat kWhite(1, 1, 1, 1);
const VERTEX3D kUp(0, 0, 1);

ref_pointer<SGNode> Group(VERTEX3D at) {
  ref_pointer<SGNode> n = new SGNode();
  n->GetOrCreateTransform().makeTranslate(at);
  return n;
}

class LightListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = new SceneData(nullptr, nullptr);
    root = scene->GetRoot();
  }

  // A point light of range 10 at the origin of a group placed at `at`.
  ref_pointer<LightSource_Point> PointOn(SGNode* parent, VERTEX3D at, bool baked) {
    ref_pointer<SGNode> group = Group(at);
    parent->AddChild(group);
    ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), kWhite, 10, 0, 1, 1);
    light->m_bParticipateInBake = baked;
    group->Attatch(light.get(), scene.get());
    return light;
  }

  PixelFloat Sum(CLightSourceManager& lights, VERTEX3D p, bool area = true) {
    PixelFloat out(9, 9, 9, 9);
    VERTEX3D n = kUp;
    lights.CalculateLight(out, p, n, 1, area);
    return out;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene;
  SGNode* root = nullptr;
};

TEST_F(LightListTest, ClonesStandInTheWorldOncePerStaticPlacement) {
  ref_pointer<LightSource_Point> light = PointOn(root, VERTEX3D(10, 0, 0), true);
  // The same group shown a second time by a reference node at (-10, 0, 0).
  ref_pointer<SGNode> second = light->Parents().front()->CreateRefNode();
  second->GetOrCreateTransform().makeTranslate(-10, 0, 0);
  root->AddChild(second);
  scene->RebuildAttachmentIndex();
  // A light on a moving group, and a light with a track, are not baked.
  ref_pointer<LightSource_Point> moving = PointOn(root, VERTEX3D(0, 50, 0), true);
  moving->Parents().front()->GetOrCreateTrack(nullptr, nullptr, false)->AddTrackPoint(
      new ANITRACK::CAniTrackPoint(MATH_LIB::Matrixd(), VERTEX3D(), -1));
  PointOn(root, VERTEX3D(0, -50, 0), true)->GetOrCreateTrack(nullptr, nullptr, false);

  CLightSourceManager lights(scene.get(), 0);
  ASSERT_EQ(lights.GetLightCount(), 2u);
  EXPECT_EQ(lights.GetLight(0)->GetPos(), VERTEX3D(10, 0, 0));
  EXPECT_EQ(lights.GetLight(1)->GetPos(), VERTEX3D(-10, 0, 0));
  EXPECT_EQ(lights.GetLight(2), nullptr);
  EXPECT_EQ(light->GetPos(), VERTEX3D());  // the scene's light is left as it was
  EXPECT_NE(lights.GetLight(0), light.get());
  ExpectPixel(Sum(lights, VERTEX3D(10, 0, -5)), Grey(1.6667f), 1e-4f, "first placement");
  ExpectPixel(Sum(lights, VERTEX3D(-10, 0, -5)), Grey(1.6667f), 1e-4f, "second placement");
  ExpectPixel(Sum(lights, VERTEX3D(0, 50, -5)), Grey(0), 0, "moving group");
  ExpectPixel(Sum(lights, VERTEX3D(0, -50, -5)), Grey(0), 0, "light with a track");
}

TEST_F(LightListTest, ModesSelectTheLightsTheyName) {
  PointOn(root, VERTEX3D(0, 0, 0), true);    // takes part in baking: 1.6667 below
  PointOn(root, VERTEX3D(0, 0, 2.5f), false);  // does not: 1 / 0.3 x 0.25 below, at distance 7.5
  const VERTEX3D p(0, 0, -5);
  const float baked = 1.0f / 0.3f * 0.5f, live = 1.0f / 0.3f * 0.25f;
  for (auto [mode, expected] : {std::pair{0, baked + live}, {1, live}, {2, baked}}) {
    CLightSourceManager lights(scene.get(), mode);
    EXPECT_EQ(lights.GetMode(), mode);
    ExpectPixel(Sum(lights, p), Grey(expected), 1e-4f, "mode");
  }
  // Mode 2 with only a light that does not take part gives nothing.
  ref_pointer<SceneData> other = new SceneData(nullptr, nullptr);
  scene = other;
  root = other->GetRoot();
  PointOn(root, VERTEX3D(), false);
  CLightSourceManager only(other.get(), 2);
  ExpectPixel(Sum(only, p), Grey(0), 0, "mode 2, no baked light");
}

TEST_F(LightListTest, AreaLightsCountTheirSamplesAndJoinOnlyWhenAsked) {
  PointOn(root, VERTEX3D(), false);
  ref_pointer<LightSource_Area> area =
      new LightSource_Area(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, -1), kWhite, 1, 1, 1, 5, 1);
  root->Attatch(area.get(), scene.get());
  CLightSourceManager lights(scene.get(), 0);
  // The clone is updated with at least four divisions: 16 samples.
  EXPECT_EQ(lights.GetLightSampleCount(), 17u);
  EXPECT_TRUE(area->m_Samples.empty());
  const VERTEX3D p(0, 0, -5);
  const PixelFloat without = Sum(lights, p, false), with = Sum(lights, p, true);
  ExpectPixel(without, Grey(1.6667f), 1e-4f, "point light alone");
  EXPECT_GT(with.r, without.r);
}

TEST_F(LightListTest, TheNormalIsNormalisedAndANullEntryIsReportedOncePerEvaluation) {
  PointOn(root, VERTEX3D(), true);
  CLightSourceManager lights(scene.get(), 0);
  lights.AppendLight(nullptr);
  PixelFloat out;
  VERTEX3D n(0, 0, 3);
  testing::internal::CaptureStdout();
  lights.CalculateLight(out, VERTEX3D(0, 0, -5), n, 1, true);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "CLightSourceManager::CalculateLight: a local light source is no longer valid\n");
  EXPECT_EQ(n, kUp);
  ExpectPixel(out, Grey(1.6667f), 1e-4f, "the other light");
  EXPECT_EQ(lights.GetLightSampleCount(), 2u);
}

TEST_F(LightListTest, SunLightFacesShadowsAndArrivesFromBehind) {
  scene->GetRenderingParam().SunTime = 12;  // straight overhead: the light travels down
  scene->GetRenderingParam().SunLightColor = PixelFloat(1, 0.5f, 0.25f, 1);
  scene->GetRenderingParam().SunLightBright = 2;
  root->AddChild(Box(VERTEX3D(-1, -1, 4), VERTEX3D(1, 1, 6)).get());
  CLightSourceManager lights(scene.get(), 0);
  CSceneIntersecter* rays = lights.GetSceneIntersecter();
  PixelFloat out;
  lights.CalculateSunLight(out, VERTEX3D(3, 0, 0), kUp, rays);
  ExpectPixel(out, PixelFloat(2, 1, 0.5f, 2), 1e-4f, "open ground");
  lights.CalculateSunLight(out, VERTEX3D(0, 0, 0), kUp, rays);
  ExpectPixel(out, PixelFloat(), 0, "under the box");
  lights.CalculateSunLight(out, VERTEX3D(0, 0, 0), kUp, nullptr);
  ExpectPixel(out, PixelFloat(2, 1, 0.5f, 2), 1e-4f, "no shadow rays");
  lights.CalculateSunLight(out, VERTEX3D(3, 0, 0), VERTEX3D(0, 0, -1), rays);
  ExpectPixel(out, PixelFloat(0, 0, 0, 1), 0, "from behind");
  scene->GetRenderingParam().SunLightBright = 0;
  lights.CalculateSunLight(out, VERTEX3D(3, 0, 0), kUp, rays);
  ExpectPixel(out, PixelFloat(), 0, "no sun");
  scene->GetRenderingParam().SunLightBright = NAN;  // a damaged setting
  lights.CalculateSunLight(out, VERTEX3D(3, 0, 0), kUp, rays);
  ExpectPixel(out, PixelFloat(), 0, "sun not a number");
}

TEST_F(LightListTest, ManyThreadsEvaluateOneListWithShadows) {
  root->AddChild(Box(VERTEX3D(-1, -1, 4), VERTEX3D(1, 1, 6)).get());
  ref_pointer<LightSource_Point> light = PointOn(root, VERTEX3D(0, 0, 10), true);
  light->m_fRange = 30;
  CLightSourceManager lights(scene.get(), 2);
  const int n = 4000;
  std::vector<float> got(n);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n; ++i) {
    PixelFloat out;
    VERTEX3D normal = kUp;
    lights.CalculateLight(out, VERTEX3D((i % 2) ? 0.0f : 4.0f, 0, 0), normal, 1, true);
    got[i] = out.r;
  }
  PixelFloat open;
  VERTEX3D normal = kUp;
  lights.CalculateLight(open, VERTEX3D(4, 0, 0), normal, 1, true);
  EXPECT_GT(open.r, 0.0f);
  for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], (i % 2) ? 0.0f : open.r) << i;
}

TEST_F(LightListTest, EditsReachTheManagerTheIndexAndTheBakeClones) {
  ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), kWhite, 10, 0, 1, 1);
  ref_pointer<SGNode> group = Group(VERTEX3D());
  scene->AddChildNode(root, group.get());
  light->CreateOpera(*scene)->OnAdd(group.get());
  auto clonePositions = [this] {
    std::vector<VERTEX3D> out;
    CLightSourceManager lights(scene.get(), 0);
    for (size_t i = 0; i < lights.GetLightCount(); ++i) out.push_back(lights.GetLight(i)->GetPos());
    return out;
  };
  EXPECT_EQ(clonePositions(), std::vector<VERTEX3D>{VERTEX3D()});
  // Moving the node moves the light's placement.
  group->GetOrCreateTransform().makeTranslate(5, 0, 0);
  EXPECT_EQ(clonePositions(), std::vector<VERTEX3D>{VERTEX3D(5, 0, 0)});
  // Deleting the node takes the placement away; once the node is gone the
  // light, which its manager still lists, no longer names it as a parent.
  scene->DeleteNode(group.get());
  EXPECT_TRUE(clonePositions().empty());
  EXPECT_EQ(light->Parents().size(), 1u);  // the node lives on (an undo could put it back)
  group = nullptr;
  EXPECT_TRUE(light->Parents().empty());
  EXPECT_EQ(scene->GetLightSourceMan()->GetLightCount(), 1);
  EXPECT_EQ(scene->SaveFile(testing_support::MakeTempSubdir("edited") + "edited.kqv", nullptr), 0);
  // Clearing the scene empties the manager.
  scene->ClearScene();
  EXPECT_EQ(scene->GetLightSourceMan()->GetLightCount(), 0);
  EXPECT_TRUE(clonePositions().empty());
}

TEST(LightList, AListWithoutSceneIsEmpty) {
  CLightSourceManager lights(nullptr, 0);
  EXPECT_EQ(lights.GetLightCount(), 0u);
  PixelFloat out(1, 1, 1, 1);
  VERTEX3D n = kUp;
  lights.CalculateLight(out, VERTEX3D(), n, 1, true);
  EXPECT_EQ(out, PixelFloat());
  lights.CalculateSunLight(out, VERTEX3D(), n, nullptr);
  EXPECT_EQ(out, PixelFloat());
}

}  // namespace
