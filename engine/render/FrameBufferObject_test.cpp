// Render targets drawn into and read back, nesting of frame-buffer objects,
// depth buffers and blits, on the headless GL context.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>

#include "GlTestContext.h"
#include "TestSupport.h"
#include "foundation/core/MemManager.h"
#include "render/FrameBufferObject.h"

namespace {

constexpr RenderTargetFormat kRGBA8{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};

std::array<uint8_t, 4> ReadPixel(int x, int y) {
  std::array<uint8_t, 4> p{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

std::array<GLint, 4> Viewport() {
  std::array<GLint, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

GLint FramebufferBinding() {
  GLint b = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &b);
  return b;
}

std::array<uint8_t, 4> TexturePixel(SGTextureImage& texture, int x, int y) {
  std::vector<uint8_t> pixels(static_cast<size_t>(texture.Width()) * texture.Height() * 4);
  glBindTexture(GL_TEXTURE_2D, texture.GetID());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const size_t at = (static_cast<size_t>(y) * texture.Width() + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

class FrameBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_gl.IsCurrent()) << m_gl.Error();
    glViewport(1, 2, 33, 44);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

  testing_support::GlTestContext m_gl;
  CMemManager m_manager{testing_support::MakeTempSubdir("pages")};
};

TEST_F(FrameBufferTest, TargetDrawnIntoReadsBackItsColour) {
  ref_pointer<SGTextureImage> colour = CreateFrameBufferTexture(kRGBA8, 8, 4);
  ASSERT_TRUE(colour);
  CRenderTarget target(8, 4);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
  target.SetDepthBuffer(new CDepthBuffer(false));
  CFrameBufferObject fbo;
  ASSERT_TRUE(fbo.Begin(target));
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 8, 4}));
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(7, 3), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  fbo.End();
  EXPECT_EQ(TexturePixel(*colour, 7, 3), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(FramebufferBinding(), 0);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 33, 44}));
}

TEST_F(FrameBufferTest, NestedTargetsRestoreTheOuterTargetThenTheWindow) {
  ref_pointer<SGTextureImage> outerColour = CreateFrameBufferTexture(kRGBA8, 16, 16);
  ref_pointer<SGTextureImage> innerColour = CreateFrameBufferTexture(kRGBA8, 4, 4);
  CRenderTarget outerTarget(16, 16), innerTarget(4, 4);
  outerTarget.SetAttachment(GL_COLOR_ATTACHMENT0, outerColour.get());
  innerTarget.SetAttachment(GL_COLOR_ATTACHMENT0, innerColour.get());
  CFrameBufferObject outer, inner;
  ASSERT_TRUE(outer.Begin(outerTarget));
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(inner.Begin(innerTarget));
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  inner.End();
  EXPECT_EQ(FramebufferBinding(), static_cast<GLint>(outer.GetID()));
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 16, 16}));
  // Drawing goes on into the outer target, whose draw buffer is still set.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  outer.End();
  EXPECT_EQ(FramebufferBinding(), 0);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 33, 44}));
  EXPECT_EQ(TexturePixel(*innerColour, 3, 3), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(TexturePixel(*outerColour, 15, 15), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(TexturePixel(*outerColour, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(FrameBufferTest, DepthOnlyTargetDrawsWithNoColourBuffers) {
  ref_pointer<SGTextureImage> depth = new SGTextureImage(true, GL_TEXTURE_2D);
  depth->BuildAsFrameBuffer(8, 8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, false);
  CRenderTarget target(8, 8);
  target.SetAttachment(GL_DEPTH_ATTACHMENT, depth.get());
  CFrameBufferObject fbo;
  ASSERT_TRUE(fbo.Begin(target));
  GLint drawBuffer = -1;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  EXPECT_EQ(drawBuffer, GL_NONE);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  float value = 0.0f;
  glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
  EXPECT_NEAR(value, 0.25f, 1e-6f);
  fbo.End();
  glClearDepth(1.0);
}

TEST_F(FrameBufferTest, DepthBufferOfTheSameSizeIsAllocatedOnce) {
  ref_pointer<SGTextureImage> colour = CreateFrameBufferTexture(kRGBA8, 8, 8);
  ref_pointer<CDepthBuffer> depth = new CDepthBuffer(true);
  CRenderTarget target(8, 8);
  target.SetAttachment(GL_COLOR_ATTACHMENT0, colour.get());
  target.SetDepthBuffer(depth.get());
  CFrameBufferObject fbo;
  ASSERT_TRUE(fbo.Begin(target));
  fbo.End();
  const uint32_t name = depth->GetID();
  ASSERT_TRUE(fbo.Begin(target));
  GLint attached = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &attached);
  fbo.End();
  EXPECT_EQ(depth->GetID(), name);
  EXPECT_EQ(static_cast<uint32_t>(attached), name) << "a packed buffer is also the stencil attachment";
  EXPECT_EQ(depth->Width(), 8);
}

// Sizes past the driver's limits would otherwise reach the driver (Mesa's
// software rasteriser ends the process on a texture 2^30 wide).
TEST_F(FrameBufferTest, TargetsWithoutSizeOrPastTheLimitsAreRefusedAndChangeNothing) {
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  const std::pair<int, int> sizes[] = {{0, 4},          {4, 0}, {-1, -1}, {maxTexture + 1, 4}, {4, 1 << 30},
                                       {1 << 30, 1 << 30}, {0x7fffffff, 1}};
  for (const auto& [w, h] : sizes) {
    CRenderTarget target(w, h);
    target.SetDepthBuffer(new CDepthBuffer(true));
    CFrameBufferObject fbo;
    EXPECT_FALSE(fbo.Begin(target)) << w << " x " << h;
    fbo.End();
    EXPECT_EQ(FramebufferBinding(), 0);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 33, 44}));
    EXPECT_FALSE(CreateFrameBufferTexture(kRGBA8, w, h)) << w << " x " << h;
    CDepthBuffer depth(false);
    depth.Attach(w, h);
    EXPECT_EQ(depth.GetID(), 0u) << w << " x " << h;
    EXPECT_EQ(depth.Width(), 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FrameBufferTest, IncompleteFramebufferIsReported) {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  glBindFramebuffer(GL_FRAMEBUFFER, name);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CheckFramebufferStatus(), E_FAIL);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Framebuffer incomplete, missing attachment\n");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &name);
}

TEST_F(FrameBufferTest, BlitCopiesATextureScaledIntoTheCurrentTarget) {
  ref_pointer<SGTextureImage> source = CreateFrameBufferTexture(kRGBA8, 2, 2);
  ref_pointer<SGTextureImage> destination = CreateFrameBufferTexture(kRGBA8, 8, 8);
  CRenderTarget sourceTarget(2, 2), destinationTarget(8, 8);
  sourceTarget.SetAttachment(GL_COLOR_ATTACHMENT0, source.get());
  destinationTarget.SetAttachment(GL_COLOR_ATTACHMENT0, destination.get());
  CFrameBufferObject fill, into, blitter;
  ASSERT_TRUE(fill.Begin(sourceTarget));
  glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  fill.End();
  ASSERT_TRUE(into.Begin(destinationTarget));
  blitter.BlitTexture(2, 2, 8, 8, source->GetID());
  EXPECT_EQ(FramebufferBinding(), static_cast<GLint>(into.GetID()));
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 8, 8}));
  into.End();
  EXPECT_EQ(TexturePixel(*destination, 7, 7), (std::array<uint8_t, 4>{255, 255, 0, 255}));
}

TEST_F(FrameBufferTest, BlitOfTextureZeroLeavesTheStateAlone) {
  CFrameBufferObject blitter;
  blitter.BlitTexture(2, 2, 8, 8, 0);
  EXPECT_EQ(blitter.GetID(), 0u) << "not even a framebuffer name is made";
  EXPECT_EQ(FramebufferBinding(), 0);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 33, 44}));
}

}  // namespace
