#include "viewer/VantorProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/IAniTrackMan.h"
#include "api/IAnimation.h"
#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "exchange/characters/CallodaPlugin.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "document/pages/SceneTabs.h"
#include "lightmap/rays/SGIntersector.h"
#include "foundation/system/Timer.h"
#include "engine/viewer/ResManager.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/SafeFiles.h"
#include "scenegraph/animation/AnimationControl.h"
#include "app/core/FrameLog.h"
#include "viewer/VantorCommands.h"

namespace vantor {

namespace {

// Whether the command is one of the first count items of a scene-built
// range; a range never reaches past its kMaxSceneMenuItems ids.
bool InRange(int command, int base, size_t count) {
  const int items = static_cast<int>(std::min(count, static_cast<size_t>(kMaxSceneMenuItems)));
  return command >= base && command < base + items;
}

bool IsButtonUp(UINT message) {
  return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
}

bool IsSameWindow(HWND a, HWND b) {
  return a && b && (a == b || (a->display == b->display && a->window == b->window));
}

// The speed items and their factors.
struct SpeedItem {
  int command;
  float factor;
};
constexpr SpeedItem kSpeeds[] = {{kCmdSpeed1, 1.0f}, {kCmdSpeed2, 2.0f}, {kCmdSpeed5, 5.0f}, {kCmdSpeed10, 10.0f}};

}  // namespace

CViewerProgram::CViewerProgram(IViewerShell& shell, std::function<wxWindow*()> owner,
                               std::function<HWND()> mainWindow)
    : m_Shell(shell),
      m_Owner(std::move(owner)),
      m_MainWindow(std::move(mainWindow)),
      m_DisplayModeCommand(kCmdDisplayModeFirst) {}

CViewerProgram::~CViewerProgram() { Shut(); }

UICallBackImp* CViewerProgram::NewCallBack() {
  m_CallBacks.push_back(std::make_unique<UICallBackImp>(m_Owner, m_MainWindow));
  return m_CallBacks.back().get();
}

bool CViewerProgram::Start(HWND window) {
  // The full-screen size defaults to the screen's mode where the X server tells it.
  InstallDisplayModeProvider();
  m_pEngine = InitGlobalEngineObject(window);
  if (m_pEngine) m_Viewer = m_pEngine->CreateSceneViewer(window, NewCallBack());
  if (!m_Viewer) return false;
  m_Shell.CheckItem(kCmdBirdsEye, true);
  m_Shell.CheckItem(m_DisplayModeCommand, true);
  OnNewDocument();
  return true;
}

void CViewerProgram::Shut() {
  m_Scene = nullptr;
  m_Viewer = nullptr;
}

RenderingParam& CViewerProgram::GetRenderingParam() {
  static RenderingParam defaults;
  return m_Scene ? m_Scene->GetRenderingParam() : defaults;
}

CSceneTabManager* CViewerProgram::PageManager() { return m_Scene ? m_Scene->GetSceneTabManager() : nullptr; }

std::string CViewerProgram::LoadErrorText(const std::string& path, const std::string& why) {
  return std::string(kLoadErrorText) + "\n" + path + "\ncould not be opened: " + why + ".";
}

// ---- document --------------------------------------------------------------------------

void CViewerProgram::OnNewDocument() {
  if (!m_pEngine) return;
  ref_pointer<TirvaneEngineAPI::IScene> scene = m_pEngine->CreateScene(NewCallBack());
  if (!scene) return;
  // The old scene goes once the viewer has let go of it.
  ref_pointer<TirvaneEngineAPI::IScene> old = m_Scene;
  m_Scene = scene;
  if (m_Viewer) m_Viewer->SetScene(m_Scene.get());
  old = nullptr;
  std::printf("OnNewDocument\n");
  std::fflush(stdout);
  m_pEngine->UpdateTexImgLists(m_Scene.get(), true);
}

bool CViewerProgram::OpenSceneFile(std::string path) {
  if (path.empty() && !m_Shell.ChooseSceneFile(&path)) return false;
  OnNewDocument();
  if (!m_Scene) return false;
  bool placeCamera = false;
  const bool loaded = m_Scene->LoadFile(path, &placeCamera) >= 0;
  if (loaded) frame_log::SceneLoaded();
  if (loaded && m_Viewer) {
    m_Viewer->ResetView(placeCamera);
    // The frame drawn at the load is shown at once: it is the scene's first
    // picture (the loop's first frame draws it again).
    m_Viewer->FrameMove(false);
    m_Viewer->PrepareFrame();
    if (m_Scene->GetRenderingParam().ViewerSwapMode != 2) {
      frame_log::Drawn(m_Viewer->GetRenderWidth(), m_Viewer->GetRenderHeight(), true);
      m_Viewer->SwapBuffers();
      frame_log::Presented();
    }
  } else if (!loaded) {
    // The box names the file and why it is no scene.
    const std::string text = LoadErrorText(path, WhyUnreadable(path, "scene"));
    MessageBoxA(nullptr, text.c_str(), kLoadErrorCaption, MB_OK);
  }
  // After a failed load the empty scene's (no) items replace those of the
  // scene that was open: no item stays that would reach nothing.
  BuildAnimationMenu();
  BuildPageMenu();
  return loaded;
}

void CViewerProgram::BuildPageMenu() {
  ref_pointer<CSceneTabManager> pages = PageManager();
  if (!pages) return;
  std::vector<MenuItem> items;
  const auto& scenes = pages->Scenes();
  for (size_t i = 0; i < scenes.size() && i < static_cast<size_t>(kMaxSceneMenuItems); ++i) {
    items.push_back({kPageCommandBase + static_cast<int>(i), scenes[i] ? scenes[i]->m_Name : std::string()});
  }
  m_Shell.SetPageItems(items);
}

void CViewerProgram::BuildAnimationMenu() {
  TirvaneEngineAPI::IAnimationManager* animations = m_Scene ? m_Scene->GetAnimationManager() : nullptr;
  if (!animations) return;
  std::vector<MenuItem> items;
  const int count = std::min(animations->GetAnimationCount(), kMaxSceneMenuItems);
  for (int i = 0; i < count; ++i) {
    TirvaneEngineAPI::IAnimation* animation = animations->GetAnimation(i);
    items.push_back({kAnimationCommandBase + i, animation ? animation->GetName() : std::string()});
  }
  m_Shell.SetAnimationItems(items);
}

// ---- commands ----------------------------------------------------------------------------

bool CViewerProgram::OnCommand(int command) {
  TirvaneEngineAPI::IAnimationManager* animations = m_Scene ? m_Scene->GetAnimationManager() : nullptr;
  const size_t animationCount = animations ? static_cast<size_t>(std::max(animations->GetAnimationCount(), 0)) : 0;
  if (InRange(command, kAnimationCommandBase, animationCount)) {
    PlayAnimation(command - kAnimationCommandBase);
    return true;
  }
  CSceneTabManager* pages = PageManager();
  if (pages && InRange(command, kPageCommandBase, pages->Scenes().size())) {
    StartPageToggle(command - kPageCommandBase);
    return true;
  }
  if (const DisplayMode* mode = FindDisplayMode(command)) {
    SetDisplayMode(mode->width, mode->height, command);
    return true;
  }
  if (FindStandardView(command)) {
    ApplyStandardView(command);
    return true;
  }
  for (const SpeedItem& speed : kSpeeds) {
    if (speed.command == command) {
      SetAnimationSpeed(speed.factor);
      return true;
    }
  }
  bool handled = true;
  switch (command) {
    case kCmdOpenScene:
      OpenSceneFile(std::string());
      break;
    case kCmdExit:
      m_Shell.CloseWindow();
      break;
    case kCmdPutEye:
      // Walk camera, then back to the trackball until the user points at the
      // place for the eye.
      if (m_Viewer) {
        m_Viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
        m_Viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
        m_bPuttingEye = m_Scene && m_Scene->HasRoot();
      }
      break;
    case kCmdBirdsEye:
      if (m_Viewer) m_Viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
      m_Shell.CheckItem(kCmdBirdsEye, true);
      break;
    case kCmdParallel:
    case kCmdPerspective:
      GetRenderingParam().ParallelProjection = command == kCmdParallel;
      m_Shell.CheckItem(kCmdParallel, command == kCmdParallel);
      m_Shell.CheckItem(kCmdPerspective, command == kCmdPerspective);
      break;
    case kCmdResetView:
      if (m_Viewer) {
        m_Viewer->ResetView(true);
        m_Viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
      }
      break;
    case kCmdFullScreen:
      ToggleFullScreen();
      break;
    case kCmdEditMode:
      ToggleEditMode();
      break;
    case kCmdStopAnimation:
      if (animations && m_Viewer && m_Viewer->GetAnimationControl()) m_Viewer->GetAnimationControl()->Stop();
      break;
    case kCmdRestartTracks:
      RestartTrackAnimation();
      break;
    case kCmdAbout:
      m_Shell.ShowAbout();
      break;
    default:
      handled = false;
      break;
  }
  return handled;
}

void CViewerProgram::ApplyStandardView(int command) {
  const StandardView* view = FindStandardView(command);
  TirvaneEngineAPI::ICameraControl* camera = m_Viewer ? m_Viewer->GetCameraControl() : nullptr;
  if (!view || !camera) return;
  VERTEX3D eye, centre, up;
  camera->GetView(&eye, &centre, &up);
  const VERTEX3D toCentre(centre.x - eye.x, centre.y - eye.y, centre.z - eye.z);
  const float distance = std::sqrt(toCentre.x * toCentre.x + toCentre.y * toCentre.y + toCentre.z * toCentre.z);
  if (!m_Scene) return;
  const VERTEX3D from = view->fromSceneCentre ? m_Scene->GetCenter() : centre;
  const float length = view->fromSceneCentre ? m_Scene->GetRadius() : distance;
  VERTEX3D newEye(from.x + view->direction.x * length, from.y + view->direction.y * length,
                  from.z + view->direction.z * length);
  VERTEX3D newUp = view->up;
  camera->SetView(&newEye, &centre, &newUp);
}

void CViewerProgram::ToggleEditMode() {
  RenderingParam& param = GetRenderingParam();
  TirvaneEngineAPI::IOperaEngine* opera = m_Viewer ? m_Viewer->GetOperaEngine() : nullptr;
  // Leaving edit mode drops the selection.
  if (param.EditMode != 0 && opera) opera->SetSelection(ref_pointer<TirvaneEngineAPI::OperateableObject>());
  param.EditMode = param.EditMode == 0 ? 1 : 0;
  m_Shell.CheckItem(kCmdEditMode, param.EditMode != 0);
}

void CViewerProgram::StartPageToggle(int page) {
  ref_pointer<CSceneTabManager> pages = PageManager();
  if (!pages) return;
  m_PageIndex = page;
  m_Shell.StopPageTimer();
  pages->StopToggle();
  pages->SetRenderParam(m_Scene->GetRenderingParam());
  if (pages->Scenes().size() >= 2) {
    m_Shell.StartPageTimer(pages->m_TimerStep);
    pages->StartToggle();
  }
}

void CViewerProgram::OnPageTimer() {
  ref_pointer<CSceneTabManager> pages = PageManager();
  if (!pages || !m_Viewer) return;
  if (pages->UpdateSceneToggle(static_cast<unsigned>(m_PageIndex), *m_Viewer) != 0) m_Shell.StopPageTimer();
}

void CViewerProgram::PlayAnimation(int index) {
  TirvaneEngineAPI::IAnimationManager* animations = m_Scene ? m_Scene->GetAnimationManager() : nullptr;
  CAnimationControl* control = m_Viewer ? m_Viewer->GetAnimationControl() : nullptr;
  TirvaneEngineAPI::IAnimation* animation = animations && control ? animations->GetAnimation(index) : nullptr;
  if (animation) control->PlayByName(animation->GetName(), 0.0f, animations);
}

void CViewerProgram::SetDisplayMode(int width, int height, int command) {
  if (m_pEngine) m_pEngine->SetFullScreenSetting(width, height);
  m_Shell.CheckItem(m_DisplayModeCommand, false);
  m_DisplayModeCommand = command;
  m_Shell.CheckItem(m_DisplayModeCommand, true);
}

void CViewerProgram::SetAnimationSpeed(float factor) {
  if (m_Scene) m_Scene->GetRenderingParam().AnimationSpeed = factor;
}

void CViewerProgram::RestartTrackAnimation() {
  TirvaneEngineAPI::IAniTrackMan* tracks = m_Scene ? m_Scene->GetAniTrackMan() : nullptr;
  if (tracks) tracks->ResetTracks();
}

void CViewerProgram::ToggleFullScreen() {
  if (!m_Viewer) return;
  m_Viewer->ToggleFullScreen();
  m_Shell.FullScreenChanged(m_Viewer->IsFullScreen());
}

// ---- the loop ----------------------------------------------------------------------------

bool CViewerProgram::HandleMessage(const MSG& msg, bool pointerInView, bool controlHeld) {
  if (!m_Viewer) return false;
  if (m_bWaiting && m_Scene) CatchUpAfterWait(*m_Viewer, m_Adaptive);
  m_bWaiting = false;
  TirvaneEngineAPI::ICameraControl* camera = m_Viewer->GetCameraControl();
  const bool toView = IsSameWindow(msg.hwnd, m_Viewer->GetHWND());
  bool handled = false;
  if (m_bPuttingEye && pointerInView && toView && msg.message == WM_LBUTTONDOWN) handled = PutEye(msg);
  if (!handled && m_Scene && pointerInView && toView && camera) {
    handled = camera->HandleMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  }
  if (IsButtonUp(msg.message) && camera) camera->ResetInput();
  if (msg.message == WM_RBUTTONUP) m_Shell.ShowPagePopup();
  if (toView && HandleFrameTimeKey(*m_Viewer, msg)) handled = true;
  if (msg.message == WM_KEYDOWN && toView) {
    const bool enter = msg.wParam == VK_RETURN && controlHeld;
    const bool escape = msg.wParam == VK_ESCAPE && m_Viewer->IsFullScreen();
    if (enter || escape) {
      ToggleFullScreen();
      handled = true;
    }
  }
  return handled;
}

bool CViewerProgram::PutEye(const MSG& msg) {
  if (!m_Scene || !m_Viewer) return false;
  SGHit hit;
  if (!m_Scene->PickAtScreen(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam), &hit, m_Viewer.get(), true, -1.0f)) {
    return false;  // nothing under the pointer: the press goes on as usual
  }
  // A hit on a helper's box is no place to stand.
  if (!hit.m_pInstance) return true;
  m_Viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraWalk);
  TirvaneEngineAPI::ICameraControl* camera = m_Viewer->GetCameraControl();
  if (!camera) return true;
  VERTEX3D eye, centre, up;
  camera->GetView(&eye, &centre, &up);
  VERTEX3D newEye = hit.m_vPos;
  newEye.z += camera->HumanHeightDefault();
  VERTEX3D newCentre(newEye.x + centre.x - eye.x, newEye.y + centre.y - eye.y, newEye.z + centre.z - eye.z);
  camera->SetView(&newEye, &newCentre, &up);
  m_bPuttingEye = false;
  return true;
}

bool CViewerProgram::KeepsMoving() {
  if (!m_Viewer) return false;
  TirvaneEngineAPI::ICameraControl* camera = m_Viewer->GetCameraControl();
  CAnimationControl* animation = m_Viewer->GetAnimationControl();
  const RenderingParam& param = GetRenderingParam();
  return (camera && camera->IsMoving()) ||
         (m_Scene && m_Scene->GetAnimationManager() && animation && animation->IsActive()) ||
         param.AlwaysUpdate != 0 || (UsesAdaptiveFrames(param, m_pEngine) && m_Adaptive.FastFramePending()) ||
         // Placed characters walk on every frame.
         (m_Scene && SceneHasCharacters(*m_Scene));
}

bool CViewerProgram::RenderTurn() {
  if (!m_Scene || !m_Viewer) return false;
  const RenderingParam& param = GetRenderingParam();
  CTimerObject::sTimer.SetSystemTime(timeGetTime() * 0.001);
  CAdaptiveRenderer::Drawn drawn = CAdaptiveRenderer::Drawn::kFull;
  if (UsesAdaptiveFrames(param, m_pEngine)) {
    drawn = m_Adaptive.Step(*m_Viewer);
  } else {
    m_Viewer->FrameMove(false);
    m_Viewer->Render(false);
  }
  // A turn that drew no frame presents nothing: after a swap the back
  // buffer's content is the driver's, so a still view would alternate
  // between two pictures.
  if (param.ViewerSwapMode != 2 && drawn != CAdaptiveRenderer::Drawn::kNothing) {
    frame_log::Drawn(m_Viewer->GetRenderWidth(), m_Viewer->GetRenderHeight(), drawn == CAdaptiveRenderer::Drawn::kFull);
    m_Viewer->SwapBuffers();
    frame_log::Presented();
  }
  m_bWaiting = !KeepsMoving();
  return !m_bWaiting;
}

}  // namespace vantor
