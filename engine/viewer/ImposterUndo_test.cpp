// Tree imposters with undo in a viewer on the headless driver: the swap
// leaves two commands in the viewer's history; undoing them takes the
// imposters out and puts the trees back under the root with their
// instances in the state graph, and redo swaps them again.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/ImposterTestTrees.h"
#include "document/SceneData.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "viewer/SceneViewer.h"
#include "viewer/editing/OperationEngine.h"

namespace {

using stategraph_test::RenderSceneTest;

// The sorted names of the root's children.
std::string Children(SceneData& scene) {
  std::vector<std::string> names;
  for (const auto& child : scene.GetRoot()->Children()) names.push_back(child->m_Name);
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += name + " ";
  return text;
}

class ImposterUndo : public RenderSceneTest {};

TEST_F(ImposterUndo, UndoGivesTheSceneBackAndRedoSwapsAgain) {
  ref_pointer<SceneData> scene = NewScene();
  ref_pointer<SGNode> elm = imposter_test::Tree("elm", 0, 0, 80), ash = imposter_test::Tree("ash", 6, 0, 80);
  scene->AddChildNode(scene->GetRoot(), elm.get());
  scene->AddChildNode(scene->GetRoot(), ash.get());
  Rebuild(*scene);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(nullptr);
  viewer->SetScene(scene.get());
  RavelStateGraph::SGStateGraph& graph = Graph(*scene);
  const size_t filed = graph.InstanceCount();
  const std::string trees = Children(*scene);
  ASSERT_EQ(trees, "ash elm ");

  ImposterGenParam options;
  options.ConvertSelector = false;
  options.TextureSize = 32;
  TirvaneEngineAPI::NodeList built = scene->CreateImpostersWithUndo({elm, ash}, options, *viewer);
  ASSERT_EQ(built.size(), 2u);
  graph.DoUpdateFlush();
  const std::string imposters = Children(*scene);
  EXPECT_EQ(imposters, "ImposterRen_ash ImposterRen_elm ");
  EXPECT_EQ(graph.InstanceCount(), 2u);

  OperaStateMachine::COperationEngine& engine = *viewer->GetOperationEngine();
  ASSERT_TRUE(engine.Undo());  // the imposters out
  graph.DoUpdateFlush();
  EXPECT_EQ(Children(*scene), "");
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
  EXPECT_EQ(graph.InstanceCount(), 2u);
  viewer->SetScene(nullptr);
}

}  // namespace
