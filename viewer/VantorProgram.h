#pragma once
// The viewer's document and commands: the current scene (replaced by each
// new document), opening a scene or a package, the page and animation items
// built from the scene, the command table of the main menu, the timed page
// switch, the routing of the view's messages and the render step of each
// loop turn. Window-side effects go through IViewerShell, so all of it runs
// against any window (tests drive it in a process of their own).
//
// Threads: the UI thread.

#include <memory>
#include <string>
#include <vector>

#include "app/core/MainLoop.h"
#include "foundation/core/Refobj.h"
#include "foundation/params/RenderingParam.h"
#include "platform/WinTypes.h"
#include "viewer/VantorProgress.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
class IScene;
class ISceneViewer;
}  // namespace TirvaneEngineAPI
class CSceneTabManager;

namespace vantor {

struct MenuItem {
  int command;
  std::string text;
};

// What the commands do to the window.
class IViewerShell {
 public:
  virtual ~IViewerShell() = default;
  virtual void CheckItem(int command, bool checked) = 0;
  // Replaces every item of the page popup.
  virtual void SetPageItems(const std::vector<MenuItem>& items) = 0;
  // Replaces the scene's items at the top of the Animation menu (above
  // "Stop"); the fixed items stay.
  virtual void SetAnimationItems(const std::vector<MenuItem>& items) = 0;
  virtual void StartPageTimer(unsigned milliseconds) = 0;
  virtual void StopPageTimer() = 0;
  // Opens the page popup at the pointer; nothing while it holds no item.
  virtual void ShowPagePopup() = 0;
  // The engine's viewer went to its full-screen window (true) or back to
  // the embedded view (false).
  virtual void FullScreenChanged(bool fullScreen) = 0;
  // False when the user cancels.
  virtual bool ChooseSceneFile(std::string* path) = 0;
  virtual void CloseWindow() = 0;
  virtual void ShowAbout() = 0;
};

class CViewerProgram {
 public:
  static constexpr const char* kLoadErrorText = "File Load Error";
  static constexpr const char* kLoadErrorCaption = "Error";
  // The text of the box of a failed load: kLoadErrorText, the file and why.
  static std::string LoadErrorText(const std::string& path, const std::string& why);

  // owner and mainWindow are handed to every progress callback.
  CViewerProgram(IViewerShell& shell, std::function<wxWindow*()> owner, std::function<HWND()> mainWindow);
  ~CViewerProgram();

  // Start-up after the window exists: the engine and the viewer on the
  // window, the initial check marks, the first (empty) document. False when
  // the engine or the viewer cannot be made.
  bool Start(HWND window);
  // Drops the scene and the viewer (while their window still exists).
  void Shut();

  void OnNewDocument();
  // An empty path asks the user first (cancel: nothing changes). A failed
  // load leaves the new empty document and says so; true when loaded.
  bool OpenSceneFile(std::string path);
  void BuildPageMenu();
  void BuildAnimationMenu();

  // A menu command; false when it is not the viewer's.
  bool OnCommand(int command);
  void StartPageToggle(int page);
  // One step of the running page switch (the page timer's tick).
  void OnPageTimer();
  void PlayAnimation(int index);
  void SetDisplayMode(int width, int height, int command);
  void SetAnimationSpeed(float factor);
  void RestartTrackAnimation();
  void ToggleFullScreen();

  // A message of the view: offered to the active camera while the pointer
  // is over the view; button releases end the camera's input, a right
  // release opens the page popup, Ctrl+Enter (Esc in full screen) toggles
  // full screen. True when used up.
  bool HandleMessage(const MSG& msg, bool pointerInView, bool controlHeld);

  // One render step of the loop; true while something moves, so that the
  // loop keeps turning instead of waiting for events.
  bool RenderTurn();
  // Also true while a full frame is due after fast frames: nothing else
  // would wake the loop for it once the motion stopped.
  bool KeepsMoving();
  // The clock of the fast-response frames (tests drive it).
  void SetFrameClock(CAdaptiveRenderer::Clock clock) { m_Adaptive = CAdaptiveRenderer(std::move(clock)); }

  TirvaneEngineAPI::iTirvaneEngine* Engine() { return m_pEngine; }
  TirvaneEngineAPI::ISceneViewer* Viewer() { return m_Viewer.get(); }
  TirvaneEngineAPI::IScene* Scene() { return m_Scene.get(); }
  RenderingParam& GetRenderingParam();
  int DisplayModeCommand() const { return m_DisplayModeCommand; }
  int PageIndex() const { return m_PageIndex; }
  // True between "Put Eye" and the press that places the eye.
  bool IsPuttingEye() const { return m_bPuttingEye; }
  // The callback of the newest document.
  UICallBackImp* SceneCallBack() { return m_CallBacks.empty() ? nullptr : m_CallBacks.back().get(); }

 private:
  UICallBackImp* NewCallBack();
  CSceneTabManager* PageManager();
  void ApplyStandardView(int command);
  void ToggleEditMode();
  // "Put Eye": the next left press on the scene puts the walking eye at eye
  // height above the point pressed, looking the way the view looked. True
  // when the press was taken.
  bool PutEye(const MSG& msg);

  IViewerShell& m_Shell;
  std::function<wxWindow*()> m_Owner;
  std::function<HWND()> m_MainWindow;
  TirvaneEngineAPI::iTirvaneEngine* m_pEngine = nullptr;  // never released
  ref_pointer<TirvaneEngineAPI::ISceneViewer> m_Viewer;
  ref_pointer<TirvaneEngineAPI::IScene> m_Scene;
  // Every callback lives as long as the program: scenes and the viewer keep
  // pointers to theirs.
  std::vector<std::unique_ptr<UICallBackImp>> m_CallBacks;
  CAdaptiveRenderer m_Adaptive;
  bool m_bWaiting = false;  // the last turn left the loop waiting for input
  int m_DisplayModeCommand;
  int m_PageIndex = 0;
  bool m_bPuttingEye = false;
};

}  // namespace vantor
