#pragma once
// The main window: the application button with its menu and the quick-access
// buttons above the ribbon, the ribbon (its categories appear with the first
// scene that has content), the docked panes around the 3D view, the status
// bar, the bake progress window and the auto-save timer.
//
// Every command, from the ribbon, a menu or a key, takes one road: the
// category controllers (the status bar manager first), then the plug-ins,
// then the frame's own message map; update passes take the same road.
//
// Threads: the UI thread.

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/StatusBarMan.h"
#include "app/frame/CommandRouter.h"
#include "app/frame/ExportImageStates.h"
#include "app/frame/ImageExport.h"
#include "app/ribbon/RibbonCategory.h"
#include "foundation/core/Observer.h"
#include "foundation/core/Singleton.h"
#include "platform/WinTypes.h"

class CTirSoftView;
class CFunctionView;
class CMaterial;
class CAnimationView;
class CSettingPropertySheet;
class CMyCaptionBar;
class CComputeProcessCtrl;
class wxMenu;
class wxPanel;
class wxRibbonBar;
class wxRibbonPage;
class wxSlider;
class wxCheckBox;
namespace TirvaneEngineAPI {
class IBakeEngine;
class IBakingProfile;
class IScene;
}  // namespace TirvaneEngineAPI

// The dialogs the frame's commands open; tests replace them.
struct FrameDialogs {
  // The resolution dialog for still images; none for Cancel.
  std::function<std::optional<ImageExportChoice>()> chooseImageSize;
  // A save-file dialog: initial name, filter text ("name|patterns|...|");
  // none for Cancel.
  std::function<std::optional<std::string>(const std::string& initialName, const std::string& filter)> chooseSavePath;
  // What the image export tools that Render and Bulk Render start ask for.
  ExportToolHost imageTools = ProgramExportToolHost();
};

// A scene with something in it: a new document's scene has an empty root,
// which neither builds the ribbon's categories nor is packed.
bool SceneHasContent(TirvaneEngineAPI::IScene* scene);

class CMainFrame : public wxFrame, public CObserver, public Singleton<CMainFrame> {
 public:
  CMainFrame();
  ~CMainFrame() override;

  CTirSoftView* GetView() const { return m_pView; }
  CFunctionView* GetFunctionView() const { return m_pFunctionView; }
  // The material pane (the selection's materials, the editor, the presets).
  CMaterial* GetMaterialPane() const { return m_pMaterialPane; }
  // The animation pane (the key-frame editor), docked below the view and
  // hidden until the ribbon's "Animation" opens it.
  CAnimationView* GetAnimationPane() const { return m_pAnimationPane; }
  CComputeProcessCtrl* GetComputeProcess() const { return m_pComputeProcess; }
  // The page caption bar above the view (its tab strip shows the pages).
  CMyCaptionBar* GetCaptionBar() const { return m_pCaptionBar; }
  wxRibbonBar* GetRibbonBar() const { return m_pRibbon; }
  wxPanel* GetTopArea() const { return m_pTopArea; }
  wxAuiManager& GetPaneManager() { return m_Aui; }
  // The top-level window as the engine knows it (null before it is shown).
  HWND GetEngineWindow();

  // (Re)starts the auto-save timer with the interval in milliseconds.
  void ArmAutoSaveTimer(int milliseconds);
  bool IsAutoSaveArmed() const { return m_AutoSave.IsRunning(); }
  int GetAutoSaveInterval() const { return m_AutoSave.GetInterval(); }
  // What the auto-save timer runs.
  void SetAutoSaveHandler(std::function<void()> handler) { m_AutoSaveHandler = std::move(handler); }
  // Runs the timer's work once, as when it fires.
  void OnAutoSaveTimer();

  // Hides and disables the panes (and, with disableRibbon, the ribbon):
  // before a bake and at start-up.
  void HidePanels(bool disableRibbon = false);
  // Shows and enables them again, the function pane in front; hides the bake
  // progress window.
  void RestorePanels();
  bool PanelsShown() const { return panelsShown != 0; }
  // Shows the bake progress window and starts the job there.
  HRESULT ShowComputeProcess(TirvaneEngineAPI::IBakeEngine* engine, TirvaneEngineAPI::IBakingProfile* profile,
                             bool autoClose, bool startNow);
  // The default placement of the panes (the function pane docked left).
  void ResetPaneLayout();

  // The command road (the id is the low word of wParam); true when handled.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);
  // The state the update pass gives a command's elements.
  CCmdUI UpdateCommand(UINT id);
  CCommandRouter& Router() { return m_Router; }

  // Scene changes reach the function pane's bake tab from here.
  void OnChange(DWORD flags) override;
  // Another scene is in place: the bake tab starts again from its first page.
  void ResetScenePanels();
  // The status tips of a selection of one node (tips 110, 111, 116, 112, 115).
  void ShowSelectionTips();
  static const std::vector<unsigned>& SelectionTips();

  // Ribbon.
  void BuildApplicationMenu();
  void BuildRibbonCategories();
  // Makes the widgets of the parameter categories that BuildRibbonCategories
  // left for later (after the first frame, or when a tab is picked); nothing
  // when none wait.
  void FinishCategories();
  bool CategoriesPending() const { return !m_PendingCategories.empty(); }
  void ShowAllCategories();
  void UpdateFovSlider();
  wxMenu* GetApplicationMenu() const { return m_pAppMenu.get(); }
  // The "Recent used" submenu, filled from the document's recent list.
  wxMenu* GetRecentMenu() const { return m_pRecentMenu; }
  void RebuildRecentMenu();
  // True when the frame's own message map has a row for the command.
  bool HasHandler(UINT id) const { return m_Router.HasHandler(id); }
  // A menu of a menu button by its resource number (221, 236, ...), or null.
  wxMenu* GetButtonMenu(int menu) const;
  wxSlider* GetFovSlider() const { return m_pFovSlider; }
  CSettingPropertySheet* GetSettingSheet() const { return m_pSettings; }

  void SetDialogs(FrameDialogs dialogs) { m_Dialogs = std::move(dialogs); }

  // Chosen bake accuracy (32820..32823) and the last edit command.
  UINT bakeAccuracyCommand = 32821;
  // The last edit command of the ribbon (50204..50209); 0 before any.
  UINT lastEditCommand = 0;

 private:
  void CreatePanes();
  void BindCommandEvents();
  void AddMessageMap();
  void AddFileCommands();
  void AddViewSwitches();
  void AddPageCommands();
  void AddHelperObjectCommands();
  void AddEditRows();
  void AddMaterialRows();
  void AddAnimationRows();
  void AddViewRows();
  void OnBakeMode(UINT command);
  void OnRender();
  void OnBulkRender();
  // The resolution dialog, then the image export tool (perPage: the bulk
  // render) on the application's viewer.
  void StartImageTool(bool perPage);
  void OnGenExe();
  void OnFovSlider();
  // "Setting": the settings sheet, made at the first use and kept.
  void OnSetting();
  // The frame's window still exists (not being destroyed).
  bool WindowAlive() const;
  void ShowNotice(const std::string& text);

  ref_pointer<CStatusBarMan> m_StatusBar;  // the frame's status bar, for the frame's life
  int panelsShown = 1;
  CComputeProcessCtrl* m_pComputeProcess = nullptr;  // owned by wx (child dialog)
  CFunctionView* m_pFunctionView = nullptr;          // owned by wx
  CMaterial* m_pMaterialPane = nullptr;              // owned by wx
  CAnimationView* m_pAnimationPane = nullptr;        // owned by wx
  bool m_bAnimationShown = false;                    // before HidePanels
  // The panes are being shown again: the ribbon's categories built meanwhile
  // leave the frame's layout to the one that follows.
  bool m_bRestoringPanels = false;
  CMyCaptionBar* m_pCaptionBar = nullptr;            // owned by wx
  CTirSoftView* m_pView = nullptr;
  wxPanel* m_pTopArea = nullptr;  // the application button row and the ribbon
  wxRibbonBar* m_pRibbon = nullptr;
  wxRibbonPage* homeCategory = nullptr;
  std::vector<ref_pointer<CRibbonCategoryCtrl>> m_PendingCategories;  // widgets not made yet
  wxSlider* m_pFovSlider = nullptr;
  CSettingPropertySheet* m_pSettings = nullptr;  // owned by wx (child window)
  std::unique_ptr<wxMenu> m_pAppMenu;
  wxMenu* m_pRecentMenu = nullptr;  // owned by the application menu
  std::unordered_map<int, std::unique_ptr<wxMenu>> m_ButtonMenus;
  std::unordered_set<UINT> m_Checkable;  // menu items whose update pass may tick them
  CCommandRouter m_Router;
  FrameDialogs m_Dialogs;
  wxAuiManager m_Aui;
  wxTimer m_AutoSave;
  std::function<void()> m_AutoSaveHandler;
  NativeWindow m_Native;
};
