#include "document/queries/SceneCollectors.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "api/IOperaEngine.h"
#include "document/SceneTestFixtures.h"
#include "objects/ObjectsTestSupport.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/materials/SGMaterialCollector.h"
#include "render/SceneRenderParts.h"

using namespace scene_test;

namespace {

// root -> group -> two renderables, and root -> a reference node of group.
struct InstancedScene {
  ref_pointer<SceneData> scene = NewScene();
  ref_pointer<SGNode> group = new SGNode();
  ref_pointer<SGNode> a = BoxRenderable({0, 0, 0}, {1, 1, 1});
  ref_pointer<SGNode> b = BoxRenderable({1, 0, 0}, {2, 1, 1});
  ref_pointer<SGNode> ref;

  InstancedScene() {
    SGNode* root = scene->GetRoot();
    root->ClearChildren();
    group->AddChild(a);
    group->AddChild(b);
    root->AddChild(group);
    ref = group->CreateRefNode();
    root->AddChild(ref);
  }
  size_t Count(SGNode* node, bool own) {
    TirvaneEngineAPI::RenIncList out;
    return scene->CollectNodeRenIncs(out, node, own).size();
  }
};

SGNode* PathFront(const ref_pointer<TirvaneEngineAPI::IRenderableInstance>& inc) {
  return static_cast<SGRenderableInstance*>(inc.get())->GetNodePath().front();
}

}  // namespace

TEST(SceneCollectorsTest, NodeInstancesFollowEveryReferencePath) {
  InstancedScene s;
  struct Case {
    const char* name;
    SGNode* node;
    bool own;
    size_t expected;
  };
  const Case cases[] = {
      {"instanced node, own", s.group.get(), true, 4},
      {"instanced node, not own", s.group.get(), false, 2},
      {"child of instanced node", s.a.get(), false, 2},
      {"root", s.scene->GetRoot(), false, 4},
      {"null", nullptr, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(s.Count(c.node, c.own), c.expected) << c.name;

  TirvaneEngineAPI::RenIncList fromRoot;
  s.scene->CollectNodeRenIncs(fromRoot, s.scene->GetRoot(), false);
  for (auto& inc : fromRoot) EXPECT_EQ(PathFront(inc), s.scene->GetRoot());
}

TEST(SceneCollectorsTest, AllInstancesWithAndWithoutTheGround) {
  auto empty = NewScene();
  empty->GetRoot()->ClearChildren();
  TirvaneEngineAPI::RenIncList out;
  EXPECT_TRUE(empty->CollectAllRenIncs(out, false).empty());
  ASSERT_EQ(empty->CollectAllRenIncs(out, true).size(), 1u);
  EXPECT_EQ(PathFront(out[0]), empty->GetGround());

  InstancedScene s;
  TirvaneEngineAPI::RenIncList all;
  EXPECT_EQ(s.scene->CollectAllRenIncs(all, false).size(), 4u);
}

TEST(SceneCollectorsTest, ASceneHasRenderablesOnlyWithFacesUnderItsRoot) {
  auto empty = NewScene();
  empty->GetRoot()->ClearChildren();
  EXPECT_FALSE(empty->HasRenderables());  // the ground does not count
  empty->GetRoot()->AddChild(new SGNode());
  InstancedScene s;  // renderables whose geometry has no triangle yet
  EXPECT_FALSE(empty->HasRenderables());
  EXPECT_FALSE(s.scene->HasRenderables());
  auto* geometry = static_cast<SGGeometryTri*>(static_cast<SGRenderable*>(s.b.get())->Geometry().get());
  geometry->Vertices() = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0)};
  EXPECT_TRUE(s.scene->HasRenderables());
}

TEST(SceneCollectorsTest, InstancesByMaterialEndWithTheGroundForTheGroundMaterial) {
  InstancedScene s;
  ref_pointer<SGAdvanceMaterial> brick = new SGAdvanceMaterial();
  static_cast<SGRenderable*>(s.a.get())->Material() = brick;
  TirvaneEngineAPI::RenIncList out;
  EXPECT_EQ(s.scene->CollectRenIncsByMaterial(out, brick).size(), 2u);  // a, twice
  out.clear();
  EXPECT_EQ(s.scene->CollectRenIncsByMaterial(out, nullptr).size(), 2u);  // b, twice

  auto* groundMaterial = s.scene->GetGround()->Material().get();
  s.scene->GetRoot()->AddChild(BoxRenderable({0, 0, 0}, {1, 1, 1}, groundMaterial));
  out.clear();
  s.scene->CollectRenIncsByMaterial(out, groundMaterial);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(PathFront(out.back()), s.scene->GetGround());
}

TEST(SceneCollectorsTest, NodeListAndMaterialCollectorOrder) {
  InstancedScene s;
  // Every node, renderables included, once: the root, the group with its two
  // renderables and the reference (which shows the same two, not copies).
  const std::vector<SGNode*> all = s.scene->GetAllNodes();
  EXPECT_EQ(all, (std::vector<SGNode*>{s.scene->GetRoot(), s.group.get(), s.a.get(), s.b.get(), s.ref.get()}));

  ref_pointer<SGAdvanceMaterial> first = new SGAdvanceMaterial(), second = new SGAdvanceMaterial();
  first->m_Name = second->m_Name = "same";
  s.a->Material() = first;
  s.b->Material() = second;
  SGMaterialCollector collector;
  s.group->accept(collector);
  ASSERT_EQ(collector.Materials().size(), 1u);
  EXPECT_EQ(collector.Materials()["same"].get(), second.get());

  EXPECT_TRUE(CompeontFinder("Chair")(BoxRenderable({0, 0, 0}, {1, 1, 1})) == false);
  ref_pointer<SGNode> chair = new SGNode();
  chair->m_Name = "Chair";
  EXPECT_TRUE(CompeontFinder("Chair")(chair));
  EXPECT_FALSE(CompeontFinder("chair")(chair));
}

// ---- optimisation -------------------------------------------------------------

namespace {

ref_pointer<SGNode> TenRenderablesOfTwoMaterials(bool withTriangles = true) {
  ref_pointer<SGAdvanceMaterial> m1 = new SGAdvanceMaterial(), m2 = new SGAdvanceMaterial();
  m1->m_Name = "m1";
  m2->m_Name = "m2";
  ref_pointer<SGNode> node = new SGNode();
  for (int i = 0; i < 10; ++i) {
    SGAdvanceMaterial* m = i % 2 ? m1.get() : m2.get();
    node->AddChild(withTriangles ? TriangleRenderable(float(i), m)
                                 : BoxRenderable({float(i), 0, 0}, {float(i) + 1, 1, 1}, m));
  }
  return node;
}

}  // namespace

TEST(SceneOptimizeTest, MergesEachMaterialIntoOneRenderable) {
  auto scene = NewScene();
  ref_pointer<SGNode> node = TenRenderablesOfTwoMaterials();
  scene->AddChildNode(scene->GetRoot(), node.get());
  RecordingOpera opera;

  EXPECT_EQ(scene->OptimizeNode(node.get(), &opera), 8);
  ASSERT_EQ(node->Children().size(), 2u);
  auto* first = dynamic_cast<SGRenderable*>(node->Children().front().get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Geometry()->m_Name.rfind("Merged_", 0), 0u);
  EXPECT_EQ(opera.resets, 1);
  EXPECT_TRUE(opera.selectedNothing);
  const auto& requests = scene->GetStateGraph()->PendingRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].type, RavelStateGraph::kRequestRemove);
  EXPECT_EQ(requests[0].instances.size(), 10u);
  EXPECT_EQ(requests[1].type, RavelStateGraph::kRequestAdd);
  EXPECT_EQ(requests[1].instances.size(), 2u);
}

TEST(SceneOptimizeTest, TheNodesOwnAttachmentsStayPlaced) {
  auto scene = NewScene();
  ref_pointer<SGNode> node = TenRenderablesOfTwoMaterials();
  scene->AddChildNode(scene->GetRoot(), node.get());
  node->Attatch(new TestAttachment(ATT_LIGHT), scene.get());
  ASSERT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
  EXPECT_EQ(scene->OptimizeNode(node.get(), nullptr), 8);
  EXPECT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 1u);
}

TEST(SceneOptimizeTest, AMergeWithoutResultKeepsTheNode) {
  auto scene = NewScene();
  // Geometry without triangles merges into nothing.
  ref_pointer<SGNode> node = TenRenderablesOfTwoMaterials(false);
  scene->AddChildNode(scene->GetRoot(), node.get());
  EXPECT_EQ(scene->OptimizeNode(node.get(), nullptr), 0);
  EXPECT_EQ(node->Children().size(), 10u);
}

TEST(SceneOptimizeTest, TheNodesOwnAttachmentsStayIndexedAndThoseOfReplacedChildrenLetGoOfThem) {
  auto scene = NewScene();
  ref_pointer<SGNode> node = TenRenderablesOfTwoMaterials();
  ref_pointer<TestAttachment> own = new TestAttachment(ATT_LIGHT), below = new TestAttachment(ATT_LIGHT);
  node->Attatch(own.get(), nullptr);
  {
    ref_pointer<SGNode> lamp = new SGNode();
    lamp->Attatch(below.get(), nullptr);
    node->AddChild(lamp);
  }
  scene->AddChildNode(scene->GetRoot(), node.get());
  scene->GetObjectManager(ATT_LIGHT)->GetAttachments() = {own.get(), below.get()};
  ASSERT_EQ(scene->CollectAttachmentIncs(ATT_LIGHT).size(), 2u);

  EXPECT_EQ(scene->OptimizeNode(node.get(), nullptr), 8);
  const TirvaneEngineAPI::AttIncList left = scene->CollectAttachmentIncs(ATT_LIGHT);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->GetAttatchment(), own.get());
  EXPECT_EQ(own->Parents(), Attatchment::ParentList{node.get()});
  EXPECT_TRUE(below->Parents().empty()) << "its node is gone";
  EXPECT_FALSE(below->IsParent(scene->GetRoot()));
}

TEST(SceneOptimizeTest, DynamicsOptimiseEveryAnimatedNode) {
  auto scene = NewScene();
  ref_pointer<SGNode> moving = TenRenderablesOfTwoMaterials();
  ref_pointer<SGNode> still = TenRenderablesOfTwoMaterials();
  moving->GetOrCreateTrack(nullptr, nullptr, false);
  scene->AddChildNode(scene->GetRoot(), moving.get());
  scene->AddChildNode(scene->GetRoot(), still.get());
  EXPECT_EQ(scene->OptimizeDynamics(nullptr), 8);
  EXPECT_EQ(still->Children().size(), 10u);
}

TEST(SceneEditingTest, ClearBakeInfoEmptiesEveryRecordAndQueuesTheInstances) {
  InstancedScene s;
  auto* tri = static_cast<SGGeometryTri*>(static_cast<SGRenderable*>(s.a.get())->Geometry().get());
  tri->GetOrCreateBakInfo({s.scene->GetRoot(), s.group.get(), s.a.get()}, BAKE_INFO_LIGHTMAP);
  ASSERT_FALSE(tri->BakeInfos().empty());
  s.scene->ClearBakeInfo();
  EXPECT_TRUE(tri->BakeInfos().empty());
  const auto& requests = s.scene->GetStateGraph()->PendingRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().type, RavelStateGraph::kRequestAdd);
  EXPECT_EQ(requests.back().instances.size(), 4u);
}

namespace {

class HandledAttachment : public TestAttachment {
 public:
  HandledAttachment() : TestAttachment(ATT_LIGHT) {}
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override {
    return new objects_test::TestOpera(this, scene, *scene.GetObjectManager(ATT_LIGHT));
  }
};

class EditingOpera : public RecordingOpera {
 public:
  SGNode* GetEdittingNode() override { return editing; }
  SGNode* editing = nullptr;
};

}  // namespace

TEST(SceneEditingTest, OperateablesAreTheManagedAttachmentsOfTheEditedOriginal) {
  InstancedScene s;
  ref_pointer<HandledAttachment> onGroup = new HandledAttachment(), elsewhere = new HandledAttachment();
  s.group->Attatch(onGroup.get(), nullptr);
  s.a->Attatch(elsewhere.get(), nullptr);
  TirvaneEngineAPI::IObjectManager* lights = s.scene->GetObjectManager(ATT_LIGHT).get();
  lights->GetAttachments() = {onGroup.get(), elsewhere.get()};

  EditingOpera opera;
  opera.editing = s.ref.get();  // editing through the reference finds the original's attachments
  EXPECT_EQ(s.scene->CollectOperateables(&opera).size(), 1u);
  opera.editing = s.b.get();
  EXPECT_TRUE(s.scene->CollectOperateables(&opera).empty());
  EXPECT_TRUE(s.scene->CollectOperateables(nullptr).empty());
}

TEST(SceneEditingTest, GeometryLibraryIsRebuiltFromTheTree) {
  InstancedScene s;
  static_cast<SGRenderable*>(s.a.get())->Geometry()->m_Name = "wall";
  static_cast<SGRenderable*>(s.b.get())->Geometry()->m_Name = "roof";
  ref_pointer<SGGeometryTri> stale = new SGGeometryTri();
  stale->m_Name = "gone";
  s.scene->AddGeometry(stale.get());
  auto& lib = s.scene->RebuildGeometryLib();
  EXPECT_EQ(lib.size(), 2u);
  EXPECT_EQ(s.scene->FindGeometry("gone"), nullptr);
  EXPECT_NE(s.scene->FindGeometry("wall"), nullptr);
}
