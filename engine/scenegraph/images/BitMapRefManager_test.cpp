#include "scenegraph/images/BitMapRefManager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

class ThumbnailTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

// Top half white, bottom half black.
ref_pointer<SGTextureImage> Tex(const std::string& name, int w = 8, int h = 8) {
  ref_pointer<SGTextureImage> t = new SGTextureImage(false, GL_TEXTURE_2D);
  t->GetTextureMap()->AllocByInternalFormat(GL_RGBA8, w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) t->GetTextureMap()->SetFloatData(r, c, r >= h / 2 ? PixelFloat(1, 1, 1, 1) : PixelFloat(0, 0, 0, 1));
  t->SetName(name);
  return t;
}

ref_pointer<SGNode> NodeWith(SGTextureImage* texture) {
  ref_pointer<SGNode> node = new SGNode();
  node->Material() = new SGAdvanceMaterial();
  node->Material()->SetComponentTex(texture, CM_DIFFUSE_TEXTURE);
  return node;
}

std::vector<std::string> Names(CBitMapRefManager& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetTexImgCount(); ++i) names.push_back(list.GetTexImgRef(i)->m_pImage->GetName());
  return names;
}

TEST_F(ThumbnailTest, ThumbnailsFollowAdditionsAndRemovals) {
  ref_pointer<SGNode> root = new SGNode();
  ref_pointer<SGTextureImage> a = Tex("a"), b = Tex("b"), c = Tex("c");
  ref_pointer<SGNode> na = NodeWith(a), nb = NodeWith(b);
  root->AddChild(na);
  root->AddChild(nb);
  FakeScene scene;
  scene.root = root.get();
  CBitMapRefManager list;

  list.UpdateTexImgLists(&scene, true);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b"}));
  HBITMAP thumbA = list.GetTexImgBitmap(0);
  ASSERT_NE(thumbA, nullptr);
  EXPECT_EQ(thumbA->width, 32);
  EXPECT_EQ(thumbA->rgba[0], 255) << "top row first: white";
  EXPECT_EQ(thumbA->rgba[thumbA->rgba.size() - 4], 0) << "bottom row last: black";

  root->RemoveChild(na);
  root->AddChild(NodeWith(c));
  list.UpdateTexImgLists(&scene, false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c"}));

  list.UpdateTexImgLists(&scene, true);
  EXPECT_EQ(list.GetTexImgCount(), 2);

  ref_pointer<SGTextureImage> sameName = Tex("c");
  EXPECT_EQ(list.FindTexImg(sameName), 1);
  EXPECT_EQ(list.FindTexImg(a), -1);
  EXPECT_EQ(list.FindTexImg(nullptr), -1);
  EXPECT_EQ(list.GetTexImgRef(-1), nullptr);
  EXPECT_EQ(list.GetTexImgRef(2), nullptr);
  EXPECT_EQ(list.GetTexImgBitmap(5), nullptr);
  EXPECT_EQ(list.GetTexImgButtonBitmap(-3), nullptr);
}

TEST_F(ThumbnailTest, ButtonPicturesAreHalvedIntoTheButton) {
  struct Case { int w, h, wantW, wantH; };
  const Case cases[] = {{800, 600, 50, 37}, {150, 40, 150, 40}, {201, 10, 100, 5}, {64, 64, 32, 32}, {40, 40, 40, 40}};
  for (const Case& c : cases) {
    ref_pointer<SGNode> root = NodeWith(Tex("t", c.w, c.h));
    FakeScene scene;
    scene.root = root.get();
    CBitMapRefManager list;
    list.UpdateTexImgLists(&scene, true);
    std::unique_ptr<NativeBitmap> button(list.GetTexImgButtonBitmap(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(button->height, c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(button->rgba.size(), static_cast<size_t>(c.wantW) * c.wantH * 4);
  }
}

}  // namespace
