// The main frame's ribbon: the application button with its menu and the
// quick-access buttons, built with the frame; the home category "Basic",
// built with the first scene that has content.

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "app/frame/MainFrame.h"
#include "app/core/AppAccess.h"
#include "app/core/FrameLog.h"
#include "app/core/TirSoftDoc.h"
#include "app/frame/CommandIds.h"
#include "app/frame/RibbonIcons.h"
#include "app/ribbon/ParameterCategories.h"
#include "tips/Tips.h"

namespace {

constexpr int kRibbonRoom = 240;

wxString Text(unsigned id) { return wxString::FromUTF8(AppString(id)); }

// The toolkit's bar places each page below the tabs at the tabs' height that
// its previous layout measured (a guess before the first one), and measures
// it only after its pages are laid out: this bar measures it first, so that
// one layout puts every page where it stays.
class CRibbonBar : public wxRibbonBar {
 public:
  using wxRibbonBar::wxRibbonBar;

  // The bar takes the size, its pages the room below its tabs (the tabs'
  // height depends on their font only: it is known before the first page).
  void SetRoom(int width, int height) {
    MeasureTabs();
    SetSize(width, height);
  }

  bool Realize() override {
    MeasureTabs();
    return wxRibbonBar::Realize();
  }

 private:
  void MeasureTabs() {
    wxClientDC dc(this);
    m_tab_height = m_art->GetTabCtrlHeight(dc, this, m_pages);
  }
};

enum class Kind { kButton, kMenuButton, kLabel, kSlider, kCheck };

// One element of a home panel. Tooltip: a text of the program's table, a tip
// of the tips library, or a literal.
struct Element {
  Kind kind;
  UINT command;
  unsigned label;
  int image = -1;
  int menu = 0;
  unsigned tooltip = 0;
  unsigned tipLibrary = 0;
  const char* literalTip = nullptr;
};

struct Panel {
  unsigned title;
  int icon;
  std::vector<Element> elements;
};

std::vector<Panel> HomePanels() {
  using K = Kind;
  return {
      {327, 3,
       {{K::kButton, Cmd::kCopy, 332, 2, 0, 332},
        {K::kButton, Cmd::kCut, 333, 1, 0, 333},
        {K::kButton, Cmd::kPaste, 334, 0, 0, 334},
        {K::kButton, Cmd::kDelete, 335, -1, 0, 335},
        {K::kButton, Cmd::kMove, 328, -1, 0, 328},
        {K::kButton, Cmd::kSelect, 331, 25, 0, 331}}},
      {342, 8,
       {{K::kMenuButton, Cmd::kCamera, 343, -1, 237},
        {K::kMenuButton, Cmd::kResetMenu, 344, -1, 276},
        {K::kLabel, 0, 345},
        {K::kMenuButton, Cmd::kProjection, 346, -1, 267},
        {K::kMenuButton, Cmd::kViewMenu, 347, -1, 266},
        {K::kSlider, Cmd::kFovSlider, 0}}},
      {348, 7,
       {{K::kMenuButton, Cmd::kAccuracyMenu, 349, -1, 221},
        {K::kMenuButton, Cmd::kModeMenu, 350, -1, 236},
        {K::kButton, Cmd::kBake, 351, 20, 0, 0, 127}}},
      {352, 6,
       {{K::kButton, Cmd::kMaterialPanel, 354, -1, 0, 354},
        {K::kButton, Cmd::kPresetWindows, 355},
        {K::kButton, Cmd::kPresetGlass, 356},
        {K::kButton, Cmd::kPresetMetal, 357},
        {K::kButton, Cmd::kPresetPlastic, 358},
        {K::kButton, Cmd::kPresetStone, 359},
        {K::kButton, Cmd::kPresetWater, 360},
        {K::kButton, Cmd::kPresetChina, 252},
        {K::kButton, Cmd::kPresetTimberFloor, 253}}},
      {361, 2,
       {{K::kButton, Cmd::kAddOmni, 362, 36, 0, 362},
        {K::kButton, Cmd::kAddSpot, 365, 37, 0, 365},
        {K::kButton, Cmd::kAddIes, 368, 37, 0, 366},
        {K::kButton, Cmd::kAddArea, 237, 37, 0, 239},
        {K::kButton, Cmd::kAddBoxProbe, 367, 39, 0, 367},
        {K::kButton, Cmd::kAddPlaneProbe, 369, 40, 0, 369},
        {K::kButton, Cmd::kAddCliper, 371, 14, 0, 371}}},
      {373, 0,
       {{K::kMenuButton, Cmd::kResetMenu, 374, -1, 269},
        {K::kMenuButton, Cmd::kResetMenu, 375, -1, 270},
        {K::kCheck, Cmd::kEditMode, 376}}},
      {377, 1,
       {{K::kButton, Cmd::kAnimation, 378, 24},
        {K::kButton, Cmd::kVideoExport, 5239, 24},
        {K::kButton, Cmd::kGenExe, 379, 22},
        {K::kButton, Cmd::kRender, 380, 27},
        {K::kButton, Cmd::kBulkRender, 381, 27, 0, 0, 137}}},
      {382, 1,
       {{K::kButton, Cmd::kHotSpot, 383, -1, 0, 0, 144},
        {K::kButton, Cmd::kPanoramaGenerate, 384, -1, 0, 0, 145},
        {K::kButton, Cmd::kPanoramaClear, 385},
        {K::kButton, Cmd::kPanoramaManage, 386}}},
      {301, 5,
       {{K::kButton, Cmd::kFullScreen, 388, 23, 0, 0, 0, "(CTRL+ENTER)"},
        {K::kButton, Cmd::kOptions, 389, 4},
        {K::kButton, Cmd::kOnline, 390, 21}}},
  };
}

// Items of a menu resource: command and text; command 0 is a separator, a
// popup lists its items after it and ends with kPopupEnd.
constexpr UINT kPopup = 1, kPopupEnd = 2;
struct MenuItem {
  UINT command;
  unsigned label;
};

std::vector<MenuItem> MenuItems(int menu) {
  switch (menu) {
    case 237:
      return {{Cmd::kBirdsEye, 5200}, {kPopup, 5201}, {Cmd::kPutViewPoint, 5202}, {Cmd::kMoveSpeed, 5203}, {kPopupEnd, 0}};
    case 276:
      return {{Cmd::kResetCamera, 5204}, {Cmd::kRenderParam, 5205}, {Cmd::kPanelStates, 5206}};
    case 267:
      return {{Cmd::kParallelProjection, 5207}, {Cmd::kPerspectiveProjection, 5208}};
    case 266:
      return {{Cmd::kViewStandard, 5209}, {Cmd::kViewTop, 5210},  {Cmd::kViewFront, 5211}, {Cmd::kViewLeft, 5212},
              {Cmd::kViewRight, 5213},    {Cmd::kViewBack, 5214}, {Cmd::kViewBottom, 5215}};
    case 221:
      return {{Cmd::kAccuracyLow, 5216}, {Cmd::kAccuracyMid, 5217}, {Cmd::kAccuracyHigh, 5218},
              {Cmd::kAccuracyHighest, 5219}};
    case 236:
      return {{Cmd::kModeExteriorBright, 5220}, {Cmd::kModeExteriorHeavy, 5221}, {Cmd::kModeInteriorSoft, 5222},
              {Cmd::kModeInteriorGI, 5223},     {Cmd::kModeExteriorGI, 5224}};
    case 269:
      return {{Cmd::kPagesPanel, 5225}, {Cmd::kFuncPanel, 5226}, {Cmd::kMaterialPanelItem, 5227}};
    case 270:
      return {{Cmd::kAlwaysUpdate, 5228},   {Cmd::kFastRespons, 5229},  {0, 0},
              {Cmd::kRenderWithBake, 5230}, {Cmd::kCompatibleMode, 5231}, {Cmd::kMarkAllObjs, 5232},
              {0, 0},                       {Cmd::kLockAllClipPlanes, 5233}, {Cmd::kAutoBackup, 5234},
              {0, 0},                       {Cmd::kDirectSelect, 5235}, {Cmd::kGrayNoEdit, 5236},
              {0, 0},                       {Cmd::kUpdateBoxProbe, 5237}, {Cmd::kSimpleEnv, 5238}};
    default:
      return {};
  }
}

// Menus whose items are choices or switches that their update pass ticks.
bool HasCheckItems(int menu) { return menu == 221 || menu == 236 || menu == 267 || menu == 269 || menu == 270; }

std::unique_ptr<wxMenu> BuildMenu(int menu, std::unordered_set<UINT>& checkable) {
  auto root = std::make_unique<wxMenu>();
  wxMenu* current = root.get();
  wxMenu* popup = nullptr;
  unsigned popupLabel = 0;
  const wxItemKind kind = HasCheckItems(menu) ? wxITEM_CHECK : wxITEM_NORMAL;
  for (const MenuItem& item : MenuItems(menu)) {
    if (item.command == 0) {
      current->AppendSeparator();
    } else if (item.command == kPopup) {
      popup = new wxMenu();
      popupLabel = item.label;
      current = popup;
    } else if (item.command == kPopupEnd) {
      root->AppendSubMenu(popup, Text(popupLabel));
      current = root.get();
    } else {
      current->Append(WxIdOfCommand(item.command), Text(item.label), wxEmptyString, kind);
      if (kind == wxITEM_CHECK) checkable.insert(item.command);
    }
  }
  return root;
}

wxString Tooltip(const Element& element) {
  if (element.literalTip) return element.literalTip;
  if (element.tipLibrary) return wxString::FromUTF8(GetTip(element.tipLibrary));
  return element.tooltip ? Text(element.tooltip) : wxString();
}

}  // namespace

void CMainFrame::BuildApplicationMenu() {
  m_pTopArea = new wxPanel(this);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The application button: no caption, key tip "f".
  auto* appButton = new wxBitmapButton(m_pTopArea, wxID_ANY, RibbonImage(kImageApplication, 32), wxDefaultPosition, wxSize(45, 45));
  appButton->SetToolTip("Tirvane 4");
  appButton->SetName("ApplicationButton");
  row->Add(appButton, 0, wxALL, 2);

  m_pAppMenu = std::make_unique<wxMenu>();
  const struct {
    UINT command;
    unsigned label;
  } mainButtons[] = {{Cmd::kNew, 437},    {Cmd::kOpen, 438},   {Cmd::kSave, 439},
                     {Cmd::kSaveAs, 440}, {Cmd::kImport, 441}, {Cmd::kImportAsComponent, 442},
                     {Cmd::kExport, 443}, {Cmd::kClose, 444}};
  for (const auto& button : mainButtons) m_pAppMenu->Append(WxIdOfCommand(button.command), Text(button.label));
  m_pAppMenu->AppendSeparator();
  m_pRecentMenu = new wxMenu();
  m_pAppMenu->AppendSubMenu(m_pRecentMenu, Text(445));
  m_pAppMenu->AppendSeparator();
  for (const auto& button : {std::pair{Cmd::kOnline, 446u}, std::pair{Cmd::kOptions, 447u}, std::pair{Cmd::kExit, 448u}})
    m_pAppMenu->Append(WxIdOfCommand(button.first), Text(button.second));
  appButton->Bind(wxEVT_BUTTON, [this, appButton](wxCommandEvent&) {
    RebuildRecentMenu();
    PopupMenu(m_pAppMenu.get(), appButton->GetPosition() + wxPoint(0, appButton->GetSize().y));
  });

  // The quick-access buttons: Import, Open, Save.
  const struct {
    UINT command;
    unsigned label;
    int image;
  } quickButtons[] = {{Cmd::kImport, 441u, kImageImport}, {Cmd::kOpen, 438u, kImageOpen}, {Cmd::kSave, 439u, kImageSave}};
  for (const auto& button : quickButtons) {
    const int id = WxIdOfCommand(button.command);
    auto* quick = new wxBitmapButton(m_pTopArea, id, RibbonImage(button.image, 16));
    quick->SetToolTip(Text(button.label));
    quick->Bind(wxEVT_BUTTON, [this, command = button.command](wxCommandEvent&) { OnCommand(command, 0); });
    row->Add(quick, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  }
  column->Add(row, 0, wxEXPAND);

  m_pRibbon = new CRibbonBar(m_pTopArea, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_ALWAYS_SHOW_TABS |
                                  wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS);
  m_pRibbon->Hide();  // no category before the first scene with content
  column->Add(m_pRibbon, 0, wxEXPAND);
  m_pTopArea->SetSizer(column);
  m_Aui.AddPane(m_pTopArea, wxAuiPaneInfo()
                                .Name("Ribbon")
                                .Top()
                                .Layer(10)
                                .CaptionVisible(false)
                                .PaneBorder(false)
                                .Floatable(false)
                                .Movable(false)
                                .Dockable(false)
                                .Gripper(false)
                                .CloseButton(false)
                                .BestSize(m_pTopArea->GetBestSize())
                                .MinSize(m_pTopArea->GetBestSize()));

  m_StatusBar = new CStatusBarMan();
  m_StatusBar->CreateCategory(this);
  m_Router.Controllers().push_back(m_StatusBar);
}

void CMainFrame::RebuildRecentMenu() {
  if (!m_pRecentMenu) return;
  while (m_pRecentMenu->GetMenuItemCount() > 0) m_pRecentMenu->Destroy(m_pRecentMenu->FindItemByPosition(0));
  CTirSoftDoc* doc = RunningApp() ? RunningApp()->GetDocument() : nullptr;
  const std::vector<std::string> entries = doc ? doc->RecentFiles() : std::vector<std::string>();
  for (size_t i = 0; i < entries.size(); ++i) {
    // The number is the item's key; "&" in a name is no mnemonic.
    wxString path = wxString::FromUTF8(entries[i]);
    path.Replace("&", "&&", true);
    m_pRecentMenu->Append(wxID_FILE1 + static_cast<int>(i), wxString::Format("&%zu ", i + 1) + path);
  }
  if (entries.empty()) m_pRecentMenu->Append(wxID_FILE1, Text(5025))->Enable(false);
}

wxMenu* CMainFrame::GetButtonMenu(int menu) const {
  const auto found = m_ButtonMenus.find(menu);
  return found == m_ButtonMenus.end() ? nullptr : found->second.get();
}

void CMainFrame::BuildRibbonCategories() {
  TirvaneEngineAPI::IScene* scene = RunningApp() ? RunningApp()->GetScene() : nullptr;
  if (homeCategory || !SceneHasContent(scene)) return;
  // A page lays out its panels in the room the bar has (collapsing those
  // that do not fit): the bar is shown with room to spare before it is
  // realised, and then takes the height its panels need. It takes that room
  // before it holds a page, which a change of its size would lay out again.
  m_pRibbon->Show();
  static_cast<CRibbonBar*>(m_pRibbon)->SetRoom(m_pTopArea->GetClientSize().x, kRibbonRoom);
  homeCategory = new wxRibbonPage(m_pRibbon, wxID_ANY, Text(324));
  // Undo and Redo (32818, 32819) have no element: this ribbon has no
  // customisable quick-access list that would show hidden ones.
  for (const Panel& panel : HomePanels()) {
    // A panel with a slider among its buttons stays open: collapsed into
    // one button it would hide the slider behind a menu.
    const bool keepOpen = std::any_of(panel.elements.begin(), panel.elements.end(),
                                      [](const Element& element) { return element.kind == Kind::kSlider; });
    auto* ribbonPanel = new wxRibbonPanel(homeCategory, wxID_ANY, Text(panel.title), RibbonImage(kPanelImages + panel.icon, 32),
                                          wxDefaultPosition, wxDefaultSize,
                                          wxRIBBON_PANEL_DEFAULT_STYLE | (keepOpen ? wxRIBBON_PANEL_NO_AUTO_MINIMISE : 0));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxRibbonButtonBar* bar = nullptr;
    std::unordered_map<wxRibbonButtonBarButtonBase*, int> barMenus;
    auto closeBar = [&] {
      if (!bar) return;
      bar->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED,
                [this, menus = barMenus](wxRibbonButtonBarEvent& event) {
                  const auto found = menus.find(event.GetButton());
                  if (found != menus.end()) event.PopupMenu(GetButtonMenu(found->second));
                });
      // The panel's sizer reads the bar's size: realised now, not cached
      // from before its buttons were there.
      bar->Realize();
      bar->InvalidateBestSize();
      sizer->Add(bar, 0, wxALIGN_CENTER_VERTICAL);
      bar = nullptr;
      barMenus.clear();
    };
    for (const Element& element : panel.elements) {
      const int id = WxIdOfCommand(element.command);
      switch (element.kind) {
        case Kind::kButton:
        case Kind::kMenuButton: {
          if (!bar) bar = new wxRibbonButtonBar(ribbonPanel);
          const wxBitmap image = RibbonImage(element.image, 16);
          if (element.kind == Kind::kButton) {
            bar->AddButton(id, Text(element.label), image, Tooltip(element));
          } else {
            if (!m_ButtonMenus.count(element.menu)) m_ButtonMenus[element.menu] = BuildMenu(element.menu, m_Checkable);
            barMenus[bar->AddDropdownButton(id, Text(element.label), image, Tooltip(element))] = element.menu;
          }
          break;
        }
        case Kind::kLabel:
          closeBar();
          sizer->Add(new wxStaticText(ribbonPanel, wxID_ANY, Text(element.label)), 0,
                     wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
          break;
        case Kind::kSlider:
          closeBar();
          m_pFovSlider = new wxSlider(ribbonPanel, id, 20, 5, 80, wxDefaultPosition, wxSize(70, -1));
          m_pFovSlider->SetToolTip("fov");
          sizer->Add(m_pFovSlider, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
          break;
        case Kind::kCheck:
          closeBar();
          auto* editMode = new wxCheckBox(ribbonPanel, id, Text(element.label));
          sizer->Add(editMode, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
          break;
      }
    }
    closeBar();
    ribbonPanel->SetSizer(sizer);
  }
  // The parameter categories follow, each served by its controller, which
  // joins the command road. Their pages show only when the user picks their
  // tab: their widgets are made after the scene's first frame
  // (FinishCategories), which need not wait for them.
  CategoryHost host = ProgramCategoryHost([this](UINT command) { return OnCommand(command, 0) != 0; }, WxIdOfCommand);
  host.deferWidgets = true;
  host.reservedShapes = std::make_shared<std::set<std::pair<RibbonElementKind, bool>>>();
  for (const ref_pointer<CRibbonCategoryCtrl>& controller : BuildParameterCategories(m_pRibbon, host)) {
    for (UINT id : controller->CheckableIds()) m_Checkable.insert(id);
    m_Router.Controllers().push_back(controller);
    m_PendingCategories.push_back(controller);
  }
  // A tab picked before then shows its page whole.
  m_pRibbon->Bind(wxEVT_RIBBONBAR_PAGE_CHANGING, [this](wxRibbonBarEvent& event) {
    FinishCategories();
    event.Skip();
  });
  frame_log::Step("the ribbon's pages made");
  m_pRibbon->Realize();
  frame_log::Step("the ribbon's pages laid out");
  ShowAllCategories();
  UpdateFovSlider();
}

void CMainFrame::FinishCategories() {
  if (m_PendingCategories.empty()) return;
  // The pages already have the size the bar gives them: each lays out its
  // new widgets in it, and the bar, the view and the other panes keep
  // their sizes.
  const std::vector<ref_pointer<CRibbonCategoryCtrl>> pending = std::move(m_PendingCategories);
  m_PendingCategories.clear();
  for (const ref_pointer<CRibbonCategoryCtrl>& category : pending) {
    if (!category->WidgetsPending()) continue;
    category->BuildWidgets();
    category->Page()->Realize();
  }
}

void CMainFrame::ShowAllCategories() {
  if (!m_pRibbon) return;
  // The bar lays its pages out again only when one of them was hidden.
  bool shown = false;
  for (size_t i = 1; i < m_pRibbon->GetPageCount(); ++i) {
    if (m_pRibbon->IsPageShown(i)) continue;
    m_pRibbon->ShowPage(i, true);
    shown = true;
  }
  if (shown) m_pRibbon->Realize();
  for (size_t i = 0; i < m_pRibbon->GetPageCount(); ++i) m_pRibbon->GetPage(i)->InvalidateBestSize();
  m_pRibbon->InvalidateBestSize();
  m_pRibbon->SetMinSize(wxSize(-1, m_pRibbon->GetBestSize().y));
  m_pTopArea->InvalidateBestSize();
  const wxSize size = m_pTopArea->GetSizer()->GetMinSize();
  m_Aui.GetPane("Ribbon").BestSize(size).MinSize(size);
  // While the panes are shown again, their layout places the ribbon too.
  if (m_bRestoringPanels) return;
  m_Aui.Update();
  m_pTopArea->Layout();
}
