#include "scenegraph/materials/TextureMap.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>

#include "TestSupport.h"
#include "scenegraph/images/ImageCodec.h"

namespace {

class TextureMapTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

TEST_F(TextureMapTest, NewMapDefaults) {
  TextureMap map(m_manager, true);
  EXPECT_EQ(map.m_nFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(map.m_nInternalFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(map.m_nDataType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(map.Width(), 0);
  EXPECT_EQ(map.GetMemData(), nullptr);
  EXPECT_FALSE(IsNullGuid(map.GetGuid()));
  EXPECT_EQ(map.GetSizeInByte(), 0u);
}

TEST_F(TextureMapTest, FloatTexelsSurvivePagingOutAndIn) {
  auto owned = std::make_unique<TextureMap>(m_manager, true);
  TextureMap& map = *owned;
  ASSERT_EQ(map.AllocByInternalFormat(GL_RGBA32F, 130, 70), S_OK);  // > 51200 bytes: compressed
  EXPECT_EQ(map.GetSizeInByte(), 130u * 70u * 16u);
  for (int r = 0; r < 70; ++r)
    for (int c = 0; c < 130; ++c) map.SetFloatData(r, c, PixelFloat(r * 0.5f, -c * 0.25f, 1e-7f * r, 3.0f));
  const std::string pageFile = map.GenerateFileName();
  ASSERT_EQ(map.PutToDisk(), S_OK);
  EXPECT_EQ(map.GetMemData(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(pageFile));
  for (int r = 0; r < 70; r += 3) {
    for (int c = 0; c < 130; c += 7) {
      const PixelFloat p = map.GetFloatData(r, c);  // pages back in
      ASSERT_EQ(p, PixelFloat(r * 0.5f, -c * 0.25f, 1e-7f * r, 3.0f)) << r << "," << c;
    }
  }
  {
    // A small 8-bit map is paged raw; the +0.5 rounding is kept across it.
    TextureMap small(m_manager, true);
    ASSERT_EQ(small.AllocByInternalFormat(GL_RGB8, 4, 4), S_OK);
    small.SetFloatData(3, 3, PixelFloat(0.5f, 1.5f, 0.001f, 0.0f));
    ASSERT_EQ(small.PutToDisk(), S_OK);
    const PixelFloat p = small.GetFloatData(3, 3);
    EXPECT_FLOAT_EQ(p.r, 128 / 255.0f);
    EXPECT_FLOAT_EQ(p.g, 1.0f);
    EXPECT_FLOAT_EQ(p.b, 0.0f);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
    // A value that is not a number is stored as 0 in an 8-bit map.
    small.SetFloatData(1, 2, PixelFloat(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(small.GetFloatData(1, 2).r, 0.0f);
  }
  owned.reset();  // the destructor removes the page file
  EXPECT_FALSE(std::filesystem::exists(pageFile));
}

TEST_F(TextureMapTest, FieldsSetDirectlyGiveZeroedPixelsOnPutToMem) {
  TextureMap map(m_manager, true);
  map.ClearDataInMemAndDisk();
  map.m_nWidth = 8;
  map.m_nHeight = 2;
  map.m_nFormat = GL_RGB;
  map.m_nInternalFormat = GL_RGB8;
  map.m_nBpp = 3;
  map.PutToMem();
  ASSERT_NE(map.GetMemData(), nullptr);
  EXPECT_EQ(map.GetFloatData(1, 7), PixelFloat(0, 0, 0, 1));
}

TEST_F(TextureMapTest, BadSizesAndLayoutsAreRefusedWithoutOverrunning) {
  TextureMap map(m_manager, true);
  ASSERT_EQ(map.AllocByInternalFormat(GL_RGBA8, 2, 2), S_OK);
  map.SetFloatData(1, 1, PixelFloat(1, 1, 1, 1));
  EXPECT_EQ(map.Alloc(0, 5, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr), E_FAIL);
  EXPECT_TRUE(FAILED(map.Alloc(1 << 30, 1 << 30, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr)));
  EXPECT_EQ(map.AllocByInternalFormat(0x1234, 2, 2), E_FAIL);
  EXPECT_EQ(map.Width(), 2);  // the old pixels stay
  EXPECT_EQ(map.GetFloatData(1, 1), PixelFloat(1, 1, 1, 1));
  // Outside the map: nothing written, black read.
  map.SetFloatData(2, 0, PixelFloat(1, 0, 0, 1));
  map.SetFloatData(0, -1, PixelFloat(1, 0, 0, 1));
  EXPECT_EQ(map.GetFloatData(5, 5), PixelFloat());
  // A layout set by hand that the store cannot convert prints the message.
  map.m_nDataType = GL_HALF_FLOAT;
  testing::internal::CaptureStdout();
  EXPECT_EQ(map.GetFloatData(0, 0), PixelFloat());
  map.SetFloatData(0, 0, PixelFloat(1, 1, 1, 1));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("this texture's data type is not supported"), std::string::npos);
}

TEST_F(TextureMapTest, PicturesFlipToBottomUpRowsAndBack) {
  RgbaImage image;
  image.width = 3;
  image.height = 2;
  image.hasAlpha = true;
  image.pixels = {255, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30,  // top row
                  0, 255, 0, 40, 0, 0, 0, 50, 0, 0, 0, 60};  // bottom row
  TextureMap map(m_manager, true);
  ASSERT_EQ(map.FromRgbaImage(image), S_OK);
  EXPECT_TRUE(map.m_bHasAlpha);
  EXPECT_EQ(map.GetFloatData(0, 0), PixelFloat(0, 1, 0, 40 / 255.0f));  // bottom-left
  EXPECT_EQ(map.GetFloatData(1, 0), PixelFloat(1, 0, 0, 10 / 255.0f));  // top-left
  EXPECT_EQ(map.ToRgbaImage().pixels, image.pixels);
}

TEST_F(TextureMapTest, BitmapAndImageFilesDecodeAgain) {
  TextureMap map(m_manager, true);
  ASSERT_EQ(map.AllocByInternalFormat(GL_RGBA16F, 5, 4), S_OK);
  map.m_bHasAlpha = true;
  map.SetFloatData(0, 0, PixelFloat(2.0f, 1.0f, 0.5f, 0.5f));  // bottom-left
  const std::string dir = testing_support::MakeTempSubdir("mapfiles");
  ASSERT_EQ(map.SaveToBitmapFile(dir + "m.bmp", 2.0f), S_OK);
  ASSERT_EQ(map.SaveToImageFile(dir + "m.png"), S_OK);
  EXPECT_EQ(map.SaveToImageFile(dir + "m.xyz"), E_FAIL);

  RgbaImage bmp, png;
  ASSERT_EQ(image_codec::DecodeFile(dir + "m.bmp", bmp), S_OK);
  ASSERT_EQ(image_codec::DecodeFile(dir + "m.png", png), S_OK);
  const size_t bottomLeft = static_cast<size_t>(3) * 5 * 4;
  EXPECT_EQ(bmp.pixels[bottomLeft + 0], 255);  // 2 / 2
  EXPECT_EQ(bmp.pixels[bottomLeft + 1], 128);  // 1 / 2
  EXPECT_EQ(bmp.pixels[bottomLeft + 3], 255);  // no alpha in the bitmap
  EXPECT_TRUE(png.hasAlpha);
  EXPECT_EQ(png.pixels[bottomLeft + 0], 255);  // clamped
  EXPECT_EQ(png.pixels[bottomLeft + 2], 128);
  EXPECT_EQ(png.pixels[bottomLeft + 3], 128);
}

}  // namespace

namespace {

// Parallel code reads and writes texels through a view made once: the
// texels come in and stay pinned, threads write their own texels without
// paging, a writing view marks the map modified, and the result survives a
// page-out.
TEST_F(TextureMapTest, LockedViewServesManyThreadsAndKeepsTheirTexels) {
  TextureMap map(m_manager, true);
  ASSERT_EQ(map.AllocByInternalFormat(GL_RGBA32F, 64, 48), S_OK);
  ASSERT_EQ(map.PutToDisk(), 0);
  {
    TextureMap::TexelView reader(map, false);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_TRUE(m_manager.IsLocked(&map));
    EXPECT_FALSE(map.GetModify()) << "a view for reading marks nothing";
    EXPECT_EQ(reader.Texel(48, 0), nullptr);
    EXPECT_EQ(reader.Texel(0, -1), nullptr);
  }
  EXPECT_FALSE(m_manager.IsLocked(&map));
  {
    TextureMap::TexelView writer(map, true);
    ASSERT_TRUE(writer.IsValid());
    EXPECT_TRUE(map.GetModify());
    CMemManager::BeginParallel();  // paging here would end the process
#pragma omp parallel for
    for (int row = 0; row < writer.Height(); ++row)
      for (int col = 0; col < writer.Width(); ++col)
        writer.Set(row, col, PixelFloat(float(row), float(col), 0.5f, 1.0f));
    CMemManager::EndParallel();
  }
  ASSERT_EQ(map.PutToDisk(), 0);
  EXPECT_EQ(map.GetFloatData(47, 63), PixelFloat(47, 63, 0.5f, 1));
  TextureMap::TexelView again(map, false);
  EXPECT_EQ(again.Get(10, 20), PixelFloat(10, 20, 0.5f, 1));

  // Float RGB texels are copied as they lie; they read with alpha 1, as
  // through the conversion.
  TextureMap rgb(m_manager, true);
  ASSERT_EQ(rgb.AllocByInternalFormat(GL_RGB32F, 2, 2), S_OK);
  {
    TextureMap::TexelView writer(rgb, true);
    writer.Set(1, 0, PixelFloat(2.5f, -1.0f, 0.25f, 0.0f));
    EXPECT_EQ(writer.Get(1, 0), PixelFloat(2.5f, -1.0f, 0.25f, 1.0f));
  }
  EXPECT_EQ(rgb.GetFloatData(1, 0), PixelFloat(2.5f, -1.0f, 0.25f, 1.0f));
  EXPECT_EQ(rgb.GetFloatData(1, 1), PixelFloat(0, 0, 0, 1)) << "the neighbour is untouched";

  TextureMap unsupported(m_manager, true);
  unsupported.Alloc(2, 2, 0, 0x1234, 0x5678, 4, nullptr);
  testing::internal::CaptureStdout();
  TextureMap::TexelView none(unsupported, true);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(none.IsValid());
  none.Set(0, 0, PixelFloat(1, 1, 1, 1));  // a no-op
}

}  // namespace
