#pragma once
// Test support for effects: an effect of given text, and a small float
// render target of up to four colour attachments read back after drawing.

#include <GL/glew.h>

#include <string>
#include <vector>

#include "render/effects/ShaderFx.h"

namespace effect_test {

// An effect whose source is the given text.
class TextEffect : public IShaderFx {
 public:
  explicit TextEffect(std::string text) : IShaderFx(SHADER_DOF, 0, nullptr), m_Text(std::move(text)) {}
  long GenerateSource(std::string& out) override {
    out = m_Text;
    return 0;
  }
  long BuildShader(const std::string& source) override {
    const long hr = CompileEffect(source, "test");
    if (CurrentTechnique()) SetBuilt();
    return hr;
  }

 private:
  std::string m_Text;
};

// RGBA32F attachments with a depth buffer, bound while drawing; cleared to 0.
class FloatTarget {
 public:
  FloatTarget(int width, int height, int targets) : m_W(width), m_H(height), m_Tex(static_cast<size_t>(targets)) {
    glGenFramebuffers(1, &m_Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    glGenTextures(targets, m_Tex.data());
    std::vector<GLenum> buffers;
    for (int i = 0; i < targets; ++i) {
      glBindTexture(GL_TEXTURE_2D, m_Tex[static_cast<size_t>(i)]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, m_Tex[static_cast<size_t>(i)], 0);
      buffers.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &m_Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Depth);
    glDrawBuffers(targets, buffers.data());
    m_Complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  ~FloatTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_Fbo);
    glDeleteRenderbuffers(1, &m_Depth);
    glDeleteTextures(static_cast<GLsizei>(m_Tex.size()), m_Tex.data());
  }
  FloatTarget(const FloatTarget&) = delete;
  FloatTarget& operator=(const FloatTarget&) = delete;

  bool Complete() const { return m_Complete; }
  // Draws a quad over the whole target with the effect's first pass.
  void DrawQuad(IShaderFx& fx) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    fx.SetPassState();
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    fx.ReSetPassState();
    ReadBack();
  }
  // Reads every attachment (after drawing of the caller's own).
  void ReadBack() {
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    m_Pixels.assign(m_Tex.size(), std::vector<float>(static_cast<size_t>(m_W * m_H * 4)));
    for (size_t i = 0; i < m_Tex.size(); ++i) {
      glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
      glReadPixels(0, 0, m_W, m_H, GL_RGBA, GL_FLOAT, m_Pixels[i].data());
    }
  }
  const float* Pixel(int target, int x, int y) const {
    return &m_Pixels[static_cast<size_t>(target)][static_cast<size_t>((y * m_W + x) * 4)];
  }
  void Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    glViewport(0, 0, m_W, m_H);
  }

 private:
  int m_W, m_H;
  GLuint m_Fbo = 0, m_Depth = 0;
  std::vector<GLuint> m_Tex;
  std::vector<std::vector<float>> m_Pixels;
  bool m_Complete = false;
};

}  // namespace effect_test
