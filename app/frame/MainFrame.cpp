#include "app/frame/MainFrame.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/slider.h>
#include <wx/sizer.h>
#include <wx/utils.h>


#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/ICameraControl.h"
#include "api/IOperaEngine.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/AutoSave.h"
#include "app/core/FrameLog.h"
#include "app/core/StatusBarMan.h"
#include "app/core/AppAccess.h"
#include "app/core/TirSoftDoc.h"
#include "app/core/TirSoftView.h"
#include "app/bake/BakeCommand.h"
#include "app/bake/ComputeProcessCtrl.h"
#include "app/dialogs/SaveFileDialog.h"
#include "app/dialogs/InstallSketchPlugin.h"
#include "app/dialogs/SettingSheet.h"
#include "app/frame/AnimationVideoDialog.h"
#include "app/frame/BakeChoices.h"
#include "app/frame/CommandIds.h"
#include "app/dialogs/InputDialogs.h"
#include "app/frame/EditCommands.h"
#include "app/frame/ExportImageStates.h"
#include "app/frame/PageCaptionBar.h"
#include "app/frame/GenExe.h"
#include "app/frame/ResSelDialog.h"
#include "app/frame/ViewCommands.h"
#include "app/online/DlgWebBrowser.h"
#include "platform/Shell.h"
#include "app/ribbon/EnvironmentCategory.h"
#include "foundation/core/ChangeFlags.h"
#include "app/pages/FunctionView.h"
#include "app/pages/ObjectPages.h"
#include "app/pages/objects/ObjectPages.h"
#include "app/materials/MaterialPane.h"
#include "app/animation/AnimationPane.h"
#include "app/materials/MaterialPresets.h"
#include "app/online/TourPublishHost.h"
#include "document/pages/SceneTabs.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "tips/Tips.h"
#include "viewer/editing/PlacingStates.h"

namespace {

// The top-level X window that holds the given one: the highest ancestor below
// the root that carries WM_PROTOCOLS (a reparenting window manager puts its
// own frame above it), else the highest ancestor below the root.
unsigned long TopLevelOf(Display* display, unsigned long window) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", True);
  Window current = window, topmost = window, client = 0;
  bool done = false;
  while (!done) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    int propertyCount = 0;
    Atom* properties = XListProperties(display, current, &propertyCount);
    for (int i = 0; i < propertyCount && protocols != None; ++i) {
      if (properties[i] == protocols) client = current;
    }
    if (properties) XFree(properties);
    topmost = current;
    done = parent == root || parent == 0;
    current = parent;
  }
  return client ? client : topmost;
}

constexpr unsigned kStrFunctionPane = 204;
constexpr unsigned kStrAddPagesFirst = 57357;
constexpr unsigned kStrExecutableFilter = 452;
const char* const kFunctionPaneName = "FuncPanel";
const char* const kPagesPaneName = "Pages";
const char* const kMaterialPaneName = "Material";
constexpr int kMaterialPaneWidth = 280;
const char* const kAnimationPaneName = "Animation";
constexpr unsigned kStrAnimationPane = 206;
// The bake tab's controls fit this width.
constexpr int kFunctionPaneWidth = 300;

// Room for every panel of the ribbon and for the function pane beside the
// view, within the screen.
wxSize DefaultFrameSize() {
  const wxSize screen = wxGetDisplaySize();
  return wxSize(std::min(1280, screen.x > 0 ? screen.x : 1280), std::min(800, screen.y > 80 ? screen.y - 40 : 800));
}

TirvaneEngineAPI::IScene* CurrentScene() {
  IAppAccess* app = RunningApp();
  return app ? app->GetScene() : nullptr;
}

std::optional<ImageExportChoice> AskImageSize(wxWindow* owner) {
  TirvaneEngineAPI::iTirvaneEngine* engine = RunningApp()->GetEngine();
  CDlgResSel dialog(
      owner, true,
      [engine](const char* name) {
        DWORD value = 0;
        if (!engine || !engine->GetRegDword(name, &value)) value = 0;
        return value;
      },
      [engine](const char* name, DWORD value) {
        if (engine) engine->SetRegDword(name, value);
      });
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetChoice();
}

}  // namespace

bool SceneHasContent(TirvaneEngineAPI::IScene* scene) { return scene && scene->HasRoot() && scene->HasRenderables(); }

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, "Tirvane 4.2", wxDefaultPosition, DefaultFrameSize()),
      m_AutoSave(this, kAutoSaveTimerId) {
  m_Aui.SetManagedWindow(this);
  m_pView = new CTirSoftView(this);
  m_Aui.AddPane(m_pView, wxAuiPaneInfo().Name("View").CenterPane());
  BuildApplicationMenu();
  m_pComputeProcess = new CComputeProcessCtrl(this);
  CreatePanes();
  ResetPaneLayout();
  m_Dialogs.chooseImageSize = [this] { return AskImageSize(this); };
  m_Dialogs.chooseSavePath = [](const std::string& initialName, const std::string& filter) {
    return AskSavePath(SaveFileRequest{initialName, filter, "", true});
  };
  m_Router.SetPluginRoutes(
      [](WPARAM wParam, LPARAM lParam) {
        IAppAccess& app = *RunningApp();
        TirvaneEngineAPI::IScene* scene = app.GetScene();
        if (app.GetEngine() && app.GetViewer() && scene) {
          app.GetEngine()->RouteCommand(wParam, lParam, *app.GetViewer(), *scene);
        }
      },
      [](UINT id, int code, void* extra) {
        IAppAccess& app = *RunningApp();
        TirvaneEngineAPI::IScene* scene = app.GetScene();
        return app.GetEngine() && app.GetViewer() && scene &&
               app.GetEngine()->RouteWndCmd(id, code, extra, *app.GetViewer(), *scene);
      });
  AddMessageMap();
  BindCommandEvents();
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnAutoSaveTimer(); }, kAutoSaveTimerId);
}

CMainFrame::~CMainFrame() {
  m_AutoSave.Stop();
  m_Router.Controllers().clear();
  m_Aui.UnInit();
}

void CMainFrame::CreatePanes() {
  // The page caption bar stands above the view, the strip's height high.
  m_pCaptionBar = new CMyCaptionBar(this);
  m_Aui.AddPane(m_pCaptionBar, wxAuiPaneInfo()
                                   .Name(kPagesPaneName)
                                   .Top()
                                   .Layer(0)
                                   .CaptionVisible(false)
                                   .PaneBorder(false)
                                   .Resizable(false)
                                   .BestSize(-1, CSceneTabCtrl::kTabHeight + 4)
                                   .MinSize(-1, CSceneTabCtrl::kTabHeight + 4)
                                   .DockFixed());
  // The material and animation panes join the function pane once their
  // windows exist.
  m_pFunctionView = new CFunctionView(this);
  m_pFunctionView->SetCommandRunner([this](UINT command) { OnCommand(command, 0); });
  m_pFunctionView->SetSize(wxSize(kFunctionPaneWidth, 500));
  m_Aui.AddPane(m_pFunctionView, wxAuiPaneInfo()
                                     .Name(kFunctionPaneName)
                                     .Caption(wxString::FromUTF8(AppString(kStrFunctionPane)))
                                     .BestSize(kFunctionPaneWidth, 500)
                                     .MinSize(160, 200)
                                     .Left()
                                     .Floatable()
                                     .Dockable()
                                     .CloseButton()
                                     .PinButton());
  m_pMaterialPane = new CMaterial(this);
  m_pMaterialPane->SetSize(wxSize(kMaterialPaneWidth, 600));
  m_Aui.AddPane(m_pMaterialPane, wxAuiPaneInfo()
                                     .Name(kMaterialPaneName)
                                     .Caption("Material")
                                     .BestSize(kMaterialPaneWidth, 600)
                                     .MinSize(200, 300)
                                     .Right()
                                     .Floatable()
                                     .Dockable()
                                     .CloseButton());
  m_pAnimationPane = new CAnimationView(this);
  m_Aui.AddPane(m_pAnimationPane, wxAuiPaneInfo()
                                      .Name(kAnimationPaneName)
                                      .Caption(wxString::FromUTF8(AppString(kStrAnimationPane)))
                                      .BestSize(CAnimationView::kContentWidth, CAnimationView::kContentHeight + 24)
                                      .MinSize(200, CAnimationView::kContentHeight)
                                      .Bottom()
                                      .Floatable()
                                      .Dockable()
                                      .CloseButton()
                                      .Hide());
}

void CMainFrame::ResetPaneLayout() {
  wxAuiPaneInfo& function = m_Aui.GetPane(kFunctionPaneName);
  if (function.IsOk()) function.Show().Left().Layer(0).Row(0).Position(0).Dock();
  wxAuiPaneInfo& material = m_Aui.GetPane(kMaterialPaneName);
  if (material.IsOk()) material.Show().Right().Layer(0).Row(0).Position(0).Dock();
  wxAuiPaneInfo& animation = m_Aui.GetPane(kAnimationPaneName);
  if (animation.IsOk()) animation.Bottom().Layer(0).Row(0).Position(0).Dock();
  m_Aui.Update();
}

bool CMainFrame::WindowAlive() const { return GetHandle() && !IsBeingDeleted(); }

void CMainFrame::HidePanels(bool disableRibbon) {
  if (!WindowAlive()) return;
  // The application button and the quick-access buttons sit beside the
  // ribbon bar: they go with it, so no file command reaches a long job.
  if (disableRibbon && m_pRibbon) m_pRibbon->Disable();
  if (disableRibbon && m_pTopArea) m_pTopArea->Disable();
  wxAuiPaneInfo& pages = m_Aui.GetPane(kPagesPaneName);
  if (pages.IsOk()) pages.Hide();
  wxAuiPaneInfo& function = m_Aui.GetPane(kFunctionPaneName);
  if (function.IsOk()) function.Hide();
  if (m_pFunctionView) m_pFunctionView->Disable();
  wxAuiPaneInfo& material = m_Aui.GetPane(kMaterialPaneName);
  if (material.IsOk()) material.Hide();
  wxAuiPaneInfo& animation = m_Aui.GetPane(kAnimationPaneName);
  if (animation.IsOk() && panelsShown) m_bAnimationShown = animation.IsShown();
  if (animation.IsOk()) animation.Hide();
  panelsShown = 0;
  m_Aui.Update();
}

void CMainFrame::RestorePanels() {
  if (!WindowAlive()) return;
  // An opened or imported scene notifies its full reset while it loads,
  // before the frame observes it: its categories come here.
  m_bRestoringPanels = true;
  BuildRibbonCategories();
  m_bRestoringPanels = false;
  frame_log::Step("the ribbon's categories");
  if (m_pRibbon) m_pRibbon->Enable();
  if (m_pTopArea) m_pTopArea->Enable();
  wxAuiPaneInfo& function = m_Aui.GetPane(kFunctionPaneName);
  if (function.IsOk()) function.Show();
  wxAuiPaneInfo& material = m_Aui.GetPane(kMaterialPaneName);
  if (material.IsOk()) material.Show();
  wxAuiPaneInfo& animation = m_Aui.GetPane(kAnimationPaneName);
  if (animation.IsOk() && m_bAnimationShown) animation.Show();
  wxAuiPaneInfo& pages = m_Aui.GetPane(kPagesPaneName);
  if (pages.IsOk()) pages.Show();
  if (m_pComputeProcess) m_pComputeProcess->Hide();
  if (m_pFunctionView) {
    m_pFunctionView->Enable();
    m_pFunctionView->NotifyBakeTab(SceneChange::kRenderingParam);
  }
  panelsShown = 1;
  m_Aui.Update();
  if (m_pTopArea) m_pTopArea->Layout();
}

HRESULT CMainFrame::ShowComputeProcess(TirvaneEngineAPI::IBakeEngine* engine, TirvaneEngineAPI::IBakingProfile* profile,
                                       bool autoClose, bool startNow) {
  if (!m_pComputeProcess) return E_FAIL;
  // The window shows beside the view without taking the keys: the user
  // walks through the preview as the bake runs.
  m_pComputeProcess->ShowWithoutActivating();
  m_pComputeProcess->Move(110, 160);
  return m_pComputeProcess->StartJob(engine, profile, autoClose, startNow);
}

HWND CMainFrame::GetEngineWindow() {
  HWND view = m_pView ? m_pView->GetEngineWindow() : nullptr;
  if (!view) return nullptr;
  m_Native.display = view->display;
  m_Native.window = TopLevelOf(static_cast<Display*>(view->display), view->window);
  return &m_Native;
}

void CMainFrame::ArmAutoSaveTimer(int milliseconds) { m_AutoSave.Start(milliseconds); }

void CMainFrame::OnAutoSaveTimer() {
  if (m_AutoSaveHandler) m_AutoSaveHandler();
}

// ---- command road --------------------------------------------------------------------------

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) { return m_Router.OnCommand(wParam, lParam) ? 1 : 0; }

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  return m_Router.OnCmdMsg(id, code, extra, handlerInfo) ? 1 : 0;
}

CCmdUI CMainFrame::UpdateCommand(UINT id) {
  CCmdUI state(id);
  OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
  return state;
}

void CMainFrame::BindCommandEvents() {
  auto run = [this](wxCommandEvent& event) {
    const UINT command = CommandOfWxId(event.GetId());
    if (command == 0 || !OnCommand(command, 0)) event.Skip();
  };
  Bind(wxEVT_MENU, run);
  Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, run);
  Bind(wxEVT_CHECKBOX, run);
  Bind(wxEVT_SLIDER, run);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    const UINT command = CommandOfWxId(event.GetId());
    if (command == 0) {
      event.Skip();
      return;
    }
    const CCmdUI state = UpdateCommand(command);
    if (state.enabled >= 0) event.Enable(state.enabled != 0);
    if (state.checked >= 0 && m_Checkable.count(command)) event.Check(state.checked != 0);
  });
}

// The frame's rows: bake mode and accuracy, Bake, Render, Bulk Render, Gen
// Exe, the FOV slider, the document's file commands and the empty handlers
// of the menu buttons (a click only opens the menu).
void CMainFrame::AddMessageMap() {
  for (UINT command = Cmd::kAccuracyLow; command <= Cmd::kAccuracyHighest; ++command) {
    m_Router.On(command, [this, command] { bakeAccuracyCommand = command; });
    m_Router.OnUpdate(command, [this, command](CCmdUI& ui) { ui.SetRadio(bakeAccuracyCommand == command); });
  }
  for (int mode = 1; mode <= 5; ++mode) {
    const UINT command = CommandOfMode(mode);
    m_Router.On(command, [this, command] { OnBakeMode(command); });
    m_Router.OnUpdate(command, [mode](CCmdUI& ui) { ui.SetRadio(RunningApp()->BakeModeChoice() == mode); });
  }
  m_Router.On(Cmd::kBake, [this] {
    if (CurrentScene()) RunBakeCommand(*this, bakeAccuracyCommand);
  });
  m_Router.On(Cmd::kRender, [this] { OnRender(); });
  m_Router.On(Cmd::kBulkRender, [this] { OnBulkRender(); });
  m_Router.On(Cmd::kVideoExport, [this] {
    if (CurrentScene()) ShowAnimationVideoWindow(this);
  });
  m_Router.OnUpdate(Cmd::kVideoExport, [](CCmdUI& ui) { ui.Enable(CurrentScene() != nullptr); });
  m_Router.On(Cmd::kGenExe, [this] { OnGenExe(); });
  m_Router.On(Cmd::kFovSlider, [this] { OnFovSlider(); });
  for (UINT command : {Cmd::kAccuracyMenu, Cmd::kModeMenu, Cmd::kCamera, Cmd::kResetMenu, Cmd::kViewMenu,
                       Cmd::kProjection}) {
    m_Router.On(command, nullptr);
  }
  m_Router.On(Cmd::kImport, [] {
    if (CTirSoftDoc* doc = RunningApp()->GetDocument()) doc->OnImportScene();
  });
  m_Router.On(Cmd::kImportAsComponent, [] {
    if (CTirSoftDoc* doc = RunningApp()->GetDocument()) doc->OnImportComponent();
  });
  m_Router.On(Cmd::kExport, [] {
    if (CTirSoftDoc* doc = RunningApp()->GetDocument()) doc->OnExport();
  });
  m_Router.On(Cmd::kExit, [this] { Close(); });
  m_Router.On(Cmd::kOptions, [this] { OnSetting(); });
  m_Router.OnUpdate(Cmd::kOptions, [](CCmdUI& ui) { ui.Enable(RunningApp()->GetEngine() != nullptr); });
  AddFileCommands();
  AddViewSwitches();
  AddPageCommands();
  AddEditRows();
  AddHelperObjectCommands();
  AddMaterialRows();
  AddAnimationRows();
  AddViewRows();
  m_Router.On(Cmd::kPanoramaGenerate, [this] { RunPublishTour(*RunningApp(), this); });
  m_Router.On(Cmd::kPanoramaManage, [] { RunGalleryPage(*RunningApp()); });
  for (CategoryMenuRow& row : EnvironmentMenuRows(CurrentScene)) {
    m_Router.On(row.id, std::move(row.run));
    m_Router.OnUpdate(row.id, std::move(row.update));
  }
  // Every other command of the table waits for the part of the program that
  // carries it out: its elements show disabled rather than doing nothing.
  size_t count = 0;
  const UINT* commands = AllCommands(&count);
  for (size_t i = 0; i < count; ++i) {
    if (!m_Router.HasHandler(commands[i])) m_Router.OnUpdate(commands[i], [](CCmdUI& ui) { ui.Enable(false); });
  }
}

// The ribbon's light, probe and clip-plane buttons do what the add-objects
// page's buttons do: the new object is placed with the mouse, and its
// placement goes onto the undo list as its creation. A light's page follows
// the add-objects page on the Objects tab, which comes to the front for it.
void CMainFrame::AddHelperObjectCommands() {
  const struct {
    UINT command;
    void (CAddObjDlg::*add)();
    bool light;
  } rows[] = {{Cmd::kAddOmni, &CAddObjDlg::OnAddPointLight, true},
              {Cmd::kAddSpot, &CAddObjDlg::OnAddSpotLight, true},
              {Cmd::kAddIes, &CAddObjDlg::OnAddIesLight, true},
              {Cmd::kAddArea, &CAddObjDlg::OnAddAreaLight, true},
              {Cmd::kAddBoxProbe, &CAddObjDlg::OnAddBoxProbe, false},
              {Cmd::kAddPlaneProbe, &CAddObjDlg::OnAddPlaneProbe, false},
              {Cmd::kAddCliper, &CAddObjDlg::OnAddClipPlane, false}};
  for (const auto& row : rows) {
    m_Router.On(row.command, [this, add = row.add, light = row.light] {
      CTabAdd* objects = m_pFunctionView ? m_pFunctionView->ObjectsTab() : nullptr;
      if (!objects) return;
      if (light && m_pFunctionView->SelectedTab() != 0) m_pFunctionView->SelectTab(0);
      (objects->Objects().AddObjects().*add)();
    });
    m_Router.OnUpdate(row.command, [this](CCmdUI& ui) {
      IAppAccess* app = RunningApp();
      TirvaneEngineAPI::ISceneViewer* viewer = app ? app->GetViewer() : nullptr;
      ui.Enable(m_pFunctionView && m_pFunctionView->ObjectsTab() && app->GetScene() && app->GetScene()->HasRoot() &&
                viewer && viewer->GetOperaEngine());
    });
  }
}

void CMainFrame::AddPageCommands() {
  m_Router.On(Cmd::kPagesPanel, [this] {
    wxAuiPaneInfo& pane = m_Aui.GetPane(kPagesPaneName);
    if (!pane.IsOk() || !panelsShown) return;
    pane.Show(!pane.IsShown());
    m_Aui.Update();
  });
  m_Router.OnUpdate(Cmd::kPagesPanel, [this](CCmdUI& ui) {
    wxAuiPaneInfo& pane = m_Aui.GetPane(kPagesPaneName);
    ui.Enable(pane.IsOk() && panelsShown != 0);
    ui.SetCheck(pane.IsOk() && pane.IsShown() ? 1 : 0);
  });
  m_Router.On(Cmd::kAddPage, [this] { m_pCaptionBar->AddPage(); });
  m_Router.On(Cmd::kDeletePage, [this] { m_pCaptionBar->GetTabCtrl().DeletePage(); });
  m_Router.On(Cmd::kUpdatePage, [this] { m_pCaptionBar->GetTabCtrl().UpdatePage(); });
  m_Router.On(Cmd::kExportPage, [this] { m_pCaptionBar->GetTabCtrl().ExportPage(); });
  m_Router.On(Cmd::kImportPage, [this] { m_pCaptionBar->GetTabCtrl().ImportPage(); });
  for (UINT command : {Cmd::kAddPage, Cmd::kDeletePage, Cmd::kUpdatePage, Cmd::kExportPage, Cmd::kImportPage}) {
    m_Router.OnUpdate(command, [](CCmdUI& ui) {
      IAppAccess* app = RunningApp();
      ui.Enable(app && app->GetScene() && app->GetScene()->HasRoot() && app->GetViewer());
    });
  }
}

void CMainFrame::AddViewSwitches() {
  m_Router.On(Cmd::kFullScreen, [] {
    if (IAppAccess* app = RunningApp()) app->ToggleFullScreen();
  });
  // Birds Eye orbits the model; after Put View Point a click on the scene
  // flies the eye to walking height above the clicked point.
  m_Router.On(Cmd::kBirdsEye, [] {
    if (TirvaneEngineAPI::ISceneViewer* viewer = RunningApp()->GetViewer()) {
      viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
    }
  });
  m_Router.On(Cmd::kPutViewPoint, [] {
    TirvaneEngineAPI::ISceneViewer* viewer = RunningApp()->GetViewer();
    if (!viewer || !viewer->GetOperaEngine()) return;
    // Editing tools take no input while walking (as after an earlier
    // flight): the view goes to the orbiting camera, which keeps the eye
    // where it is, so that the click reaches the tool.
    TirvaneEngineAPI::ICameraControl* camera = viewer->GetCameraControl();
    if (camera && camera->IsWalkMode()) viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
    viewer->GetOperaEngine()->SetState(new OperaStateMachine::COperaStatePutView(*viewer));
  });
  for (UINT command : {Cmd::kFullScreen, Cmd::kBirdsEye, Cmd::kPutViewPoint}) {
    m_Router.OnUpdate(command, [](CCmdUI& ui) { ui.Enable(RunningApp()->GetViewer() != nullptr); });
  }
  m_Router.On(Cmd::kFuncPanel, [this] {
    wxAuiPaneInfo& pane = m_Aui.GetPane(kFunctionPaneName);
    if (!pane.IsOk() || !panelsShown) return;
    pane.Show(!pane.IsShown());
    m_Aui.Update();
  });
  m_Router.OnUpdate(Cmd::kFuncPanel, [this](CCmdUI& ui) {
    wxAuiPaneInfo& pane = m_Aui.GetPane(kFunctionPaneName);
    ui.Enable(pane.IsOk() && panelsShown != 0);
    ui.SetCheck(pane.IsOk() && pane.IsShown() ? 1 : 0);
  });
  // Switches of the scene's rendering parameters: they are kept with the
  // scene, so a switch is a change of the scene.
  const struct {
    UINT command;
    int32_t RenderingParam::*field;
  } switches[] = {{Cmd::kAlwaysUpdate, &RenderingParam::AlwaysUpdate}, {Cmd::kFastRespons, &RenderingParam::FastResponse}};
  for (const auto& entry : switches) {
    m_Router.On(entry.command, [field = entry.field] {
      TirvaneEngineAPI::IScene* scene = CurrentScene();
      if (!scene || !scene->HasRoot()) return;
      int32_t& value = scene->GetRenderingParam().*field;
      value = value != 0 ? 0 : 1;
      scene->Notify(SceneChange::kRenderingParam);
      wxWakeUpIdle();
    });
    m_Router.OnUpdate(entry.command, [field = entry.field](CCmdUI& ui) {
      TirvaneEngineAPI::IScene* scene = CurrentScene();
      ui.Enable(scene && scene->HasRoot());
      ui.SetCheck(scene && scene->GetRenderingParam().*field != 0 ? 1 : 0);
    });
  }
}

void CMainFrame::AddEditRows() {
  EditCommandHost host;
  host.targets = RunningEditTargets;
  host.pressViewKey = [](UINT key) {
    if (IAppAccess* app = RunningApp()) app->PressViewKey(key);
  };
  host.messageBox = [this](const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxA(GetEngineWindow(), text.c_str(), caption.c_str(), flags);
  };
  host.replaceTips = [](const std::vector<unsigned>& tips) {
    if (IDocumentShell* shell = ProgramShell()) shell->ReplaceTips(tips);
  };
  host.showModelInfo = [this](bool selection) {
    TirvaneEngineAPI::ISceneViewer* viewer = RunningApp()->GetViewer();
    CDlgModelInfo dialog(this, CurrentScene(), viewer ? viewer->GetOperaEngine() : nullptr, selection);
    dialog.ShowModal();
  };
  host.exportSelection = [] {
    if (CTirSoftDoc* doc = RunningApp()->GetDocument()) doc->OnExportSelection();
  };
  host.lastEditCommand = &lastEditCommand;
  AddEditCommands(m_Router, std::move(host));
  for (UINT command : {Cmd::kEditMode, Cmd::kDirectSelect, Cmd::kGrayNoEdit, Cmd::kMarkAllObjs, Cmd::kSimpleEnv})
    m_Checkable.insert(command);
}

// The material pane's switches (the ribbon's button and the menu item), and
// the ribbon's material presets, which start the paint tool with a preset
// of the pane's "Template" page.
void CMainFrame::AddMaterialRows() {
  const struct {
    UINT command;
    unsigned preset;
  } presets[] = {{Cmd::kPresetStone, 2},    {Cmd::kPresetPlastic, 8},  {Cmd::kPresetGlass, 16},
                 {Cmd::kPresetWindows, 20}, {Cmd::kPresetMetal, 17},   {Cmd::kPresetWater, 24},
                 {Cmd::kPresetChina, 12},   {Cmd::kPresetTimberFloor, 21}};
  for (const auto& entry : presets) {
    m_Router.On(entry.command, [preset = entry.preset] { StartPresetPainter(RunningEditTargets(), preset); });
    m_Router.OnUpdate(entry.command, [](CCmdUI& ui) {
      const MaterialContext context = RunningEditTargets();
      ui.Enable(context.scene && context.scene->HasRoot() && context.opera);
    });
  }
  for (UINT command : {Cmd::kMaterialPanel, Cmd::kMaterialPanelItem}) {
    m_Router.On(command, [this] {
      wxAuiPaneInfo& pane = m_Aui.GetPane(kMaterialPaneName);
      if (!pane.IsOk() || !panelsShown) return;
      pane.Show(!pane.IsShown());
      m_Aui.Update();
    });
    m_Router.OnUpdate(command, [this](CCmdUI& ui) {
      wxAuiPaneInfo& pane = m_Aui.GetPane(kMaterialPaneName);
      ui.Enable(pane.IsOk() && panelsShown != 0);
      ui.SetCheck(pane.IsOk() && pane.IsShown() ? 1 : 0);
    });
  }
}

// The ribbon's "Animation" shows and hides the animation pane.
void CMainFrame::AddAnimationRows() {
  m_Router.On(Cmd::kAnimation, [this] {
    wxAuiPaneInfo& pane = m_Aui.GetPane(kAnimationPaneName);
    if (!pane.IsOk() || !panelsShown) return;
    pane.Show(!pane.IsShown());
    m_Aui.Update();
  });
  m_Router.OnUpdate(Cmd::kAnimation, [this](CCmdUI& ui) {
    wxAuiPaneInfo& pane = m_Aui.GetPane(kAnimationPaneName);
    ui.Enable(pane.IsOk() && panelsShown != 0);
    ui.SetCheck(pane.IsOk() && pane.IsShown() ? 1 : 0);
  });
}

void CMainFrame::AddViewRows() {
  ViewCommandHost host;
  host.targets = RunningEditTargets;
  host.renderingParam = []() -> RenderingParam& {
    static RenderingParam processRecord;
    TirvaneEngineAPI::IScene* scene = CurrentScene();
    return scene ? scene->GetRenderingParam() : processRecord;
  };
  host.inputValue = [this](float minimum, float maximum, float value, const std::string& prompt, bool withParent) {
    CDlgInput dialog(minimum, maximum, value, prompt, withParent ? this : nullptr);
    const bool ok = dialog.ShowModal() == wxID_OK;
    return InputResult{ok, dialog.Value()};
  };
  host.messageBox = [this](const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxA(GetEngineWindow(), text.c_str(), caption.c_str(), flags);
  };
  host.replaceTips = [](const std::vector<unsigned>& tips) {
    if (IDocumentShell* shell = ProgramShell()) shell->ReplaceTips(tips);
  };
  host.resetPaneLayout = [this] { ResetPaneLayout(); };
  host.fieldOfViewChanged = [this] { UpdateFovSlider(); };
  // The "Online" dialog, on the model library's front page when the
  // settings name a library.
  host.openPage = [this](const std::string& url) { ShowOnlinePage(this, OnlineStartPage(url)); };
  host.english = [] {
    TirvaneEngineAPI::iTirvaneEngine* engine = RunningApp()->GetEngine();
    return engine && engine->IsEnglish();
  };
  host.compatibilityMode = [] {
    TirvaneEngineAPI::iTirvaneEngine* engine = RunningApp()->GetEngine();
    return engine ? engine->GetCompabilityMode() : 0;
  };
  host.setCompatibilityMode = [](bool on) {
    if (TirvaneEngineAPI::iTirvaneEngine* engine = RunningApp()->GetEngine()) engine->SetCompabilityMode(on);
  };
  AddViewCommands(m_Router, std::move(host));
  for (UINT command : CheckedViewCommands()) m_Checkable.insert(command);
}

// New, Open, Save, Save As and Close go to the document (which asks to save
// a modified scene first); the recent entries open their files.
void CMainFrame::AddFileCommands() {
  const auto withDocument = [](bool (CTirSoftDoc::*command)()) {
    return [command] {
      if (CTirSoftDoc* doc = RunningApp()->GetDocument(); doc && RunningApp()->IsStarted()) (doc->*command)();
    };
  };
  m_Router.On(Cmd::kNew, withDocument(&CTirSoftDoc::OnFileNew));
  m_Router.On(Cmd::kOpen, withDocument(&CTirSoftDoc::OnFileOpen));
  m_Router.On(Cmd::kSave, withDocument(&CTirSoftDoc::OnFileSave));
  m_Router.On(Cmd::kSaveAs, withDocument(&CTirSoftDoc::OnFileSaveAs));
  m_Router.On(Cmd::kClose, withDocument(&CTirSoftDoc::OnFileClose));
  for (UINT command : {Cmd::kNew, Cmd::kOpen, Cmd::kSave, Cmd::kSaveAs, Cmd::kClose}) {
    m_Router.OnUpdate(command, [](CCmdUI& ui) { ui.Enable(RunningApp()->IsStarted()); });
  }
  m_Router.On(Cmd::kAutoBackup, [] { RunningApp()->OnAutoBackup(); });
  m_Router.OnUpdate(Cmd::kAutoBackup, [](CCmdUI& ui) {
    TirvaneEngineAPI::iTirvaneEngine* engine = RunningApp()->GetEngine();
    ui.Enable(engine != nullptr);
    ui.SetCheck(engine && engine->GetRegInt("AutoSave") != 0 ? 1 : 0);
  });
  Bind(
      wxEVT_MENU,
      [](wxCommandEvent& event) {
        CTirSoftDoc* doc = RunningApp()->GetDocument();
        if (!doc || !RunningApp()->IsStarted()) return;
        const std::vector<std::string> entries = doc->RecentFiles();
        const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
        if (index < entries.size()) doc->OpenFile(entries[index]);
      },
      wxID_FILE1, wxID_FILE9);
}

void CMainFrame::ShowNotice(const std::string& text) {
  MessageBoxA(GetEngineWindow(), text.c_str(), NoticeCaption().c_str(), MB_OK);
}

void CMainFrame::OnBakeMode(UINT command) {
  RunningApp()->BakeModeChoice() = ModeOfCommand(command);
  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->ClearTips();
    bar->AddTip(GetTip(TipOfModeCommand(command)));
    bar->ShowRandomTip();
  }
}

void CMainFrame::OnSetting() {
  TirvaneEngineAPI::iTirvaneEngine* engine = RunningApp()->GetEngine();
  if (!engine) return;
  if (!m_pSettings) {
    SoundLibraryAccess library;
    library.addFolder = [](const std::string& folder) { RunningApp()->AddSoundFolder(folder); };
    library.clear = [] { RunningApp()->ClearSoundLibrary(); };
    library.chooseFolder = [](wxWindow* owner, const std::string& title) {
      // Opened on a folder (not on the recent files) so that a typed path
      // is taken.
      wxDirDialog chooser(owner, wxString::FromUTF8(title), wxGetHomeDir(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
      return chooser.ShowModal() == wxID_OK ? chooser.GetPath().ToStdString(wxConvUTF8) : std::string();
    };
    m_pSettings = new CSettingPropertySheet(this, *engine, std::move(library));
  } else {
    m_pSettings->SoundPage()->Reload();
    m_pSettings->PluginPage()->Reload();
  }
  m_pSettings->Show();
  m_pSettings->Raise();
}

void CMainFrame::OnFovSlider() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!scene || !m_pFovSlider) return;
  scene->GetRenderingParam().FieldOfView = static_cast<float>(m_pFovSlider->GetValue() * 0.01 * 180.0);
  // The field of view is kept with the scene.
  scene->Notify(SceneChange::kRenderingParam);
}

void CMainFrame::UpdateFovSlider() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!scene || !scene->HasRoot() || !homeCategory || !m_pFovSlider) return;
  m_pFovSlider->SetRange(5, 80);
  m_pFovSlider->SetValue(static_cast<int>(scene->GetRenderingParam().FieldOfView / 180.0f * 100.0f));
  m_pFovSlider->Refresh();
}

// ---- image export and package --------------------------------------------------------------

void CMainFrame::OnRender() { StartImageTool(false); }

void CMainFrame::OnBulkRender() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!scene) return;
  CSceneTabManager* pages = scene->GetSceneTabManager();
  if (!pages || pages->Scenes().empty()) {
    MessageBoxA(GetEngineWindow(), AppString(kStrAddPagesFirst).c_str(), "", MB_OK);
    return;
  }
  StartImageTool(true);
}

void CMainFrame::StartImageTool(bool perPage) {
  TirvaneEngineAPI::ISceneViewer* viewer = RunningApp()->GetViewer();
  if (!viewer || !viewer->GetOperaEngine()) return;
  const std::optional<ImageExportChoice> choice = m_Dialogs.chooseImageSize();
  if (!choice) return;
  // Tools take no input while walking (the operation engine puts its
  // default state in their place): the view goes to the orbiting camera,
  // which keeps the eye where it is, so the framed view stays the same.
  TirvaneEngineAPI::ICameraControl* camera = viewer->GetCameraControl();
  if (camera && camera->IsWalkMode()) viewer->SwitchCamera(TirvaneEngineAPI::kViewerCameraTrackBall);
  TirvaneEngineAPI::OperaState* tool =
      perPage ? new COperaStateExportImageBatch(choice->width, choice->height, choice->antiAlias, choice->channel,
                                                *viewer, m_Dialogs.imageTools)
              : new COperaStateExportImage(choice->width, choice->height, choice->antiAlias, choice->channel, *viewer,
                                           m_Dialogs.imageTools);
  viewer->GetOperaEngine()->SetState(tool);
}

void CMainFrame::OnGenExe() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!SceneHasContent(scene)) return;
  GenExeSteps steps;
  steps.sceneFileName = scene->GetFileName();
  steps.programFolder = GetModulePath();
  steps.tempFolder = GetTempFolder();
  steps.choosePath = [this](const std::string& initialName) {
    return m_Dialogs.chooseSavePath(initialName, AppString(kStrExecutableFilter));
  };
  steps.saveScene = [scene](const std::string& path) { return scene->SaveFile(path, RunningApp()->GetViewer()); };
  steps.notice = [this](const std::string& text) { ShowNotice(text); };
  steps.ask = [this](const std::string& text) {
    return MessageBoxA(GetEngineWindow(), text.c_str(), NoticeCaption().c_str(), MB_YESNO | MB_DEFBUTTON2) == IDYES;
  };
  steps.run = [](const std::string& package) {
    // The package is a program: it runs on its own, not waited for.
    std::string program = package;
    char* argv[] = {program.data(), nullptr};
    if (wxExecute(argv, wxEXEC_ASYNC) <= 0) {
      std::fprintf(stderr, "tirvane: the package %s could not be started\n", package.c_str());
    }
  };
  steps.progress = [](int written, int total) {
    if (auto* bar = CStatusBarMan::getSingletonPtr(); bar && total > 0) {
      bar->SetProgressPos(static_cast<float>(written) / static_cast<float>(total));
    }
  };
  RunGenExe(steps);
  // The gauge empties when the package is written.
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->SetProgressPos(0.0f);
}

// ---- scene notifications -------------------------------------------------------------------

void CMainFrame::ResetScenePanels() {
  if (!WindowAlive()) return;
  // The new scene's full reset came while it loaded, before the frame
  // observed it: the categories bind to it here, so that none keeps
  // pointing into the scene that is gone.
  for (auto& controller : m_Router.Controllers()) controller->Refresh();
  UpdateFovSlider();
  if (!m_pFunctionView) return;
  m_pFunctionView->NotifyBakeTab(SceneChange::kAll);
  m_pFunctionView->NotifyObjectTabs(SceneChange::kAll);
  if (m_pMaterialPane) m_pMaterialPane->OnChange(SceneChange::kAll);
  if (m_pAnimationPane) m_pAnimationPane->OnChange(SceneChange::kAll);
}

void CMainFrame::OnChange(DWORD flags) {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (flags == SceneChange::kAll && scene && scene->HasRoot()) {
    BuildRibbonCategories();
    if (m_pRibbon) m_pRibbon->Enable();
  }
  if (flags & SceneChange::kRenderingParam) {
    UpdateFovSlider();
    for (auto& controller : m_Router.Controllers()) controller->Refresh();
  }
  if (flags != SceneChange::kAll && (flags & SceneChange::kSelection)) ShowSelectionTips();
  if (m_pFunctionView) {
    m_pFunctionView->NotifyBakeTab(flags);
    m_pFunctionView->NotifyObjectTabs(flags);
  }
  if (m_pMaterialPane && WindowAlive()) m_pMaterialPane->OnChange(flags);
  if (m_pAnimationPane && WindowAlive()) m_pAnimationPane->OnChange(flags);
  if ((flags & SceneChange::kPages) && flags != SceneChange::kAll && m_pCaptionBar) m_pCaptionBar->RebuildTabs();
}

void CMainFrame::ShowSelectionTips() {
  auto* bar = CStatusBarMan::getSingletonPtr();
  TirvaneEngineAPI::ISceneViewer* viewer = RunningApp() ? RunningApp()->GetViewer() : nullptr;
  TirvaneEngineAPI::IOperaEngine* opera = viewer ? viewer->GetOperaEngine() : nullptr;
  if (!bar || !opera) return;
  // With the material editor open, five or more instances bring the tip of
  // selecting by material; the editor is not part of this frame yet, so
  // one selected node brings the editing tips.
  if (!opera->GetSelectedNode()) return;
  bar->ClearTips();
  for (unsigned tip : SelectionTips()) bar->AddTip(GetTip(tip));
  bar->ShowRandomTip();
}

const std::vector<unsigned>& CMainFrame::SelectionTips() {
  static const std::vector<unsigned> tips = {110, 111, 116, 112, 115};
  return tips;
}
