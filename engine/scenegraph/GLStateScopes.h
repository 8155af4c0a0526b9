#pragma once
// Guards that set a piece of GL state for a scope and put back what they
// found. They need a current GL context on the calling thread.

#include <GL/glew.h>

inline GLenum BindingQueryOf(GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
    default: return GL_TEXTURE_BINDING_2D;
  }
}

// Binds a texture for the scope and restores the previous binding.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint name) : m_target(target) {
    glGetIntegerv(BindingQueryOf(target), &m_previous);
    glBindTexture(target, name);
  }
  ~ScopedTextureBinding() { glBindTexture(m_target, static_cast<GLuint>(m_previous)); }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLenum m_target;
  GLint m_previous = 0;
};

// Tightly packed rows for the scope (our stores have no row padding).
class ScopedPixelAlignment {
 public:
  ScopedPixelAlignment() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &m_pack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  ~ScopedPixelAlignment() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, m_unpack);
    glPixelStorei(GL_PACK_ALIGNMENT, m_pack);
  }
  ScopedPixelAlignment(const ScopedPixelAlignment&) = delete;
  ScopedPixelAlignment& operator=(const ScopedPixelAlignment&) = delete;

 private:
  GLint m_unpack = 4;
  GLint m_pack = 4;
};
