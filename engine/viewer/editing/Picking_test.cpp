// What the scene picks for the editing tools under a window point: the
// registered pickers' objects first while helpers are shown, then the
// child of the editing group, or the instance in direct-select mode.

#include <gtest/gtest.h>

#include "api/SceneViewerStub.h"
#include "objects/AttachmentOpera.h"
#include "objects/lights/LightSourceControl.h"
#include "objects/lights/LightSources.h"
#include "viewer/editing/EditingTestSupport.h"

namespace {

using namespace editing_test;

// A viewer whose pick ray is fixed: straight down through (0.5, 0.5).
class RayViewer : public SceneViewerStub {
 public:
  explicit RayViewer(TirvaneEngineAPI::IScene* scene) : m_pScene(scene) {}
  void GetPickRay(int, int, VERTEX3D* from, VERTEX3D* to) override {
    *from = VERTEX3D(0.5f, 0.5f, 100.0f);
    *to = VERTEX3D(0.5f, 0.5f, -100.0f);
  }
  IScene* GetScene() override { return m_pScene; }
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return engine.get(); }

  TirvaneEngineAPI::IScene* m_pScene;
  ref_pointer<CSelectionSet> selection{new CSelectionSet(*this)};
  ref_pointer<OperaStateMachine::COperationEngine> engine{
      new OperaStateMachine::COperationEngine(*this, *selection)};
};

class PickingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    light = new LightSource_Point(VERTEX3D(0.5f, 0.5f, 5.0f), PixelFloat(1, 1, 1, 1), 3, 0, 1, 1);
    s.scene->GetRoot()->Attatch(light.get(), s.scene.get());
    ray->engine->RegisterPicker(new CAttatchmentPicker(ATT_LIGHT));
  }
  ref_pointer<OperateableObject> Pick() {
    return s.scene->PickOperateableAt(10, 10, ray.get(), true, ray->engine->GetEdittingPath());
  }
  SGNode* PickedNode() {
    ref_pointer<OperateableObject> picked = Pick();
    auto* node = dynamic_cast<OperaStateMachine::OperatableSGNode*>(picked.get());
    return node ? node->GetNode() : nullptr;
  }

  EditingScene s{{"A"}};
  ref_pointer<LightSource_Point> light;
  ref_pointer<RayViewer> ray{new RayViewer(s.scene.get())};
};

TEST_F(PickingTest, TheLightAboveTheBoxIsPickedWhileHelpersAreShownTheBoxOtherwise) {
  ref_pointer<OperateableObject> picked = Pick();
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->GetAttatchment(), light.get());
  // Without helpers the node whose light box the ray crosses (the root,
  // the group itself) comes before the geometry; without the light, the
  // box.
  s.scene->GetRenderingParam().EditMode = 0;
  EXPECT_EQ(PickedNode(), s.scene->GetRoot());
  s.scene->GetRoot()->Detatch(light.get(), s.scene.get());
  EXPECT_EQ(PickedNode(), s.Find("A"));
  // With the pick-off switch nothing but helpers is picked.
  s.scene->GetRenderingParam().PickOff = 1;
  EXPECT_EQ(Pick(), nullptr);
}

TEST_F(PickingTest, DirectSelectPicksTheInstanceAndALockedBoxIsPassedOver) {
  s.scene->GetRoot()->Detatch(light.get(), s.scene.get());
  s.scene->GetRenderingParam().EditMode = 0;
  s.scene->GetRenderingParam().DirectSelect = 1;
  ref_pointer<OperateableObject> picked = Pick();
  auto* direct = dynamic_cast<OperaStateMachine::OperatableSGDirSelRenInc*>(picked.get());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(static_cast<SGNode*>(direct->GetInstance()->GetRenderable()), s.Find("A"));
  // Locked: the ray goes on to the ground plane at the top level.
  s.scene->GetRenderingParam().DirectSelect = 0;
  s.Find("A")->SetFlag(NodeFlag::kLocked, true);
  SGNode* below = PickedNode();
  EXPECT_NE(below, s.Find("A"));
  EXPECT_TRUE(below == nullptr || s.scene->IsGround(below));
}

TEST_F(PickingTest, TheLightManagerPicksTheLightOfTheEditingGroupOnScreen) {
  auto* lights = dynamic_cast<CLightSourceControl*>(s.scene->GetLightSourceMan());
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->PickLight(10, 10, ray.get()), light.get());
  EXPECT_EQ(lights->PickLight(10, 10, nullptr), nullptr);
}

}  // namespace
