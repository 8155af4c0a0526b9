#include "scenegraph/materials/SGTextureImage.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "scenegraph/materials/TextureHelpers.h"

namespace {

class SGTextureImageTest : public ::testing::Test {
 protected:
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

ref_pointer<SGTextureImage> MakeTexture(uint32_t internalFormat, int w, int h,
                                        PixelFloat (*colour)(int, int)) {
  ref_pointer<SGTextureImage> tex = new SGTextureImage(false, GL_TEXTURE_2D);
  EXPECT_EQ(tex->GetTextureMap()->AllocByInternalFormat(internalFormat, w, h), S_OK);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) tex->GetTextureMap()->SetFloatData(r, c, colour(r, c));
  return tex;
}

PixelFloat Bytes(int r, int c) { return PixelFloat(r / 15.0f, c / 31.0f, ((r * c) % 7) / 7.0f, 0.5f); }
PixelFloat Hdr(int r, int c) { return PixelFloat(r * 1.5f, -c * 0.125f, 1e-5f * (r + c), 42.0f); }

// Every texel of a after a GL round trip equals the same texel of b.
void ExpectSameTexels(TextureMap& a, TextureMap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int r = 0; r < a.Height(); ++r)
    for (int c = 0; c < a.Width(); ++c) ASSERT_EQ(a.GetFloatData(r, c), b.GetFloatData(r, c)) << r << "," << c;
}

TEST_F(SGTextureImageTest, UploadAndReadBackKeepTexelsForByteAndFloatStores) {
  TIRVANE_REQUIRE_GL();
  struct Case { const char* what; uint32_t internal; PixelFloat (*colour)(int, int); };
  const Case cases[] = {{"rgba8", GL_RGBA8, Bytes}, {"rgb8", GL_RGB8, Bytes}, {"rgba32f", GL_RGBA32F, Hdr},
                        {"luminance float", GL_LUMINANCE32F_ARB, Hdr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ref_pointer<SGTextureImage> tex = MakeTexture(k.internal, 31, 15, k.colour);  // odd row length
    ref_pointer<TextureMap> original = tex->GetTextureMap();
    tex->BuildGLTextureObj(false, false, true);
    ASSERT_NE(tex->GetID(), 0u);
    EXPECT_EQ(original->GetMemData(), nullptr) << "the store pages out after the upload";
    tex->SetTextureMap(nullptr);
    tex->DownLoadToMem();
    ASSERT_NE(tex->GetTextureMap(), nullptr);
    EXPECT_EQ(tex->GetTextureMap()->m_nDataType, original->m_nDataType);
    ExpectSameTexels(*original, *tex->GetTextureMap());  // the original pages back in
  }
}

TEST_F(SGTextureImageTest, BuildLeavesBindingAndMakesMipmapsOnlyWhereAllowed) {
  TIRVANE_REQUIRE_GL();
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);

  struct Case { const char* name; bool noMip; GLint minFilter; };
  std::string water;
  GenWaterTextureName(water);
  const Case cases[] = {{"wall.png", false, GL_LINEAR_MIPMAP_LINEAR},
                        {"wall2.png", true, GL_LINEAR},
                        {water.c_str(), false, GL_LINEAR},
                        {"randnormalmap", false, GL_LINEAR}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ref_pointer<SGTextureImage> tex = MakeTexture(GL_RGBA8, 8, 8, Bytes);
    tex->SetName(k.name);
    tex->SetNoMipMapGen(k.noMip);
    tex->BuildGLTextureObj(true, false, false);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    glBindTexture(GL_TEXTURE_2D, tex->GetID());
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, k.minFilter);
    glBindTexture(GL_TEXTURE_2D, other);
    EXPECT_NE(tex->GetTextureMap()->GetMemData(), nullptr) << "kept without the page-out switch";
  }
  glDeleteTextures(1, &other);
}

TEST_F(SGTextureImageTest, FrameBufferTargetRendersAndReadsBack) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<SGTextureImage> target = new SGTextureImage(false, GL_TEXTURE_2D);
  target->BuildAsFrameBuffer(16, 8, GL_RGBA32F, GL_RGBA, GL_FLOAT, false);
  ASSERT_NE(target->GetID(), 0u);
  EXPECT_EQ(target->Width(), 16);
  EXPECT_EQ(target->InternalFormat(), static_cast<uint32_t>(GL_RGBA32F));

  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->GetID(), 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 16, 8);
  glClearColor(2.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);

  target->DownLoadToMem();
  TextureMap* map = target->GetTextureMap();
  ASSERT_EQ(map->Width(), 16);
  EXPECT_EQ(map->GetFloatData(7, 15), PixelFloat(2.0f, 0.5f, 0.25f, 1.0f));
  const double expected = 0.27 * 2.0 + 0.67 * 0.5 + 0.06 * 0.25;
  EXPECT_NEAR(ReadAndCalcAverage(target->GetID(), GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 8, GL_TEXTURE_2D),
              expected, 1e-6);
  ApplyTextureImage(target, 2);
  GLint active = 0, bound = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(active, GL_TEXTURE2);
  EXPECT_EQ(static_cast<GLuint>(bound), target->GetID());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  ApplyTextureImage(nullptr, 2);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glActiveTexture(GL_TEXTURE0);
  EXPECT_THROW(ReadAndCalcAverage(0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, GL_TEXTURE_2D),
               std::invalid_argument);
}

TEST_F(SGTextureImageTest, PreviewSamplesTheStoreWithBottomRowFirst) {
  ref_pointer<SGTextureImage> tex = MakeTexture(GL_RGBA8, 64, 64, [](int r, int c) {
    return r < 32 ? PixelFloat(1, 0, 0, 1) : PixelFloat(0, 0, 1, c < 32 ? 1.0f : 0.0f);
  });
  EXPECT_EQ(tex->SamplePreview(0.1f, 0.1f), PixelFloat(1, 0, 0, 1));
  EXPECT_EQ(tex->SamplePreview(0.1f, 0.9f), PixelFloat(0, 0, 1, 1));
  EXPECT_EQ(tex->SamplePreview(1.9f, -0.1f), PixelFloat(0, 0, 1, 0));  // wraps
  ref_pointer<SGTextureImage> empty = new SGTextureImage(false, GL_TEXTURE_2D);
  EXPECT_EQ(empty->SamplePreview(0.5f, 0.5f), PixelFloat(1, 1, 1, 1));
}

TEST_F(SGTextureImageTest, ModifyTextureImgTakesPixelsAndName) {
  ref_pointer<SGTextureImage> a = MakeTexture(GL_RGBA8, 4, 4, Bytes);
  ref_pointer<SGTextureImage> b = MakeTexture(GL_RGB8, 2, 2, Bytes);
  a->SetName("a.png");
  b->SetName("b.png");
  a->ModifyTextureImg(b);
  EXPECT_EQ(a->GetName(), "b.png");
  EXPECT_EQ(a->GetTextureMap(), b->GetTextureMap());
  EXPECT_EQ(a->Width(), 2);
  a->ModifyTextureImg(nullptr);
  EXPECT_EQ(a->GetName(), "b.png");
}

}  // namespace

// ---- a change of GL context ------------------------------------------------------

namespace {

std::vector<float> ReadTexels(uint32_t name, int w, int h) {
  std::vector<float> rgba(static_cast<size_t>(w) * h * 4, -1.0f);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return rgba;
}

}  // namespace

// A name of a context that is gone names nothing, or another texture, in the
// next one: the texture makes itself anew, and neither binds nor deletes the
// old number there.
TEST_F(SGTextureImageTest, ANewGLContextGetsTheTextureMadeAnewAndNoStaleName) {
  TIRVANE_REQUIRE_GL();
  ref_pointer<SGTextureImage> tex = MakeTexture(GL_RGBA32F, 4, 2, Hdr);
  ref_pointer<SGTextureImage> dropped = MakeTexture(GL_RGBA32F, 4, 2, Hdr);
  tex->BuildGLTextureObj(false, false, true);
  dropped->BuildGLTextureObj();
  ASSERT_NE(tex->GetID(), 0u);
  const std::vector<float> expected = ReadTexels(tex->GetID(), 4, 2);
  const uint32_t old = std::max(tex->GetID(), dropped->GetID());
  {
    testing_support::OtherGlTestContext other;
    ASSERT_TRUE(other.IsCurrent()) << other.Error();
    EXPECT_EQ(tex->GetID(), 0u) << "a stale name is never handed out for binding";
    // The new context's textures take the old numbers.
    std::vector<GLuint> occupants(old);
    glGenTextures(old, occupants.data());
    const std::vector<float> quarter(4 * 2 * 4, 0.25f);
    for (GLuint name : occupants) {
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 2, 0, GL_RGBA, GL_FLOAT, quarter.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    dropped = nullptr;
    tex->DownLoadToMem();
    for (GLuint name : occupants) EXPECT_TRUE(glIsTexture(name)) << "a stale texture deletes nothing of the new context";
    ASSERT_TRUE(tex->Validate());
    EXPECT_EQ(std::count(occupants.begin(), occupants.end(), tex->GetID()), 0);
    EXPECT_EQ(tex->Width(), 4);
    EXPECT_EQ(ReadTexels(tex->GetID(), 4, 2), expected) << "made anew from the kept pixel store";
    EXPECT_EQ(ReadTexels(occupants.back(), 4, 2), quarter);
    glDeleteTextures(old, occupants.data());
  }
  EXPECT_EQ(tex->GetID(), 0u);
  tex->BuildGLTextureObj();
  EXPECT_EQ(ReadTexels(tex->GetID(), 4, 2), expected) << "and again back in the first context";
}
