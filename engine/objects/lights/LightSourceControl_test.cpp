// The scene's light manager and the light handle: counts, collecting, the
// IES cube-map cache, handles of the editing node, picking, directions.

#include <gtest/gtest.h>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "api/IOperaEngine.h"
#include "bake/BakeParts.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/MemManager.h"
#include "objects/ObjectsTestSupport.h"
#include "objects/lights/LightSourceControl.h"
#include "objects/lights/LightTestSupport.h"
#include "objects/lights/OperateableLightSource.h"
#include "testing/OperaEngineStub.h"

namespace {

using namespace lights_test;
using TirvaneEngineAPI::OperateableObject;

class EditingEngine : public testing_support::OperaEngineStub {
 public:
  SGNode* GetEdittingNode() override { return editing; }
  SGNode* editing = nullptr;
};

// Observes the change words a scene sends.
class Notices : public CObserver {
 public:
  void OnChange(DWORD flags) override { words.push_back(flags); }
  std::vector<DWORD> words;
};

class LightControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = new SceneData(nullptr, nullptr);
    lights = dynamic_cast<CLightSourceControl*>(scene->GetLightSourceMan());
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(scene->GetObjectManager(ATT_LIGHT).get(), lights);
  }

  ref_pointer<SGNode> Child(VERTEX3D at = VERTEX3D()) {
    ref_pointer<SGNode> n = new SGNode();
    if (at != VERTEX3D()) n->GetOrCreateTransform().makeTranslate(at);
    scene->GetRoot()->AddChild(n);
    return n;
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene;
  CLightSourceControl* lights = nullptr;
};

TEST_F(LightControlTest, CountsIndicesAndTheEnabledCount) {
  for (bool baked : {true, false, true}) {
    ref_pointer<LightSource_Point> l = new LightSource_Point();
    l->m_bParticipateInBake = baked;
    lights->Add(l.get());
  }
  EXPECT_EQ(lights->GetLightCount(), 3);
  EXPECT_EQ(lights->GetEnabledLightCount(), 2u);
  EXPECT_NE(lights->GetLight(0), nullptr);
  EXPECT_NE(lights->GetLight(2), nullptr);
  EXPECT_EQ(lights->GetLight(3), nullptr);
  EXPECT_EQ(lights->GetLight(-1), nullptr);
  lights->GetLight(1)->m_bParticipateInBake = true;
  EXPECT_EQ(lights->GetEnabledLightCount(), 3u);
  // The bake counts the same lights.
  EXPECT_EQ(RavelPipeline::CountEnabledLights(scene.get()), 3);
}

TEST_F(LightControlTest, CollectingListsEveryPlacedLightOnceAndFindsIesLights) {
  ref_pointer<SGNode> group = Child();
  ref_pointer<SGNode> shown = group->CreateRefNode();
  scene->GetRoot()->AddChild(shown);
  ref_pointer<LightSource_Point> point = new LightSource_Point();
  group->Attatch(point.get(), scene.get());
  lights->Add(point.get());
  EXPECT_FALSE(lights->HasIESLight());
  // Placed on the node but never added to the manager.
  ref_pointer<LightSource_IES> ies = new LightSource_IES();
  group->Attatch(ies.get(), scene.get());
  ref_pointer<objects_test::TestAttachment> other = new objects_test::TestAttachment(ATT_LIGHT);
  group->Attatch(other.get(), scene.get());
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 6u);  // three lights, two paths each
  EXPECT_TRUE(lights->HasIESLight());
  ASSERT_EQ(lights->GetLightCount(), 2);  // not the attachment that is no light
  EXPECT_EQ(lights->GetLight(0), point.get());
  EXPECT_EQ(lights->GetLight(1), ies.get());
  lights->CollectLights();
  EXPECT_EQ(lights->GetLightCount(), 2);
}

TEST_F(LightControlTest, IesLightsOfOneFileShareOneCubeMap) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<IesLuminaire> a = Downlight("lamps/one.ies"), b = Downlight("lamps/one.ies");
  ref_pointer<IesLuminaire> c = Downlight("lamps/two.ies");
  ref_pointer<CCubeMap> first = lights->GetOrCreateIesCubeMap(a.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lights->GetOrCreateIesCubeMap(b.get()), first);
  EXPECT_NE(lights->GetOrCreateIesCubeMap(c.get()), first);
  EXPECT_EQ(lights->GetOrCreateIesCubeMap(nullptr), nullptr);
  // An empty distribution gives none and is asked again next time.
  ref_pointer<IesLuminaire> empty = new IesLuminaire();
  EXPECT_EQ(lights->GetOrCreateIesCubeMap(empty.get()), nullptr);
  empty->SetStoredDistribution("", {0.0f, 180.0f}, 2, {0.0f}, 1, 1.0f, {{1.0f, 1.0f}});
  EXPECT_NE(lights->GetOrCreateIesCubeMap(empty.get()), nullptr);
}

TEST_F(LightControlTest, HandlesOfTheEditingNodeAndTheLightsBehindHandles) {
  ref_pointer<SGNode> group = Child();
  ref_pointer<LightSource_Spot> spot = new LightSource_Spot();
  ref_pointer<LightSource_Area> area = new LightSource_Area();
  group->Attatch(spot.get(), scene.get());
  group->Attatch(area.get(), scene.get());
  EditingEngine engine;
  std::vector<ref_pointer<OperateableObject>> handles;
  lights->GetNodeLightOperas(handles, &engine);
  EXPECT_TRUE(handles.empty());
  EXPECT_TRUE(lights->GetNodeLightOperas(handles, nullptr).empty());
  engine.editing = group.get();
  lights->GetNodeLightOperas(handles, &engine);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(lights->OperaToLightSource(handles[0].get()), spot.get());
  EXPECT_EQ(lights->OperaToLightSource(handles[1].get()), area.get());
  EXPECT_EQ(lights->OperaToLightSource(nullptr), nullptr);
  ref_pointer<objects_test::TestAttachment> spotOfHotSpot = new objects_test::TestAttachment(ATT_HOT_SPOT);
  ref_pointer<OperateableObject> hotSpot = spotOfHotSpot->CreateOpera(*scene);
  ASSERT_NE(hotSpot, nullptr);
  EXPECT_EQ(lights->OperaToLightSource(hotSpot.get()), nullptr);
}

TEST_F(LightControlTest, PickingCrossesTheHandleBoxesInTheNodesFrame) {
  ref_pointer<SGNode> group = Child(VERTEX3D(100, 0, 0));
  ref_pointer<LightSource_Point> near = new LightSource_Point(VERTEX3D(0, 0, 0), PixelFloat(), 10, 0, 1, 1);
  ref_pointer<LightSource_Point> far = new LightSource_Point(VERTEX3D(0, 20, 0), PixelFloat(), 10, 0, 1, 1);
  group->Attatch(near.get(), scene.get());
  group->Attatch(far.get(), scene.get());
  scene->GetRenderingParam().CameraEye = VERTEX3D(100, -1000, 0);
  auto pick = [&](VERTEX3D start, VERTEX3D end, SGNode* node) {
    std::vector<SGNode*> path{scene->GetRoot(), group.get()};
    ref_pointer<Local_LightSource> hit = lights->PickNodeLight(start, end, node, path);
    EXPECT_TRUE(path.empty());
    return hit;
  };
  EXPECT_EQ(pick(VERTEX3D(100, -50, 0), VERTEX3D(100, 50, 0), group.get()), near.get());  // the first in order
  EXPECT_EQ(pick(VERTEX3D(90, 20, 0), VERTEX3D(110, 20, 0), group.get()), far.get());
  EXPECT_EQ(pick(VERTEX3D(-10, 0, 0), VERTEX3D(10, 0, 0), group.get()), nullptr);  // the lights' place in the node
  EXPECT_EQ(pick(VERTEX3D(100, -50, 0), VERTEX3D(100, 50, 0), nullptr), nullptr);
  EXPECT_EQ(lights->PickLight(10, 10, nullptr), nullptr);
}

TEST_F(LightControlTest, DirectionsAreNormalisedWhereTheyHaveALength) {
  ref_pointer<LightSource_Spot> spot = new LightSource_Spot();
  spot->m_Direction = VERTEX3D(0, 3, 4);
  ref_pointer<LightSource_Directional> still = new LightSource_Directional();
  ref_pointer<LightSource_Point> point = new LightSource_Point();
  for (Local_LightSource* l : {static_cast<Local_LightSource*>(spot.get()), static_cast<Local_LightSource*>(still.get()),
                               static_cast<Local_LightSource*>(point.get())})
    lights->Add(l);
  lights->NormalizeDirections();
  EXPECT_NEAR(spot->m_Direction.y, 0.6f, 1e-6f);
  EXPECT_NEAR(spot->m_Direction.z, 0.8f, 1e-6f);
  EXPECT_EQ(still->m_Direction, VERTEX3D());
}

TEST_F(LightControlTest, TheHandleAddsCopiesAndRemovesLightsThroughTheManager) {
  Notices notices;
  scene->AddObserver(&notices);
  ref_pointer<SGNode> a = Child(), b = Child();
  ref_pointer<LightSource_Point> light = new LightSource_Point(VERTEX3D(), PixelFloat(), 50, 0, 1, 1);
  OperaStateMachine::OperateableLightSource handle(light.get(), scene.get());
  handle.OnAdd(a.get());
  handle.OnAdd(b.get());
  EXPECT_EQ(lights->GetLightCount(), 1);
  EXPECT_EQ(light->Parents().size(), 2u);
  EXPECT_EQ(notices.words.front(), SceneChange::kLightAdded);

  // Range against a tenth of the scene radius, and back.
  const float tenth = 0.1f * scene->GetRadius();
  EXPECT_NEAR(handle.GetScale().x, 50 / tenth, 1e-4f);
  handle.Scale(VERTEX3D(5, 5, 5));
  EXPECT_NEAR(light->m_fRange, 5 * tenth, 1e-4f);
  EXPECT_NEAR(handle.GetRaduis(), light->m_fRange, 0);

  ref_pointer<OperateableObject> copy = handle.Clone(a.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(lights->GetLightCount(), 2);
  EXPECT_EQ(notices.words.back(), SceneChange::kLights);
  OperaStateMachine::OperateableLightSource sceneless(light.get(), nullptr);
  EXPECT_EQ(sceneless.Clone(a.get()), nullptr);
  EXPECT_EQ(lights->GetLightCount(), 2);

  // Still on b: the light stays listed; off every node it leaves.
  handle.OnDelete(a.get());
  EXPECT_EQ(lights->GetLightCount(), 2);
  handle.OnDelete(b.get());
  EXPECT_EQ(lights->GetLightCount(), 1);
  EXPECT_EQ(lights->GetLight(0), lights->OperaToLightSource(copy.get()));
  scene->RemoveObserver(&notices);
}

}  // namespace
