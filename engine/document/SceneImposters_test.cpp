// Tree imposters through the scene. Without a rendering context, or with
// the cluster-quad conversion (not built), a selection of trees comes back
// empty and the scene and its state graph stay as they were. On the
// headless driver the billboard conversion swaps each tree for one imposter
// whose stored views show the tree's silhouette as the tree itself is seen
// from there; hostile texture sizes are refused before anything is made.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <climits>
#include <cmath>

#include "document/ImposterTestTrees.h"
#include "document/SceneTestFixtures.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/VertexBufferObjects.h"
#include "render/imposter/ImposterTexAniDriver.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "render/stategraph/StateGraphTestSupport.h"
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

namespace {

using namespace stategraph_test;

constexpr int kSize = 128;

ImposterGenParam Billboards(int textureSize = 256) {
  ImposterGenParam options;
  options.ConvertSelector = false;
  options.TextureSize = textureSize;
  return options;
}

CImposterTexAniDriver* DriverOf(SGNode* node) {
  auto* renderable = dynamic_cast<SGRenderable*>(node);
  return renderable ? RavelStateGraph::ImposterDriverOf(renderable->Material().get()) : nullptr;
}

class ScenePictures : public RenderSceneTest {
 protected:
  // The pixels the scene's graph covers in the fast frame seen from eye
  // toward target (depth below 1), bottom row first.
  static std::vector<bool> Coverage(SceneData& scene, const VERTEX3D& eye, const VERTEX3D& target) {
    RenderingParam& p = scene.GetRenderingParam();
    p.CameraEye = eye;
    p.CameraCenter = target;
    p.CameraUp = VERTEX3D(0, 0, 1);
    Offscreen out(kSize, kSize);
    EXPECT_TRUE(out.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(scene, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(state.GetProjectionMatrix().ptr());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(state.GetViewMatrix().ptr());
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    Graph(scene).RenderFast(nullptr, nullptr, false, nullptr);
    Graph(scene).RenderFast(nullptr, nullptr, true, nullptr);
    std::vector<float> depth(kSize * kSize);
    glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<bool> covered(depth.size());
    for (size_t i = 0; i < depth.size(); ++i) covered[i] = depth[i] < 1.0f;
    return covered;
  }
};

TEST_F(ScenePictures, AnImpostersSilhouetteMatchesTheTreeSeenFromEachOfItsViews) {
  ref_pointer<SceneData> model = NewScene(), forest = NewScene();
  model->AddChildNode(model->GetRoot(), imposter_test::Tree("oak").get());
  ref_pointer<SGNode> tree = imposter_test::Tree("oak");
  forest->AddChildNode(forest->GetRoot(), tree.get());
  Rebuild(*model);
  Rebuild(*forest);
  const SGBoundingBox box = model->GetBoundBox();

  TirvaneEngineAPI::NodeList built = forest->CreateImposters({tree}, Billboards());
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0]->Parent(), forest->GetRoot());
  EXPECT_EQ(tree->Parent(), nullptr);
  EXPECT_EQ(built[0]->m_Name, "ImposterRen_oak");
  CImposterTexAniDriver* driver = DriverOf(built[0].get());
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->Views().size(), 20u);
  forest->GetStateGraph()->DoUpdateFlush();
  EXPECT_EQ(forest->GetStateGraph()->InstanceCount(), 1u);

  // The views look down at 45 degrees and level (the first ten), from the
  // distance at which the tree's largest extent fills the field of view.
  const VERTEX3D extent = box.Max() - box.Min();
  const float largest = std::max(extent.x, std::max(extent.y, extent.z));
  const float distance = 0.5f * largest / std::tan(0.5f * model->GetRenderingParam().FieldOfView / 57.2957795f);
  for (size_t i = 0; i < 10; ++i) {
    const CImposterData& view = driver->Views()[i];
    EXPECT_NEAR((view.m_Target - view.m_Eye).length(), distance, 1e-3f * distance) << "view " << i;
    EXPECT_NEAR(view.m_Direction.z, i < 5 ? -std::sqrt(0.5f) : 0.0f, 1e-5f) << "view " << i;
    const std::vector<bool> tree = Coverage(*model, view.m_Eye, view.m_Target);
    const std::vector<bool> imposter = Coverage(*forest, view.m_Eye, view.m_Target);
    size_t both = 0, either = 0;
    for (size_t p = 0; p < tree.size(); ++p) {
      both += tree[p] && imposter[p];
      either += tree[p] || imposter[p];
    }
    ASSERT_GT(either, static_cast<size_t>(kSize * kSize / 10)) << "view " << i << " shows the tree";
    EXPECT_GE(static_cast<double>(both) / static_cast<double>(either), 0.95) << "view " << i;
  }
}

// The deferred frame (sun shadows off: imposters cast none) draws the
// imposter where the tree itself shows: the pixels that each changes
// against the bare scene agree (nine in ten: the imposter is unlit and
// passes through the frame's filters as a flat picture; the silhouette's own
// answer is the fast frame's test above).
TEST_F(ScenePictures, TheFullFrameDrawsTheImposterWhereTheTreeShows) {
  ref_pointer<SceneData> model = NewScene(), forest = NewScene(), bare = NewScene();
  model->AddChildNode(model->GetRoot(), imposter_test::Tree("oak").get());
  ref_pointer<SGNode> tree = imposter_test::Tree("oak");
  forest->AddChildNode(forest->GetRoot(), tree.get());
  for (SceneData* s : {model.get(), forest.get(), bare.get()}) Rebuild(*s);
  TirvaneEngineAPI::NodeList built = forest->CreateImposters({tree}, Billboards());
  ASSERT_EQ(built.size(), 1u);
  const CImposterData view = DriverOf(built[0].get())->Views()[5];

  auto frame = [&](SceneData& scene) {
    RenderingParam& p = scene.GetRenderingParam();
    p.CameraEye = view.m_Eye;
    p.CameraCenter = view.m_Target;
    p.CameraUp = VERTEX3D(0, 0, 1);
    p.EditMode = 0;
    p.ShadowsOn = 0;  // imposters cast no shadow
    scene.GetShaderManager()->SetEffectsOn(true);
    scene.GetShaderManager()->SetScene(&scene);
    CDeferredRenderer renderer(s_context, 0);
    Offscreen out(kSize, kSize);
    EXPECT_TRUE(out.Bound());
    TirvaneEngineAPI::IShaderState state = StateOf(scene, kSize, kSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.BeginFrame(state, scene);
    renderer.Render(state, scene);
    renderer.EndFrame();
    std::vector<uint8_t> pixels = out.Pixels();
    scene.GetShaderManager()->SetEffectsOn(false);
    return pixels;
  };
  const std::vector<uint8_t> background = frame(*bare), trees = frame(*model), imposters = frame(*forest);
  auto changed = [&](const std::vector<uint8_t>& image, size_t p) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(image[4 * p + c] - background[4 * p + c]) > 8) return true;
    return false;
  };
  size_t both = 0, either = 0;
  for (size_t p = 0; p < background.size() / 4; ++p) {
    const bool t = changed(trees, p), i = changed(imposters, p);
    both += t && i;
    either += t || i;
  }
  ASSERT_GT(either, static_cast<size_t>(kSize * kSize / 10));
  EXPECT_GE(static_cast<double>(both) / static_cast<double>(either), 0.9) << both << " of " << either;
}

TEST_F(ScenePictures, HostileTextureSizesAreRefusedAndNothingIsSwapped) {
  ref_pointer<SceneData> scene = NewScene();
  std::vector<ref_pointer<SGNode>> trees;
  for (int i = 0; i < 4; ++i) {
    trees.push_back(imposter_test::Tree("t" + std::to_string(i), 5.0f * i, 0, 40));
    scene->AddChildNode(scene->GetRoot(), trees.back().get());
  }
  Rebuild(*scene);
  const size_t filed = Graph(*scene).InstanceCount();
  struct Case {
    int size;
    size_t trees;
    const char* why;
  } cases[] = {{0, 1, "zero"},         {-64, 1, "negative"},          {4, 1, "below the smallest"},
               {1 << 20, 1, "a million texels wide"}, {INT_MAX, 1, "the largest int"},
               {2048, 4, "four trees at 2048 pass the snapshot budget"}};
  for (const Case& c : cases) {
    TirvaneEngineAPI::NodeList selection(trees.begin(), trees.begin() + static_cast<long>(c.trees));
    EXPECT_TRUE(scene->CreateImposters(selection, Billboards(c.size)).empty()) << c.why;
    Graph(*scene).DoUpdateFlush();
    EXPECT_EQ(Graph(*scene).InstanceCount(), filed) << c.why;
    for (const auto& t : trees) EXPECT_EQ(t->Parent(), scene->GetRoot()) << c.why;
  }
  // A selection holding a node without geometry is refused whole.
  ref_pointer<SGNode> empty = new SGNode();
  scene->AddChildNode(scene->GetRoot(), empty.get());
  EXPECT_TRUE(scene->CreateImposters({trees[0], empty}, Billboards(32)).empty());
  EXPECT_EQ(trees[0]->Parent(), scene->GetRoot());
}

}  // namespace
