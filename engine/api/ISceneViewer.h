#pragma once
// The scene viewer as animations and the playback controller see it. The
// viewer subsystem completes this interface with its remaining operations.

namespace TirvaneEngineAPI {

class IScene;
class ICameraControl;

class ISceneViewer {
 public:
  virtual ~ISceneViewer() = default;
  // The active camera.
  virtual ICameraControl* GetCameraControl() = 0;
  // The attached scene, null when none.
  virtual IScene* GetScene() = 0;
};

}  // namespace TirvaneEngineAPI
