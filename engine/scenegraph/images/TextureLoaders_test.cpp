#include "scenegraph/images/TextureLoaders.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "scenegraph/images/ImageCodec.h"

namespace {

class TextureLoadersTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

RgbaImage Picture(int w, int h, bool alpha) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.hasAlpha = alpha;
  img.pixels.resize(img.ByteSize());
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>((i * 37) >> 2);
  if (!alpha)
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return img;
}

std::vector<uint8_t> Encode(const RgbaImage& img, int type) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(image_codec::EncodeToMemory(img, type, bytes), S_OK);
  return bytes;
}

TEST_F(TextureLoadersTest, PngWithAlphaRoundTripsExactlyThroughATexture) {
  const RgbaImage src = Picture(23, 17, true);
  const std::vector<uint8_t> png = Encode(src, IMAGE_TYPE_PNG);
  ref_pointer<SGTextureImage> tex = LoadTextureImageFromBuffer(png.data(), png.size(), "leaf.png", nullptr, false);
  ASSERT_TRUE(tex.valid());
  EXPECT_EQ(tex->GetName(), "leaf.png");
  TextureMap* map = tex->GetTextureMap();
  EXPECT_TRUE(map->m_bHasAlpha);
  EXPECT_EQ(map->m_nFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(map->m_nDataType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  EXPECT_TRUE(map->IsPageable());
  // The picture's top-left pixel is the store's last row.
  EXPECT_EQ(map->GetFloatData(16, 0).r, src.pixels[0] / 255.0f);

  void* data = nullptr;
  int size = 0;
  EncodeTextureMap(&data, &size, map, IMAGE_TYPE_PNG);
  ASSERT_NE(data, nullptr);
  RgbaImage back;
  ASSERT_EQ(image_codec::DecodeMemory(data, static_cast<size_t>(size), back), S_OK);
  std::free(data);
  EXPECT_TRUE(back.hasAlpha);
  EXPECT_EQ(back.pixels, src.pixels);
}

TEST_F(TextureLoadersTest, JpegGivesOpaqueTextureWithoutAlphaFlag) {
  const std::vector<uint8_t> jpg = Encode(Picture(16, 16, true), IMAGE_TYPE_JPG);
  ref_pointer<SGTextureImage> tex = LoadTextureImageFromBuffer(jpg.data(), jpg.size(), "", &m_manager, false);
  ASSERT_TRUE(tex.valid());
  EXPECT_FALSE(tex->GetTextureMap()->m_bHasAlpha);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) ASSERT_EQ(tex->GetTextureMap()->GetFloatData(r, c).a, 1.0f);

  void* data = nullptr;
  int size = 0;
  EncodeTextureMap(&data, &size, tex->GetTextureMap(), IMAGE_TYPE_JPG);
  ASSERT_NE(data, nullptr);
  RgbaImage back;
  EXPECT_EQ(image_codec::DecodeMemory(data, static_cast<size_t>(size), back), S_OK);
  EXPECT_FALSE(back.hasAlpha);
  std::free(data);
}

TEST_F(TextureLoadersTest, SizeRules) {
  struct Case { int w, h; bool limit; int wantW, wantH; };
  const Case cases[] = {
      {1, 40, false, 0, 0},  {40, 1, true, 0, 0},          {2, 2, false, 2, 2},
      {3000, 10, true, 1024, 10}, {3000, 10, false, 3000, 10}, {1200, 1100, true, 1024, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " limit " << c.limit);
    const std::vector<uint8_t> png = Encode(Picture(c.w, c.h, false), IMAGE_TYPE_PNG);
    ref_pointer<SGTextureImage> tex = LoadTextureImageFromBuffer(png.data(), png.size(), "t", nullptr, c.limit);
    if (c.wantW == 0) {
      EXPECT_FALSE(tex.valid());
      continue;
    }
    ASSERT_TRUE(tex.valid());
    EXPECT_EQ(tex->GetTextureMap()->Width(), c.wantW);
    EXPECT_EQ(tex->GetTextureMap()->Height(), c.wantH);
  }
}

TEST_F(TextureLoadersTest, FilesAndFailures) {
  const std::string dir = testing_support::MakeTempSubdir("loaders");
  ASSERT_EQ(image_codec::WriteFile(dir + "a.tga", Picture(8, 4, true), IMAGE_TYPE_TGA), S_OK);
  ref_pointer<SGTextureImage> tex = LoadTextureImageFromFile(dir + "a.tga", nullptr, true);
  ASSERT_TRUE(tex.valid());
  EXPECT_EQ(tex->GetName(), dir + "a.tga");
  EXPECT_TRUE(tex->GetTextureMap()->m_bHasAlpha);

  EXPECT_EQ(LoadTextureImageFromFile(dir + "missing.png", nullptr, false), nullptr);
  const unsigned char junk[] = "not a picture";
  EXPECT_EQ(LoadTextureImageFromBuffer(junk, sizeof junk, "j", nullptr, false), nullptr);
  EXPECT_EQ(LoadTextureImageFromBuffer(nullptr, 0, "j", nullptr, false), nullptr);

  void* data = reinterpret_cast<void*>(0x1);
  int size = 7;
  EncodeTextureMap(&data, &size, nullptr, IMAGE_TYPE_PNG);
  EncodeTextureMap(&data, &size, tex->GetTextureMap(), 99);
  EXPECT_EQ(data, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(size, 7);
}

TEST_F(TextureLoadersTest, SaveTextureMapWritesEveryTypeFromAFloatStore) {
  TextureMap map(m_manager, true);
  ASSERT_EQ(map.AllocByInternalFormat(GL_RGB32F, 12, 6), S_OK);
  map.SetFloatData(0, 0, PixelFloat(0.5f, 3.0f, -1.0f, 1.0f));
  const std::string dir = testing_support::MakeTempSubdir("savemap");
  for (int type : {IMAGE_TYPE_BMP, IMAGE_TYPE_GIF, IMAGE_TYPE_JPG, IMAGE_TYPE_PNG, IMAGE_TYPE_ICO, IMAGE_TYPE_TGA}) {
    const std::string path = dir + "m" + std::to_string(type);
    SaveTextureMap(path, &map, type);
    if (type == IMAGE_TYPE_ICO) {  // written, never decoded here
      EXPECT_GT(testing_support::ReadFileBytes(path).size(), 12u * 6u * 3u);
      continue;
    }
    RgbaImage back;
    ASSERT_EQ(image_codec::DecodeFile(path, back), S_OK) << type;
    EXPECT_EQ(back.width, 12);
    EXPECT_EQ(back.height, 6);
    if (type == IMAGE_TYPE_PNG || type == IMAGE_TYPE_BMP || type == IMAGE_TYPE_TGA) {
      const uint8_t* bottomLeft = &back.pixels[static_cast<size_t>(5) * 12 * 4];
      EXPECT_EQ(bottomLeft[0], 128);
      EXPECT_EQ(bottomLeft[1], 255);
      EXPECT_EQ(bottomLeft[2], 0);
    }
  }
  SaveTextureMap(dir + "null.png", nullptr, IMAGE_TYPE_PNG);  // nothing happens
}

}  // namespace
