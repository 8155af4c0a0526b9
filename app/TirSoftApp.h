#pragma once
// The program's application object: starts the program in a fixed order
// (language, window, tips, engine, viewer, document, device check, the file
// named on the command line, sound folders), runs the loop as wx event
// handling (input routed to the engine side first, one frame per idle turn,
// the adaptive fast and full frames) and is the hub through which the rest
// of the program reaches the engine objects.
//
// Threads: the UI thread.

#include <wx/app.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/core/AppAccess.h"
#include "app/core/MainLoop.h"
#include "app/core/SoundFolders.h"
#include "app/core/TirSoftDoc.h"
#include "app/UICallBackImp.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {
class IXContext;
class IObjectManager;
class IOperaEngine;
}  // namespace TirvaneEngineAPI
class CMainFrame;
class CSceneTabManager;
class CAutoSaveReporter;
class CDroppedModelsHost;
class CCrashReportHost;
class CWxWindowSystem;
class CWxFullScreenWindows;
class CTirSoftView;
class wxEventLoopSource;
class wxModalDialogHook;

// Exit status of a start-up that refused the graphics device.
constexpr int kRefusedDeviceExitCode = 2;

class CTirSoftApp : public wxApp, public IDocumentShell, public IAppAccess {
 public:
  CTirSoftApp();
  ~CTirSoftApp() override;

  // The command line as the process got it (bytes, not converted by the
  // toolkit); without it OnInit takes the toolkit's arguments.
  void SetCommandLine(std::vector<std::string> args) { m_Args = std::move(args); }
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;
  int FilterEvent(wxEvent& event) override;

  // Accessors; each returns null (or the default record) when the object
  // is missing.
  TirvaneEngineAPI::IScene* GetScene() override;
  RenderingParam& GetRenderingParam();
  TirvaneEngineAPI::IBakeEngine* GetBakeEngine();
  TirvaneEngineAPI::IOperaEngine* GetOperaEngine();
  TirvaneEngineAPI::IObjectManager* GetSoundManager();
  CSceneTabManager* GetSceneTabManager();
  TirvaneEngineAPI::iTirvaneEngine* GetEngine() override { return m_pEngine; }
  TirvaneEngineAPI::ISceneViewer* GetViewer() override { return m_Viewer.get(); }
  CTirSoftDoc* GetDocument() override { return m_Doc.get(); }
  CMainFrame* GetMainFrame() { return m_pFrame; }
  CDroppedModelsHost* GetDroppedModels() { return m_DroppedModels.get(); }
  // True once the engine, the viewer and the document exist.
  bool IsStarted() const override { return m_bStarted; }
  // Frames the loop has drawn into the view so far.
  unsigned FramesDrawn() const { return m_nFramesDrawn; }
  // Of them, the full frames (the rest are the walk's fast frames).
  unsigned FullFramesDrawn() const { return m_nFullFramesDrawn; }
  // What the last full frame took, as the adaptive frames measured it.
  double LastFullFrameSeconds() const { return m_Adaptive.LastFullFrameSeconds(); }

  // Adds the program's scene observers (the document, the main frame) once
  // each.
  void AttachSceneObservers(TirvaneEngineAPI::IScene* scene) override;
  // Adds the full path of every file under folder (and two levels of
  // sub-folders for depth 0) whose extension equals extension exactly,
  // unless the list has it already.
  static void SearchFiles(const std::string& folder, int depth, std::vector<std::string>& list,
                          const std::string& extension);
  // Sets the auto-save timer from "AutoSaveTimeMins" (5 when missing or not
  // positive, written back).
  void ArmAutoSaveTimer() override;
  // The "Auto Backup" command: flips "AutoSave" and re-arms the timer.
  void OnAutoBackup() override;
  int& BakeModeChoice() override { return FastProcessMode; }
  void AddSoundFolder(const std::string& folder) override { SearchFiles(folder, 0, SoundLibraryFiles, ".wav"); }
  void PressViewKey(UINT key) override;
  // The 3D view's right-button menu (menu 206 and the plug-ins' items) at
  // the pointer; the chosen command takes the main frame's command road.
  void ShowContextMenu() override;
  void ClearSoundLibrary() override { SoundLibraryFiles.clear(); }
  void MarkTipTime();
  // Ctrl+Enter and the "Full Screen" command: the view goes to a window of
  // its own covering the screen, or back; Leave only leaves.
  void ToggleFullScreen() override;
  void LeaveFullScreen();

  // The sound files found in the "AudioFilePath" folders.
  std::vector<std::string> SoundLibraryFiles;
  int FastProcessMode = 1;
  int RenderingProfile = 2;
  int InitProfile = 1;
  // 0 standard cursor, 1 pick-material, 2 paint-material.
  int CursorMode = 0;

  // One idle turn of the loop (tests call it directly): tips, bake slice,
  // frame, presentation. True when the loop should keep polling, also while
  // a full frame is due after fast frames.
  bool RunTurn();
  // The clock of the fast-response frames (tests drive it).
  void SetFrameClock(CAdaptiveRenderer::Clock clock) { m_Adaptive = CAdaptiveRenderer(std::move(clock)); }

  // IDocumentShell.
  TirvaneEngineAPI::iTirvaneEngine* Engine() override { return m_pEngine; }
  TirvaneEngineAPI::ISceneViewer* Viewer() override { return m_Viewer.get(); }
  UICallBack* SceneCallBack() override { return &m_SceneCallBack; }
  bool HasMainWindow() override;
  bool ChooseFile(const FileDialogRequest& request, std::string* path) override;
  bool ConfirmKmzSettings() override;
  void RestorePanels() override;
  void SettleViewLayout() override;
  void FirstFrameShown() override;
  void ClearPageTabs() override;
  void RebuildPageTabs() override;
  void ResetCamera() override;
  void RelayoutFunctionPage() override {}
  void ReplaceTips(const std::vector<unsigned>& tipIds) override;
  bool CloseBakeWindow() override;
  void ReleaseBakeJob(TirvaneEngineAPI::IBakeEngine* engine) override;
  void ResetScenePanels() override;
  void DocumentTitleChanged() override;
  void SceneFileChanged() override;

 private:
  void StartEngine();
  void OpenCommandLineFile();
  void SearchSoundFolders();
  void OnIdle(wxIdleEvent& event);
  void OnFrameClose();
  void RunAutoSave();
  bool KeepPolling();
  ViewRouting MakeRouting(HWND target);
  bool RouteInput(wxEvent& event);
  // A key event of another window that the view takes as its own.
  bool KeyGoesToView(const wxEvent& event, CTirSoftView& view, const MSG& msg);
  // The camera and the view's tools forget the buttons and keys held: the
  // view lost the keys, or a dialog takes them.
  void ReleaseViewInput();
  // The view that shows the scene: the full-screen one while it exists.
  CTirSoftView* ActiveView();
  // Ctrl+N, Ctrl+O and Ctrl+S in the main window; true when one ran.
  bool RunFileKey(wxEvent& event);
  // Ctrl+Z (undo) and Ctrl+Y (redo) on any control of the main window but
  // a text field that can be edited (it keeps its own undo); true when one
  // ran.
  bool RunUndoKey(wxEvent& event);
  // The window of a key event when it lies in the main window and no long
  // job holds the window's controls; else null.
  wxWindow* MainWindowKeyTarget(wxEvent& event);
  // After a click on a control of the ribbon, the view takes the keys again.
  void ReturnFocusFromRibbon(wxEvent& event);
  void ReportReady();
  // Takes the view's window as it is now; false while it differs from the
  // one of the last turn (or there is none).
  bool FollowViewWindow();
  // A paint of the view's window: the last frame is presented again.
  void PresentOnPaint();
  // The main window closes: a changed scene is offered for saving (a
  // running bake held meanwhile); false when the user keeps the program.
  bool AskToSaveOnClose();

  std::vector<std::string> m_Args;
  TirvaneEngineAPI::iTirvaneEngine* m_pEngine = nullptr;  // never released
  ref_pointer<TirvaneEngineAPI::ISceneViewer> m_Viewer;
  UICallBackImp m_ViewerCallBack;
  UICallBackImp m_SceneCallBack;
  std::unique_ptr<CTirSoftDoc> m_Doc;
  std::unique_ptr<CAutoSaveReporter> m_AutoSaveReporter;
  std::unique_ptr<CDroppedModelsHost> m_DroppedModels;  // models dropped from the model library
  std::unique_ptr<CCrashReportHost> m_CrashReport;
  std::unique_ptr<CWxWindowSystem> m_WindowSystem;
  std::unique_ptr<CWxFullScreenWindows> m_FullScreen;
  std::unique_ptr<wxEventLoopSource> m_CloseSignals;  // SIGTERM and SIGINT close the window
  std::unique_ptr<wxModalDialogHook> m_ModalInputRelease;  // lets the view's keys go as a dialog opens
  CMainFrame* m_pFrame = nullptr;  // owned by wx
  CAdaptiveRenderer m_Adaptive;
  CBakePreviewPace m_BakePreview;
  bool m_bWaiting = false;  // the last turn left the loop waiting for input
  unsigned m_nFramesDrawn = 0;
  unsigned m_nFullFramesDrawn = 0;
  DWORD m_LastTip = 0;
  bool m_bStarted = false;
  bool m_bReadyReported = false;
  // SettleViewLayout waits for the view's window: no frame meanwhile.
  bool m_bSettlingLayout = false;
  // The X window of the view that the last turn drew into (0: none yet).
  unsigned long m_ViewWindow = 0;
  bool m_bClosing = false;
  bool m_bCloseRequested = false;  // a close that waits for a long job to end
  int m_nExitCode = 0;
  NativeWindow m_OtherWindow;  // stands for every window but the view
  POINT m_RightPress{};        // where the right button went down over the view
  std::unordered_set<WPARAM> m_ViewKeysDown;  // keys pressed while the view had them
  std::unordered_set<WPARAM> m_KeysOfTheView;  // of those, the ones addressed to the view
};

wxDECLARE_APP(CTirSoftApp);

// The device check of start-up: the unsupported-device message, then the
// integrated-device message; when either was shown, the maker's page in the
// UI language is opened and false returned.
bool CheckGraphicsDevice(TirvaneEngineAPI::IXContext* context, bool english,
                         const std::function<void(const std::string& url)>& openPage);

// Opens a web page with the desktop's opener (xdg-open, no shell).
void OpenWebPage(const std::string& url);


// Whether a window keeps Ctrl+Z and Ctrl+Y for itself: a text field that
// can be edited (its own undo of the typing).
bool TakesOwnUndoKeys(wxWindow* window);
