#pragma once
// CSceneViewer: shows one scene in one window (or on the engine's headless
// context). It binds the engine's GL context to its window, owns the three
// cameras, the playback controller of animations and the frame renderer,
// and observes the attached scene. Each frame it advances the scene's
// time-driven state, builds the render state from the active camera and
// has the renderer draw the frame, followed by the overlays; it renders
// still images of any size in tiles and videos frame by frame.
//
// Sections: construction and binding; frames; cameras and picking; images
// and videos (SceneViewerOutput.cpp); inspection.
//
// Ownership: the engine root, the window, the GL context and the UICallBack
// are not owned; the scene is held by a counted reference. The viewer owns
// its selection set and operation engine (viewer/editing). Threads: the UI
// thread that owns the window and the GL context.

#include <string>
#include <vector>

#include "api/ISceneViewer.h"
#include "foundation/core/Observer.h"
#include "foundation/params/RenderingParam.h"
#include "render/IShaderState.h"
#include "scenegraph/images/AVIGenerator.h"
#include "viewer/ViewerFrame.h"
#include "viewer/cameras/CamConFirPer.h"
#include "viewer/cameras/CamTrackBall.h"

class CSelectionSet;
namespace OperaStateMachine {
class COperationEngine;
}

class CGLContext;

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

class CSceneViewer : public CObserver, public TirvaneEngineAPI::ISceneViewer {
 public:
  using IScene = TirvaneEngineAPI::IScene;
  using IShaderState = TirvaneEngineAPI::IShaderState;
  using IAnimation = TirvaneEngineAPI::IAnimation;

  // The engine root may be null (no GL context, no plug-ins, no settings).
  explicit CSceneViewer(TirvaneEngineAPI::iTirvaneEngine* engine);
  ~CSceneViewer() override;

  // ---- ISceneViewer ------------------------------------------------------------
  void ToggleFullScreen() override;
  bool IsFullScreen() override { return m_bFullScreen; }
  IShaderState GetShaderState() override;
  MATH_LIB::Matrixd GetViewMatrix() override;
  MATH_LIB::Matrixd GetProjectionMatrix() override;
  // Render and PrepareFrame draw into the bound framebuffer, and nothing
  // while it is incomplete (an off-screen context with no target bound).
  void Render(bool fast) override;
  void FrameMove(bool flag) override;
  void ResetView(bool which) override;
  void GetPickRay(int x, int y, VERTEX3D* nearPoint, VERTEX3D* farPoint) override;
  bool PickOnPlane(int x, int y, MATH_LIB::Plane* plane, VERTEX3D* out) override;
  HRESULT ExportVideo(std::string path, int width, int height, IAnimation* animation, int framesPerSecond,
                      int superSampling) override;
  HRESULT ExportVideoTemp(std::vector<std::string> paths, std::vector<IAnimation*> animations, int width, int height,
                          int framesPerSecond, int superSampling) override;
  HRESULT RenderToImage(void* buffer, int width, int height, int superSampling, bool colourChannel,
                        bool progress) override;
  HRESULT ExportImage(std::string path, int width, int height, int superSampling, bool progress,
                      IShaderState state) override;
  HRESULT ExportImageSized(std::string path, int width, int height, int superSampling, bool colourChannel) override;
  HWND GetHWND() override { return m_hWnd; }
  HRESULT SetWindow(HWND window) override;
  bool SetScene(IScene* scene) override;
  void SwitchCamera(int type) override;
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override;
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return m_pActiveCamera; }
  float GetElapsedTime() override;
  void SetUICallBack(UICallBack* callback) override { m_pUICallBack = callback; }
  UICallBack* GetUICallBack() override { return m_pUICallBack; }
  CAnimationControl* GetAnimationControl() override { return m_AnimationControl.get(); }
  int SwapBuffers() override;
  int& GetRenderWidth() override { return m_nWidth; }
  int& GetRenderHeight() override { return m_nHeight; }
  MATH_LIB::Matrixd GetCameraViewMatrix() override { return GetViewMatrix(); }
  MATH_LIB::Matrixd GetCameraProjectionMatrix() override { return GetProjectionMatrix(); }
  IScene* GetScene() override { return m_Scene.get(); }
  void ShowFrameTime(bool on) override { m_bShowFrameTime = on; }
  bool IsFrameTimeShown() override { return m_bShowFrameTime; }
  void PrepareFrame() override;

  // ---- the viewer's own operations ---------------------------------------------
  // The scene's change notice.
  void OnChange(DWORD flags) override;
  virtual void MakeCurrent();
  virtual void UpdateFrame(int width, int height, bool flag);
  virtual void PushSelectionToScene();

  // One time step of dt seconds at scene time now.
  void TimeStep(float dt, float now);
  // The scene's rendering parameters, or a shared default record without a
  // scene.
  RenderingParam& GetRenderingParam();
  // Draws on the engine's context without a window: creates it off-screen
  // when it does not exist yet (E_FAIL when that fails or there is no
  // engine).
  HRESULT BindOffscreen();

  // ---- video compression -----------------------------------------------------------
  // The compressor of the next video exports, as the chooser of
  // VideoCompression.h last left it.
  AVICompressOptions& GetVideoOptions() { return m_VideoOptions; }

  // ---- frame renderer ------------------------------------------------------------
  // The renderer, created on first use.
  CViewerFrameRenderer& GetFrameRenderer();
  // Replaces the renderer (a host or a test drawing its own frames).
  void SetFrameRenderer(ref_pointer<CViewerFrameRenderer> renderer) { m_Renderer = renderer; }

  // ---- inspection --------------------------------------------------------------
  CCamConFirPer* GetFirstPersonCamera() { return m_FirstPerson.get(); }
  CCamTrackBall* GetTrackBallCamera() { return m_TrackBall.get(); }
  CCamOrtho* GetOrthoCamera() { return m_Ortho.get(); }
  CCameraControler* GetActiveCamera() { return m_pActiveCamera; }
  OperaStateMachine::COperationEngine* GetOperationEngine() { return m_OperaEngine.get(); }
  CSelectionSet* GetSelectionSet() { return m_Selection.get(); }
  const RECT& GetClientRect() const { return m_ClientRect; }
  CGLContext* GetGLContext() { return m_pGLContext; }
  bool HasGLContext() const;
  // The engine-wide switch that makes every frame a fast one.
  static bool GetCompatibilitySwitch();
  static void SetCompatibilitySwitch(bool on);

 private:
  CCameraControler* CameraOfType(int type);
  // The two directions of ToggleFullScreen: the view moves to a window of
  // its own covering the screen (at the display mode of the full-screen
  // setting where the screen offers it) and back to its embedded window.
  void EnterFullScreen();
  void LeaveFullScreen();
  void DrawOverlays();
  // The editing side of a scene change: a full reset forgets the edits, a
  // finished bake the history; the state follows a parameter change.
  void OnEditingChange(DWORD flags);
  void RegisterPickers();
  // The frame of Render without the frame-time display.
  void RenderScene(bool fast);
  // One video of an animation into a prepared generator.
  HRESULT RenderVideoFrames(IAnimation& animation, CAVIGenerator& generator, int width, int height,
                            int framesPerSecond, int superSampling);
  HRESULT WriteVideo(const std::string& path, IAnimation& animation, int width, int height, int framesPerSecond,
                     int superSampling, const AVICompressOptions& options);
  bool HasFramebufferObjects();
  // The compressor for the next videos; false when the user cancelled.
  bool ChooseVideoOptions();
  // The scene's picture tile by tile into bgr (the scene renderer's layout),
  // the tiles cleared to the viewer's background; E_FAIL for a size the
  // tiles cannot cover.
  HRESULT RenderTiles(void* bgr, bool progress, int width, int height, int superSampling, IShaderState& state);
  // The failure box of a still image or a frame (engine string ids).
  void ShowFailure(unsigned textId, const std::string& text, unsigned captionId);

  TirvaneEngineAPI::iTirvaneEngine* m_pEngine;
  UICallBack* m_pUICallBack = nullptr;
  ref_pointer<IScene> m_Scene;
  ref_pointer<CSelectionSet> m_Selection;
  RECT m_ClientRect;
  CCameraControler* m_pActiveCamera = nullptr;
  ref_pointer<CCamConFirPer> m_FirstPerson;
  ref_pointer<CCamOrtho> m_Ortho;
  ref_pointer<CCamTrackBall> m_TrackBall;
  ref_pointer<CViewerFrameRenderer> m_Renderer;
  VERTEX3D m_vCameraEye, m_vCameraCentre, m_vCameraUp;
  int m_nWidth = 0;
  int m_nHeight = 0;
  HWND m_hWnd = nullptr;
  HWND m_hEmbeddedWnd = nullptr;
  CGLContext* m_pGLContext = nullptr;
  bool m_bFullScreen = false;
  ref_pointer<OperaStateMachine::COperationEngine> m_OperaEngine;
  ref_pointer<CAnimationControl> m_AnimationControl;
  // The sun direction of the previous step, to see it cross the horizon.
  VERTEX3D m_vLastSunDir;
  AVICompressOptions m_VideoOptions;
  bool m_bShowFrameTime = false;
  double m_fLastFrameSeconds = 0.0;  // how long the last frame took to draw
};
