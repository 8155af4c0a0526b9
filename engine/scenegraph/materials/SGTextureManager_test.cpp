#include "scenegraph/materials/SGTextureManager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "foundation/system/UICallBack.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

class TextureManagerTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

ref_pointer<SGTextureImage> Tex(const std::string& name) {
  ref_pointer<SGTextureImage> t = new SGTextureImage(false, GL_TEXTURE_2D);
  t->GetTextureMap()->AllocByInternalFormat(GL_RGBA8, 4, 4);
  t->SetName(name);
  return t;
}

class FixedDriver : public ITexListAniDriver {
 public:
  std::vector<ref_pointer<SGTextureImage>> all;
  std::map<ComponentMask, ref_pointer<SGTextureImage>> QueryCurrentTexture(VERTEX3D, VERTEX3D, VERTEX3D,
                                                                            float) override {
    return {};
  }
  std::vector<ref_pointer<SGTextureImage>> QueryAllTextures() override { return all; }
  unsigned long QueryActivedBands() override { return 2; }
};

TEST_F(TextureManagerTest, AddTextureNamesUnnamedOnesAndRefusesDuplicates) {
  SGTextureManager manager;
  ref_pointer<SGTextureImage> a = Tex(""), b = Tex("wall.jpg"), c = Tex("");
  EXPECT_TRUE(manager.AddTexture(a));
  EXPECT_TRUE(manager.AddTexture(b));
  EXPECT_TRUE(manager.AddTexture(c));
  EXPECT_FALSE(manager.AddTexture(a));
  EXPECT_FALSE(manager.AddTexture(nullptr));
  EXPECT_EQ(a->GetName(), "unnamed texture 0");
  EXPECT_EQ(c->GetName(), "unnamed texture 1");
  EXPECT_EQ(manager.GetCount(), 3);
  EXPECT_EQ(manager.FindTexture("wall.jpg"), b.get());
  EXPECT_EQ(manager.FindTexture("none"), nullptr);
  manager.ClearScene();
  EXPECT_EQ(manager.GetCount(), 0);
  ref_pointer<SGTextureImage> d = Tex("");
  manager.AddTexture(d);
  EXPECT_EQ(d->GetName(), "unnamed texture 2") << "the counter keeps running";
}

// Lookups by name go through an index that follows additions and renames:
// the first listed texture of a name is found, under its present name only.
TEST_F(TextureManagerTest, FindTextureFollowsRenamesAndKeepsTheFirstOfAName) {
  SGTextureManager manager;
  ref_pointer<SGTextureImage> first = Tex("brick"), second = Tex("brick"), other = Tex("roof");
  for (auto* t : {first.get(), second.get(), other.get()}) manager.AddTexture(t);
  EXPECT_EQ(manager.FindTexture("brick"), first.get());
  first->SetName("old brick");
  EXPECT_EQ(manager.FindTexture("brick"), second.get());
  EXPECT_EQ(manager.FindTexture("old brick"), first.get());
  ref_pointer<SGTextureImage> late = Tex("late");
  manager.AddTexture(late);
  EXPECT_EQ(manager.FindTexture("late"), late.get());
  other->SetName("late");
  EXPECT_EQ(manager.FindTexture("late"), other.get()) << "listed before";
  EXPECT_EQ(manager.FindTexture("roof"), nullptr);
}

TEST_F(TextureManagerTest, CollectionFollowsTheComponentMask) {
  ref_pointer<SGNode> node = new SGNode();
  node->Material() = new SGAdvanceMaterial();
  SGAdvanceMaterial& m = *node->Material();
  ref_pointer<SGTextureImage> diffuse = Tex("d"), self = Tex("s"), normal = Tex("n"), listed = Tex("l");
  m.SetComponentTex(diffuse, CM_DIFFUSE_TEXTURE);
  m.SetComponentTex(self, CM_SELFILLUM_TEXTURE);
  m.SetComponentTex(normal, CM_NORMAL_MAP);
  ref_pointer<FixedDriver> driver = new FixedDriver();
  driver->all = {listed, diffuse};
  m.m_TexListDriver = driver.get();

  struct Case { unsigned mask; uint32_t extraFeature; std::vector<std::string> names; };
  const Case cases[] = {
      {0x2, 0, {"d"}},
      {0x8 | 0x100, 0, {"s", "n"}},
      {0x1 | 0x10, 0, {}},
      {SGTextureManager::kAllTextureBits, 0, {"d", "s", "n"}},
      {0x2, MaterialFeature::kTexListDriver, {"d", "l"}},
  };
  for (const Case& c : cases) {
    SGTextureManager manager;
    m.m_FeatureMask = 64 | 0x2 | 0x8 | 0x100 | c.extraFeature;
    manager.CollectNodeTextures(node, c.mask, {});
    std::vector<std::string> names;
    for (const auto& t : manager.GetTextures()) names.push_back(t->GetName());
    EXPECT_EQ(names, c.names) << "mask " << c.mask;
  }
}

TEST_F(TextureManagerTest, SceneCollectionWalksTheTreeThroughReferences) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGNode> group = new SGNode();
  ref_pointer<SGNode> leaf = new SGNode();
  leaf->Material() = new SGAdvanceMaterial();
  leaf->Material()->SetComponentTex(Tex("leaf"), CM_DIFFUSE_TEXTURE);
  group->AddChild(leaf);
  root->AddChild(group);
  ref_pointer<SGRefNode> ref = new SGRefNode();
  ref->SetRefNode(group);
  root->AddChild(ref.get());
  root->Material() = new SGAdvanceMaterial();
  root->Material()->SetComponentTex(Tex("root"), CM_NORMAL_MAP);

  FakeScene scene;
  scene.root = root.get();
  SGTextureManager manager;
  manager.UpdateTextureList(&scene, nullptr, true);
  ASSERT_EQ(manager.GetCount(), 2);  // the leaf is reached twice, listed once
  EXPECT_EQ(manager.GetTextures()[0]->GetName(), "root");
  EXPECT_EQ(manager.GetTextures()[1]->GetName(), "leaf");
  EXPECT_EQ(manager.GetTextures()[1]->GetID(), 0u) << "no rendering context: nothing built";

  std::vector<SGNode*> path;
  SGTextureManager sub;
  sub.CollectSubTreeTextures(group, path);
  EXPECT_EQ(sub.GetCount(), 1);
  EXPECT_TRUE(path.empty());
}

class StepRecorder : public UICallBack {
 public:
  std::vector<float> steps;
  void StepProgress(float delta) override { steps.push_back(delta); }
};

TEST_F(TextureManagerTest, BuildGLTexturesStepsProgressAndPagesOut) {
  TIRVANE_REQUIRE_GL();
  SGTextureManager manager([] { return true; });
  ref_pointer<SGTextureImage> a = Tex("a"), b = Tex("b");
  manager.AddTexture(a);
  manager.AddTexture(b);
  StepRecorder progress;
  manager.BuildGLTextures(&progress, true);
  EXPECT_EQ(progress.steps, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_NE(a->GetID(), 0u);
  EXPECT_NE(b->GetID(), 0u);
  EXPECT_EQ(a->GetTextureMap()->GetMemData(), nullptr);
}

}  // namespace
