// Probe editing handles: sizes and directions as the handles report them,
// adding, deleting from one of two nodes, copying with the detail level,
// the handles of the editing node in its order, picking through the node's
// frame and the scene's helper pick, and the info switch.
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "api/SceneViewerStub.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/probe/ProbeEditing.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGNode.h"
#include "testing/OperaEngineStub.h"

namespace {

class EditingEngine : public testing_support::OperaEngineStub {
 public:
  SGNode* GetEdittingNode() override { return path.empty() ? nullptr : path.back(); }
  std::vector<SGNode*> GetEdittingPath() override { return path; }
  std::vector<SGNode*> path;
};

class RayViewer : public SceneViewerStub {
 public:
  void GetPickRay(int, int, VERTEX3D* from, VERTEX3D* to) override {
    *from = rayFrom;
    *to = rayTo;
  }
  IScene* GetScene() override { return scene; }
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return &engine; }
  IScene* scene = nullptr;
  EditingEngine engine;
  VERTEX3D rayFrom, rayTo;
};

class ProbeEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene->RegisterBuiltInObservers();  // as the engine's scenes have them
    room = new SGNode();
    room->GetOrCreateTransform().makeTranslate(100, 0, 0);
    scene->GetRoot()->AddChild(room);
  }
  ReflectProbeManager& Probes() { return *scene->GetProbeManager(); }
  template <class Handle, class Probe>
  ref_pointer<Handle> HandleOf(Probe* probe) {
    ref_pointer<TirvaneEngineAPI::OperateableObject> handle = probe->CreateOpera(*scene);
    return dynamic_cast<Handle*>(handle.get());
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<SGNode> room;
};

TEST_F(ProbeEditingTest, HandlesReportSizesAndDirectionsAsTheProbesHoldThem) {
  ref_pointer<EnvReflectProbe> env = new EnvReflectProbe(1.0f);
  auto envHandle = HandleOf<OperateableEnvProbe>(env.get());
  ASSERT_TRUE(envHandle);
  EXPECT_NEAR(envHandle->GetRaduis(), 2.0f * std::sqrt(3.0f), 1e-5f);
  EXPECT_FLOAT_EQ(envHandle->GetZDeltaWhenPutToScene(), 1.0f) << "half the box height: the radius";
  EXPECT_FALSE(envHandle->bAutoDirectionWhenHit());
  envHandle->SetDirection(VERTEX3D(1, 0, 0));
  EXPECT_EQ(envHandle->GetDirection(), VERTEX3D(0, 0, 1));

  ref_pointer<PlaneReflectProbe> plane = new PlaneReflectProbe(2.0f);
  auto planeHandle = HandleOf<OperateablePlaneProbe>(plane.get());
  ASSERT_TRUE(planeHandle);
  EXPECT_TRUE(planeHandle->bAutoDirectionWhenHit());
  EXPECT_FLOAT_EQ(planeHandle->GetZDeltaWhenPutToScene(), 0.0f);
  planeHandle->SetPostion(VERTEX3D(0, 0, 3));
  planeHandle->SetDirection(VERTEX3D(0, 0, 2));
  EXPECT_EQ(planeHandle->GetDirection(), VERTEX3D(0, 0, 2)) << "stored as given";
  EXPECT_FLOAT_EQ(plane->m_Plane.d, -6.0f);
  planeHandle->SetPostion(VERTEX3D(0, 0, 1));
  EXPECT_EQ(planeHandle->GetDirection(), VERTEX3D(0, 0, 1)) << "a move normalises it";
  EXPECT_FLOAT_EQ(plane->m_Plane.d, -1.0f);
  planeHandle->SetDstToModel(0.5f);
  EXPECT_FLOAT_EQ(planeHandle->GetDstToModel(), 0.5f);

  EXPECT_EQ(Probes().OperaToRefProbe(envHandle.get()), env.get());
  EXPECT_EQ(Probes().OperaToRefProbe(planeHandle.get()), plane.get());
  EXPECT_TRUE(planeHandle->bNeedDrawInfo());
  scene->GetRenderingParam().EditMode = 0;
  EXPECT_FALSE(planeHandle->bNeedDrawInfo());

  // Without a probe: neutral answers.
  OperateableEnvProbe empty(nullptr, scene.get());
  EXPECT_EQ(empty.GetRaduis(), 0.0f);
  EXPECT_EQ(empty.GetPostion(), VERTEX3D());
  EXPECT_GT(empty.GetBoundBox().Min().x, empty.GetBoundBox().Max().x) << "the empty box";
  empty.OnAdd(room.get());
  EXPECT_EQ(Probes().CountProbes(), 0);
}

TEST_F(ProbeEditingTest, DeletingFromOneOfTwoNodesKeepsTheProbeAndItsTextures) {
  ref_pointer<EnvReflectProbe> env = new EnvReflectProbe(1.0f);
  auto handle = HandleOf<OperateableEnvProbe>(env.get());
  handle->OnAdd(room.get());
  ref_pointer<SGNode> other = new SGNode();
  scene->GetRoot()->AddChild(other);
  handle->OnAdd(other.get());
  ASSERT_EQ(Probes().CountProbes(), 1) << "listed once";
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_REFLECT_PROBE).size(), 2u);
  handle->OnDelete(room.get());
  EXPECT_EQ(Probes().CountProbes(), 1);
  EXPECT_TRUE(env->m_CubeMap) << "still hanging elsewhere";
  handle->OnDelete(other.get());
  EXPECT_EQ(Probes().CountProbes(), 0);
  EXPECT_FALSE(env->m_CubeMap) << "its textures are freed";
}

TEST_F(ProbeEditingTest, CopiesKeepTheDetailAndHaveTexturesOfTheirOwn) {
  ref_pointer<EnvReflectProbe> env = new EnvReflectProbe(1.0f);
  env->SetPos(VERTEX3D(1, 2, 3));
  env->GetDetailLevel() = REF_TEX_HIGHEST;
  ref_pointer<PlaneReflectProbe> plane = new PlaneReflectProbe(2.0f);
  plane->GetDetailLevel() = REF_TEX_HIGHEST;
  plane->m_MirrorTexture = new SGTextureImage(true, 0x0DE1);
  for (TirvaneEngineAPI::IRefProbe* source : {static_cast<TirvaneEngineAPI::IRefProbe*>(env.get()),
                                              static_cast<TirvaneEngineAPI::IRefProbe*>(plane.get())}) {
    ref_pointer<TirvaneEngineAPI::OperateableObject> handle = source->CreateOpera(*scene);
    handle->OnAdd(room.get());
    ref_pointer<TirvaneEngineAPI::OperateableObject> copy = handle->Clone(room.get());
    ASSERT_TRUE(copy);
    auto* probe = static_cast<ReflectProbe*>(copy->GetOriObject());
    EXPECT_NE(probe, source);
    EXPECT_EQ(probe->GetDetailLevel(), REF_TEX_HIGHEST);
    EXPECT_EQ(probe->GetPos(), source->GetPos());
    EXPECT_TRUE(probe->IsParent(room.get()));
    if (auto* e = dynamic_cast<EnvReflectProbe*>(probe)) {
      ASSERT_TRUE(e->m_CubeMap);
      EXPECT_NE(e->m_CubeMap.get(), env->m_CubeMap.get());
    }
    if (auto* p = dynamic_cast<PlaneReflectProbe*>(probe)) {
      EXPECT_FALSE(p->m_MirrorTexture);
    }
  }
  EXPECT_EQ(Probes().CountProbes(), 4);
}

TEST_F(ProbeEditingTest, TheEditingNodesHandlesComeInItsOrderAndPickingSeesItsFrame) {
  EditingEngine engine;
  EXPECT_TRUE(Probes().GetAllProbesOnEdittingNode(&engine).empty());
  ref_pointer<PlaneReflectProbe> plane = new PlaneReflectProbe(1.0f);
  ref_pointer<EnvReflectProbe> env = new EnvReflectProbe(1.0f);
  env->SetPos(VERTEX3D(0, 10, 0));
  HandleOf<OperateablePlaneProbe>(plane.get())->OnAdd(room.get());
  HandleOf<OperateableEnvProbe>(env.get())->OnAdd(room.get());
  engine.path = {scene->GetRoot(), room.get()};
  const auto handles = Probes().GetAllProbesOnEdittingNode(&engine);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_TRUE(dynamic_cast<OperateablePlaneProbe*>(handles[0].get()));
  EXPECT_TRUE(dynamic_cast<OperateableEnvProbe*>(handles[1].get()));

  // The room stands at x = 100: a ray down through (100, 10) meets the
  // box probe, one through (0, 10) nothing.
  RayViewer viewer;
  viewer.scene = scene.get();
  viewer.engine.path = engine.path;
  scene->GetRenderingParam().CameraEye = VERTEX3D(100, 10, 300);
  viewer.rayFrom = VERTEX3D(100, 10, 50);
  viewer.rayTo = VERTEX3D(100, 10, -50);
  EXPECT_EQ(Probes().PickObject(5, 5, viewer).get(), env.get());
  ref_pointer<TirvaneEngineAPI::OperateableObject> picked =
      scene->PickOperateableAt(5, 5, &viewer, true, viewer.engine.path);
  EXPECT_EQ(Probes().OperaToRefProbe(picked.get()), env.get());
  viewer.rayFrom = VERTEX3D(0, 10, 50);
  viewer.rayTo = VERTEX3D(0, 10, -50);
  EXPECT_EQ(Probes().PickObject(5, 5, viewer), nullptr);
  EXPECT_EQ(Probes().Intersect(viewer.rayFrom, viewer.rayTo, nullptr, {}), nullptr);

  // The scene lists the editing node's probes among its editable objects.
  const auto editable = scene->CollectOperateables(&engine);
  ASSERT_GE(editable.size(), 2u);
  EXPECT_EQ(Probes().OperaToRefProbe(editable[0].get()), plane.get());
}

TEST_F(ProbeEditingTest, CommittingMarksTheMapsAndTheBoxesOfTheProbesNodes) {
  ref_pointer<EnvReflectProbe> env = new EnvReflectProbe(1.0f);
  auto handle = HandleOf<OperateableEnvProbe>(env.get());
  handle->OnAdd(room.get());
  (void)room->GetBoundingBox();
  EnvMapsDirty() = false;
  handle->SetPostion(VERTEX3D(0, 0, 40));
  handle->OnCommitChange();
  EXPECT_TRUE(EnvMapsDirty()) << "the maps are drawn again where the probe now stands";
  EXPECT_GE(room->GetBoundingBox().Max().z, 40.0f) << "the box takes the moved probe in";
  EnvMapsDirty() = true;  // as a new process has it
}

}  // namespace
