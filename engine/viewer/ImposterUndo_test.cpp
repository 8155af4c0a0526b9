// Tree imposters with undo in a viewer on the headless driver, for both
// conversions: the swap leaves two commands in the viewer's history;
// undoing them takes the imposters out and puts the trees back under the
// root with their instances in the state graph, and redo swaps them again.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/ImposterTestTrees.h"
#include "document/SceneData.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "viewer/SceneViewer.h"
#include "viewer/editing/OperationEngine.h"

namespace {

using stategraph_test::RenderSceneTest;

// The root's children, by address.
std::vector<SGNode*> Children(SceneData& scene) {
  std::vector<SGNode*> nodes;
  for (const auto& child : scene.GetRoot()->Children()) nodes.push_back(child.get());
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::vector<SGNode*> Sorted(const TirvaneEngineAPI::NodeList& list) {
  std::vector<SGNode*> nodes;
  for (const auto& node : list) nodes.push_back(node.get());
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

size_t Renderables(SGNode* node) {
  size_t count = dynamic_cast<SGRenderable*>(node) ? 1 : 0;
  for (const auto& child : node->Children()) count += Renderables(child.get());
  return count;
}

class ImposterUndo : public RenderSceneTest {};

// Both conversions: cluster quads (a group of quads a tree) and billboards
// (one renderable a tree).
TEST_F(ImposterUndo, UndoGivesTheSceneBackAndRedoSwapsAgain) {
  for (bool quads : {true, false}) {
    SCOPED_TRACE(quads ? "cluster quads" : "billboards");
    ref_pointer<SceneData> scene = NewScene();
    ref_pointer<SGNode> elm = imposter_test::Tree("elm", 0, 0, 80), ash = imposter_test::Tree("ash", 6, 0, 80);
    scene->AddChildNode(scene->GetRoot(), elm.get());
    scene->AddChildNode(scene->GetRoot(), ash.get());
    Rebuild(*scene);
    ref_pointer<CSceneViewer> viewer = new CSceneViewer(nullptr);
    viewer->SetScene(scene.get());
    RavelStateGraph::SGStateGraph& graph = Graph(*scene);
    const size_t filed = graph.InstanceCount();
    const std::vector<SGNode*> trees = Children(*scene);

    ImposterGenParam options;
    options.ConvertSelector = quads;
    options.TextureSize = 32;
    TirvaneEngineAPI::NodeList built = scene->CreateImpostersWithUndo({elm, ash}, options, *viewer);
    ASSERT_EQ(built.size(), 2u);
    graph.DoUpdateFlush();
    const std::vector<SGNode*> imposters = Sorted(built);
    EXPECT_EQ(Children(*scene), imposters);
    if (!quads) {
      EXPECT_EQ(built[0]->m_Name, "ImposterRen_elm");
      EXPECT_EQ(built[1]->m_Name, "ImposterRen_ash");
    }
    const size_t swapped = Renderables(built[0].get()) + Renderables(built[1].get());
    if (!quads) {
      EXPECT_EQ(swapped, 2u);
    }
    EXPECT_GE(swapped, 2u);
    EXPECT_EQ(graph.InstanceCount(), swapped);

    OperaStateMachine::COperationEngine& engine = *viewer->GetOperationEngine();
    ASSERT_TRUE(engine.Undo());  // the imposters out
    graph.DoUpdateFlush();
    EXPECT_TRUE(Children(*scene).empty());
    EXPECT_EQ(graph.InstanceCount(), 0u);
    ASSERT_TRUE(engine.Undo());  // the trees back
    graph.DoUpdateFlush();
    EXPECT_EQ(Children(*scene), trees);
    EXPECT_EQ(elm->Parent(), scene->GetRoot());
    EXPECT_EQ(ash->Parent(), scene->GetRoot());
    EXPECT_EQ(graph.InstanceCount(), filed);
    EXPECT_FALSE(engine.Undo());

    ASSERT_TRUE(engine.Redo());
    ASSERT_TRUE(engine.Redo());
    graph.DoUpdateFlush();
    EXPECT_EQ(Children(*scene), imposters);
    EXPECT_EQ(graph.InstanceCount(), swapped);
    viewer->SetScene(nullptr);
  }
}

// The children of a node in their order.
std::vector<SGNode*> InOrder(SGNode* node) {
  std::vector<SGNode*> nodes;
  for (const auto& child : node->Children()) nodes.push_back(child.get());
  return nodes;
}

// Trees in a group of their own and beside other objects: each imposter
// takes its tree's place in its tree's group, and undo puts every tree back
// into its own group at its own place, whatever group is being edited.
TEST_F(ImposterUndo, UndoPutsEachTreeBackInItsGroupAtItsPlace) {
  ref_pointer<SceneData> scene = NewScene();
  SGNode* root = scene->GetRoot();
  ref_pointer<SGAdvanceMaterial> wall = new SGAdvanceMaterial();
  ref_pointer<SGNode> house =
      new SGRenderable(imposter_test::Box(VERTEX3D(-9, -9, 0), VERTEX3D(-7, -7, 3)).get(), wall.get());
  house->m_Name = "house";
  ref_pointer<SGNode> grove = new SGNode();
  grove->m_Name = "grove";
  ref_pointer<SGNode> oak = imposter_test::Tree("oak", 0, 0, 40), elm = imposter_test::Tree("elm", 6, 0, 40),
                      ash = imposter_test::Tree("ash", 12, 0, 40), shed = imposter_test::Tree("shed", 0, 9, 40);
  scene->AddChildNode(root, house.get());
  scene->AddChildNode(root, grove.get());
  scene->AddChildNode(root, ash.get());
  scene->AddChildNode(grove.get(), oak.get());
  scene->AddChildNode(grove.get(), shed.get());
  scene->AddChildNode(grove.get(), elm.get());
  Rebuild(*scene);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(nullptr);
  viewer->SetScene(scene.get());
  RavelStateGraph::SGStateGraph& graph = Graph(*scene);
  const size_t filed = graph.InstanceCount();
  const std::vector<SGNode*> rootBefore = InOrder(root), groveBefore = InOrder(grove.get());

  ImposterGenParam options;
  options.ConvertSelector = false;
  options.TextureSize = 16;
  TirvaneEngineAPI::NodeList built = scene->CreateImpostersWithUndo({elm, ash, oak}, options, *viewer);
  ASSERT_EQ(built.size(), 3u);
  graph.DoUpdateFlush();
  EXPECT_EQ(InOrder(grove.get()), (std::vector<SGNode*>{built[2].get(), shed.get(), built[0].get()}));
  EXPECT_EQ(InOrder(root), (std::vector<SGNode*>{house.get(), grove.get(), built[1].get()}));

  OperaStateMachine::COperationEngine& engine = *viewer->GetOperationEngine();
  ASSERT_TRUE(engine.Undo());
  ASSERT_TRUE(engine.Undo());
  graph.DoUpdateFlush();
  EXPECT_EQ(InOrder(root), rootBefore);
  EXPECT_EQ(InOrder(grove.get()), groveBefore);
  EXPECT_EQ(oak->Parent(), grove.get());
  EXPECT_EQ(elm->Parent(), grove.get());
  EXPECT_EQ(graph.InstanceCount(), filed);

  ASSERT_TRUE(engine.Redo());
  ASSERT_TRUE(engine.Redo());
  graph.DoUpdateFlush();
  EXPECT_EQ(InOrder(grove.get()), (std::vector<SGNode*>{built[2].get(), shed.get(), built[0].get()}));
  EXPECT_EQ(InOrder(root), (std::vector<SGNode*>{house.get(), grove.get(), built[1].get()}));
  viewer->SetScene(nullptr);
}

}  // namespace
