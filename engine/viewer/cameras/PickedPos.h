#pragma once
// The point under the cursor that the walk and trackball cameras orbit,
// pan and zoom toward: the scene's hit under the window point, or a point on
// the pick ray when nothing is hit.

#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

struct PickedPos {
  VERTEX3D point;
  float distance = 0.0f;
};

// For a button press; lParam holds the client point. The pick reaches at
// most max(half the scene radius, the camera's distance from the scene
// centre); on a miss the point lies on the pick ray at the smaller of that
// bound and the distance of the ray's middle from the eye.
PickedPos GetMsgPickedPos(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::ISceneViewer& viewer, LPARAM lParam);

// For a wheel notch; lParam holds the screen point. The distance is at most
// the camera's distance from the scene centre.
PickedPos GetMsgPickedPosWheel(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::ISceneViewer& viewer,
                               LPARAM lParam);
