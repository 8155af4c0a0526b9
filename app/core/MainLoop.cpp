#include "app/core/MainLoop.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "api/IBakeEngine.h"
#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/IXContext.h"
#include "api/iTirvaneEngine.h"
#include "document/pages/SceneTabs.h"
#include "foundation/system/Timer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

namespace {

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool IsButtonUp(UINT message) {
  return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
}

// A release ends what its press started wherever the pointer went meanwhile:
// a key let go over another panel must not leave the camera walking.
bool IsRelease(UINT message) { return IsButtonUp(message) || message == WM_KEYUP; }

bool IsSameWindow(HWND a, HWND b) { return a && b && (a == b || (a->display == b->display && a->window == b->window)); }

// The editing state takes the view's messages while editing is allowed or an
// operation runs.
bool RouteToOperaState(const ViewRouting& routing, const MSG& msg) {
  const bool editing = routing.scene && routing.scene->GetRenderingParam().EditMode != 0;
  if (msg.message == WM_LBUTTONDOWN && routing.scene && !editing && routing.showEditModeHint) {
    routing.showEditModeHint();
  }
  TirvaneEngineAPI::IOperaEngine* opera = routing.viewer ? routing.viewer->GetOperaEngine() : nullptr;
  if (!opera || !IsViewMessage(routing, msg) || (!editing && !opera->IsInOperation())) return false;
  return opera->HandleMessages(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

bool HandleContextMenuMessage(const ViewRouting& routing, const MSG& msg) {
  if (msg.message != WM_RBUTTONUP || !IsSameWindow(msg.hwnd, routing.view) || !routing.showContextMenu) return false;
  TirvaneEngineAPI::IOperaEngine* opera = routing.viewer ? routing.viewer->GetOperaEngine() : nullptr;
  if (opera && opera->IsInOperation()) return false;
  if (!routing.showContextMenu(msg)) return false;
  // The camera saw the press: the release it will not see ends its drag.
  if (TirvaneEngineAPI::ICameraControl* camera = routing.viewer->GetCameraControl()) camera->ResetInput();
  return true;
}

// Ctrl+Z and Ctrl+Y on the view undo and redo the last edit.
bool HandleUndoKeys(const ViewRouting& routing, const MSG& msg, bool controlHeld) {
  TirvaneEngineAPI::IOperaEngine* opera = routing.viewer ? routing.viewer->GetOperaEngine() : nullptr;
  if (!opera || !controlHeld || msg.message != WM_KEYDOWN) return false;
  if (msg.wParam == 'Z') {
    opera->Undo();
    return true;
  }
  if (msg.wParam == 'Y') {
    opera->Redo();
    return true;
  }
  return false;
}

// True while an animated page switch moves the camera.
bool IsSwitchingPage(const ViewRouting& routing) {
  CSceneTabManager* tabs = routing.scene ? routing.scene->GetSceneTabManager() : nullptr;
  return tabs && tabs->IsToggling();
}

bool RouteToCamera(const ViewRouting& routing, const MSG& msg) {
  TirvaneEngineAPI::ICameraControl* camera = routing.viewer ? routing.viewer->GetCameraControl() : nullptr;
  if (!camera) return false;
  const bool handled = IsViewMessage(routing, msg) && !IsSwitchingPage(routing) &&
                       camera->HandleMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  if (!handled && IsButtonUp(msg.message)) camera->ResetInput();
  return handled;
}

}  // namespace

// ---- adaptive frames -----------------------------------------------------------------

CAdaptiveRenderer::CAdaptiveRenderer(Clock clock, Finish finish)
    : m_Clock(std::move(clock)), m_Finish(std::move(finish)) {
  if (!m_Clock) m_Clock = [] { return timeGetTime() * 0.001; };
  if (!m_Finish) m_Finish = [] { glFinish(); };
}

CAdaptiveRenderer::Drawn CAdaptiveRenderer::Step(TirvaneEngineAPI::ISceneViewer& viewer, bool editing) {
  const double now = m_Clock();
  if (!m_bStarted) m_fPrevious = now;
  TirvaneEngineAPI::ICameraControl* camera = viewer.GetCameraControl();
  VERTEX3D seen[3];
  if (camera) {
    camera->Update(static_cast<float>(now - m_fPrevious));
    camera->GetView(&seen[0], &seen[1], &seen[2]);
  }
  const MATH_LIB::Matrixd view = viewer.GetCameraViewMatrix();
  if (!m_bStarted) {
    m_PrevView = view;
    std::copy(seen, seen + 3, m_PrevCamera);
  }
  m_bStarted = true;
  // The view matrix takes the camera's view only at the frame's time step:
  // a motion that starts with this step shows in the camera's own view, and
  // a camera whose keys are down moves even before its view has changed, so
  // that the first frame of a motion is a fast one too.
  const bool moved = view != m_PrevView || !std::equal(seen, seen + 3, m_PrevCamera) || (camera && camera->IsMoving());
  Drawn drawn = Drawn::kNothing;
  if (m_fFullFrame > kSlowFullFrame && (moved || editing)) {
    viewer.FrameMove(true);
    viewer.Render(true);
    m_fLastFast = now;
    drawn = Drawn::kFast;
  } else if (m_fLastFast < 0.0 || now - m_fLastFast > kFullFrameDelay) {
    m_fLastFast = -1.0;
    const double start = m_Clock();
    viewer.FrameMove(false);
    viewer.Render(false);
    m_Finish();
    m_fFullFrame = m_Clock() - start;
    drawn = Drawn::kFull;
  }
  m_fPrevious = m_Clock();
  m_PrevView = view;
  std::copy(seen, seen + 3, m_PrevCamera);
  return drawn;
}

CAdaptiveRenderer::Drawn CAdaptiveRenderer::Step(TirvaneEngineAPI::ISceneViewer& viewer) {
  TirvaneEngineAPI::IOperaEngine* opera = viewer.GetOperaEngine();
  return Step(viewer, opera && opera->IsInOperation());
}

void CatchUpAfterWait(TirvaneEngineAPI::ISceneViewer& viewer, CAdaptiveRenderer& adaptive) {
  CTimerObject::sTimer.SetSystemTime(timeGetTime() * 0.001);
  viewer.FrameMove(false);
  adaptive.Resume();
}

bool UsesAdaptiveFrames(const RenderingParam& param, TirvaneEngineAPI::iTirvaneEngine* engine) {
  if (param.FastResponse != 0) return true;
  TirvaneEngineAPI::IXContext* context = engine ? engine->GetXContext() : nullptr;
  return context && context->IsSoftwareRasteriser();
}

// ---- routing -------------------------------------------------------------------------

bool IsViewMessage(const ViewRouting& routing, const MSG& msg) {
  if (IsSameWindow(msg.hwnd, routing.view)) return true;
  return msg.message == WM_MOUSEWHEEL && Inside(routing.viewScreenRect, POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
}

bool RouteViewMessage(const ViewRouting& routing, const MSG& msg) {
  if (!routing.scene || !routing.viewer) return false;
  if (!Inside(routing.viewScreenRect, msg.pt) && !IsRelease(msg.message)) return false;
  MSG copy = msg;
  if (routing.engine && routing.engine->RouteMessage(copy, *routing.viewer, *routing.scene)) return true;
  if (HandleContextMenuMessage(routing, msg)) return true;
  if (RouteToOperaState(routing, msg)) return true;
  return RouteToCamera(routing, msg);
}

bool HandleKeys(const ViewRouting& routing, const MSG& msg, bool controlHeld,
                const std::function<void(int)>& selectPage) {
  if (msg.message != WM_KEYDOWN || !routing.viewer) return false;
  const bool fullScreen = routing.viewer->IsFullScreen();
  // The page digits work in full screen on any window.
  if (routing.scene && fullScreen && msg.wParam >= '1' && msg.wParam <= '9' && selectPage) {
    selectPage(static_cast<int>(msg.wParam - '1'));
  }
  if (!IsSameWindow(msg.hwnd, routing.view)) return false;
  if (HandleUndoKeys(routing, msg, controlHeld)) return true;
  if (HandleFrameTimeKey(*routing.viewer, msg)) return true;
  const bool toggle = (msg.wParam == VK_RETURN && controlHeld) || (fullScreen && msg.wParam == VK_ESCAPE);
  if (!toggle) return false;
  if (routing.toggleFullScreen) {
    routing.toggleFullScreen();
  } else {
    routing.viewer->ToggleFullScreen();
  }
  return true;
}

bool HandleFrameTimeKey(TirvaneEngineAPI::ISceneViewer& viewer, const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != kFrameTimeKey) return false;
  viewer.ShowFrameTime(!viewer.IsFrameTimeShown());
  return true;
}

namespace {
IBakeLoopStep* g_pBakeLoopStep = nullptr;
}  // namespace

CBakePreviewPace::CBakePreviewPace(Clock clock) : m_Clock(std::move(clock)) {
  if (!m_Clock) m_Clock = [] { return timeGetTime() * 0.001; };
}

bool CBakePreviewPace::Due(bool moving, unsigned resultsShown, bool computing) {
  const double now = m_Clock();
  const bool clockDue = computing && (now - m_fLast >= kStillPeriod || now < m_fLast);
  const bool due = moving || m_bInvalid || resultsShown != m_nResults || m_fLast < 0.0 || clockDue;
  if (!due) return false;
  m_fLast = now;
  m_nResults = resultsShown;
  m_bInvalid = false;
  return true;
}

void SetBakeLoopStep(IBakeLoopStep* step) { g_pBakeLoopStep = step; }

IBakeLoopStep* GetBakeLoopStep() { return g_pBakeLoopStep; }

bool IsRenderAllowed(TirvaneEngineAPI::IBakeEngine* bake, const IBakeLoopStep* step) {
  if (!bake || !bake->Started()) return true;
  // An input run (started, no active job) draws nothing until it ends.
  return step && step->JobActive() && step->PreviewEnabled();
}
