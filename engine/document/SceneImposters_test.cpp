// Tree imposters through the scene. Without a rendering context a selection
// of trees comes back empty and the scene and its state graph stay as they
// were. On the headless driver the cluster-quad conversion swaps each tree
// for a group of textured quads and the billboard conversion for one
// imposter with stored views; both show the tree's silhouette as the tree
// itself is seen from there. Hostile texture sizes and cluster counts are
// refused before anything is made.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <climits>
#include <cmath>

#include "document/ImposterTestTrees.h"
#include "document/SceneTestFixtures.h"
#include "testing/TestSupport.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/VertexBufferObjects.h"
#include "render/imposter/ImposterTexAniDriver.h"
#include "render/stategraph/SGStateGraph.h"
#include "render/stategraph/StateGraphRenderers.h"
#include "render/stategraph/StateGraphTestSupport.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "viewer/SceneViewer.h"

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
  // toward target (depth below 1), bottom row first; the frame's colours
  // into colours when given.
  static std::vector<bool> Coverage(SceneData& scene, const VERTEX3D& eye, const VERTEX3D& target,
                                    std::vector<uint8_t>* colours = nullptr) {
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
    if (colours) *colours = out.Pixels();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<bool> covered(depth.size());
    for (size_t i = 0; i < depth.size(); ++i) covered[i] = depth[i] < 1.0f;
    return covered;
  }
};

// The share of the pixels covered by either picture that both cover.
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b, size_t* either = nullptr) {
  size_t both = 0, any = 0;
  for (size_t p = 0; p < a.size(); ++p) {
    both += a[p] && b[p];
    any += a[p] || b[p];
  }
  if (either) *either = any;
  return any ? static_cast<double>(both) / static_cast<double>(any) : 0.0;
}

// The billboards' view directions that are not straight up: from (0, 0, -1)
// turned by 45, 90 and 135 degrees about y and then by 72-degree steps
// about z.
std::vector<VERTEX3D> ViewDirections() {
  std::vector<VERTEX3D> directions;
  for (int k = 1; k <= 3; ++k)
    for (int m = 0; m < 5; ++m) {
      const double a = k * M_PI / 4.0, b = m * 2.0 * M_PI / 5.0;
      directions.emplace_back(static_cast<float>(-std::sin(a) * std::cos(b)),
                              static_cast<float>(-std::sin(a) * std::sin(b)), static_cast<float>(-std::cos(a)));
    }
  return directions;
}

// A bush of six flat sprays becomes six quads (one a spray), each textured
// with its spray seen square-on; seen from above, level and below and
// steeply from above, the quads cover what the bush covers.
TEST_F(ScenePictures, ClusterQuadsShowTheLeavesWhereTheTreeShowsThem) {
  ref_pointer<SceneData> model = NewScene(), forest = NewScene();
  model->AddChildNode(model->GetRoot(), imposter_test::SprayBush("box").get());
  ref_pointer<SGNode> bush = imposter_test::SprayBush("box");
  forest->AddChildNode(forest->GetRoot(), bush.get());
  Rebuild(*model);
  Rebuild(*forest);
  const SGBoundingBox box = model->GetBoundBox();

  ImposterGenParam options;  // cluster quads, 8 asked for, back faces
  options.TextureSize = 256;
  TirvaneEngineAPI::NodeList built = forest->CreateImposters({bush}, options);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(bush->Parent(), nullptr);
  EXPECT_EQ(built[0]->Parent(), forest->GetRoot());
  EXPECT_EQ(built[0]->m_Name, "box");
  ASSERT_EQ(built[0]->Children().size(), 6u) << "one quad a spray";
  for (const auto& child : built[0]->Children()) {
    auto* quad = dynamic_cast<SGRenderable*>(child.get());
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->m_Name.rfind("TreeRen_", 0), 0u) << quad->m_Name;
    SGAdvanceMaterial* material = quad->Material().get();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_Name.rfind("TreeTex Of", 0), 0u) << material->m_Name;
    EXPECT_EQ(material->m_Name.substr(10), quad->m_Name.substr(8));
    EXPECT_NE(material->m_FeatureMask & MaterialFeature::kDiffuseTexture, 0u);
    EXPECT_NE(material->m_FeatureMask & MaterialFeature::kTransparent, 0u);
    EXPECT_EQ(material->m_FeatureMask & MaterialFeature::kSpecular, 0u);
    EXPECT_FLOAT_EQ(material->m_Color[3], 0.99f);
    ASSERT_TRUE(material->m_DiffuseTex);
    EXPECT_EQ(AsGeometryTri(quad->Geometry().get())->VertexCount(), 12) << "front and back";
  }
  forest->GetStateGraph()->DoUpdateFlush();
  EXPECT_EQ(forest->GetStateGraph()->InstanceCount(), 6u);

  const VERTEX3D extent = box.Max() - box.Min();
  const float largest = std::max(extent.x, std::max(extent.y, extent.z));
  const float distance = 0.5f * largest / std::tan(0.5f * model->GetRenderingParam().FieldOfView / 57.2957795f);
  std::vector<VERTEX3D> directions = ViewDirections();
  directions.emplace_back(0.3f, 0.2f, -1.0f);
  for (size_t i = 0; i < directions.size(); ++i) {
    VERTEX3D d = directions[i];
    d.normalize();
    const VERTEX3D eye = box.Center() - d * (1.5f * distance);
    size_t either = 0;
    const double overlap =
        Overlap(Coverage(*model, eye, box.Center()), Coverage(*forest, eye, box.Center()), &either);
    ASSERT_GT(either, static_cast<size_t>(kSize * kSize / 10)) << "view " << i << " shows the bush";
    EXPECT_GE(overlap, 0.95) << "view " << i;
  }
}

// Without back faces each quad has its front triangles alone.
TEST_F(ScenePictures, ClusterQuadsWithoutBackFacesHaveSixVertices) {
  ref_pointer<SceneData> forest = NewScene();
  ref_pointer<SGNode> bush = imposter_test::SprayBush("box");
  forest->AddChildNode(forest->GetRoot(), bush.get());
  Rebuild(*forest);
  ImposterGenParam options;
  options.BackFaces = false;
  options.TextureSize = 32;
  TirvaneEngineAPI::NodeList built = forest->CreateImposters({bush}, options);
  ASSERT_EQ(built.size(), 1u);
  ASSERT_FALSE(built[0]->Children().empty());
  for (const auto& child : built[0]->Children()) {
    auto* quad = dynamic_cast<SGRenderable*>(child.get());
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(AsGeometryTri(quad->Geometry().get())->VertexCount(), 6);
  }
}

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

// The deferred frame (sun shadows off) draws the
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
  // Cluster counts out of range, and a texture size the quads refuse too.
  struct ClusterCase {
    int clusters;
    int size;
    const char* why;
  } clusterCases[] = {{0, 64, "no cluster"},          {-8, 64, "negative"},
                      {257, 64, "past 256"},          {INT_MAX, 64, "the largest int"},
                      {8, INT_MAX, "the largest texture"}, {256, 2048, "256 quads at 2048 pass the budget"}};
  for (const ClusterCase& c : clusterCases) {
    ImposterGenParam options;
    options.ClusterCount = c.clusters;
    options.TextureSize = c.size;
    EXPECT_TRUE(scene->CreateImposters({trees[0]}, options).empty()) << c.why;
    Graph(*scene).DoUpdateFlush();
    EXPECT_EQ(Graph(*scene).InstanceCount(), filed) << c.why;
    EXPECT_EQ(trees[0]->Parent(), scene->GetRoot()) << c.why;
  }
  // A selection holding a node without geometry is refused whole.
  ref_pointer<SGNode> empty = new SGNode();
  scene->AddChildNode(scene->GetRoot(), empty.get());
  EXPECT_TRUE(scene->CreateImposters({trees[0], empty}, Billboards(32)).empty());
  ImposterGenParam quads;
  quads.TextureSize = 32;
  EXPECT_TRUE(scene->CreateImposters({trees[0], empty}, quads).empty());
  EXPECT_EQ(trees[0]->Parent(), scene->GetRoot());
}

// Imposters of both kinds saved with the scene and opened again draw the
// same picture: the quads' snapshots and the billboard's views with their
// cameras come back from the file.
TEST_F(ScenePictures, SavedImpostersOpenAgainAndDrawTheSamePicture) {
  const std::string dir = testing_support::MakeTempSubdir("imposters-saved");
  ref_pointer<SceneData> scene = NewScene();
  ref_pointer<SGNode> bush = imposter_test::SprayBush("bush"), oak = imposter_test::Tree("oak", 6, 0, 200);
  scene->AddChildNode(scene->GetRoot(), bush.get());
  scene->AddChildNode(scene->GetRoot(), oak.get());
  Rebuild(*scene);
  ImposterGenParam quads;
  quads.TextureSize = 64;
  ASSERT_EQ(scene->CreateImposters({bush}, quads).size(), 1u);
  TirvaneEngineAPI::NodeList billboard = scene->CreateImposters({oak}, Billboards(64));
  ASSERT_EQ(billboard.size(), 1u);
  scene->GetStateGraph()->DoUpdateFlush();
  ASSERT_EQ(scene->SaveFile(dir + "forest.kqv", nullptr), 0) << scene->GetSaveFailure();

  ref_pointer<SceneData> opened = NewScene();
  ASSERT_EQ(opened->LoadFile(dir + "forest.kqv", nullptr), 0);
  Rebuild(*opened);
  // The billboard's material has its views and their snapshots.
  SGNode* reopened = nullptr;
  for (const auto& child : opened->GetRoot()->Children())
    if (child->m_Name == "ImposterRen_oak") reopened = child.get();
  ASSERT_NE(reopened, nullptr);
  CImposterTexAniDriver* driver = DriverOf(reopened);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->Views().size(), 20u);
  const CImposterData& first = DriverOf(billboard[0].get())->Views()[3];
  const CImposterData& again = driver->Views()[3];
  EXPECT_EQ(again.m_Direction, first.m_Direction);
  EXPECT_EQ(again.m_Eye, first.m_Eye);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(again.m_Projection[i], first.m_Projection[i]) << i;
  ASSERT_TRUE(again.m_Texture);
  EXPECT_EQ(again.m_Texture->Width(), 64);

  const SGBoundingBox box = scene->GetBoundBox();
  for (const VERTEX3D& d : {VERTEX3D(0.6f, 0.5f, -0.4f), VERTEX3D(-0.3f, 1.0f, 0.0f)}) {
    VERTEX3D direction = d;
    direction.normalize();
    const VERTEX3D eye = box.Center() - direction * (1.5f * box.GetDiagonalLength());
    std::vector<uint8_t> before, after;
    const std::vector<bool> covered = Coverage(*scene, eye, box.Center(), &before);
    EXPECT_GE(Overlap(covered, Coverage(*opened, eye, box.Center(), &after)), 0.99);
    size_t differing = 0, shown = 0;
    for (size_t p = 0; p < covered.size(); ++p) {
      shown += covered[p];
      for (int c = 0; c < 3; ++c)
        if (std::abs(before[4 * p + c] - after[4 * p + c]) > 8) {
          ++differing;
          break;
        }
    }
    EXPECT_GT(shown, static_cast<size_t>(kSize * kSize / 20));
    EXPECT_LE(differing, shown / 100) << differing << " of " << shown << " pixels differ";
  }
}

// A click where an imposter shows picks its node: inside the grove that
// holds them the billboard itself and the group of a tree's quads, from the
// top the grove; a click where neither shows (between the leaves, beside
// the trees) picks nothing. Checked on a grid of pixels against the fast
// frame's picture.
TEST_F(ScenePictures, AClickOnAnImposterPicksItsNode) {
  ref_pointer<SceneData> scene = NewScene();
  ref_pointer<SGNode> grove = new SGNode();
  grove->m_Name = "grove";
  scene->AddChildNode(scene->GetRoot(), grove.get());
  ref_pointer<SGNode> bush = imposter_test::SprayBush("bush", -3, 0), oak = imposter_test::Tree("oak", 3, 0, 200);
  scene->AddChildNode(grove.get(), bush.get());
  scene->AddChildNode(grove.get(), oak.get());
  Rebuild(*scene);
  scene->GetGround()->Flags() |= NodeFlag::kHidden;
  ImposterGenParam quads;
  quads.TextureSize = 128;
  TirvaneEngineAPI::NodeList group = scene->CreateImposters({bush}, quads);
  TirvaneEngineAPI::NodeList billboard = scene->CreateImposters({oak}, Billboards(128));
  ASSERT_EQ(group.size(), 1u);
  ASSERT_EQ(billboard.size(), 1u);
  scene->GetStateGraph()->DoUpdateFlush();

  const VERTEX3D target(0, 0, 3), eye(1.0f, -11.0f, 5.0f);
  std::vector<uint8_t> colours;
  const std::vector<bool> covered = Coverage(*scene, eye, target, &colours);
  ref_pointer<CSceneViewer> viewer = new CSceneViewer(s_engine);
  ASSERT_EQ(viewer->BindOffscreen(), S_OK);
  viewer->SetScene(scene.get());
  RenderingParam& p = scene->GetRenderingParam();
  p.CameraEye = eye;
  p.CameraCenter = target;
  p.CameraUp = VERTEX3D(0, 0, 1);
  viewer->GetTrackBallCamera()->SetView(&p.CameraEye, &p.CameraCenter, &p.CameraUp);
  viewer->UpdateFrame(kSize, kSize, false);

  size_t agree = 0, agreeAtTop = 0, samples = 0, onBillboard = 0, onQuads = 0;
  int billboardColumn = -1, billboardRow = -1;
  for (int row = 2; row < kSize; row += 5)
    for (int column = 2; column < kSize; column += 5) {
      const bool shown = covered[static_cast<size_t>(row) * kSize + column];
      SGNode* picked = scene->PickNode(column, kSize - 1 - row, viewer.get(), false, {scene->GetRoot(), grove.get()});
      SGNode* atTop = scene->PickNode(column, kSize - 1 - row, viewer.get(), false, {});
      ++samples;
      if (shown && picked == billboard[0].get()) ++onBillboard, billboardColumn = column, billboardRow = row;
      if (shown && picked == group[0].get()) ++onQuads;
      // The billboard stands right of the view's middle, the bush left.
      const SGNode* expected = !shown ? nullptr : (column >= kSize / 2 ? billboard[0].get() : group[0].get());
      agree += picked == expected;
      agreeAtTop += atTop == (shown ? grove.get() : nullptr);
    }
  EXPECT_GT(onBillboard, samples / 50);
  EXPECT_GT(onQuads, samples / 50);
  EXPECT_GE(static_cast<double>(agree) / static_cast<double>(samples), 0.95) << agree << " of " << samples;
  EXPECT_GE(static_cast<double>(agreeAtTop) / static_cast<double>(samples), 0.95) << agreeAtTop << " of " << samples;
  // A hidden billboard is not picked.
  ASSERT_GE(billboardColumn, 0);
  billboard[0]->Flags() |= NodeFlag::kHidden;
  EXPECT_NE(scene->PickNode(billboardColumn, kSize - 1 - billboardRow, viewer.get(), false,
                            {scene->GetRoot(), grove.get()}),
            billboard[0].get());
  viewer->SetScene(nullptr);
}

// With the sun's shadows on, imposters cast the shadow of their tree in the
// deferred frame: the pixels that shadows add (changed against the bare
// scene with shadows on, not with them off) agree between the trees and
// their imposters, for a billboard of a crowned tree and for the cluster
// quads of a bush of sprays. The sun shines along the billboard's first
// view, 45 degrees down.
TEST_F(ScenePictures, ImpostersCastTheShadowOfTheirTree) {
  struct Case {
    const char* what;
    ref_pointer<SGNode> (*make)();
    bool quads;
  } cases[] = {
      {"billboard", [] { return imposter_test::Tree("oak"); }, false},
      {"cluster quads", [] { return imposter_test::SprayBush("bush"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_pointer<SceneData> model = NewScene(), forest = NewScene(), bare = NewScene();
    model->AddChildNode(model->GetRoot(), c.make().get());
    ref_pointer<SGNode> tree = c.make();
    forest->AddChildNode(forest->GetRoot(), tree.get());
    for (SceneData* s : {model.get(), forest.get(), bare.get()}) {
      ref_pointer<SGRenderable> lawn =
          new SGRenderable(Quad(-30, -30, 30, 30, 0.0f, 8).get(), Material(0.8f, 0.8f, 0.8f).get());
      lawn->m_Name = "lawn";
      s->AddChildNode(s->GetRoot(), lawn.get());
      Rebuild(*s);
    }
    ImposterGenParam options = c.quads ? ImposterGenParam() : Billboards();
    options.TextureSize = 256;
    ASSERT_EQ(forest->CreateImposters({tree}, options).size(), 1u);

    // The sun along (-sin 45, 0, -cos 45): its azimuth found by search.
    const VERTEX3D wanted(-std::sqrt(0.5f), 0.0f, -std::sqrt(0.5f));
    RenderingParam probe;
    probe.SunTime = 9.0f;  // 45 degrees up
    float azimuth = 0.0f, best = -2.0f;
    for (float h = 0.0f; h < 360.0f; h += 0.25f) {
      probe.SunAngleH = h;
      if (probe.GetSunDir() * wanted > best) best = probe.GetSunDir() * wanted, azimuth = h;
    }
    ASSERT_GT(best, 0.999f);

    auto frame = [&](SceneData& scene, bool shadows) {
      RenderingParam& p = scene.GetRenderingParam();
      p.SunTime = 9.0f;
      p.SunAngleH = azimuth;
      p.CameraEye = VERTEX3D(2.0f, -9.0f, 11.0f);
      p.CameraCenter = VERTEX3D(2.0f, 0.0f, 1.5f);
      p.CameraUp = VERTEX3D(0, 0, 1);
      p.EditMode = 0;
      p.ShadowsOn = shadows ? 1 : 0;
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
    auto changed = [](const std::vector<uint8_t>& image, const std::vector<uint8_t>& background) {
      std::vector<bool> out(image.size() / 4);
      for (size_t p = 0; p < out.size(); ++p)
        for (int k = 0; k < 3; ++k)
          if (std::abs(image[4 * p + k] - background[4 * p + k]) > 12) out[p] = true;
      return out;
    };
    auto shadowOnly = [&](SceneData& scene) {
      const std::vector<bool> lit = changed(frame(scene, true), frame(*bare, true));
      const std::vector<bool> unshadowed = changed(frame(scene, false), frame(*bare, false));
      std::vector<bool> out(lit.size());
      for (size_t p = 0; p < out.size(); ++p) out[p] = lit[p] && !unshadowed[p];
      return out;
    };
    const std::vector<bool> treeShadow = shadowOnly(*model), imposterShadow = shadowOnly(*forest);
    size_t either = 0;
    const double overlap = Overlap(treeShadow, imposterShadow, &either);
    size_t shadowed = 0;
    for (bool b : imposterShadow) shadowed += b;
    EXPECT_GT(shadowed, static_cast<size_t>(kSize * kSize / 50)) << "the imposter casts a shadow";
    EXPECT_GE(overlap, 0.8) << either << " pixels shadowed by either";
  }
}

// A scene file whose imposter holds more views than any imposter has, or a
// view with a direction that is no unit vector, does not open: the load
// fails naming the file and the reason, takes none of the file into the
// scene and leaves the file as it was.
TEST_F(ScenePictures, AFileWithDamagedImposterViewsIsRefusedAndTheOpenSceneStays) {
  const std::string dir = testing_support::MakeTempSubdir("imposters-damaged");
  struct Case {
    const char* what;
    void (*damage)(std::vector<CImposterData>&);
    const char* reason;
  } cases[] = {
      {"too many views",
       [](std::vector<CImposterData>& views) {
         while (views.size() < 100) views.push_back(views.front());
       },
       "more than 64 views"},
      {"a direction of length 3",
       [](std::vector<CImposterData>& views) { views[7].m_Direction = VERTEX3D(3, 0, 0); },
       "not a unit vector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "damaged.kqv";
    {
      ref_pointer<SceneData> scene = NewScene();
      ref_pointer<SGNode> oak = imposter_test::Tree("oak", 0, 0, 40);
      scene->AddChildNode(scene->GetRoot(), oak.get());
      Rebuild(*scene);
      TirvaneEngineAPI::NodeList built = scene->CreateImposters({oak}, Billboards(16));
      ASSERT_EQ(built.size(), 1u);
      c.damage(DriverOf(built[0].get())->Views());
      ASSERT_EQ(scene->SaveFile(path, nullptr), 0) << scene->GetSaveFailure();
    }
    const std::string bytes = testing_support::ReadFileBytes(path);
    ref_pointer<SceneData> open = NewScene();
    testing::internal::CaptureStdout();
    EXPECT_NE(open->LoadFile(path, nullptr), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(path), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
    ASSERT_TRUE(open->HasRoot());
    for (const auto& child : open->GetRoot()->Children()) EXPECT_NE(child->m_Name, "ImposterRen_oak");
    EXPECT_EQ(testing_support::ReadFileBytes(path), bytes);
  }
}

}  // namespace
