#pragma once
// For tests and benchmarks that draw off-screen: a colour texture of 8-bit
// RGBA with a depth buffer, bound as the framebuffer for as long as a
// drawing lasts, and its picture read back.
//
// Needs the GL context current on the calling thread, from construction to
// destruction.

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "render/FrameBufferObject.h"

namespace testing_support {

class RgbaTarget {
 public:
  RgbaTarget(int width, int height) : m_Target(width, height), m_nWidth(width), m_nHeight(height) {
    m_Colour = CreateFrameBufferTexture(RenderTargetFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, width, height);
    m_Target.SetAttachment(GL_COLOR_ATTACHMENT0, m_Colour.get());
    m_Target.SetDepthBuffer(new CDepthBuffer(false));
  }
  RgbaTarget(const RgbaTarget&) = delete;
  RgbaTarget& operator=(const RgbaTarget&) = delete;

  // Draws go into the target from now on; false when it cannot be bound.
  bool Begin() { return m_Fbo.Begin(m_Target); }
  // The framebuffer bound before Begin is bound again.
  void End() { m_Fbo.End(); }
  // The pixels drawn into the bound target, rows from the bottom as GL
  // counts them, four bytes each.
  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> rgba(static_cast<size_t>(m_nWidth) * m_nHeight * 4);
    glReadPixels(0, 0, m_nWidth, m_nHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // Begin, draw(), the picture read, End; empty when the target could not
  // be bound.
  template <typename DrawFunction>
  std::vector<uint8_t> Draw(DrawFunction draw) {
    if (!Begin()) return {};
    draw();
    std::vector<uint8_t> rgba = Read();
    End();
    return rgba;
  }

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

 private:
  CRenderTarget m_Target;
  ref_pointer<SGTextureImage> m_Colour;
  CFrameBufferObject m_Fbo;
  int m_nWidth;
  int m_nHeight;
};

}  // namespace testing_support
