#include "render/FrameBufferObject.h"

#include <GL/glew.h>

#include <cstdio>
#include <vector>

HRESULT CheckFramebufferStatus() {
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  const char* text = nullptr;
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE:
      return 0;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      text = "Framebuffer incomplete, missing ATTACHMENT\n";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      text = "Framebuffer incomplete, missing attachment\n";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      text = "Framebuffer incomplete, attached images must have same dimensions\n";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      text = "Framebuffer incomplete, attached images must have same format\n";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
      text = "Framebuffer incomplete, missing draw buffer\n";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
      text = "Framebuffer incomplete, missing read buffer\n";
      break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
      text = "Unsupported framebuffer format\n";
      break;
    default:
      break;
  }
  if (text) std::fputs(text, stdout);
  return E_FAIL;
}

// ---- sizes ------------------------------------------------------------------

namespace {

// A size of 1 x 1 up to the driver's limit (both sides of GL_MAX_VIEWPORT_DIMS
// when the limit is that one); otherwise prints the refusal for what.
bool SizeFits(int width, int height, GLenum limit, const char* what) {
  GLint max[2] = {0, 0};
  glGetIntegerv(limit, max);
  if (limit != GL_MAX_VIEWPORT_DIMS) max[1] = max[0];
  if (width > 0 && height > 0 && width <= max[0] && height <= max[1]) return true;
  std::printf("%s: a size of %d x %d is refused (1 x 1 to %d x %d)\n", what, width, height, max[0], max[1]);
  return false;
}

}  // namespace

// ---- depth buffer -----------------------------------------------------------

CDepthBuffer::~CDepthBuffer() {
  if (m_Renderbuffer != 0 && m_Names.IsLive()) glDeleteRenderbuffers(1, &m_Renderbuffer);
}

void CDepthBuffer::Attach(int width, int height) {
  if (!SizeFits(width, height, GL_MAX_RENDERBUFFER_SIZE, "CDepthBuffer::Attach")) return;
  if (!m_Names.IsLive()) {
    m_Renderbuffer = 0;
    m_Width = m_Height = 0;
    m_Names.Renew();
  }
  if (m_Renderbuffer == 0) glGenRenderbuffers(1, &m_Renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
  if (width != m_Width || height != m_Height) {
    m_Width = width;
    m_Height = height;
    glRenderbufferStorage(GL_RENDERBUFFER, m_bPacked ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT, width, height);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffer);
  if (m_bPacked) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// ---- render target ----------------------------------------------------------

void CRenderTarget::SetAttachment(int point, IRenderAttatch* attachment, Refobj* owner) {
  if (attachment == nullptr) {
    m_Attachments.erase(point);
    return;
  }
  m_Attachments[point] = Attachment{owner, attachment};
}

// ---- frame-buffer object ----------------------------------------------------

namespace {

bool IsColorPoint(int point) { return point >= GL_COLOR_ATTACHMENT0 && point <= GL_COLOR_ATTACHMENT15; }

void SetDrawBuffers(int colorCount) {
  if (colorCount == 0) {
    glDrawBuffer(GL_NONE);
  } else if (colorCount == 1) {
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    std::vector<GLenum> buffers;
    for (int i = 0; i < colorCount; ++i) buffers.push_back(GL_COLOR_ATTACHMENT0 + i);
    glDrawBuffers(colorCount, buffers.data());
  }
}

}  // namespace

CFrameBufferObject::~CFrameBufferObject() {
  if (m_Framebuffer != 0 && m_Names.IsLive()) glDeleteFramebuffers(1, &m_Framebuffer);
}

void CFrameBufferObject::SaveBinding() {
  glGetIntegerv(GL_VIEWPORT, m_SavedViewport);
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  m_SavedFramebuffer = static_cast<uint32_t>(binding);
  if (!m_Names.IsLive()) {
    m_Framebuffer = 0;
    m_Names.Renew();
  }
  if (m_Framebuffer == 0) glGenFramebuffers(1, &m_Framebuffer);
}

void CFrameBufferObject::RestoreBinding() {
  glBindFramebuffer(GL_FRAMEBUFFER, m_SavedFramebuffer);
  glViewport(m_SavedViewport[0], m_SavedViewport[1], m_SavedViewport[2], m_SavedViewport[3]);
}

bool CFrameBufferObject::Begin(CRenderTarget& target) {
  if (!SizeFits(target.Width(), target.Height(), GL_MAX_VIEWPORT_DIMS, "CFrameBufferObject::Begin")) return false;
  SaveBinding();
  m_bBegun = true;
  glViewport(0, 0, target.Width(), target.Height());
  glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (IDepthStencilInterface* depth = target.GetDepthBuffer()) depth->Attach(target.Width(), target.Height());

  int colorCount = 0;
  for (const auto& [point, attachment] : target.Attachments()) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, attachment.target->GetAttType(), attachment.target->GetID(), 0);
    if (IsColorPoint(point)) ++colorCount;
  }
  SetDrawBuffers(colorCount);

  if (CheckFramebufferStatus() == 0) return true;
  std::fputs("FBO FailBack", stdout);
  if (!m_FallbackDepth) m_FallbackDepth = new CDepthBuffer(true);
  m_FallbackDepth->Attach(target.Width(), target.Height());
  return CheckFramebufferStatus() == 0;
}

void CFrameBufferObject::End() {
  if (!m_bBegun) return;
  m_bBegun = false;
  // Texture 0 detaches whatever is attached, of any texture target.
  GLint maxColor = 0;
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxColor);
  for (GLint i = 0; i < maxColor && i < 16; ++i) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glDrawBuffer(GL_NONE);
  RestoreBinding();
}

void CFrameBufferObject::BlitTexture(int srcWidth, int srcHeight, int dstWidth, int dstHeight, uint32_t texture) {
  if (texture == 0) return;
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) {
    std::printf("CFrameBufferObject::BlitTexture: a blit of %d x %d to %d x %d is refused\n", srcWidth, srcHeight,
                dstWidth, dstHeight);
    return;
  }
  SaveBinding();
  glViewport(0, 0, srcWidth, srcHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_SavedFramebuffer);
  glBlitFramebuffer(0, 0, srcWidth, srcHeight, 0, 0, dstWidth, dstHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  RestoreBinding();
}

bool CFrameBufferObject::BlitDepth(CDepthBuffer& depth, int dstX, int dstY, int dstWidth, int dstHeight) {
  if (depth.GetID() == 0 || depth.Width() <= 0 || depth.Height() <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return false;
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  // The window's depth is its own buffer; a framebuffer object's sits at
  // its depth (or depth-stencil) attachment.
  const GLenum point = drawn == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  GLint bits = 0;
  if (type != GL_NONE)
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
  // The source is a 24-bit depth buffer (packed or not, as the driver
  // gave it).
  glBindRenderbuffer(GL_RENDERBUFFER, depth.GetID());
  GLint sourceBits = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &sourceBits);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (bits == 0 || bits != sourceBits) return false;

  SaveBinding();
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.GetID());
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glBlitFramebuffer(0, 0, depth.Width(), depth.Height(), dstX, dstY, dstX + dstWidth, dstY + dstHeight,
                      GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  }
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  RestoreBinding();
  return complete;
}

ref_pointer<SGTextureImage> CreateFrameBufferTexture(const RenderTargetFormat& format, int width, int height) {
  if (!SizeFits(width, height, GL_MAX_TEXTURE_SIZE, "CreateFrameBufferTexture")) return nullptr;
  ref_pointer<SGTextureImage> texture = new SGTextureImage(true, GL_TEXTURE_2D);
  texture->BuildAsFrameBuffer(width, height, format.internalFormat, format.format, format.dataType, true);
  return texture;
}
