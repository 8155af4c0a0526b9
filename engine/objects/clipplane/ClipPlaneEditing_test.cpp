// Clip-plane editing: the handle adds, copies and deletes planes with the
// manager's list following; a seventh plane over one surface is refused
// with a message and changes nothing; picking takes the smaller square and
// nothing while the planes are locked; instances take the planes along
// their paths; the scene's ray queries pass over what a plane cuts away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "api/SceneViewerStub.h"
#include "document/SceneData.h"
#include "foundation/core/MemManager.h"
#include "objects/clipplane/ClipPlaneEditing.h"
#include "objects/lights/LightTestSupport.h"
#include "platform/MessageBox.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "lightmap/rays/SGIntersector.h"
#include "testing/OperaEngineStub.h"

namespace {

// An operation engine editing one node along one path.
class EditingEngine : public testing_support::OperaEngineStub {
 public:
  SGNode* GetEdittingNode() override { return path.empty() ? nullptr : path.back(); }
  std::vector<SGNode*> GetEdittingPath() override { return path; }
  std::vector<SGNode*> path;
};

// A viewer of the scene whose pick ray is fixed.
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

// Records the message boxes shown while it lives.
struct MessageRecorder {
  MessageRecorder() {
    previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      texts.push_back(text);
      return IDOK;
    });
  }
  ~MessageRecorder() { SetMessageBoxHandler(previous); }
  std::vector<std::string> texts;
  MessageBoxHandler previous;
};

class ClipPlaneEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room = new SGNode();
    box = lights_test::Box(VERTEX3D(-10, -5, 0), VERTEX3D(10, 5, 3));
    room->AddChild(box.get());
    scene->GetRoot()->AddChild(room);
  }
  CClipPlaneManager& Planes() { return *static_cast<CClipPlaneManager*>(scene->GetClipPlaneManager()); }
  ref_pointer<OperateableClipPlane> Handle(VERTEX3D normal, VERTEX3D point, float size = 1.0f) {
    ref_pointer<CClipPlane> plane = new CClipPlane(normal, point, size);
    ref_pointer<TirvaneEngineAPI::OperateableObject> handle = plane->CreateOpera(*scene);
    return dynamic_cast<OperateableClipPlane*>(handle.get());
  }
  ref_pointer<SGRenderableInstance> BoxInstance() {
    return new SGRenderableInstance({scene->GetRoot(), room.get(), box.get()});
  }

  CMemManager memory{testing_support::MakeTempSubdir("pages")};
  ref_pointer<SceneData> scene = new SceneData(nullptr, nullptr);
  ref_pointer<SGNode> room;
  ref_pointer<SGNode> box;
};

TEST_F(ClipPlaneEditingTest, TheHandleAddsCopiesAndDeletesWithTheListFollowing) {
  ref_pointer<OperateableClipPlane> handle = Handle(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 2));
  ASSERT_TRUE(handle);
  EXPECT_FLOAT_EQ(handle->GetDstToModel(), scene->GetRadius() * 0.001f) << "a new plane's stand-off";
  EXPECT_EQ(Planes().FromOperateable(handle.get()), handle->GetPlane());
  handle->OnAdd(room.get());
  EXPECT_TRUE(handle->GetPlane()->IsParent(room.get()));
  ASSERT_EQ(Planes().Size(), 1);

  // The copy hangs on the node and is listed before the caller sees it.
  ref_pointer<TirvaneEngineAPI::OperateableObject> copy = handle->Clone(room.get());
  ASSERT_TRUE(copy);
  auto* copied = static_cast<CClipPlane*>(copy->GetOriObject());
  EXPECT_NE(copied, handle->GetPlane());
  EXPECT_TRUE(copied->IsParent(room.get()));
  EXPECT_EQ(copied->GetNormal(), VERTEX3D(0, 0, 1));
  EXPECT_EQ(copied->GetTrack(), nullptr);
  EXPECT_EQ(Planes().Size(), 2);

  // The handles of the editing node, in the node's order.
  EditingEngine engine;
  EXPECT_TRUE(Planes().GetAllClipPlanesOnEdittingNode(&engine).empty());
  engine.path = {scene->GetRoot(), room.get()};
  const auto handles = Planes().GetAllClipPlanesOnEdittingNode(&engine);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0]->GetOriObject(), handle->GetPlane());

  // Turning through the handle keeps the normal unit; the plane follows.
  handle->SetDirection(VERTEX3D(0, 0, -3));
  EXPECT_EQ(handle->GetDirection(), VERTEX3D(0, 0, -1));
  EXPECT_TRUE(handle->GetPlane()->Cuts(VERTEX3D(0, 0, 1)));

  // A plane on two nodes stays listed until its last node lets it go.
  ref_pointer<SGNode> other = new SGNode();
  scene->GetRoot()->AddChild(other);
  other->Attatch(handle->GetPlane(), scene.get());
  handle->OnDelete(room.get());
  EXPECT_EQ(Planes().Size(), 2);
  handle->OnDelete(other.get());
  EXPECT_EQ(Planes().Size(), 1);
  EXPECT_EQ(Planes().Get(0), copied);
}

TEST_F(ClipPlaneEditingTest, ASeventhPlaneOverOneSurfaceIsRefusedWithAMessage) {
  // Three planes on the root and three on the room: the box is cut by six.
  std::vector<ref_pointer<OperateableClipPlane>> handles;
  for (int i = 0; i < 6; ++i) {
    handles.push_back(Handle(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 2.0f + static_cast<float>(i))));
    handles.back()->OnAdd(i < 3 ? scene->GetRoot() : room.get());
  }
  ref_pointer<SGRenderableInstance> instance = BoxInstance();
  UpdateClips(*instance);
  ASSERT_EQ(instance->Clips().size(), 6u);
  EXPECT_EQ(instance->Clips()[0]->GetAttatchment(), handles[0]->GetPlane()) << "root first";

  MessageRecorder messages;
  // On the box itself, on the room and on a new node below the room: each
  // would cut the box a seventh time.
  ref_pointer<SGNode> below = new SGNode();
  room->AddChild(below);
  for (SGNode* node : {box.get(), room.get(), scene->GetRoot()}) {
    ref_pointer<OperateableClipPlane> seventh = Handle(VERTEX3D(1, 0, 0), VERTEX3D());
    seventh->OnAdd(node);
    EXPECT_FALSE(seventh->GetPlane()->IsParent(node));
    EXPECT_EQ(Planes().Size(), 6);
  }
  ref_pointer<OperateableClipPlane> deeper = Handle(VERTEX3D(1, 0, 0), VERTEX3D());
  Planes().Add(deeper->GetPlane());  // as the add-objects page lists a plane before it is placed
  deeper->OnAdd(below.get());
  EXPECT_FALSE(deeper->GetPlane()->IsParent(below.get())) << "the path to the node already carries six";
  EXPECT_EQ(Planes().Size(), 6) << "a refused plane that hangs nowhere is not kept in the list";
  EXPECT_EQ(handles[0]->Clone(scene->GetRoot()), nullptr) << "a copy is refused the same way";
  ASSERT_EQ(messages.texts.size(), 5u);
  EXPECT_EQ(messages.texts[0], TooManyClipPlanesMessage());
  UpdateClips(*instance);
  EXPECT_EQ(instance->Clips().size(), 6u);

  // A node beside the room can carry a plane: nothing below it is cut yet
  // by more than the root's three.
  ref_pointer<SGNode> beside = new SGNode();
  scene->GetRoot()->AddChild(beside);
  ref_pointer<OperateableClipPlane> elsewhere = Handle(VERTEX3D(1, 0, 0), VERTEX3D());
  elsewhere->OnAdd(beside.get());
  EXPECT_TRUE(elsewhere->GetPlane()->IsParent(beside.get()));
  EXPECT_EQ(messages.texts.size(), 5u);
  // Taking one away lets another in.
  handles[5]->OnDelete(room.get());
  ref_pointer<OperateableClipPlane> again = Handle(VERTEX3D(1, 0, 0), VERTEX3D());
  again->OnAdd(room.get());
  EXPECT_TRUE(again->GetPlane()->IsParent(room.get()));
}

TEST_F(ClipPlaneEditingTest, PlanesPastSixFromAFileNeitherCutNorCostAnInstanceAnything) {
  // A scene file hangs planes on nodes without the handles' check. Six far
  // planes cut nothing of the box; those after them (the seventh would cut
  // its top away) are not drawn, so the box's top is what a ray meets.
  for (int i = 0; i < 2000; ++i) {
    const bool far = i < kMaxClipPlanes;
    room->Attatch(new CClipPlane(far ? VERTEX3D(1, 0, 0) : VERTEX3D(0, 0, 1),
                                 far ? VERTEX3D(100.0f + static_cast<float>(i), 0, 0) : VERTEX3D(0, 0, 2), 1.0f),
                  scene.get());
  }
  ref_pointer<SGRenderableInstance> instance = BoxInstance();
  EXPECT_EQ(UpdateClips(*instance), 2000 - kMaxClipPlanes) << "the planes left out are counted";
  ASSERT_EQ(instance->Clips().size(), static_cast<size_t>(kMaxClipPlanes));
  for (const auto& clip : instance->Clips())
    EXPECT_GE(static_cast<CClipPlane*>(clip->GetAttatchment())->GetPos().x, 100.0f) << "the first six, in order";
  EXPECT_FALSE(IsClippedByClipPlanes(VERTEX3D(0, 0, 2.5f), instance->GetNodePath()));
  EXPECT_TRUE(IsClippedByClipPlanes(VERTEX3D(200, 0, 2.5f), instance->GetNodePath()));
  SGHit hit;
  ASSERT_TRUE(scene->IntersectRay(VERTEX3D(0.5f, 0.5f, 50), VERTEX3D(0.5f, 0.5f, -50), nullptr, {}, -1.0f, true, &hit));
  EXPECT_NEAR(hit.m_vPos.z, 3.0f, 1e-4f) << "what is drawn is what is hit";
}

TEST_F(ClipPlaneEditingTest, InstancesTakeThePlanesOfTheirPathAndNoneThroughANoClipNode) {
  Handle(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 2))->OnAdd(room.get());
  ref_pointer<SGRenderableInstance> instance = BoxInstance();
  UpdateClips(*instance);
  ASSERT_EQ(instance->Clips().size(), 1u);
  // The placement's matrix is the carrying node's: lifting the room lifts
  // the cut.
  room->GetOrCreateTransform().makeTranslate(0, 0, 10);
  auto* plane = static_cast<CClipPlane*>(instance->Clips()[0]->GetAttatchment());
  const MATH_LIB::Plane world = plane->GetTransformedPlane(instance->Clips()[0]->GetMatrix());
  EXPECT_LT(world.distance(VERTEX3D(0, 0, 12.5f)), 0.0f);
  EXPECT_GT(world.distance(VERTEX3D(0, 0, 11.5f)), 0.0f);
  box->SetbNoClip(true);
  UpdateClips(*instance);
  EXPECT_TRUE(instance->Clips().empty());
  EXPECT_EQ(CountClipPlanes(instance->GetNodePath()), 0);
  EXPECT_FALSE(IsClippedByClipPlanes(VERTEX3D(0, 0, 13), instance->GetNodePath()));
}

TEST_F(ClipPlaneEditingTest, PickingTakesTheSmallerSquareUnderTheCursorAndNothingWhileLocked) {
  ref_pointer<OperateableClipPlane> large = Handle(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1), 4.0f);
  ref_pointer<OperateableClipPlane> small = Handle(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 1), 2.0f);
  large->OnAdd(room.get());
  small->OnAdd(room.get());
  RayViewer viewer;
  viewer.scene = scene.get();
  viewer.rayFrom = VERTEX3D(0, 0, 50);
  viewer.rayTo = VERTEX3D(0, 0, -50);
  scene->GetRenderingParam().CameraEye = VERTEX3D(0, 0, 50);
  EXPECT_EQ(PickClipPlane(5, 5, &viewer), nullptr) << "no editing node";
  viewer.engine.path = {scene->GetRoot(), room.get()};
  EXPECT_EQ(PickClipPlane(5, 5, &viewer), small->GetPlane());
  // The handles are boxes about the points: a ray beside them misses.
  viewer.rayFrom = VERTEX3D(3, 3, 50);
  viewer.rayTo = VERTEX3D(3, 3, -50);
  EXPECT_EQ(PickClipPlane(5, 5, &viewer), nullptr);
  viewer.rayFrom = VERTEX3D(0, 0, 50);
  viewer.rayTo = VERTEX3D(0, 0, -50);
  scene->GetRenderingParam().LockClipPlanes = 1;
  EXPECT_EQ(PickClipPlane(5, 5, &viewer), nullptr);
  scene->GetRenderingParam().LockClipPlanes = 0;

  // The scene's helper picking hands out the plane's handle.
  ref_pointer<TirvaneEngineAPI::OperateableObject> picked =
      scene->PickOperateableAt(5, 5, &viewer, true, viewer.engine.path);
  ASSERT_TRUE(picked);
  EXPECT_EQ(Planes().FromOperateable(picked.get()), small->GetPlane());
}

TEST_F(ClipPlaneEditingTest, RayQueriesPassOverWhatAPlaneCutsAway) {
  // The box's top (z = 3) lies above a plane at z = 2 that cuts upward:
  // a ray from above meets the floor of the box instead, the top only when
  // clip planes are not honoured.
  Handle(VERTEX3D(0, 0, 1), VERTEX3D(0, 0, 2))->OnAdd(room.get());
  SGHit hit;
  ASSERT_TRUE(scene->IntersectRay(VERTEX3D(0.5f, 0.5f, 50), VERTEX3D(0.5f, 0.5f, -50), nullptr, {}, -1.0f, false, &hit));
  EXPECT_NEAR(hit.m_vPos.z, 3.0f, 1e-4f);
  ASSERT_TRUE(scene->IntersectRay(VERTEX3D(0.5f, 0.5f, 50), VERTEX3D(0.5f, 0.5f, -50), nullptr, {}, -1.0f, true, &hit));
  EXPECT_LT(hit.m_vPos.z, 2.0f);
}

}  // namespace
