#pragma once
// The active camera as the animation code sees it. The viewer subsystem
// completes this interface with the rest of the camera operations.

#include "foundation/Refobj.h"
#include "foundation/VertexTypes.h"

namespace TirvaneEngineAPI {

class ICameraControl : public Refobj {
 public:
  // Nothing when eye or centre is null; otherwise eye and centre become the
  // current and the home view and up is stored.
  virtual void SetView(VERTEX3D* eye, VERTEX3D* centre, VERTEX3D* up) = 0;
  // Fills each non-null output.
  virtual void GetView(VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) = 0;
};

}  // namespace TirvaneEngineAPI
