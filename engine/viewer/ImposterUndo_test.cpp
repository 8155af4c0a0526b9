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

}  // namespace
