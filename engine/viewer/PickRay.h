#pragma once
// The ray under a window point: two world points, near and far, for the
// viewer's picking and the rectangle selection.

#include "foundation/math/MathLib.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IShaderState;
}

// x, y in window pixels (y down) over the viewport rectangle (0, 0, right,
// bottom). A perspective state unprojects the point at normalised depths 0
// and 1 through the inverse of view x projection; an orthographic state
// starts at the near distance on the view plane and runs to the far one.
// False, outputs untouched, for a rectangle without extent.
bool ComputePickRay(int x, int y, const RECT& viewport, const TirvaneEngineAPI::IShaderState& state,
                    const MATH_LIB::Matrixd& view, const MATH_LIB::Matrixd& projection, VERTEX3D* nearPoint,
                    VERTEX3D* farPoint);
