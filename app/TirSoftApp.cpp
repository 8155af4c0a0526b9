#include "app/TirSoftApp.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/eventfilter.h>
#include <wx/evtloopsrc.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/textentry.h>
#include <wx/weakref.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <unordered_set>

#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/IXContext.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "exchange/characters/CallodaPlugin.h"
#include "app/core/AppStrings.h"
#include "app/core/AutoSave.h"
#include "app/core/FrameLog.h"
#include "app/materials/MaterialState.h"
#include "app/frame/AnimationVideoDialog.h"
#include "app/frame/MainFrame.h"
#include "app/frame/PageCaptionBar.h"
#include "app/core/StatusBarMan.h"
#include "app/core/TirSoftView.h"
#include "app/WxMessageBoxes.h"
#include "app/WxFullScreenWindows.h"
#include "app/WxWindowSystem.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/dialogs/DlgKMZSetting.h"
#include "app/frame/CommandIds.h"
#include "app/online/CrashReportHost.h"
#include "app/online/DroppedModelsHost.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/Timer.h"
#include "engine/viewer/ResManager.h"
#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Shell.h"
#include "platform/input/wx/WxInputEvents.h"
#include "scenegraph/animation/AnimationControl.h"
#include "tips/Tips.h"


wxIMPLEMENT_APP_NO_MAIN(CTirSoftApp);


namespace {

constexpr DWORD kTipPeriodMs = 20000;
constexpr unsigned kUnsupportedDevice = 255;
constexpr unsigned kIntegratedDevice = 256;
constexpr unsigned kEditModeTip = 125;
constexpr int kSearchDepthLimit = 3;
// Pixels the pointer may move between the right button's press and release
// for the release to open the context menu.
constexpr int kMenuDragSlop = 4;

// SIGTERM and SIGINT close the main window as a desktop would: the signal
// handler writes to a pipe that the event loop watches (the loop may be
// waiting for events, and a handler may do no more than that write).
int g_closePipe[2] = {-1, -1};

void RequestCloseFromSignal(int) {
  const char byte = 1;
  const ssize_t written = write(g_closePipe[1], &byte, 1);
  (void)written;
}

// The popup menus on the screen. A popup runs a loop of its own below the
// code that opened it, and the main window may not go while that code is
// still on the stack: a close request takes the popups down first and
// closes the window once they are gone.
class CPopupMenuWatch : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU_OPEN || type == wxEVT_MENU_CLOSE) {
      auto& menuEvent = static_cast<wxMenuEvent&>(event);
      wxMenu* menu = menuEvent.GetMenu();
      m_Shown.erase(std::remove(m_Shown.begin(), m_Shown.end(), menu), m_Shown.end());
      if (type == wxEVT_MENU_OPEN && menuEvent.IsPopup() && menu) m_Shown.push_back(menu);
    }
    return Event_Skip;
  }
  // Takes down every popup on the screen; false when none was shown.
  bool TakeDownPopups() {
    if (m_Shown.empty()) return false;
    // The toolkit's library is loaded with the windowing one: its call is
    // looked up rather than linked.
    using PopDown = void (*)(GtkWidget*);
    static const auto popDown = reinterpret_cast<PopDown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
    const std::vector<wxMenu*> shown(m_Shown.rbegin(), m_Shown.rend());
    m_Shown.clear();
    if (popDown) {
      for (wxMenu* menu : shown) popDown(menu->m_menu);
    }
    return true;
  }

 private:
  std::vector<wxMenu*> m_Shown;
};

CPopupMenuWatch& PopupMenus() {
  static CPopupMenuWatch watch;
  return watch;
}

void CloseForSignal() {
  // The boxes on the screen close, and the program ends without asking
  // anything more. With a box on the screen the code that opened it is
  // still below: the window closes in an idle turn after the box is gone.
  CloseMessageBoxesForExit();
  // With a popup menu on the screen the window closes once the menu's own
  // loop has ended.
  if (PopupMenus().TakeDownPopups()) {
    if (wxTheApp) wxTheApp->CallAfter([] { CloseForSignal(); });
    wxWakeUpIdle();
    return;
  }
  // As a desktop closes it: a job on the stack finishes first.
  if (OpenMessageBoxCount() == 0 && wxTheApp && wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Close();
  // The window goes in the next idle turn.
  wxWakeUpIdle();
}

class CCloseRequestHandler : public wxEventLoopSourceHandler {
 public:
  void OnReadWaiting() override {
    char bytes[16];
    while (read(g_closePipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseForSignal();
  }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}
};

wxEventLoopSource* WatchCloseSignals() {
  static CCloseRequestHandler handler;
  if (g_closePipe[0] < 0 && pipe2(g_closePipe, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
  struct sigaction action {};
  action.sa_handler = RequestCloseFromSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  static bool watching = false;
  if (!watching) wxEvtHandler::AddFilter(&PopupMenus());
  watching = true;
  return wxEventLoopBase::AddSourceForFD(g_closePipe[0], &handler, wxEVENT_SOURCE_INPUT);
}

void SearchFilesInto(const std::filesystem::path& folder, int depth, std::vector<std::string>& list,
                     std::unordered_set<std::string>& known, const std::string& extension) {
  ++depth;
  if (depth > kSearchDepthLimit) return;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    std::error_code kindError;
    if (entry.is_directory(kindError)) {
      SearchFilesInto(entry.path(), depth, list, known, extension);
    } else {
      const std::string path = entry.path().string();
      if (GetFileExtension(path) == extension && known.insert(path).second) list.push_back(path);
    }
  }
}

// A modal dialog takes the keys by a grab: the view never hears that it
// lost them, nor the release of a key held while the dialog opened. What
// the view held is let go as the dialog opens.
class CModalInputRelease : public wxModalDialogHook {
 public:
  explicit CModalInputRelease(std::function<void()> release) : m_Release(std::move(release)) {}

 protected:
  int Enter(wxDialog*) override {
    m_Release();
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::function<void()> m_Release;
};

}  // namespace

// ---- free helpers -----------------------------------------------------------------------

bool CheckGraphicsDevice(TirvaneEngineAPI::IXContext* context, bool english,
                         const std::function<void(const std::string&)>& openPage) {
  bool refused = false;
  if (!context || !context->IsHWSupported()) {
    MessageBoxA(nullptr, AppString(kUnsupportedDevice).c_str(), "Error", MB_OK);
    refused = true;
  }
  if (context && context->IsIntel()) {
    MessageBoxA(nullptr, AppString(kIntegratedDevice).c_str(), "Error", MB_OK);
    refused = true;
  }
  if (refused && openPage) openPage(MakerPageUrl(english));
  return !refused;
}

void OpenWebPage(const std::string& url) {
  // The opener hands the page to the browser and ends; it is waited for so
  // that the page is on its way before a refused start-up ends the process.
  if (!ShellOpen(url, true)) std::printf("the web page %s could not be opened\n", url.c_str());
}

// ---- start-up -----------------------------------------------------------------------------

CTirSoftApp::CTirSoftApp()
    : m_ViewerCallBack([this] { return m_pFrame ? m_pFrame->GetEngineWindow() : nullptr; }),
      m_SceneCallBack([this] { return m_pFrame ? m_pFrame->GetEngineWindow() : nullptr; }),
      m_AutoSaveReporter(std::make_unique<CAutoSaveReporter>()),
      m_DroppedModels(std::make_unique<CDroppedModelsHost>(*this)),
      m_CrashReport(std::make_unique<CCrashReportHost>(*this)) {}

CTirSoftApp::~CTirSoftApp() = default;

bool CTirSoftApp::OnInit() {
  if (m_Args.empty()) {
    for (int i = 0; i < argc; ++i) m_Args.push_back(argv[i].ToStdString(wxConvUTF8));
  }
  SeedRand(timeGetTime());
  // First of all: whatever start-up meets is reported through the program's
  // own boxes and on standard error, never through the toolkit's own dialogs.
  InstallProgramMessageBoxes();
  m_CrashReport->Install();
  InitAppStrings(m_Args.empty() ? std::string("tirvane") : m_Args[0]);
  const std::string language = TirvaneEngineAPI::iTirvaneEngine::GetTirvaneRegValueString_S("Language", nullptr);
  SetUILanguage(language == "Chinese" ? kLangChinese : kLangEnglish);
  wxInitAllImageHandlers();
  m_WindowSystem = std::make_unique<CWxWindowSystem>();
  SetWindowSystem(m_WindowSystem.get());
  InstallProgramFileDialogs();
  m_CloseSignals.reset(WatchCloseSignals());

  // The document exists from the first pass on; it makes its scene once the
  // engine exists.
  m_Doc = std::make_unique<CTirSoftDoc>(*this);
  m_Doc->OnNewDocument();
  m_pFrame = new CMainFrame();
  SetTopWindow(m_pFrame);
  CTirSoftView* view = m_pFrame->GetView();
  view->SetPresenter([this] { PresentOnPaint(); });
  view->SetCursorModeSource([this] { return CursorMode ? CursorMode : MaterialToolMode(); });
  view->SetDropHandler([this](const std::string& text, POINT at) {
    TirvaneEngineAPI::IScene* scene = GetScene();
    if (!scene || !scene->HasRoot()) {
      MessageBoxA(nullptr, AppString(400).c_str(), NoticeCaption().c_str(), MB_OK | MB_ICONINFORMATION);
      return false;
    }
    return m_DroppedModels->OnDrop(text, at);
  });
  if (CStatusBarMan* bar = CStatusBarMan::getSingletonPtr()) {
    bar->SetCancelHook(Cmd::kCancelDownloads, [this] { m_DroppedModels->CancelDownloads(); });
  }
  view->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    ReleaseViewInput();
    event.Skip();
  });
  m_ModalInputRelease = std::make_unique<CModalInputRelease>([this] { ReleaseViewInput(); });
  m_ModalInputRelease->Register();
  // The full-screen view shows the same frames and cursors as the embedded
  // one.
  m_FullScreen = std::make_unique<CWxFullScreenWindows>(
      m_pFrame,
      [this](CTirSoftView& screen) {
        screen.SetPresenter([this] { PresentOnPaint(); });
        screen.SetCursorModeSource([this] { return CursorMode ? CursorMode : MaterialToolMode(); });
        screen.Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
          if (m_Viewer && m_Viewer->GetCameraControl()) m_Viewer->GetCameraControl()->ResetInput();
          event.Skip();
        });
      },
      [this] { LeaveFullScreen(); });
  m_pFrame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto() && (UICallBackImp::IsPumping() || m_bSettlingLayout)) {
      // A load, save or other long job is reporting progress below this
      // event (or a load waits for the view's layout): the scene and the
      // viewer stay until it is over, then the window closes in the next
      // idle turn.
      m_bCloseRequested = true;
      event.Veto();
      wxWakeUpIdle();
      return;
    }
    // A modified scene is offered for saving; Cancel keeps the program
    // open (an ending program asks nothing). The question is asked in the
    // main window: a full-screen window stays above every other and would
    // hide it.
    if (event.CanVeto() && !ProgramIsEnding() && m_Doc && m_Doc->IsModified()) LeaveFullScreen();
    if (event.CanVeto() && !ProgramIsEnding() && m_Doc && !AskToSaveOnClose()) {
      event.Veto();
      return;
    }
    OnFrameClose();
    event.Skip();
  });
  m_pFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == m_pFrame) m_pFrame = nullptr;
    event.Skip();
  });
  m_pFrame->SetAutoSaveHandler([this] { RunAutoSave(); });
  m_pFrame->Show();
  m_pFrame->HidePanels();
  m_pFrame->Update();
  // The view holds the keys from the start, as the walking keys need it:
  // left to the toolkit the focus would go to the first control of the
  // window.
  if (CTirSoftView* view = m_pFrame->GetView()) view->SetFocus();

  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->SetTipShownHook([this] { MarkTipTime(); });
    for (unsigned id : {103u, 104u, 105u, 106u}) bar->AddTip(GetTip(id));
    bar->ShowRandomTip();
  }
  Bind(wxEVT_IDLE, &CTirSoftApp::OnIdle, this);
  // The next tip shows in the first turn of the loop after its time: no
  // clock wakes a waiting loop for it (each turn draws a frame, and a
  // program that nothing moves uses no processor time).
  MarkTipTime();
  // The engine needs the view's window on the X server: it starts in the
  // first turn of the loop.
  CallAfter(&CTirSoftApp::StartEngine);
  return true;
}

void CTirSoftApp::StartEngine() {
  CTirSoftView* view = m_pFrame ? m_pFrame->GetView() : nullptr;
  if (!view || m_bClosing) return;
  // Wait (briefly) until the view is mapped with a size.
  for (int i = 0; i < 500 && (!view->GetEngineWindow() || view->GetClientSize().x <= 1); ++i) {
    UICallBackImp::PumpMessages();
    wxMilliSleep(5);
  }
  HWND viewWindow = view->GetEngineWindow();
  // The full-screen size defaults to the screen's mode where the X server tells it.
  InstallDisplayModeProvider();
  m_pEngine = InitGlobalEngineObject(m_pFrame->GetEngineWindow());
  if (m_pEngine && viewWindow) m_Viewer = m_pEngine->CreateSceneViewer(viewWindow, &m_ViewerCallBack);
  m_Doc->OnNewDocument();
  ArmAutoSaveTimer();
  const bool english = m_pEngine && m_pEngine->IsEnglish();
  TirvaneEngineAPI::IXContext* context = m_pEngine ? m_pEngine->GetXContext() : nullptr;
  if (!m_Viewer || !CheckGraphicsDevice(context, english, OpenWebPage)) {
    std::fprintf(stderr, "tirvane: the graphics device cannot run the program\n");
    m_nExitCode = kRefusedDeviceExitCode;
    m_pFrame->Close(true);
    return;
  }
  m_bStarted = true;
  if (m_Args.size() > 1) OpenCommandLineFile();
  SearchSoundFolders();
  // After a crash the report and the recovery are offered once the window
  // shows the scene.
  CallAfter([this] {
    // A run with nobody to answer is only told.
    const bool ask = ToolkitCanShowBoxes() && !MessageBoxesToStandardError(std::getenv("TIRVANE_MESSAGE_BOXES"));
    if (m_bStarted && m_pFrame) m_CrashReport->OfferPendingReport(m_pFrame, ask);
  });
  wxWakeUpIdle();
}

void CTirSoftApp::OpenCommandLineFile() {
  const std::string& path = m_Args[1];
  const bool importMode = m_Args.size() > 2 && m_Args[2] == "1";
  if (importMode) {
    m_Doc->ImportFile(path);
  } else {
    m_Doc->OpenStartupFile(path);
  }
}

void CTirSoftApp::SearchSoundFolders() {
  if (!m_pEngine) return;
  for (const std::string& folder : SplitSoundFolders(m_pEngine->GetRegString("AudioFilePath"))) {
    SearchFiles(folder, 0, SoundLibraryFiles, ".wav");
  }
}

void CTirSoftApp::SearchFiles(const std::string& folder, int depth, std::vector<std::string>& list,
                              const std::string& extension) {
  if (folder.empty()) return;
  std::unordered_set<std::string> known(list.begin(), list.end());
  SearchFilesInto(folder, depth, list, known, extension);
}

int CTirSoftApp::OnRun() {
  const int code = wxApp::OnRun();
  return m_nExitCode != 0 ? m_nExitCode : code;
}

void CTirSoftApp::OnFrameClose() {
  // The scene and the viewer go while the view's window (and so the GL
  // drawable) still exists.
  m_bClosing = true;
  m_bStarted = false;
  if (CDropDownloads* downloads = m_DroppedModels->Queue()) downloads->CancelDownloads();
  LeaveFullScreen();
  if (m_Doc) m_Doc->ReleaseScene();
  m_Viewer = nullptr;
}

void CTirSoftApp::ToggleFullScreen() {
  if (!m_Viewer) return;
  m_Viewer->ToggleFullScreen();
  // The embedded view takes the keys again when full screen ends.
  if (!m_Viewer->IsFullScreen() && m_pFrame) m_pFrame->GetView()->SetFocus();
  wxWakeUpIdle();
}

void CTirSoftApp::LeaveFullScreen() {
  if (m_Viewer && m_Viewer->IsFullScreen()) ToggleFullScreen();
}

void CTirSoftApp::ReleaseViewInput() {
  if (m_Viewer && m_Viewer->GetCameraControl()) m_Viewer->GetCameraControl()->ResetInput();
  m_ViewKeysDown.clear();
  m_KeysOfTheView.clear();
}

CTirSoftView* CTirSoftApp::ActiveView() {
  if (m_Viewer && m_Viewer->IsFullScreen() && m_FullScreen && m_FullScreen->GetView()) return m_FullScreen->GetView();
  return m_pFrame ? m_pFrame->GetView() : nullptr;
}

int CTirSoftApp::OnExit() {
  OnFrameClose();
  m_Doc.reset();
  m_pFrame = nullptr;
  SetMessageBoxHandler({});
  SetOpenFileHandler({});
  m_CloseSignals.reset();
  if (m_ModalInputRelease) m_ModalInputRelease->Unregister();
  m_ModalInputRelease.reset();
  m_FullScreen.reset();
  if (m_WindowSystem) SetWindowSystem(nullptr);
  m_WindowSystem.reset();
  return wxApp::OnExit();
}

// ---- accessors ------------------------------------------------------------------------------

TirvaneEngineAPI::IScene* CTirSoftApp::GetScene() { return m_Doc ? m_Doc->GetScene() : nullptr; }

RenderingParam& CTirSoftApp::GetRenderingParam() {
  static RenderingParam defaults;
  TirvaneEngineAPI::IScene* scene = GetScene();
  return scene ? scene->GetRenderingParam() : defaults;
}

TirvaneEngineAPI::IBakeEngine* CTirSoftApp::GetBakeEngine() { return m_Doc ? m_Doc->GetBakeEngine() : nullptr; }

TirvaneEngineAPI::IOperaEngine* CTirSoftApp::GetOperaEngine() {
  return m_Viewer ? m_Viewer->GetOperaEngine() : nullptr;
}

TirvaneEngineAPI::IObjectManager* CTirSoftApp::GetSoundManager() {
  TirvaneEngineAPI::IScene* scene = GetScene();
  return scene ? scene->GetSoundManager() : nullptr;
}

CSceneTabManager* CTirSoftApp::GetSceneTabManager() {
  TirvaneEngineAPI::IScene* scene = GetScene();
  return scene ? scene->GetSceneTabManager() : nullptr;
}

void CTirSoftApp::AttachSceneObservers(TirvaneEngineAPI::IScene* scene) {
  if (!scene) return;
  if (m_Doc) scene->AddObserverOnce(m_Doc.get());
  if (m_pFrame) scene->AddObserverOnce(m_pFrame);
}

void CTirSoftApp::ArmAutoSaveTimer() {
  if (!m_pEngine || !m_pFrame) return;
  m_pFrame->ArmAutoSaveTimer(AutoSaveMinutes(*m_pEngine) * 60000);
}

void CTirSoftApp::OnAutoBackup() {
  if (!m_pEngine) return;
  m_pEngine->SetRegInt("AutoSave", m_pEngine->GetRegInt("AutoSave") == 0 ? 1 : 0);
  ArmAutoSaveTimer();
}

void CTirSoftApp::MarkTipTime() { m_LastTip = timeGetTime(); }

void CTirSoftApp::RunAutoSave() {
  AutoSaveContext context;
  context.engine = m_pEngine;
  context.scene = GetScene();
  context.viewer = m_Viewer.get();
  context.bake = GetBakeEngine();
  context.modified = m_Doc && m_Doc->IsModified();
  context.dataFolder = AutoSaveDataFolder();
  std::string backup;
  const AutoSaveResult result = ::RunAutoSave(context, &backup);
  m_AutoSaveReporter->Report(result, backup);
}

// ---- document shell --------------------------------------------------------------------------

bool CTirSoftApp::HasMainWindow() { return m_pFrame != nullptr; }

bool CTirSoftApp::ChooseFile(const FileDialogRequest& request, std::string* path) {
  // The filter text is "name|patterns|...||": wx takes it without the
  // closing bars.
  wxString filter = wxString::FromUTF8(request.filter);
  while (filter.EndsWith("|")) filter.RemoveLast();
  const long style = request.kind == FileDialogKind::kOpen ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST)
                                                           : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (!ToolkitCanShowBoxes()) {
    std::fprintf(stderr, "tirvane: no file dialog can be shown now\n");
    return false;
  }
  const std::string name = request.defaultName.empty() ? std::string() : request.defaultName + "." + request.defaultExtension;
  wxFileDialog dialog(m_pFrame, wxFileSelectorPromptStr, wxEmptyString, wxString::FromUTF8(name), filter, style);
  if (dialog.ShowModal() != wxID_OK) return false;
  *path = dialog.GetPath().ToStdString(wxConvUTF8);
  return true;
}

bool CTirSoftApp::ConfirmKmzSettings() {
  if (!m_pEngine) return false;
  // A run with nobody to answer goes on with the stored choices.
  if (!ToolkitCanShowBoxes() || MessageBoxesToStandardError(std::getenv("TIRVANE_MESSAGE_BOXES"))) return true;
  CDlgKMZSetting dialog(m_pFrame, *m_pEngine);
  return dialog.ShowModal() == wxID_OK;
}

void CTirSoftApp::RestorePanels() {
  if (m_pFrame) m_pFrame->RestorePanels();
}

void CTirSoftApp::SettleViewLayout() {
  CTirSoftView* view = m_pFrame ? m_pFrame->GetView() : nullptr;
  HWND window = view ? view->GetEngineWindow() : nullptr;
  if (!window) return;
  // The toolkit has given the view its new size; its window on the X server
  // follows once the toolkit's loop has run its layout. Only the toolkit's
  // own events are taken meanwhile (no input), for at most two seconds.
  // No frame is drawn meanwhile: it would be drawn at the old size.
  const wxSize wanted = view->GetClientSize();
  m_bSettlingLayout = true;
  const auto settled = [&] {
    RECT client;
    return !::GetClientRect(window, &client) ||
           (client.right - client.left == wanted.x && client.bottom - client.top == wanted.y);
  };
  // The toolkit lays its windows out at its next frame tick: the wait
  // looks again every millisecond.
  for (int i = 0; i < 2000 && !settled(); ++i) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
    if (!settled()) wxMilliSleep(1);
  }
  m_bSettlingLayout = false;
  wxWakeUpIdle();
}

void CTirSoftApp::FirstFrameShown() {
  m_Adaptive.Rebase();
  if (m_pFrame) m_pFrame->FinishCategories();
}

void CTirSoftApp::ClearPageTabs() {
  if (m_pFrame && m_pFrame->GetCaptionBar()) m_pFrame->GetCaptionBar()->RemoveAllTabs();
}

void CTirSoftApp::RebuildPageTabs() {
  if (m_pFrame && m_pFrame->GetCaptionBar()) m_pFrame->GetCaptionBar()->RebuildTabs();
}

void CTirSoftApp::ResetCamera() {
  if (m_Viewer) m_Viewer->ResetView(false);
}

void CTirSoftApp::ReplaceTips(const std::vector<unsigned>& tipIds) {
  auto* bar = CStatusBarMan::getSingletonPtr();
  if (!bar) return;
  bar->ClearTips();
  for (unsigned id : tipIds) bar->AddTip(GetTip(id));
  bar->ShowRandomTip();
}

bool CTirSoftApp::CloseBakeWindow() {
  TirvaneEngineAPI::IBakeEngine* bake = GetBakeEngine();
  if (!bake || !bake->Running()) return true;
  if (MessageBoxA(nullptr, AppString(61445).c_str(), NoticeCaption().c_str(), MB_YESNO) != IDYES) return false;
  bake->Stop();
  return true;
}

bool CTirSoftApp::AskToSaveOnClose() {
  // A running bake waits while the question is up: the box's own loop would
  // go on baking, and a bake ending meanwhile would put its own box over the
  // question.
  CComputeProcessCtrl* window = CComputeProcessCtrl::getSingletonPtr();
  CBakeJob* job = window ? &window->Job() : nullptr;
  const bool held = job && job->Active() && job->Engine() && job->Engine()->Running();
  if (held) job->TogglePause();
  const bool close = m_Doc->SaveModified();
  // Cancel: the bake goes on (unless its engine went meanwhile).
  if (held && !close && job->Engine() && job->Engine()->IsPaused()) job->TogglePause();
  return close;
}

void CTirSoftApp::ReleaseBakeJob(TirvaneEngineAPI::IBakeEngine* engine) {
  if (auto* window = CComputeProcessCtrl::getSingletonPtr()) window->ReleaseEngine(engine);
}

void CTirSoftApp::ResetScenePanels() {
  if (m_pFrame) m_pFrame->ResetScenePanels();
}

void CTirSoftApp::DocumentTitleChanged() {
  if (m_pFrame && m_Doc && !m_pFrame->IsBeingDeleted()) m_pFrame->SetTitle(wxString::FromUTF8(m_Doc->WindowTitle()));
  SceneFileChanged();
}

void CTirSoftApp::SceneFileChanged() {
  if (TirvaneEngineAPI::IScene* scene = GetScene()) m_CrashReport->SceneChanged(scene->GetFilePath());
}

// ---- the loop -----------------------------------------------------------------------------------

ViewRouting CTirSoftApp::MakeRouting(HWND target) {
  ViewRouting routing;
  routing.engine = m_pEngine;
  routing.viewer = m_Viewer.get();
  routing.scene = GetScene();
  CTirSoftView* view = ActiveView();
  routing.view = view ? view->GetEngineWindow() : nullptr;
  if (view) routing.viewScreenRect = view->ScreenRect();
  routing.showEditModeHint = [this] { ReplaceTips({kEditModeTip}); };
  routing.toggleFullScreen = [this] { ToggleFullScreen(); };
  routing.showContextMenu = [this](const MSG& release) {
    // A drag with the right button pans the view: its release opens no menu.
    const int dx = release.pt.x - m_RightPress.x, dy = release.pt.y - m_RightPress.y;
    if (dx * dx + dy * dy > kMenuDragSlop * kMenuDragSlop) return false;
    // The menu runs its own loop: it opens once this input is handled.
    CallAfter(&CTirSoftApp::ShowContextMenu);
    return true;
  };
  (void)target;
  return routing;
}

bool CTirSoftApp::KeyGoesToView(const wxEvent& event, CTirSoftView& view, const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
  auto* source = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (!source || source == &view) return false;
  // The release of a key the view took ends its walk wherever it comes.
  if (msg.message == WM_KEYUP && m_KeysOfTheView.count(msg.wParam)) return true;
  // Another control of the main window that takes no typed text (a tab, a
  // button, a slider) leaves its plain keys to the view while the pointer
  // rests on the view: the walking keys walk after a click on the panels,
  // and do not move a slider the user is not looking at.
  const auto& key = static_cast<const wxKeyEvent&>(event);
  if (key.ControlDown() || key.AltDown() || wxGetTopLevelParent(source) != m_pFrame) return false;
  if (dynamic_cast<wxTextEntry*>(source) || !view.IsShownOnScreen()) return false;
  return view.GetScreenRect().Contains(wxGetMousePosition());
}

bool CTirSoftApp::RouteInput(wxEvent& event) {
  CTirSoftView* view = ActiveView();
  MSG msg;
  bool control = false;
  if (!view || !ViewInputMessage(event, *view, view->GetEngineWindow(), &m_OtherWindow, &msg, &control)) return false;
  if (KeyGoesToView(event, *view, msg)) {
    msg.hwnd = view->GetEngineWindow();
    if (msg.message == WM_KEYDOWN) view->SetFocus();
  }
  if (msg.message == WM_RBUTTONDOWN) m_RightPress = msg.pt;
  // A key released over the view after it was pressed elsewhere (Return
  // choosing a row of a menu) is no key of the view's: its release would
  // end the view's tool.
  if (msg.message == WM_KEYDOWN) m_ViewKeysDown.insert(msg.wParam);
  if (msg.message == WM_KEYDOWN && msg.hwnd == view->GetEngineWindow()) m_KeysOfTheView.insert(msg.wParam);
  if (msg.message == WM_KEYUP) m_KeysOfTheView.erase(msg.wParam);
  if (msg.message == WM_KEYUP && m_ViewKeysDown.erase(msg.wParam) == 0) return false;
  if (m_bWaiting && m_Viewer && GetScene()) CatchUpAfterWait(*m_Viewer, m_Adaptive);
  m_bWaiting = false;
  ViewRouting routing = MakeRouting(msg.hwnd);
  bool handled = RouteViewMessage(routing, msg);
  // In full screen the digits 1 to 9 pick a page as a click on its tab does.
  if (!handled) {
    handled = HandleKeys(routing, msg, control, [this](int tab) {
      if (m_pFrame && m_pFrame->GetCaptionBar()) m_pFrame->GetCaptionBar()->GetTabCtrl().SetActiveTab(tab);
    });
  }
  if (!handled) wxWakeUpIdle();
  return handled;
}

bool CTirSoftApp::RunFileKey(wxEvent& event) {
  if (event.GetEventType() != wxEVT_KEY_DOWN || !m_pFrame || !m_bStarted) return false;
  const auto& key = static_cast<wxKeyEvent&>(event);
  if (!key.ControlDown() || key.AltDown() || key.ShiftDown()) return false;
  UINT command = 0;
  switch (key.GetKeyCode()) {
    case 'N':
      command = Cmd::kNew;
      break;
    case 'O':
      command = Cmd::kOpen;
      break;
    case 'S':
      command = Cmd::kSave;
      break;
    default:
      return false;
  }
  if (!MainWindowKeyTarget(event)) return false;
  m_pFrame->OnCommand(command, 0);
  return true;
}

wxWindow* CTirSoftApp::MainWindowKeyTarget(wxEvent& event) {
  // Only in the main window, and not while a long job holds its controls.
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (!window || !m_pFrame || wxGetTopLevelParent(window) != m_pFrame || !m_pFrame->GetTopArea()->IsEnabled())
    return nullptr;
  if (UICallBackImp::IsPumping()) return nullptr;
  return window;
}

bool CTirSoftApp::RunUndoKey(wxEvent& event) {
  if (event.GetEventType() != wxEVT_KEY_DOWN || !m_pFrame || !m_bStarted) return false;
  const auto& key = static_cast<wxKeyEvent&>(event);
  if (!key.ControlDown() || key.AltDown() || key.ShiftDown()) return false;
  const int code = key.GetKeyCode();
  if (code != 'Z' && code != 'Y') return false;
  wxWindow* window = MainWindowKeyTarget(event);
  // A text field that can be edited keeps its own undo.
  if (!window || TakesOwnUndoKeys(window)) return false;
  m_pFrame->OnCommand(code == 'Z' ? Cmd::kUndo : Cmd::kRedo, 0);
  return true;
}

bool TakesOwnUndoKeys(wxWindow* window) {
  auto* text = dynamic_cast<wxTextEntry*>(window);
  return text && text->IsEditable();
}

void CTirSoftApp::ReturnFocusFromRibbon(wxEvent& event) {
  if (event.GetEventType() != wxEVT_LEFT_UP || !m_pFrame) return;
  // Buttons and boxes only: a slider or a field keeps the keys that
  // change its value.
  auto* object = event.GetEventObject();
  wxControl* control = dynamic_cast<wxAnyButton*>(object);
  if (!control) control = dynamic_cast<wxCheckBox*>(object);
  wxWindow* ribbon = m_pFrame->GetTopArea();
  if (!control || !ribbon) return;
  bool onRibbon = false;
  for (wxWindow* w = control; w && !onRibbon; w = w->GetParent()) onRibbon = w == ribbon;
  if (!onRibbon) return;
  // A click on a ribbon button or box leaves the keys with the view: once
  // the click is handled, and only where the control still holds the focus
  // (a dialog or menu it opened keeps its own).
  wxWeakRef<wxControl> clicked(control);
  CallAfter([this, clicked] {
    CTirSoftView* view = m_pFrame ? m_pFrame->GetView() : nullptr;
    if (view && wxWindow::FindFocus() == clicked.get() && view->IsShownOnScreen()) view->SetFocus();
  });
}

int CTirSoftApp::FilterEvent(wxEvent& event) {
  ReturnFocusFromRibbon(event);
  if (RunFileKey(event)) return Event_Processed;
  // The view's keys go its own road first (its tools may take them); Ctrl+Z
  // and Ctrl+Y that it leaves, and those pressed on any other control of
  // the main window, undo and redo the last edit.
  if (m_bStarted && IsRoutedInput(event) && RouteInput(event)) return Event_Processed;
  return RunUndoKey(event) ? Event_Processed : Event_Skip;
}

bool CTirSoftApp::KeepPolling() {
  TirvaneEngineAPI::IBakeEngine* bake = GetBakeEngine();
  TirvaneEngineAPI::IScene* scene = GetScene();
  TirvaneEngineAPI::ICameraControl* camera = m_Viewer ? m_Viewer->GetCameraControl() : nullptr;
  CAnimationControl* animation = m_Viewer ? m_Viewer->GetAnimationControl() : nullptr;
  // A full frame due after fast frames has nothing else to wake the loop for
  // it once the motion stopped.
  const RenderingParam* param = scene ? &scene->GetRenderingParam() : nullptr;
  return (bake && bake->Running()) || (camera && camera->IsMoving()) ||
         (scene && scene->GetAnimationManager() && animation && animation->IsActive()) ||
         (param && param->AlwaysUpdate != 0) || (param && UsesAdaptiveFrames(*param, m_pEngine) && m_Adaptive.FastFramePending()) ||
         // Placed characters walk on every frame.
         (scene && SceneHasCharacters(*scene)) ||
         // The downloads' markers and progress are drawn with every frame.
         m_DroppedModels->Busy();
}

bool CTirSoftApp::RunTurn() {
  const DWORD now = timeGetTime();
  if (now - m_LastTip > kTipPeriodMs) {
    if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->ShowRandomTip();
  }
  if (!m_bStarted || !m_pEngine || !m_Viewer) return false;
  if (CAnimationControl* animation = m_Viewer->GetAnimationControl()) animation->SetPlayMode(0);
  TirvaneEngineAPI::IScene* scene = GetScene();
  if (!scene) return false;
  TirvaneEngineAPI::IBakeEngine* bake = GetBakeEngine();
  IBakeLoopStep* bakeStep = GetBakeLoopStep();
  if (bakeStep && bakeStep->JobActive()) bakeStep->PollJob();
  // The ready report (scripted runs) names the view's window once the view
  // has drawn two frames into the same one.
  const bool settled = FollowViewWindow();
  // While a bake runs a still view is drawn only when it may have changed.
  const bool baking = bakeStep && bakeStep->JobActive();
  TirvaneEngineAPI::ICameraControl* camera = m_Viewer->GetCameraControl();
  TirvaneEngineAPI::IOperaEngine* opera = m_Viewer->GetOperaEngine();
  const bool editing = opera && opera->IsInOperation();
  // A computing bake changes the view's lightmaps as a motion changes the
  // view: where full frames are slow its preview is drawn in fast frames,
  // so that a click on the progress window (a stop) waits for no full
  // frame; the full frame comes once the bake is paused or has ended. The
  // full frame a fast one leaves due is then no reason to draw every turn.
  const bool computing = baking && bake && bake->Running();
  const bool moving = (camera && camera->IsMoving()) || (!computing && m_Adaptive.FastFramePending()) || editing;
  if (IsRenderAllowed(bake, bakeStep) &&
      (!baking || !settled || m_BakePreview.Due(moving, bakeStep->ResultsShown(), computing))) {
    CTimerObject::sTimer.SetSystemTime(timeGetTime() * 0.001);
    CAdaptiveRenderer::Drawn drawn = CAdaptiveRenderer::Drawn::kFull;
    if (UsesAdaptiveFrames(scene->GetRenderingParam(), m_pEngine)) {
      drawn = m_Adaptive.Step(*m_Viewer, editing || computing);
    } else {
      m_Viewer->FrameMove(false);
      m_Viewer->Render(false);
    }
    if (drawn != CAdaptiveRenderer::Drawn::kNothing) ++m_nFramesDrawn;
    if (drawn == CAdaptiveRenderer::Drawn::kFull) ++m_nFullFramesDrawn;
    if (bakeStep && bakeStep->JobActive()) bakeStep->RefreshPreview();
    // A turn that drew no frame presents nothing either: after a swap the
    // back buffer's content is the driver's (many drivers exchange the two
    // buffers), so a still view would alternate between two pictures. The
    // downloads' markers change without a frame: while they run every turn
    // presents.
    const bool present = drawn != CAdaptiveRenderer::Drawn::kNothing || m_DroppedModels->Busy() ||
                         (bakeStep && bakeStep->JobActive());
    m_DroppedModels->OnFrame();
    if (present) {
      DrawAnimationVideoGuide();
      m_DroppedModels->DrawDropMarkers();
      if (drawn != CAdaptiveRenderer::Drawn::kNothing)
        frame_log::Drawn(m_Viewer->GetRenderWidth(), m_Viewer->GetRenderHeight(), drawn == CAdaptiveRenderer::Drawn::kFull);
      m_Viewer->SwapBuffers();
      frame_log::Presented();
    }
    if (settled) ReportReady();
  }
  // Categories built with a scene that was not opened as a file (an import,
  // a full change) are finished after the frame that shows it.
  if (m_pFrame) m_pFrame->FinishCategories();
  // A view whose window is new draws once more, into the window it keeps
  // (a view without a window waits like any other).
  return KeepPolling() || (!settled && m_ViewWindow != 0);
}

void CTirSoftApp::PresentOnPaint() {
  if (!m_Doc || !m_Viewer) return;
  m_Viewer->SwapBuffers();
  // During a bake a still view waits for a reason to be drawn: a window
  // exposed or resized is one.
  m_BakePreview.Invalidate();
  wxWakeUpIdle();
}

bool CTirSoftApp::FollowViewWindow() {
  // The view's X window is made once, when the engine first asks for it
  // (the toolkit keeps the widget's window client-side until then), and the
  // panes' layout only moves and resizes it. Should the toolkit ever
  // realise the view anew, it would come with another X window: the frames
  // go on into the new one.
  CTirSoftView* view = m_pFrame ? m_pFrame->GetView() : nullptr;
  HWND window = view ? view->GetEngineWindow() : nullptr;
  const unsigned long xid = window ? window->window : 0;
  const bool same = xid != 0 && xid == m_ViewWindow;
  if (!same && xid != 0 && m_ViewWindow != 0 && m_Viewer && !m_Viewer->IsFullScreen()) m_Viewer->SetWindow(window);
  m_ViewWindow = xid;
  return same;
}

void CTirSoftApp::OnIdle(wxIdleEvent& event) {
  event.Skip();
  if (m_bClosing || m_bSettlingLayout) return;
  if (ProgramIsEnding() && OpenMessageBoxCount() == 0 && !UICallBackImp::IsPumping() && m_pFrame) {
    m_pFrame->Close();
    return;
  }
  if (m_bCloseRequested && !UICallBackImp::IsPumping()) {
    m_bCloseRequested = false;
    if (m_pFrame) m_pFrame->Close();
    return;
  }
  m_bWaiting = !RunTurn();
  if (!m_bWaiting) event.RequestMore();
}

void CTirSoftApp::ReportReady() {
  // Scripted runs learn from this file that the opened scene has been drawn
  // and presented, and which windows to look at.
  if (m_bReadyReported) return;
  const char* target = std::getenv("TIRVANE_READY_FILE");
  TirvaneEngineAPI::IScene* scene = GetScene();
  if (!target || !*target || !scene || !scene->HasRenderables()) return;
  m_bReadyReported = true;
  HWND top = m_pFrame->GetEngineWindow();
  HWND view = m_pFrame->GetView()->GetEngineWindow();
  const std::string temp = std::string(target) + ".part";
  {
    std::ofstream out(temp);
    out << "toplevel " << (top ? top->window : 0) << "\nview " << (view ? view->window : 0) << "\n";
  }
  std::error_code error;
  std::filesystem::rename(temp, target, error);
}
