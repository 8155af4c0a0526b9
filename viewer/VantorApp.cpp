#include "viewer/VantorApp.h"

#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "api/ICameraControl.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/TirSoftView.h"
#include "app/WxMessageBoxes.h"
#include "app/WxFullScreenWindows.h"
#include "app/WxWindowSystem.h"
#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"
#include "platform/input/wx/WxInputEvents.h"
#include "viewer/VantorCommands.h"

wxIMPLEMENT_APP_NO_MAIN(vantor::CVantorApp);

namespace vantor {

CVantorApp::CVantorApp() = default;

CVantorApp::~CVantorApp() = default;

bool CVantorApp::OnInit() {
  if (m_Args.empty()) {
    for (int i = 0; i < argc; ++i) m_Args.push_back(argv[i].ToStdString(wxConvUTF8));
  }
  SetUILanguage(UILanguageOf(TirvaneEngineAPI::iTirvaneEngine::GetTirvaneRegValueString_S("Language", nullptr)));
  m_WindowSystem = std::make_unique<CWxWindowSystem>();
  SetWindowSystem(m_WindowSystem.get());
  InstallProgramMessageBoxes();

  m_pFrame = new CViewerFrame();
  SetTopWindow(m_pFrame);
  CTirSoftView* view = m_pFrame->GetView();
  m_Program = std::make_unique<CViewerProgram>(
      *m_pFrame, [this]() -> wxWindow* { return m_pFrame; },
      [this]() -> HWND { return m_pFrame ? m_pFrame->GetView()->GetEngineWindow() : nullptr; });
  // Frames are drawn by the loop; a lost focus forgets the keys and buttons
  // held.
  view->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    TirvaneEngineAPI::ISceneViewer* viewer = m_bStarted ? m_Program->Viewer() : nullptr;
    if (viewer && viewer->GetCameraControl()) viewer->GetCameraControl()->ResetInput();
    event.Skip();
  });
  m_FullScreen = std::make_unique<CWxFullScreenWindows>(
      m_pFrame,
      [this](CTirSoftView& screen) {
        screen.Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
          TirvaneEngineAPI::ISceneViewer* viewer = m_bStarted ? m_Program->Viewer() : nullptr;
          if (viewer && viewer->GetCameraControl()) viewer->GetCameraControl()->ResetInput();
          event.Skip();
        });
      },
      [this] {
        TirvaneEngineAPI::ISceneViewer* viewer = m_Program ? m_Program->Viewer() : nullptr;
        if (viewer && viewer->IsFullScreen()) m_Program->ToggleFullScreen();
      });
  m_pFrame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    OnFrameClose();
    event.Skip();
  });
  m_pFrame->Show();
  m_pFrame->Update();
  Bind(wxEVT_IDLE, &CVantorApp::OnIdle, this);
  // The engine draws on the view's X window: it starts once the window
  // exists on the server, in the first turn of the loop.
  CallAfter(&CVantorApp::StartEngine);
  return true;
}

void CVantorApp::StartEngine() {
  CTirSoftView* view = m_pFrame ? m_pFrame->GetView() : nullptr;
  if (!view || m_bClosing) return;
  for (int i = 0; i < 500 && (!view->GetEngineWindow() || view->GetClientSize().x <= 1); ++i) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
    wxMilliSleep(5);
  }
  HWND window = view->GetEngineWindow();
  if (!window || !m_Program->Start(window)) {
    std::fprintf(stderr, "vantor: the engine cannot run on this display\n");
    m_nExitCode = kStartFailedExitCode;
    m_pFrame->Close(true);
    return;
  }
  m_pFrame->SetProgram(m_Program.get());
  m_bStarted = true;
  // Only the first argument is a scene; later ones are ignored.
  if (m_Args.size() > 1) m_Program->OpenSceneFile(m_Args[1]);
  wxWakeUpIdle();
}

int CVantorApp::OnRun() {
  const int code = wxApp::OnRun();
  return m_nExitCode != 0 ? m_nExitCode : code;
}

void CVantorApp::OnFrameClose() {
  // The scene and the viewer go while the view's window (the GL drawable)
  // still exists.
  m_bClosing = true;
  m_bStarted = false;
  if (m_pFrame) {
    m_pFrame->StopPageTimer();
    m_pFrame->SetProgram(nullptr);
  }
  if (m_Program) {
    // The viewer leaves its full-screen window before it goes.
    TirvaneEngineAPI::ISceneViewer* viewer = m_Program->Viewer();
    if (viewer && viewer->IsFullScreen()) m_Program->ToggleFullScreen();
    m_Program->Shut();
  }
  // wx destroys the frame after its close event.
  m_pFrame = nullptr;
}

int CVantorApp::OnExit() {
  OnFrameClose();
  m_Program.reset();
  SetMessageBoxHandler({});
  m_FullScreen.reset();
  if (m_WindowSystem) SetWindowSystem(nullptr);
  m_WindowSystem.reset();
  return wxApp::OnExit();
}

CTirSoftView* CVantorApp::ActiveView() {
  TirvaneEngineAPI::ISceneViewer* viewer = m_bStarted ? m_Program->Viewer() : nullptr;
  if (viewer && viewer->IsFullScreen() && m_FullScreen && m_FullScreen->GetView()) return m_FullScreen->GetView();
  return m_pFrame ? m_pFrame->GetView() : nullptr;
}

bool CVantorApp::RouteInput(wxEvent& event) {
  CTirSoftView* view = ActiveView();
  MSG msg;
  bool control = false;
  if (!view || !ViewInputMessage(event, *view, view->GetEngineWindow(), &m_OtherWindow, &msg, &control)) return false;
  const RECT r = view->ScreenRect();
  const wxPoint pointer = wxGetMousePosition();
  const bool inView = pointer.x >= r.left && pointer.x < r.right && pointer.y >= r.top && pointer.y < r.bottom;
  const bool handled = m_Program->HandleMessage(msg, inView, control);
  // Every message ends with a frame (the idle turn after it).
  wxWakeUpIdle();
  return handled;
}

int CVantorApp::FilterEvent(wxEvent& event) {
  if (!m_bStarted || !IsRoutedInput(event)) return Event_Skip;
  return RouteInput(event) ? Event_Processed : Event_Skip;
}

bool CVantorApp::RunTurn() {
  if (!m_bStarted) return false;
  const bool more = m_Program->RenderTurn();
  ReportReady();
  return more;
}

void CVantorApp::OnIdle(wxIdleEvent& event) {
  event.Skip();
  if (m_bClosing) return;
  if (RunTurn()) event.RequestMore();
}

void CVantorApp::ReportReady() {
  // Scripted runs learn from this file that the opened scene has been drawn
  // and presented, which window shows it and which process to end.
  if (m_bReadyReported) return;
  const char* target = std::getenv("TIRVANE_READY_FILE");
  TirvaneEngineAPI::IScene* scene = m_Program->Scene();
  if (!target || !*target || !scene || !scene->HasRenderables()) return;
  m_bReadyReported = true;
  HWND view = m_pFrame->GetView()->GetEngineWindow();
  const std::string temp = std::string(target) + ".part";
  {
    std::ofstream out(temp);
    out << "view " << (view ? view->window : 0) << "\npid " << getpid() << "\n";
  }
  std::error_code error;
  std::filesystem::rename(temp, target, error);
}

}  // namespace vantor
