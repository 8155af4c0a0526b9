// Tree imposters through the scene: the swap builds no imposters yet, so a
// selection of trees comes back empty and the scene and its state graph
// stay as they were.
#include <gtest/gtest.h>

#include "document/SceneTestFixtures.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"

TEST(SceneImposters, TreesAreLeftAsTheyAreAndNoImposterIsReturned) {
  ref_pointer<SceneData> scene = scene_test::NewScene();
  ref_pointer<SGAdvanceMaterial> leaves = new SGAdvanceMaterial();
  ref_pointer<SGNode> tree = new SGNode();
  tree->m_Name = "tree";
  scene->AddChildNode(scene->GetRoot(), tree.get());
  scene->AddChildNode(tree.get(), scene_test::TriangleRenderable(0, leaves.get()).get());
  scene->AddChildNode(tree.get(), scene_test::TriangleRenderable(2, leaves.get()).get());
  ref_pointer<SGNode> second = new SGNode();
  scene->AddChildNode(scene->GetRoot(), second.get());
  scene->GetStateGraph()->DoUpdateFlush();
  const size_t filed = scene->GetStateGraph()->InstanceCount();
  const size_t children = scene->GetRoot()->Children().size();

  for (bool selector : {true, false}) {
    ImposterGenParam options;
    options.ConvertSelector = selector;
    EXPECT_TRUE(scene->CreateImposters({tree}, options).empty());
    EXPECT_TRUE(scene->CreateImposters({tree, second}, options).empty());
    EXPECT_TRUE(scene->CreateImposters({}, options).empty());
    scene->GetStateGraph()->DoUpdateFlush();
    EXPECT_EQ(tree->Parent(), scene->GetRoot());
    EXPECT_EQ(tree->Children().size(), 2u);
    EXPECT_EQ(scene->GetRoot()->Children().size(), children);
    EXPECT_EQ(scene->GetStateGraph()->InstanceCount(), filed);
  }
}
