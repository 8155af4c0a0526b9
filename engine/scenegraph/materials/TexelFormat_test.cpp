#include "scenegraph/materials/TexelFormat.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>

#include "scenegraph/materials/TextureHelpers.h"

namespace {

struct WriteCase {
  const char* what;
  uint32_t format, type, bpp;
  PixelFloat written;
  PixelFloat readBack;
};

TEST(TexelFormat, WriteThenReadFollowsTheChannelMapping) {
  const PixelFloat c(0.25f, 0.5f, 0.75f, 0.2f);
  const WriteCase cases[] = {
      // value × 255 + 0.5 truncated, then / 255
      {"rgba8", GL_RGBA, GL_UNSIGNED_BYTE, 4, c, {64 / 255.f, 128 / 255.f, 191 / 255.f, 51 / 255.f}},
      {"rgb8 reads alpha 1", GL_RGB, GL_UNSIGNED_BYTE, 3, c, {64 / 255.f, 128 / 255.f, 191 / 255.f, 1}},
      {"bgra8", GL_BGRA, GL_UNSIGNED_BYTE, 4, c, {64 / 255.f, 128 / 255.f, 191 / 255.f, 51 / 255.f}},
      {"luminance8 keeps r", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, c, {64 / 255.f, 64 / 255.f, 64 / 255.f, 1}},
      {"alpha8 keeps a", GL_ALPHA, GL_UNSIGNED_BYTE, 1, c, {0, 0, 0, 51 / 255.f}},
      {"luminance-alpha8", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, c,
       {64 / 255.f, 64 / 255.f, 64 / 255.f, 51 / 255.f}},
      {"bytes clamp", GL_RGBA, GL_UNSIGNED_BYTE, 4, {2.0f, -1.0f, 1.0f, 0.0f}, {1, 0, 1, 0}},
      {"float rgba keeps hdr", GL_RGBA, GL_FLOAT, 16, {3.5f, -0.25f, 1e-6f, 7.0f}, {3.5f, -0.25f, 1e-6f, 7.0f}},
      {"float luminance", GL_LUMINANCE, GL_FLOAT, 4, c, {0.25f, 0.25f, 0.25f, 1}},
      {"float red", GL_RED, GL_FLOAT, 4, c, {0.25f, 0, 0, 1}},
      {"ushort rgba", GL_RGBA, GL_UNSIGNED_SHORT, 8, {1.0f, 0.0f, 0.5f, 1.0f}, {1, 0, 32768 / 65535.f, 1}},
  };
  for (const WriteCase& k : cases) {
    SCOPED_TRACE(k.what);
    uint8_t texel[16];
    std::memset(texel, 0xCD, sizeof texel);
    ASSERT_TRUE(texel_format::WriteTexel(texel, k.format, k.type, k.bpp, k.written));
    for (uint32_t i = k.bpp; i < sizeof texel; ++i) ASSERT_EQ(texel[i], 0xCD) << "wrote past the texel";
    PixelFloat back;
    ASSERT_TRUE(texel_format::ReadTexel(texel, k.format, k.type, k.bpp, back));
    EXPECT_FLOAT_EQ(back.r, k.readBack.r);
    EXPECT_FLOAT_EQ(back.g, k.readBack.g);
    EXPECT_FLOAT_EQ(back.b, k.readBack.b);
    EXPECT_FLOAT_EQ(back.a, k.readBack.a);
  }
}

TEST(TexelFormat, UnsupportedOrInconsistentLayoutsAreRefused) {
  uint8_t texel[16] = {};
  PixelFloat p;
  // Unknown type, unknown format, and a pixel size too small for the format
  // (a store whose fields were set inconsistently must not be overrun).
  EXPECT_FALSE(texel_format::ReadTexel(texel, GL_RGBA, GL_HALF_FLOAT, 8, p));
  EXPECT_FALSE(texel_format::WriteTexel(texel, 0x1234, GL_UNSIGNED_BYTE, 4, p));
  EXPECT_FALSE(texel_format::WriteTexel(texel, GL_RGBA, GL_FLOAT, 4, p));
  EXPECT_TRUE(texel_format::IsSupported(GL_RGB, GL_UNSIGNED_BYTE, 4));  // padded texels are fine
}

TEST(TexelFormat, InternalFormatTable) {
  struct Row { uint32_t internal; TexelLayout layout; };
  const Row rows[] = {
      {GL_RGBA8, {GL_RGBA, GL_UNSIGNED_BYTE, 4}},     {GL_RGB8, {GL_RGB, GL_UNSIGNED_BYTE, 3}},
      {GL_LUMINANCE8, {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}}, {GL_ALPHA8, {GL_ALPHA, GL_UNSIGNED_BYTE, 1}},
      {GL_LUMINANCE8_ALPHA8, {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2}},
      {GL_LUMINANCE16, {GL_LUMINANCE, GL_FLOAT, 4}},  {GL_RGBA16F, {GL_RGBA, GL_FLOAT, 16}},
      {GL_RGB16F, {GL_RGB, GL_FLOAT, 12}},            {GL_RGBA32F, {GL_RGBA, GL_FLOAT, 16}},
      {GL_LUMINANCE_ALPHA16F_ARB, {GL_LUMINANCE_ALPHA, GL_FLOAT, 8}},
  };
  for (const Row& r : rows) {
    TexelLayout got;
    ASSERT_TRUE(texel_format::LayoutForInternalFormat(r.internal, got)) << std::hex << r.internal;
    EXPECT_EQ(got.format, r.layout.format);
    EXPECT_EQ(got.dataType, r.layout.dataType);
    EXPECT_EQ(got.bytesPerPixel, r.layout.bytesPerPixel);
    EXPECT_TRUE(texel_format::IsSupported(got.format, got.dataType, got.bytesPerPixel));
  }
  TexelLayout none;
  EXPECT_FALSE(texel_format::LayoutForInternalFormat(GL_DEPTH_COMPONENT24, none));
}

TEST(TextureHelpers, HslOfKnownColours) {
  struct Case { PixelFloat hsl, rgb; };
  const Case cases[] = {
      {{0.0f, 1.0f, 0.5f, 0.3f}, {1, 0, 0, 0.3f}},       {{1 / 3.f, 1.0f, 0.5f, 1}, {0, 1, 0, 1}},
      {{2 / 3.f, 1.0f, 0.5f, 1}, {0, 0, 1, 1}},          {{1 / 6.f, 1.0f, 0.5f, 1}, {1, 1, 0, 1}},
      {{0.5f, 0.0f, 0.4f, 1}, {0.4f, 0.4f, 0.4f, 1}},    {{0.0f, 1.0f, 1.0f, 1}, {1, 1, 1, 1}},
      {{1.0f, 1.0f, 0.5f, 1}, {1, 0, 0, 1}},             {{0.0f, 0.5f, 0.25f, 1}, {0.375f, 0.125f, 0.125f, 1}},
  };
  for (const Case& c : cases) {
    const PixelFloat got = HSLToRGB(c.hsl);
    EXPECT_NEAR(got.r, c.rgb.r, 1e-5f) << c.hsl.r << " " << c.hsl.g << " " << c.hsl.b;
    EXPECT_NEAR(got.g, c.rgb.g, 1e-5f);
    EXPECT_NEAR(got.b, c.rgb.b, 1e-5f);
    EXPECT_EQ(got.a, c.rgb.a);
  }
}

TEST(TextureHelpers, ReservedNames) {
  std::string a, b;
  GenWaterTextureName(a);
  GenWaterTextureName(b);
  const std::string prefix = SGNames::kWaterTexturePrefix;
  ASSERT_EQ(a.rfind(prefix, 0), 0u);
  EXPECT_EQ(std::stoul(b.substr(prefix.size())), std::stoul(a.substr(prefix.size())) + 1);
  EXPECT_TRUE(IsUncompressedTextureName(a));
  EXPECT_TRUE(IsUncompressedTextureName("randnormalmap"));
  EXPECT_FALSE(IsUncompressedTextureName("wall.jpg"));
  EXPECT_TRUE(IsUncompressedTextureName("Imposters Of2Yx+ view 3"));
  EXPECT_TRUE(IsUncompressedTextureName("TreeTex Ofq8kP"));
  EXPECT_FALSE(IsUncompressedTextureName("my TreeTex Of"));
  EXPECT_TRUE(IsLeafMapTexture(std::string(SGNames::kLeafMapPrefix) + "7"));
  EXPECT_FALSE(IsLeafMapTexture("x" + std::string(SGNames::kLeafMapPrefix)));
  std::string l1, l2;
  GenLightMapTextureName(l1);
  GenLightMapTextureName(l2);
  EXPECT_EQ(l1.rfind("LightMap_", 0), 0u);
  EXPECT_EQ(l1.size(), std::string("LightMap_").size() + 32);
  EXPECT_NE(l1, l2);
}

}  // namespace
