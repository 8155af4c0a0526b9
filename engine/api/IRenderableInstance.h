#pragma once
// One drawable occurrence of a renderable, as callers outside the scene graph
// see it.

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"

class SGGeometry;
class SGRenderable;

namespace TirvaneEngineAPI {

class IRenderableInstance : public Refobj {
 public:
  ~IRenderableInstance() override = default;
  // World matrix; billboards turn toward the camera position, a zero vector
  // gives the plain matrix.
  virtual MATH_LIB::Matrixd GetWorldMatrix(const VERTEX3D& camera) = 0;
  // Null when the renderable has no geometry.
  virtual SGGeometry* GetGeometry() = 0;
  // Null when the last node of the path is no renderable.
  virtual SGRenderable* GetRenderable() = 0;
};

}  // namespace TirvaneEngineAPI
