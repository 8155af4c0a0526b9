#pragma once
// The scene viewer: shows and edits one scene in one window. The engine root
// creates it bound to the program's window and UICallBack; the programs then
// drive it every frame (FrameMove, Render, SwapBuffers), pass the 3D view's
// messages to its active camera, and call its image and video exports.
//
// Slot order is part of the interface (callers reach the operations by
// position); the destructor is slot 0. Threads: the UI thread that owns the
// window and the GL context.

#include <string>
#include <vector>

#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"
#include "foundation/math/VertexTypes.h"
#include "platform/WinTypes.h"

class UICallBack;
class CAnimationControl;

namespace TirvaneEngineAPI {

class IScene;
class ICameraControl;
class IOperaEngine;
class IAnimation;
class IShaderState;

// Camera types of SwitchCamera.
enum ViewerCameraType : int { kViewerCameraWalk = 1, kViewerCameraTrackBall = 2, kViewerCameraOrtho = 3 };

class ISceneViewer : public Refobj {
 public:
  ~ISceneViewer() override = default;
  virtual void ToggleFullScreen() = 0;
  virtual bool IsFullScreen() = 0;
  // The render state of the next frame: the scene's camera and switches over
  // the window's rectangle (the default state without a scene).
  virtual IShaderState GetShaderState() = 0;
  virtual MATH_LIB::Matrixd GetViewMatrix() = 0;
  virtual MATH_LIB::Matrixd GetProjectionMatrix() = 0;
  // Draws one frame; fast asks for the quick forward frame.
  virtual void Render(bool fast) = 0;
  // Advances time-driven state (sun, camera, water, objects, tracks,
  // animation, plug-ins) for the window's current size.
  virtual void FrameMove(bool flag) = 0;
  // Gives the active camera the scene's start view.
  virtual void ResetView(bool which) = 0;
  // Two world points (near and far) of the ray under a window point.
  virtual void GetPickRay(int x, int y, VERTEX3D* nearPoint, VERTEX3D* farPoint) = 0;
  // The point where that ray crosses a plane between its two points.
  virtual bool PickOnPlane(int x, int y, MATH_LIB::Plane* plane, VERTEX3D* out) = 0;
  // Videos and still images; failures are reported to the user and return
  // a negative result, and no half-written file is left at the target.
  virtual HRESULT ExportVideo(std::string path, int width, int height, IAnimation* animation, int framesPerSecond,
                              int superSampling) = 0;
  virtual HRESULT ExportVideoTemp(std::vector<std::string> paths, std::vector<IAnimation*> animations, int width,
                                  int height, int framesPerSecond, int superSampling) = 0;
  // width x height x 3 bytes, blue-green-red, bottom row first.
  virtual HRESULT RenderToImage(void* buffer, int width, int height, int superSampling, bool colourChannel,
                                bool progress) = 0;
  virtual HRESULT ExportImage(std::string path, int width, int height, int superSampling, bool progress,
                              IShaderState state) = 0;
  virtual HRESULT ExportImageSized(std::string path, int width, int height, int superSampling,
                                   bool colourChannel) = 0;
  virtual HWND GetHWND() = 0;
  // Binds the viewer to a window; E_FAIL (nothing changed) for null.
  virtual HRESULT SetWindow(HWND window) = 0;
  // Attaches a scene; false (nothing changed) for null.
  virtual bool SetScene(IScene* scene) = 0;
  virtual void SwitchCamera(int type) = 0;
  // Null while there is no operation engine.
  virtual IOperaEngine* GetOperaEngine() = 0;
  // The active camera.
  virtual ICameraControl* GetCameraControl() = 0;
  // Scene time in seconds.
  virtual float GetElapsedTime() = 0;
  virtual void SetUICallBack(UICallBack* callback) = 0;
  virtual UICallBack* GetUICallBack() = 0;
  virtual CAnimationControl* GetAnimationControl() = 0;
  // Presents the frame; non-zero on success.
  virtual int SwapBuffers() = 0;
  virtual int& GetRenderWidth() = 0;
  virtual int& GetRenderHeight() = 0;
  virtual MATH_LIB::Matrixd GetCameraViewMatrix() = 0;
  virtual MATH_LIB::Matrixd GetCameraProjectionMatrix() = 0;
  // The attached scene, null when none.
  virtual IScene* GetScene() = 0;
  // The frame-time display over the view (off at the start): how long the
  // last frame took to draw.
  virtual void ShowFrameTime(bool on) { (void)on; }
  virtual bool IsFrameTimeShown() { return false; }
  // Builds what the first full frame of the attached scene needs (effect
  // variants, the frame's targets) before that frame is due, by drawing it
  // once where it is not shown. For a program to call once a scene is
  // loaded.
  virtual void PrepareFrame() {}

  // True while RenderToImage draws a tiled image.
  bool m_bRenderToImage = false;
};

}  // namespace TirvaneEngineAPI
