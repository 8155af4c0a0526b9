#pragma once
// Off-screen drawing: a CRenderTarget says what to draw into (textures by
// attachment point and an optional depth buffer), and CFrameBufferObject's
// Begin / End bracket the drawing. Begin remembers the framebuffer binding
// and viewport it found and End restores them, so targets nest as long as
// each nesting level has its own CFrameBufferObject.
//
// Every operation needs the GL context current on the calling thread.

#include <cstdint>
#include <map>

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "render/GLContextGeneration.h"
#include "scenegraph/materials/SGTextureImage.h"

// 0 when the bound framebuffer object is complete; otherwise prints what is
// missing and returns E_FAIL.
HRESULT CheckFramebufferStatus();

// A depth (or depth-stencil) buffer a render target attaches.
class IDepthStencilInterface : public Refobj {
 public:
  ~IDepthStencilInterface() override = default;
  // Attaches the buffer, sized width x height, to the bound framebuffer.
  virtual void Attach(int width, int height) = 0;
};

class CDepthBuffer : public IDepthStencilInterface {
 public:
  // packed: one GL_DEPTH24_STENCIL8 buffer at the depth and stencil points;
  // otherwise depth only.
  explicit CDepthBuffer(bool packed) : m_bPacked(packed) {}
  ~CDepthBuffer() override;
  // Allocates storage only when the size differs from the allocated one; a
  // size below 1 x 1 or above the driver's renderbuffer limit is refused
  // (printed, nothing attached).
  void Attach(int width, int height) override;

  bool IsPacked() const { return m_bPacked; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  uint32_t GetID() const { return m_Renderbuffer; }

 private:
  bool m_bPacked;
  int m_Width = 0;
  int m_Height = 0;
  uint32_t m_Renderbuffer = 0;
  CGLNameGeneration m_Names;  // of m_Renderbuffer
};

class CRenderTarget {
 public:
  // A texture or cube-map face, held by its reference count.
  struct Attachment {
    ref_pointer<Refobj> owner;
    IRenderAttatch* target = nullptr;
  };
  using AttachmentMap = std::map<int, Attachment>;

  CRenderTarget(int width, int height) : m_Width(width), m_Height(height) {}
  virtual ~CRenderTarget() = default;

  // Stores the attachment under an attachment point (GL_COLOR_ATTACHMENT0 + i
  // or GL_DEPTH_ATTACHMENT), replacing what was there; null removes it. T
  // derives from Refobj and IRenderAttatch (a texture, a cube-map face).
  template <class T>
  void SetAttachment(int point, T* attachment) {
    SetAttachment(point, static_cast<IRenderAttatch*>(attachment), static_cast<Refobj*>(attachment));
  }
  void SetAttachment(int point, IRenderAttatch* attachment, Refobj* owner);
  void RemoveAttachment(int point) { m_Attachments.erase(point); }
  void SetDepthBuffer(IDepthStencilInterface* depth) { m_DepthBuffer = depth; }

  IDepthStencilInterface* GetDepthBuffer() const { return m_DepthBuffer.get(); }
  const AttachmentMap& Attachments() const { return m_Attachments; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  // A size of at least 1 x 1.
  bool HasSize() const { return m_Width > 0 && m_Height > 0; }

 private:
  ref_pointer<IDepthStencilInterface> m_DepthBuffer;
  AttachmentMap m_Attachments;
  int m_Width;
  int m_Height;
};

class CFrameBufferObject : public Refobj {
 public:
  CFrameBufferObject() = default;
  ~CFrameBufferObject() override;

  // Saves the current framebuffer and viewport, binds this framebuffer with
  // the target's attachments and sets the viewport to the target's size.
  // True when the framebuffer is complete (after one retry with a packed
  // depth-stencil buffer). A target below 1 x 1 or above the driver's
  // viewport limit is refused: false with a printed reason, and no GL state
  // changes (End is then not needed).
  bool Begin(CRenderTarget& target);
  // Detaches everything, sets no draw buffers and restores the framebuffer
  // and viewport the last Begin found; nothing after a refused Begin.
  void End();
  // Copies the texture into the current framebuffer, scaled from the source
  // size to the destination size; nothing for texture 0 or an empty size.
  // The texture stays attached to this object's colour attachment 0.
  void BlitTexture(int srcWidth, int srcHeight, int dstWidth, int dstHeight, uint32_t texture);
  // Copies the depth of the buffer (all of it) into the depth of the current
  // framebuffer's rectangle, scaled to it. Only into a depth buffer of as
  // many depth bits (the copy requires it): false, with nothing changed,
  // for one without depth or of another depth layout, or an empty size.
  bool BlitDepth(CDepthBuffer& depth, int dstX, int dstY, int dstWidth, int dstHeight);

  uint32_t GetID() const { return m_Framebuffer; }
  CDepthBuffer* GetFallbackDepthBuffer() const { return m_FallbackDepth.get(); }

 private:
  void SaveBinding();
  void RestoreBinding();

  uint32_t m_Framebuffer = 0;
  CGLNameGeneration m_Names;  // of m_Framebuffer
  bool m_bBegun = false;
  ref_pointer<CDepthBuffer> m_FallbackDepth;
  uint32_t m_SavedFramebuffer = 0;
  int32_t m_SavedViewport[4] = {0, 0, 0, 0};
};

// The GL layout of a render-target texture.
struct RenderTargetFormat {
  uint32_t internalFormat;
  uint32_t format;
  uint32_t dataType;
};

// A new empty GL_TEXTURE_2D render target with linear filtering; null, with a
// printed reason, for a size below 1 x 1 or above the driver's texture limit.
ref_pointer<SGTextureImage> CreateFrameBufferTexture(const RenderTargetFormat& format, int width, int height);
