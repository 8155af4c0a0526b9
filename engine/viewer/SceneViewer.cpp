#include "viewer/SceneViewer.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>

#include "api/IAniTrackMan.h"
#include "api/IAnimation.h"
#include "api/IObjectManager.h"
#include "api/IScene.h"
#include "api/PluginManager.h"
#include "api/IWaterSurfaceMan.h"
#include "api/iTirvaneEngine.h"
#include "document/SceneData.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/system/Timer.h"
#include "render/GLContext.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/animation/AnimationControl.h"
#include "platform/FullScreenWindow.h"
#include "platform/MessageBox.h"
#include "platform/WindowSystem.h"
#include "objects/AttachmentOpera.h"
#include "objects/probe/IRefProbe.h"
#include "objects/sound/AudioOpera.h"
#include "viewer/FrameTimeOverlay.h"
#include "viewer/PickRay.h"
#include "viewer/ResManager.h"
#include "viewer/editing/OperaStateDef.h"
#include "viewer/editing/ObjectPainting.h"
#include "viewer/editing/OperationEngine.h"
#include "viewer/editing/SelectionSet.h"

namespace {

// Engine-wide state of the viewers: the switch that makes every frame a
// fast one, and the last clock value UpdateFrame saw.
bool g_bCompatibility = false;
bool g_bLastTimeSet = false;
float g_fLastTime = 0.0f;

constexpr float kMinStep = 0.01f;
constexpr float kMaxCameraStep = 2.0f;

// The camera's view, kept by the viewer and set into the frame's parameters.
void TakeCameraView(CCameraControler& camera, VERTEX3D& eye, VERTEX3D& centre, VERTEX3D& up, RenderingParam& param) {
  eye = camera.GetEye();
  centre = camera.GetCentre();
  up = camera.GetUp();
  param.CameraEye = eye;
  param.CameraCenter = centre;
  param.CameraUp = up;
}

}  // namespace

// ---- construction and binding ---------------------------------------------------

CSceneViewer::CSceneViewer(TirvaneEngineAPI::iTirvaneEngine* engine)
    : m_pEngine(engine),
      m_FirstPerson(new CCamConFirPer(this)),
      m_Ortho(new CCamOrtho(this)),
      m_TrackBall(new CCamTrackBall(this)),
      m_AnimationControl(new CAnimationControl(this)) {
  m_Selection = new CSelectionSet(*this);
  m_OperaEngine = new OperaStateMachine::COperationEngine(*this, *m_Selection);
  g_bCompatibility = false;
  VERTEX3D up(0, 0, 1);
  VERTEX3D walkEye(0, 0, 50), walkCentre(0, 50, 50);
  m_FirstPerson->SetView(&walkEye, &walkCentre, &up);
  VERTEX3D eye(0, 1000, 0), centre(0, 0, 0);
  m_TrackBall->SetView(&eye, &centre, &up);
  m_Ortho->SetView(&eye, &centre, &up);
  // The middle and the right button both turn the view (a mouse without a
  // middle button can still look around).
  m_FirstPerson->SetLookButtonMask(kButtonMiddle | kButtonRight);
  m_FirstPerson->SetFreeLook(false);
  m_pActiveCamera = m_TrackBall.get();
}

CSceneViewer::~CSceneViewer() {
  if (m_bFullScreen) LeaveFullScreen();
  m_OperaEngine = nullptr;
  m_hWnd = nullptr;
  m_pActiveCamera = nullptr;
  m_AnimationControl = nullptr;
  m_Renderer = nullptr;
  m_TrackBall = nullptr;
  m_Ortho = nullptr;
  m_FirstPerson = nullptr;
  m_Selection = nullptr;
  // The scene must not notify a viewer that is gone.
  if (m_Scene) m_Scene->RemoveObserver(this);
  m_Scene = nullptr;
}

bool CSceneViewer::HasGLContext() const { return m_pGLContext && m_pGLContext->IsCreated(); }

HRESULT CSceneViewer::SetWindow(HWND window) {
  if (!window) return E_FAIL;
  m_hWnd = m_hEmbeddedWnd = window;
  auto* context = m_pEngine ? dynamic_cast<CGLContext*>(m_pEngine->GetXContext()) : nullptr;
  if (context && !context->IsCreated()) context->CreateContext(window);
  m_pGLContext = context;
  MakeCurrent();
  return S_OK;
}

HRESULT CSceneViewer::BindOffscreen() {
  auto* context = m_pEngine ? dynamic_cast<CGLContext*>(m_pEngine->GetXContext()) : nullptr;
  if (!context) return E_FAIL;
  if (!context->IsCreated() && FAILED(context->CreateOffscreenContext(0, 0))) return E_FAIL;
  m_pGLContext = context;
  MakeCurrent();
  return S_OK;
}

void CSceneViewer::MakeCurrent() {
  if (!HasGLContext()) return;
  // Without a window the context draws on its own (off-screen) drawable.
  m_pGLContext->MakeCurrent(m_hWnd);
}

TirvaneEngineAPI::IOperaEngine* CSceneViewer::GetOperaEngine() { return m_OperaEngine.get(); }

bool CSceneViewer::SetScene(IScene* scene) {
  if (!scene) return false;
  if (m_Scene && m_Scene.get() != scene) {
    m_Scene->RemoveObserver(this);
    // Nothing recorded in the old scene may reach the new one.
    m_OperaEngine->ClearHistory("Undo history cleared: another scene was opened.");
    m_OperaEngine->Reset();
    m_Selection->ResetToRoot();
  }
  m_Scene = scene;
  scene->AddObserverOnce(this);
  m_vLastSunDir = scene->GetRenderingParam().GetSunDir();
  RegisterPickers();
  return true;
}

void CSceneViewer::RegisterPickers() {
  // Track points get their picker with their tool; sounds, hot spots,
  // lights and the painter's path points are picked by their boxes.
  m_OperaEngine->ClearPickers();
  m_OperaEngine->RegisterPicker(new CAudioPicker());
  m_OperaEngine->RegisterPicker(new CPaintMarkPicker());
  m_OperaEngine->RegisterPicker(new CAttatchmentPicker(ATT_HOT_SPOT));
  m_OperaEngine->RegisterPicker(new CAttatchmentPicker(ATT_LIGHT));
  // The plug-ins add theirs through the viewer.
  if (m_pEngine && m_pEngine->GetPluginManager()) m_pEngine->GetPluginManager()->OnRegistPicker(*this);
}

RenderingParam& CSceneViewer::GetRenderingParam() {
  static RenderingParam defaults;
  return m_Scene ? m_Scene->GetRenderingParam() : defaults;
}

CViewerFrameRenderer& CSceneViewer::GetFrameRenderer() {
  if (!m_Renderer) m_Renderer = new CViewerFrameRenderer(m_pGLContext);
  return *m_Renderer;
}

bool CSceneViewer::GetCompatibilitySwitch() { return g_bCompatibility; }
void CSceneViewer::SetCompatibilitySwitch(bool on) { g_bCompatibility = on; }

void CSceneViewer::ToggleFullScreen() {
  if (m_bFullScreen) {
    LeaveFullScreen();
  } else {
    EnterFullScreen();
  }
  MakeCurrent();
}

void CSceneViewer::EnterFullScreen() {
  if (!m_hEmbeddedWnd) return;
  RECT screen{0, 0, 0, 0};
  GetDesktopRect(&screen);
  int width = screen.right - screen.left, height = screen.bottom - screen.top;
  if (m_pEngine) m_pEngine->GetFullScreenSetting(&width, &height);
  // A size other than the screen's asks for that display mode (at the
  // current depth); a mode the screen does not offer leaves the display as
  // it is, and the window still has the size asked for.
  ResManager& modes = GetResManager();
  if (width != screen.right - screen.left || height != screen.bottom - screen.top) {
    DisplayModeInfo current;
    if (display_modes::Current(&current)) modes.ChangeRes(width, height, current.bitsPerPixel);
  }
  HWND window = GetFullScreenWindows().CreateFullScreenWindow(m_hEmbeddedWnd, width, height);
  if (!window) {
    // The view stays in its embedded window.
    modes.RestoreResolution();
    MessageBoxA(nullptr, "Failed To Create The Full Screen Window.", "ERROR", MB_OK | MB_ICONWARNING);
    return;
  }
  m_hWnd = window;
  m_bFullScreen = true;
}

void CSceneViewer::LeaveFullScreen() {
  GetResManager().RestoreResolution();
  HWND window = m_hWnd;
  // The context leaves the window before it goes.
  m_hWnd = m_hEmbeddedWnd;
  m_bFullScreen = false;
  MakeCurrent();
  if (window && window != m_hEmbeddedWnd) GetFullScreenWindows().DestroyFullScreenWindow(window);
}

// ---- frames -----------------------------------------------------------------------

float CSceneViewer::GetElapsedTime() {
  const double running = CTimerObject::sTimer.GetRunningTime();
  const double speed = m_Scene ? m_Scene->GetRenderingParam().AnimationSpeed : 1.0;
  return static_cast<float>(running * speed);
}

void CSceneViewer::FrameMove(bool flag) {
  RECT client;
  if (!::GetClientRect(m_hWnd, &client)) client = RECT{0, 0, m_nWidth, m_nHeight};
  UpdateFrame(std::abs(client.right - client.left), std::abs(client.bottom - client.top), flag);
}

void CSceneViewer::UpdateFrame(int width, int height, bool) {
  if (!HasGLContext() || !m_Scene) return;
  MakeCurrent();
  m_nWidth = width;
  m_nHeight = height;
  if (!g_bLastTimeSet) {
    g_fLastTime = GetElapsedTime();
    g_bLastTimeSet = true;
  }
  const float now = GetElapsedTime();
  if (g_fLastTime > now) g_fLastTime = now;
  const float dt = std::max(std::fabs(GetElapsedTime() - g_fLastTime), kMinStep);
  g_fLastTime = GetElapsedTime();
  // A window without extent keeps the last rectangle, so the aspect and the
  // pick ray stay defined.
  if (width > 0 && height > 0) m_ClientRect = RECT{0, 0, width, height};
  TimeStep(dt, now);
}

void CSceneViewer::TimeStep(float dt, float now) {
  RenderingParam& param = GetRenderingParam();
  IScene* scene = GetScene();
  if (!scene) return;
  // Sun: the direction of this step is kept for the next one; when the sun
  // crosses the horizon the probes' environment maps are drawn again.
  const VERTEX3D sun = param.GetSunDir();
  if (m_vLastSunDir.z * sun.z < 0.0f)
    if (TirvaneEngineAPI::IRefProbeManager* probes = scene->GetRefProbeManager()) probes->DirtyEnvMaps();
  m_vLastSunDir = sun;
  // Camera.
  const float step = std::min(dt, kMaxCameraStep);
  if (m_pActiveCamera) {
    m_pActiveCamera->Update(step);
    TakeCameraView(*m_pActiveCamera, m_vCameraEye, m_vCameraCentre, m_vCameraUp, param);
  }
  // Water advances to the clock while enabled and while the last frame
  // drew a water material.
  if (TirvaneEngineAPI::IWaterSurfaceMan* water = scene->GetWaterSurfaceMan()) {
    auto* data = dynamic_cast<SceneData*>(scene);
    RavelStateGraph::SGStateGraph* graph = data ? data->GetStateGraph() : nullptr;
    if (water->GetGenParam().m_Enabled && graph && graph->IsWaterDrawn()) water->Update(now, param.GetWindDir());
  }
  // Object managers, in the order of their kinds.
  if (auto* data = dynamic_cast<SceneData*>(scene)) {
    for (const auto& entry : data->GetObjectManagers()) {
      if (entry.second) entry.second->OnFrameMove(GetOperaEngine());
    }
  }
  // Tracks advance by themselves only outside edit mode and while no
  // animation drives them.
  TirvaneEngineAPI::IAniTrackMan* tracks = scene->GetAniTrackMan();
  if (tracks && !param.EditMode && !m_AnimationControl->IsActive() && m_AnimationControl->GetPlayMode() == 0)
    tracks->AdvanceTrackAni(step, "");
  if (TirvaneEngineAPI::IAnimationManager* animations = scene->GetAnimationManager())
    m_AnimationControl->Update(true, animations);
  if (m_pEngine) m_pEngine->UpdatePlugins(*this, *scene);
}

void CSceneViewer::DrawOverlays() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (auto* data = dynamic_cast<SceneData*>(m_Scene.get())) data->DrawInfo(*this);
  m_OperaEngine->DrawInfo();
  if (m_pActiveCamera) m_pActiveCamera->DrawInfo();
  glPopAttrib();
}

namespace {

// Whether draws reach a framebuffer. A context made without a window or
// buffer of its own (off-screen) has no default framebuffer: while no
// target of the caller's is bound, drawing only raises GL errors.
bool CanDrawIntoBoundFramebuffer() {
  return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

void CSceneViewer::Render(bool fast) {
  if (!HasGLContext() || !m_Scene) return;
  if (!CanDrawIntoBoundFramebuffer()) return;
  if (!m_bShowFrameTime) {
    RenderScene(fast);
    return;
  }
  // The display shows the frame before this one: this one's time is known
  // only once the driver has finished it.
  const auto start = std::chrono::steady_clock::now();
  RenderScene(fast);
  DrawFrameTime(m_fLastFrameSeconds, m_ClientRect.right, m_ClientRect.bottom);
  glFinish();
  m_fLastFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CSceneViewer::RenderScene(bool fast) {
  const RenderingParam& param = GetRenderingParam();
  IShaderState state = GetShaderState();
  glClearColor(kViewerClearColour[0], kViewerClearColour[1], kViewerClearColour[2], kViewerClearColour[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(state.GetProjectionMatrix().ptr());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(state.GetViewMatrix().ptr());
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  if (param.LightmapCoverage) {
    state = GetShaderState();
    glDisableClientState(GL_NORMAL_ARRAY);
    m_Scene->RenderLMCover(state);
    DrawOverlays();
    return;
  }
  if (m_Scene->HasRoot()) {
    const bool quick = fast || g_bCompatibility || (m_pEngine && m_pEngine->GetCompabilityFlag());
    if (quick) {
      GetFrameRenderer().RenderFast(state, *m_Scene);
    } else {
      GetFrameRenderer().RenderFrame(state, *m_Scene);
    }
  }
  DrawOverlays();
}

void CSceneViewer::PrepareFrame() {
  if (!HasGLContext() || !m_Scene || !m_Scene->HasRoot()) return;
  MakeCurrent();
  // At the window's size, as the frame shown next is drawn, although no
  // time step has read it yet (the time steps with the next FrameMove): the
  // targets are made at their size, and a frame prepared at the default
  // size left the shown one most of the software driver's code generation
  // to do (about a second of the sample's first frame).
  RECT client;
  if (::GetClientRect(m_hWnd, &client) && client.right - client.left > 0 && client.bottom - client.top > 0) {
    m_nWidth = std::abs(client.right - client.left);
    m_nHeight = std::abs(client.bottom - client.top);
    m_ClientRect = RECT{0, 0, m_nWidth, m_nHeight};
  }
  // Into the back buffer, which the next frame clears before it is shown.
  if (!CanDrawIntoBoundFramebuffer()) return;
  RenderScene(false);
  glFinish();
}

int CSceneViewer::SwapBuffers() { return HasGLContext() && m_pGLContext->SwapBuffers(m_hWnd) ? 1 : 0; }

void CSceneViewer::OnChange(DWORD flags) {
  // The edits follow the scene with or without a GL context, so that no
  // command outlives what it refers to.
  if (m_Scene) OnEditingChange(flags);
  if (!HasGLContext()) return;
  MakeCurrent();
  if (!m_Scene) return;
  if (flags == static_cast<DWORD>(-1)) g_bCompatibility = m_pEngine && m_pEngine->GetCompabilityMode() != 0;
}

void CSceneViewer::OnEditingChange(DWORD flags) {
  if (flags == SceneChange::kAll) {
    m_OperaEngine->ClearHistory("Undo history cleared: the scene was loaded or reset.");
    m_OperaEngine->Reset();
    m_Selection->ResetToRoot();
    return;
  }
  if (flags == SceneChange::kBakeFinished)
    m_OperaEngine->ClearHistory("Undo history cleared: the bake replaced the scene's lighting.");
  if (flags & SceneChange::kMeshesCut)
    m_OperaEngine->ClearHistory("Undo history cleared: the bake cut meshes too large for one lightmap into pieces.");
  if ((flags & SceneChange::kRenderingParam) && m_Scene->GetRenderingParam().EditMode == 0) {
    ref_pointer<TirvaneEngineAPI::OperateableObject> selection = m_OperaEngine->GetSelection();
    if (selection) {
      m_OperaEngine->SetState(new OperaStateMachine::OperaStateDef(*this, false));
      m_Scene->Notify(SceneChange::kSelection);
    }
  }
}

void CSceneViewer::PushSelectionToScene() {
  if (m_Scene) m_Scene->AddRenIncs(m_OperaEngine->GetSelRenIncs());
}

// ---- cameras and picking ------------------------------------------------------------

CCameraControler* CSceneViewer::CameraOfType(int type) {
  switch (type) {
    case TirvaneEngineAPI::kViewerCameraWalk:
      return m_FirstPerson.get();
    case TirvaneEngineAPI::kViewerCameraTrackBall:
      return m_TrackBall.get();
    case TirvaneEngineAPI::kViewerCameraOrtho:
      return m_Ortho.get();
    default:
      return nullptr;
  }
}

void CSceneViewer::SwitchCamera(int type) {
  if (!m_Scene) return;
  RenderingParam& param = GetRenderingParam();
  if (CCameraControler* next = CameraOfType(type); next && m_pActiveCamera) {
    VERTEX3D eye = m_pActiveCamera->GetEye(), centre = m_pActiveCamera->GetCentre(), up = m_pActiveCamera->GetUp();
    next->SetView(&eye, &centre, &up);
    m_pActiveCamera = next;
    if (type == TirvaneEngineAPI::kViewerCameraWalk) param.ParallelProjection = false;
  }
  param.ParallelZoom = 1.0f;
}

void CSceneViewer::ResetView(bool which) {
  if (!m_pActiveCamera || !m_Scene) return;
  VERTEX3D eye, centre, up;
  m_Scene->GetStartView(which, &eye, &centre, &up);
  m_pActiveCamera->SetView(&eye, &centre, &up);
  // The frame's view reads the rendering parameters, which a time step sets
  // from the camera: set now, a frame drawn before the next time step (the
  // one prepared after a load) shows the new view, and the view the loop
  // reads before its first time step is the one that step draws (else the
  // loop sees the camera move and draws a fast frame and a second full one).
  RenderingParam& param = GetRenderingParam();
  TakeCameraView(*m_pActiveCamera, m_vCameraEye, m_vCameraCentre, m_vCameraUp, param);
}

TirvaneEngineAPI::IShaderState CSceneViewer::GetShaderState() {
  if (!m_Scene) return IShaderState();
  IShaderState state(*m_Scene);
  if (m_ClientRect.right > 0 && m_ClientRect.bottom > 0)
    state.SetViewport(m_ClientRect.left, m_ClientRect.top, m_ClientRect.right, m_ClientRect.bottom);
  return state;
}

MATH_LIB::Matrixd CSceneViewer::GetViewMatrix() { return GetShaderState().GetViewMatrix(); }

MATH_LIB::Matrixd CSceneViewer::GetProjectionMatrix() { return GetShaderState().GetProjectionMatrix(); }

void CSceneViewer::GetPickRay(int x, int y, VERTEX3D* nearPoint, VERTEX3D* farPoint) {
  const IShaderState state = GetShaderState();
  ComputePickRay(x, y, m_ClientRect, state, state.GetViewMatrix(), state.GetProjectionMatrix(), nearPoint, farPoint);
}

bool CSceneViewer::PickOnPlane(int x, int y, MATH_LIB::Plane* plane, VERTEX3D* out) {
  if (!plane || !out) return false;
  VERTEX3D nearPoint, farPoint;
  GetPickRay(x, y, &nearPoint, &farPoint);
  return plane->intersectPoint(nearPoint, farPoint, *out);
}
