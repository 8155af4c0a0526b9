// The engine root's picture and thumbnail operations, with the parts this
// build registers for it.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "api/EngineRoot.h"
#include "scenegraph/images/BitMapRefManager.h"
#include "scenegraph/FakeScene.h"
#include "scenegraph/images/ImageCodec.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

std::unique_ptr<CTirvaneEngine> MakeRoot() {
  CTirvaneEngine::Parts parts = CTirvaneEngine::RegisteredParts();
  parts.pluginFolder = testing_support::TestTempDir() + "no-plugins/";
  return std::make_unique<CTirvaneEngine>(nullptr, std::move(parts));
}

std::vector<uint8_t> Png(int w, int h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.hasAlpha = true;
  img.pixels.resize(img.ByteSize());
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> bytes;
  image_codec::EncodeToMemory(img, IMAGE_TYPE_PNG, bytes);
  return bytes;
}

TEST(EngineImages, RootLoadsEncodesAndSavesPicturesWithItsMemoryManager) {
  setenv("TMPDIR", testing_support::MakeTempSubdir("tmp").c_str(), 1);
  auto root = MakeRoot();
  ASSERT_NE(root->GetMemManager(), nullptr);
  std::vector<uint8_t> png = Png(9, 7);
  ref_pointer<SGTextureImage> tex =
      root->LoadTextureImageFromBuffer(png.data(), static_cast<int>(png.size()), "", false);
  ASSERT_TRUE(tex.valid());
  EXPECT_TRUE(tex->GetTextureMap()->m_bHasAlpha);
  EXPECT_EQ(&tex->GetTextureMap()->GetMemManager(), root->GetMemManager());
  EXPECT_EQ(root->LoadTextureImageFromBuffer(png.data(), -1, "", false), nullptr);

  void* data = nullptr;
  int size = 0;
  root->EncodeTextureMap(&data, &size, tex->GetTextureMap(), IMAGE_TYPE_PNG);
  ASSERT_NE(data, nullptr);
  RgbaImage back;
  EXPECT_EQ(image_codec::DecodeMemory(data, static_cast<size_t>(size), back), S_OK);
  std::free(data);

  const std::string path = testing_support::TestTempDir() + "root.tga";
  root->SaveTextureMap(path, tex->GetTextureMap(), IMAGE_TYPE_TGA);
  ref_pointer<SGTextureImage> loaded = root->LoadTextureImage(path, true);
  ASSERT_TRUE(loaded.valid());
  EXPECT_EQ(loaded->GetName(), path);
  EXPECT_EQ(loaded->GetTextureMap()->Width(), 9);

  // The thumbnail list of this build is the root's.
  ref_pointer<SGNode> node = new SGNode();
  node->Material() = new SGAdvanceMaterial();
  node->Material()->SetComponentTex(tex, CM_DIFFUSE_TEXTURE);
  FakeScene scene;
  scene.root = node.get();
  root->UpdateTexImgLists(&scene, true);
  ASSERT_EQ(root->GetTexImgCount(), 1);
  EXPECT_EQ(root->GetTexImgRef(0)->m_pImage.get(), tex.get());
  EXPECT_EQ(root->FindTexImg(tex), 0);
  ASSERT_NE(root->GetTexImgBitmap(0), nullptr);
  EXPECT_EQ(root->GetTexImgBitmap(0)->width, 32);
  delete root->GetTexImgButtonBitmap(0);
  tex = nullptr;
  loaded = nullptr;
  root->UpdateTexImgLists(&scene, true);  // the list drops its references before the root goes
  node = nullptr;
  root->UpdateTexImgLists(nullptr, true);
}

}  // namespace
