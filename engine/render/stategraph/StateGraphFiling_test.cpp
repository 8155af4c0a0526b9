// Filing instances into the render state graph: the leaf rules and their
// thresholds, identity by node path, hiding, the two roots, mirrored
// geometry, the queue and its flush, fade-out, material and probe updates,
// and the rebuild.

#include <thread>

#include "render/stategraph/StateGraphTestSupport.h"
#include "objects/clipplane/ClipPlane.h"
#include "render/stategraph/StateNodes.h"
#include "scenegraph/nodes/SGRenderableInstance.h"

using namespace stategraph_test;
using namespace RavelStateGraph;

namespace {

class StateGraphFiling : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
  }
  void TearDown() override { GetStateGraphProbeHooks() = StateGraphProbeHooks(); }

  // Adds a renderable under the root (or under parent) and returns it.
  SGRenderable* Add(SGGeometry* g, SGAdvanceMaterial* m, SGNode* parent = nullptr) {
    ref_pointer<SGRenderable> r = Renderable(g, m);
    (parent ? parent : m_Scene->GetRoot())->AddChild(r.get());
    return r.get();
  }
  ref_pointer<SGRenderableInstance> InstanceOf(std::vector<SGNode*> path) { return new SGRenderableInstance(path); }
  SGStateNode* LeafOf(std::vector<SGNode*> path) { return Graph(*m_Scene).FindLeaf(*InstanceOf(path)); }
  void Queue(int type, std::vector<std::vector<SGNode*>> paths) {
    TirvaneEngineAPI::RenIncList list;
    for (auto& p : paths) list.emplace_back(InstanceOf(p).get());
    Graph(*m_Scene).AddUpdateRequest(type, list);
  }

  ref_pointer<SceneData> m_Scene;
};

TEST_F(StateGraphFiling, LeafKindFollowsTriangleCountAndMotion) {
  struct Case {
    const char* what;
    int triangles;
    uint32_t nodeFlags;
    uint32_t materialFeatures;
    bool merged;
  };
  const Case cases[] = {
      {"499 triangles merge", 499, 0, 0, true},
      {"500 triangles do not", 500, 0, 0, false},
      {"a moving node is never merged", 10, NodeFlag::kNotCompFlipNM, 0, false},
      {"a billboard is never merged", 10, NodeFlag::kFaceCamera, 0, false},
      {"a texture-list material is never merged", 10, 0, MaterialFeature::kTexListDriver, false},
  };
  for (const Case& c : cases) {
    m_Scene = NewScene();
    ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1, 1, c.materialFeatures);
    SGRenderable* r = Add(Triangles(c.triangles).get(), m.get());
    r->Flags() |= c.nodeFlags;
    Rebuild(*m_Scene);
    SGStateNode* leaf = LeafOf({m_Scene->GetRoot(), r});
    ASSERT_NE(leaf, nullptr) << c.what;
    EXPECT_EQ(dynamic_cast<SGStateNodeMergedRens*>(leaf) != nullptr, c.merged) << c.what;
    EXPECT_EQ(dynamic_cast<SGStateNodeSameGeometry*>(leaf) != nullptr, !c.merged) << c.what;
    // root -> effect -> material -> probe -> leaf
    ASSERT_NE(leaf->Parent(), nullptr);
    EXPECT_NE(dynamic_cast<SGStateNodeRefAni*>(leaf->Parent()), nullptr) << c.what;
    EXPECT_EQ(leaf->Parent()->Parent()->Parent()->Parent(), Graph(*m_Scene).GetOpaqueRoot()) << c.what;
  }
}

TEST_F(StateGraphFiling, AFullMergedNodeOpensANewOneUnderTheSameParent) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  ref_pointer<SGGeometryTri> g = Triangles(499);
  std::vector<SGRenderable*> added;
  // 20 x 499 = 9980 is still below the cap: the 21st joins, the 22nd opens a
  // new node.
  for (int i = 0; i < 22; ++i) added.push_back(Add(g.get(), m.get(), m_Scene->GetRoot()->AddChild(new SGNode())));
  Rebuild(*m_Scene);
  auto pathOf = [&](int i) { return std::vector<SGNode*>{m_Scene->GetRoot(), added[i]->Parent(), added[i]}; };
  auto* first = dynamic_cast<SGStateNodeMergedRens*>(LeafOf(pathOf(0)));
  auto* last = dynamic_cast<SGStateNodeMergedRens*>(LeafOf(pathOf(21)));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(LeafOf(pathOf(20)), first);
  EXPECT_NE(first, last);
  EXPECT_EQ(first->Parent(), last->Parent());
  EXPECT_EQ(first->InstanceCount(), 21);
  EXPECT_EQ(first->m_PrimitiveCount, 21 * 499);
  EXPECT_EQ(last->InstanceCount(), 1);
}

TEST_F(StateGraphFiling, InstancesOfOnePathAreOneInstance) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  SGRenderable* r = Add(Triangles(600).get(), m.get());
  const std::vector<SGNode*> path{m_Scene->GetRoot(), r};
  Queue(kRequestAdd, {path, path});
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 1u);
  ASSERT_NE(LeafOf(path), nullptr);
  EXPECT_EQ(LeafOf(path)->InstanceCount(), 1);

  TirvaneEngineAPI::RenIncList fresh{InstanceOf(path).get()}, held;
  Graph(*m_Scene).FindGraphInstances(fresh, held);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NE(held[0].get(), fresh[0].get());
  EXPECT_EQ(held[0].get(), Graph(*m_Scene).FindHeld(*InstanceOf(path)));

  Queue(kRequestRemove, {path});  // another object of the same path
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 0u);
  EXPECT_TRUE(Graph(*m_Scene).GetOpaqueRoot()->Children().empty()) << "the emptied branch is pruned";
}

// A holder that kept an object's instance (a bake group) hands it back
// after the object was deleted: it stays out of the frame. The same object
// hung in again is filed as before.
TEST_F(StateGraphFiling, AnInstanceOfADeletedObjectHandedBackStaysOut) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  ref_pointer<SGNode> group = new SGNode();
  m_Scene->GetRoot()->AddChild(group.get());
  SGRenderable* r = Add(Triangles(4).get(), m.get(), group.get());
  const std::vector<SGNode*> path{m_Scene->GetRoot(), group.get(), r};
  m_Scene->DeleteNode(group.get());
  for (int type : {kRequestAdd, kRequestResort}) {
    Queue(type, {path});
    Graph(*m_Scene).DoUpdateFlush();
    EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 0u) << type;
  }
  m_Scene->GetRoot()->AddChild(group.get());
  Queue(kRequestAdd, {path});
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 1u);
}

TEST_F(StateGraphFiling, HiddenNodesLeaveTheGraphAndComeBack) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  SGRenderable* r = Add(Triangles(4).get(), m.get());
  Rebuild(*m_Scene);
  ASSERT_EQ(Graph(*m_Scene).InstanceCount(), 1u);
  r->Hide(m_Scene.get());  // queues a type-4 request
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 0u);
  r->UnHide(m_Scene.get());
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 1u);
}

TEST_F(StateGraphFiling, RootsFollowMaterialAndTransparency) {
  struct Case {
    const char* what;
    bool material;
    uint32_t features;
    float alpha;
    int root;  // 0 opaque, 1 transparent; -1: held by the opaque root itself
  };
  const Case cases[] = {
      {"no material: the opaque root itself", false, 0, 1.0f, -1},
      {"plain material", true, 0, 0.5f, 0},
      {"transparency bit with alpha 1", true, MaterialFeature::kTransparent, 1.0f, 0},
      {"transparency bit with alpha 0.5", true, MaterialFeature::kTransparent, 0.5f, 1},
  };
  for (const Case& c : cases) {
    m_Scene = NewScene();
    ref_pointer<SGAdvanceMaterial> m = c.material ? Material(1, 1, 1, c.alpha, c.features) : nullptr;
    SGRenderable* r = Add(Triangles(600).get(), m.get());
    Rebuild(*m_Scene);
    SGStateNode* leaf = LeafOf({m_Scene->GetRoot(), r});
    ASSERT_NE(leaf, nullptr) << c.what;
    SGStateNode* root = leaf;
    while (root->Parent()) root = root->Parent();
    if (c.root < 0) {
      EXPECT_EQ(leaf, Graph(*m_Scene).GetOpaqueRoot()) << c.what;
    } else {
      EXPECT_NE(leaf, root) << c.what;
      EXPECT_EQ(root, c.root ? Graph(*m_Scene).GetTransparentRoot() : Graph(*m_Scene).GetOpaqueRoot()) << c.what;
    }
  }
}

// Mirrored and plain instances of one geometry need normals of their own.
TEST_F(StateGraphFiling, MirroredAndPlainInstancesOfAGeometryGetNodesOfTheirOwn) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  ref_pointer<SGGeometryTri> g = Triangles(600);
  SGRenderable* plain = Add(g.get(), m.get());
  SGNode* mirror = m_Scene->GetRoot()->AddChild(new SGNode());
  mirror->GetOrCreateTransform() = MATH_LIB::Matrixd::scale(-1, 1, 1);
  SGRenderable* mirrored = Add(g.get(), m.get(), mirror);
  BakeInfo* record = g->GetOrCreateBakInfo({m_Scene->GetRoot(), mirror, mirrored}, BAKE_INFO_VERTEX_COLOR);
  Rebuild(*m_Scene);
  auto* a = dynamic_cast<SGStateNodeSameGeometry*>(LeafOf({m_Scene->GetRoot(), plain}));
  auto* b = dynamic_cast<SGStateNodeSameGeometry*>(LeafOf({m_Scene->GetRoot(), mirror, mirrored}));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->m_NormalFlip, 0);
  EXPECT_EQ(b->m_NormalFlip, 1);
  EXPECT_EQ(a->m_Geometry.get(), g.get());
  EXPECT_NE(b->m_Geometry.get(), g.get()) << "the mirrored node draws an aligned copy";
  EXPECT_EQ(b->m_Geometry->GetBakInfo({m_Scene->GetRoot(), mirror, mirrored}), record)
      << "the copy keeps the bake records its instances draw with";
  EXPECT_EQ(g->Normals()[0].z, 1.0f) << "the shared geometry is not changed";
  EXPECT_NE(a->m_Buffers.get(), b->m_Buffers.get());
}

TEST_F(StateGraphFiling, TheGroundIsNeverFiled) {
  SGNode* ground = m_Scene->GetGround();
  Queue(kRequestAdd, {{ground}});
  Queue(kRequestResort, {{ground}});
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 0u);
}

TEST_F(StateGraphFiling, ReflectiveMaterialsWithoutProbesAreReportedAndStillFiled) {
  ref_pointer<SGAdvanceMaterial> env = Material(1, 1, 1, 1, MaterialFeature::kEnvReflection);
  ref_pointer<SGAdvanceMaterial> plane = Material(1, 1, 1, 1, MaterialFeature::kPlaneReflection);
  SGRenderable* a = Add(Triangles(4).get(), env.get());
  SGRenderable* b = Add(Triangles(4).get(), plane.get());
  TirvaneEngineAPI::RenIncList list{InstanceOf({m_Scene->GetRoot(), a}).get()};
  EXPECT_EQ(Graph(*m_Scene).AddUpdateRequest(kRequestAdd, list), kNoEnvProbe);
  list.emplace_back(InstanceOf({m_Scene->GetRoot(), b}).get());
  EXPECT_EQ(Graph(*m_Scene).AddUpdateRequest(kRequestAdd, list), kNoPlaneProbe);
  EXPECT_EQ(Graph(*m_Scene).AddUpdateRequest(kRequestRemove, list), 0) << "only additions are checked";
  GetStateGraphProbeHooks().nearestEnvProbe = [](IRenderScene&) { return reinterpret_cast<ReflectProbe*>(0x10); };
  list.pop_back();
  EXPECT_EQ(Graph(*m_Scene).AddUpdateRequest(kRequestAdd, list), 0);
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_EQ(Graph(*m_Scene).InstanceCount(), 1u) << "add, add, remove, add: the last add stands";
}

// Requests queued while a flush runs wait for the next flush; none is lost.
TEST_F(StateGraphFiling, RequestsQueuedDuringAFlushAreKept) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  constexpr int kCount = 400;
  std::vector<SGRenderable*> nodes;
  for (int i = 0; i < kCount; ++i) nodes.push_back(Add(Triangles(1).get(), m.get()));
  std::vector<ref_pointer<SGRenderableInstance>> instances;
  for (SGRenderable* r : nodes) instances.push_back(InstanceOf({m_Scene->GetRoot(), r}));
  SGStateGraph& graph = Graph(*m_Scene);
  std::thread producer([&] {
    for (auto& instance : instances) graph.AddUpdateRequest(kRequestAdd, {instance.get()});
  });
  // While the other thread queues, flush again and again; filing calls the
  // probe hook, which queues one more request from inside the flush.
  bool queuedInside = false;
  GetStateGraphProbeHooks().assign = [&](SGRenderableInstance&, IRenderScene&) {
    if (queuedInside) return;
    queuedInside = true;
    graph.AddUpdateRequest(kRequestResort, {instances.front().get()});
  };
  for (int i = 0; i < 200; ++i) graph.DoUpdateFlush();
  producer.join();
  graph.DoUpdateFlush();
  graph.DoUpdateFlush();
  EXPECT_TRUE(queuedInside);
  EXPECT_EQ(graph.InstanceCount(), static_cast<size_t>(kCount));
  EXPECT_TRUE(graph.PendingRequests().empty());
}

TEST_F(StateGraphFiling, FadeOutMarksExactlyTheInstancesOutsideTheGroup) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  SGNode* group = m_Scene->GetRoot()->AddChild(new SGNode());
  SGRenderable* inside = Add(Triangles(4).get(), m.get(), group);
  SGRenderable* outside = Add(Triangles(4).get(), m.get());
  ref_pointer<SGNode> shown = group->CreateRefNode();  // instances the group elsewhere
  m_Scene->GetRoot()->AddChild(shown);
  Rebuild(*m_Scene);
  ASSERT_EQ(Graph(*m_Scene).InstanceCount(), 3u);
  auto faded = [&](std::vector<SGNode*> path) { return Graph(*m_Scene).FindHeld(*InstanceOf(path))->bFadeOut(); };

  EXPECT_EQ(Graph(*m_Scene).UpdateFadeOut(m_Scene->GetRoot()), 0);
  EXPECT_TRUE(Graph(*m_Scene).PendingRequests().back().instances.empty()) << "nothing changed";
  EXPECT_EQ(Graph(*m_Scene).UpdateFadeOut(group), 0);
  EXPECT_EQ(Graph(*m_Scene).PendingRequests().back().instances.size(), 1u) << "only the changed one is re-filed";
  Graph(*m_Scene).DoUpdateFlush();
  EXPECT_FALSE(faded({m_Scene->GetRoot(), group, inside}));
  EXPECT_FALSE(faded({m_Scene->GetRoot(), shown.get(), inside}));
  EXPECT_TRUE(faded({m_Scene->GetRoot(), outside}));
  auto* probeNode = dynamic_cast<SGStateNodeRefAni*>(LeafOf({m_Scene->GetRoot(), outside})->Parent());
  ASSERT_NE(probeNode, nullptr);
  EXPECT_EQ(probeNode->m_bFadeOut, 1);
  EXPECT_EQ(Graph(*m_Scene).UpdateFadeOut(nullptr), E_FAIL);
}

TEST_F(StateGraphFiling, AMaterialTurnedTransparentMovesUnderTheTransparentRoot) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1, 1.0f);
  SGRenderable* r = Add(Triangles(600).get(), m.get());
  Rebuild(*m_Scene);
  SGStateNode* matNode = LeafOf({m_Scene->GetRoot(), r})->Parent()->Parent();
  ASSERT_NE(dynamic_cast<SGStateNodeCgFXMat*>(matNode), nullptr);
  m->m_FeatureMask |= MaterialFeature::kTransparent;  // alpha stays 1
  EXPECT_EQ(Graph(*m_Scene).UpdateMaterial(m.get()), 0);
  EXPECT_EQ(matNode->Parent()->Parent(), Graph(*m_Scene).GetTransparentRoot());
  EXPECT_EQ(LeafOf({m_Scene->GetRoot(), r})->Parent()->Parent(), matNode) << "the instances stay filed";
  EXPECT_EQ(Graph(*m_Scene).UpdateMaterial(nullptr), E_FAIL);
}

TEST_F(StateGraphFiling, ARebuildWithoutARenderingContextKeepsTheGraph) {
  ref_pointer<SceneData> headless = new SceneData(nullptr, nullptr);
  SGStateGraph& graph = Graph(*headless);
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  ref_pointer<SGRenderable> r = Renderable(Triangles(4).get(), m.get());
  headless->GetRoot()->AddChild(r.get());
  graph.AddUpdateRequest(kRequestAdd, {new SGRenderableInstance({headless->GetRoot(), r.get()})});
  graph.DoUpdateFlush();
  SGStateNode* opaque = graph.GetOpaqueRoot();
  EXPECT_EQ(graph.BuildStateGraph(headless->GetRoot()), 0);
  EXPECT_EQ(graph.GetOpaqueRoot(), opaque);
  EXPECT_EQ(graph.InstanceCount(), 1u);
  EXPECT_EQ(graph.BuildStateGraph(nullptr), E_FAIL);

  // With a context the tree is replaced and every instance queued again.
  Add(Triangles(4).get(), m.get());
  SGStateGraph& live = Graph(*m_Scene);
  SGStateNode* before = live.GetOpaqueRoot();
  ASSERT_EQ(live.BuildStateGraph(m_Scene->GetRoot()), 0);
  EXPECT_NE(live.GetOpaqueRoot(), before);
  EXPECT_EQ(live.PendingRequests().back().type, kRequestRefProbes);
  live.DoUpdateFlush();
  EXPECT_EQ(live.InstanceCount(), 1u);
  EXPECT_EQ(live.BuiltFrom(), m_Scene->GetRoot());
}

}  // namespace

namespace {

// A file (or an explode) can hang more clip planes along a path than the
// effects draw: the instances take the first six, and the scene tells it
// once, however many instances lie below.
TEST_F(StateGraphFiling, MorePlanesOnAPathThanAreDrawnAreToldOnce) {
  ref_pointer<SGAdvanceMaterial> m = Material(1, 1, 1);
  SGNode* group = m_Scene->GetRoot()->AddChild(new SGNode());
  for (int i = 0; i < kMaxClipPlanes + 2; ++i)
    group->Attatch(new CClipPlane(VERTEX3D(1, 0, 0), VERTEX3D(100.0f + static_cast<float>(i), 0, 0), 1.0f),
                   m_Scene.get());
  SGRenderable* first = Add(Triangles(4).get(), m.get(), group);
  Add(Triangles(4).get(), m.get(), group);
  testing::internal::CaptureStdout();
  Rebuild(*m_Scene);
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_EQ(Graph(*m_Scene).InstanceCount(), 2u);
  EXPECT_EQ(said, ClipPlanesLeftOutMessage(2) + "\n");
  EXPECT_NE(said.find("under 8 clip planes"), std::string::npos) << said;
  EXPECT_EQ(Graph(*m_Scene).FindHeld(*InstanceOf({m_Scene->GetRoot(), group, first}))->Clips().size(),
            static_cast<size_t>(kMaxClipPlanes));
  // Filed again (the planes unchanged): nothing more is said.
  testing::internal::CaptureStdout();
  Rebuild(*m_Scene);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
