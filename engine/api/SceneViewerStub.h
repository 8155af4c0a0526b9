#pragma once
// Stand-ins of the viewer and camera interfaces for tests of code that takes
// a viewer or a camera: every operation answers with an empty result. Tests
// derive and replace what they look at.

#include "api/ICameraControl.h"
#include "api/ISceneViewer.h"
#include "render/IShaderState.h"

class SceneViewerStub : public TirvaneEngineAPI::ISceneViewer {
 public:
  using IScene = TirvaneEngineAPI::IScene;
  using IShaderState = TirvaneEngineAPI::IShaderState;
  using IAnimation = TirvaneEngineAPI::IAnimation;

  void ToggleFullScreen() override {}
  bool IsFullScreen() override { return false; }
  IShaderState GetShaderState() override { return {}; }
  MATH_LIB::Matrixd GetViewMatrix() override { return {}; }
  MATH_LIB::Matrixd GetProjectionMatrix() override { return {}; }
  void Render(bool) override {}
  void FrameMove(bool) override {}
  void ResetView(bool) override {}
  void GetPickRay(int, int, VERTEX3D*, VERTEX3D*) override {}
  bool PickOnPlane(int, int, MATH_LIB::Plane*, VERTEX3D*) override { return false; }
  HRESULT ExportVideo(std::string, int, int, IAnimation*, int, int) override { return E_FAIL; }
  HRESULT ExportVideoTemp(std::vector<std::string>, std::vector<IAnimation*>, int, int, int, int) override {
    return E_FAIL;
  }
  HRESULT RenderToImage(void*, int, int, int, bool, bool) override { return E_FAIL; }
  HRESULT ExportImage(std::string, int, int, int, bool, IShaderState) override { return E_FAIL; }
  HRESULT ExportImageSized(std::string, int, int, int, bool) override { return E_FAIL; }
  HWND GetHWND() override { return nullptr; }
  HRESULT SetWindow(HWND) override { return E_FAIL; }
  bool SetScene(IScene*) override { return false; }
  void SwitchCamera(int) override {}
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine() override { return nullptr; }
  TirvaneEngineAPI::ICameraControl* GetCameraControl() override { return nullptr; }
  float GetElapsedTime() override { return 0.0f; }
  void SetUICallBack(UICallBack*) override {}
  UICallBack* GetUICallBack() override { return nullptr; }
  CAnimationControl* GetAnimationControl() override { return nullptr; }
  int SwapBuffers() override { return 0; }
  int& GetRenderWidth() override { return m_Width; }
  int& GetRenderHeight() override { return m_Height; }
  MATH_LIB::Matrixd GetCameraViewMatrix() override { return {}; }
  MATH_LIB::Matrixd GetCameraProjectionMatrix() override { return {}; }
  IScene* GetScene() override { return nullptr; }

 protected:
  int m_Width = 0;
  int m_Height = 0;
};

class CameraControlStub : public TirvaneEngineAPI::ICameraControl {
 public:
  void ResetView() override {}
  void SetView(VERTEX3D*, VERTEX3D*, VERTEX3D*) override {}
  void SetProjection(float, float, float, float) override {}
  void GetView(VERTEX3D*, VERTEX3D*, VERTEX3D*) override {}
  void GetProjection(float*, float*, float*, float*) override {}
  bool HandleMessage(HWND, UINT, WPARAM, LPARAM) override { return false; }
  void Update(float) override {}
  int ResetInput() override { return 0; }
  bool IsKeyDown(int) override { return false; }
  bool IsMoving() override { return false; }
  bool IsWalkMode() override { return false; }
  bool DrawInfo() override { return true; }
  float HumanHeightDefault() override { return 0.0f; }
};
