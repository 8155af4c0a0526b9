#pragma once
// A framebuffer object whose only attachment is one texture face (colour
// attachment 0, no depth buffer), for rendering into a cube-map face from
// the scene objects' side (CCubeMap::RenderFace). The renderer lies above
// the scene objects and keeps its own framebuffer objects: it renders into a
// face by giving the CCubeMapFace to its render target as an attachment;
// this class is the least the scene objects need without it (no depth or
// stencil buffers, no draw-buffer lists, no nesting).
//
// GL: needs a current context; End puts back the framebuffer binding and the
// viewport that Begin found. The destructor deletes the framebuffer object
// (the context that made it must be current); a framebuffer of a GL context
// that is gone is forgotten and made anew by the next Begin.

#include <cstdint>

#include "foundation/core/GLNameGeneration.h"

class IRenderAttatch;

class CubeFaceTarget {
 public:
  CubeFaceTarget() = default;
  ~CubeFaceTarget();
  CubeFaceTarget(const CubeFaceTarget&) = delete;
  CubeFaceTarget& operator=(const CubeFaceTarget&) = delete;

  // Binds a framebuffer with the face as colour attachment 0 and a viewport
  // over width x height. False (and nothing left bound) when the face has no
  // GL texture or the framebuffer is not complete.
  bool Begin(IRenderAttatch& face, int width, int height);
  // Unbinds and restores what Begin found; nothing when not begun.
  void End();
  bool IsActive() const { return m_bActive; }

 private:
  uint32_t m_nFramebuffer = 0;
  CGLNameGeneration m_Names;  // of m_nFramebuffer
  int m_PreviousFramebuffer = 0;
  int m_PreviousViewport[4] = {0, 0, 0, 0};
  bool m_bActive = false;
};
