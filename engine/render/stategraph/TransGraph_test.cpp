// Transform graphs: serial and parallel updates agree, the parallel
// threshold, and a moved node re-files only its own instances, once.

#include "render/stategraph/StateGraphTestSupport.h"
#include "render/stategraph/TransGraph.h"

using namespace stategraph_test;
using namespace RavelStateGraph;

namespace {

class TransGraphTest : public RenderSceneTest {
 protected:
  void SetUp() override {
    RenderSceneTest::SetUp();
    m_Scene = NewScene();
  }
  // root -> hub -> `groups` groups -> `each` renderables, every node placed.
  SGNode* Hub(int groups, int each) {
    SGNode* hub = m_Scene->GetRoot()->AddChild(new SGNode());
    hub->GetOrCreateTransform() = MATH_LIB::Matrixd::rotate(0.3f, 0, 0, 1) * MATH_LIB::Matrixd::translate(1, 2, 3);
    ref_pointer<SGGeometryTri> g = Triangles(2);
    for (int i = 0; i < groups; ++i) {
      SGNode* group = hub->AddChild(new SGNode());
      group->GetOrCreateTransform() = MATH_LIB::Matrixd::scale(1.0f + 0.1f * i, 1, 1) *
                                      MATH_LIB::Matrixd::translate(static_cast<float>(i), 0, 0);
      for (int j = 0; j < each; ++j) {
        ref_pointer<SGRenderable> r = Renderable(g.get(), m_Material.get());
        r->GetOrCreateTransform() = MATH_LIB::Matrixd::rotate(0.01f * j, 1, 0, 0) *
                                    MATH_LIB::Matrixd::translate(0, static_cast<float>(j), 0);
        group->AddChild(r.get());
      }
    }
    return hub;
  }
  RenIncVector InstancesOf(SGNode* node) {
    TirvaneEngineAPI::RenIncList list;
    m_Scene->CollectNodeRenIncs(list, node, false);
    return ToSGRenInc(list);
  }

  ref_pointer<SceneData> m_Scene;
  ref_pointer<SGAdvanceMaterial> m_Material = Material(1, 1, 1);
};

TEST_F(TransGraphTest, SerialAndParallelUpdatesGiveEqualMatrices) {
  SGNode* hub = Hub(8, 20);
  const RenIncVector serial = InstancesOf(hub), parallel = InstancesOf(hub);
  ASSERT_EQ(serial.size(), 160u);
  CTansGraph a, b;
  a.Build(serial, m_Scene->GetRoot(), hub);
  b.Build(parallel, m_Scene->GetRoot(), hub);
  ASSERT_TRUE(b.m_Root->m_Children[0]->UpdatesChildrenInParallel());
  hub->GetOrCreateTransform() = MATH_LIB::Matrixd::translate(5, -4, 2);
  a.Update(m_Scene.get(), false);
  b.Update(m_Scene.get(), true);
  for (size_t i = 0; i < serial.size(); ++i) {
    const MATH_LIB::Matrixd m = serial[i]->GetWorldMatrix(VERTEX3D());
    EXPECT_EQ(m, parallel[i]->GetWorldMatrix(VERTEX3D())) << i;
    const MATH_LIB::Matrixd fromPath = getTransformMatrix(serial[i]->GetNodePath());
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], fromPath[k], 1e-4f) << i << " " << k;
  }
}

TEST_F(TransGraphTest, ChildrenUpdateInParallelFromFourChildrenAndAHundredInstances) {
  struct Case {
    int groups, each;
    bool parallel;
  };
  const Case cases[] = {{3, 334, false}, {4, 25, true}, {4, 24, false}};
  for (const Case& c : cases) {
    m_Scene = NewScene();
    SGNode* hub = Hub(c.groups, c.each);
    CTansGraph graph;
    graph.Build(InstancesOf(hub), m_Scene->GetRoot(), hub);
    const CTransNode& node = *graph.m_Root->m_Children[0];
    EXPECT_EQ(node.m_InstanceCount, c.groups * c.each);
    EXPECT_EQ(node.UpdatesChildrenInParallel(), c.parallel) << c.groups << " x " << c.each;
  }
}

TEST_F(TransGraphTest, MovingANodeRefilesOnlyItsInstancesAndOnlyOnce) {
  SGNode* moving = m_Scene->GetRoot()->AddChild(new SGNode());
  SGNode* still = m_Scene->GetRoot()->AddChild(new SGNode());
  ref_pointer<SGGeometryTri> g = Triangles(4);
  for (SGNode* parent : {moving, still})
    for (int i = 0; i < 2; ++i) parent->AddChild(Renderable(g.get(), m_Material.get()).get());
  Rebuild(*m_Scene);
  SGStateGraph& graph = Graph(*m_Scene);
  ASSERT_EQ(graph.InstanceCount(), 4u);
  std::vector<SGRenderableInstance*> stillHeld;
  for (const auto& instance : InstancesOf(still)) stillHeld.push_back(graph.FindHeld(*instance));
  SGStateNode* stillLeaf = graph.FindLeaf(*InstancesOf(still).front());
  ASSERT_NE(dynamic_cast<SGStateNodeMergedRens*>(stillLeaf), nullptr);

  // First move: the moving node's instances become dynamic and are re-filed.
  moving->SetCompondMatrix(MATH_LIB::Matrixd::translate(5, 0, 0), m_Scene.get());
  std::vector<SGStateUpdate> queued = graph.PendingRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, kRequestAdd);
  EXPECT_EQ(queued[0].instances.size(), 2u);
  for (const auto& instance : queued[0].instances) {
    EXPECT_EQ(instance->GetNodePath()[1], moving);
    EXPECT_FLOAT_EQ(instance->GetWorldMatrix(VERTEX3D()).getTrans().x, 5.0f);
  }
  graph.DoUpdateFlush();
  for (const auto& instance : InstancesOf(moving))
    EXPECT_NE(dynamic_cast<SGStateNodeSameGeometry*>(graph.FindLeaf(*instance)), nullptr);
  const RenIncVector stillNow = InstancesOf(still);
  for (size_t i = 0; i < stillNow.size(); ++i) {
    EXPECT_EQ(graph.FindHeld(*stillNow[i]), stillHeld[i]) << "not re-filed";
    EXPECT_EQ(graph.FindLeaf(*stillNow[i]), stillLeaf);
  }

  // Later moves only update matrices.
  for (float x : {7.0f, 9.0f}) {
    moving->SetCompondMatrix(MATH_LIB::Matrixd::translate(x, 0, 0), m_Scene.get());
    EXPECT_TRUE(graph.PendingRequests().empty());
    EXPECT_NE(graph.FindTransGraph(moving), nullptr);
    for (const auto& instance : InstancesOf(moving)) {
      SGRenderableInstance* held = graph.FindHeld(*instance);
      ASSERT_NE(held, nullptr);
      EXPECT_FLOAT_EQ(held->GetWorldMatrix(VERTEX3D()).getTrans().x, x);
      EXPECT_FLOAT_EQ(held->GetWorldBox().Min().x, x);
    }
  }
  // Hiding drops the transform graph.
  moving->Hide(m_Scene.get());
  EXPECT_EQ(graph.FindTransGraph(moving), nullptr);
}

}  // namespace
