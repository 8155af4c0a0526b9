#include "app/frame/PageCaptionBar.h"

#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/core/NameLabels.h"
#include "app/core/StatusBarMan.h"
#include "app/core/TirSoftDoc.h"
#include "app/frame/CommandIds.h"
#include "platform/MessageBox.h"
#include "tips/Tips.h"

// Sections: the tab windows; the strip (tabs, drawing, mouse); pages;
// renaming; the bar (switching, adding, rebuilding).

namespace {

constexpr unsigned kStrPageFilter = 453;
constexpr unsigned kStrPageFileName = 454;
constexpr unsigned kStrCouldNotOpen = 5024;  // "%s\ncould not be opened: %s."
constexpr int kTabPadding = 12;  // on each side of a label
constexpr int kTabGap = 2;

TirvaneEngineAPI::IScene* CurrentScene() {
  IAppAccess* app = RunningApp();
  return app ? app->GetScene() : nullptr;
}

TirvaneEngineAPI::ISceneViewer* CurrentViewer() {
  IAppAccess* app = RunningApp();
  return app ? app->GetViewer() : nullptr;
}

CSceneTabManager* CurrentPages() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  return scene ? scene->GetSceneTabManager() : nullptr;
}

// The pages are kept in the scene file: an edit of them is a change the
// document must ask about before it drops the scene.
void MarkDocumentModified() {
  IAppAccess* app = RunningApp();
  if (CTirSoftDoc* doc = app ? app->GetDocument() : nullptr) doc->SetModifiedFlag(true);
}

// "<path>\ncould not be opened: <why>."
std::string CouldNotOpen(const std::string& path, const char* why) {
  std::string text = AppString(kStrCouldNotOpen);
  const size_t first = text.find("%s");
  if (first == std::string::npos) return path + ": " + why;
  text.replace(first, 2, path);
  const size_t second = text.find("%s", first + path.size());
  if (second != std::string::npos) text.replace(second, 2, why);
  return text;
}

// The toolkit's file dialog for page files; the filter text is
// "name|patterns||".
std::optional<std::string> AskPagePath(wxWindow* owner, bool save) {
  wxString filter = wxString::FromUTF8(AppString(kStrPageFilter));
  while (filter.EndsWith("|")) filter.RemoveLast();
  const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  wxFileDialog dialog(owner, wxFileSelectorPromptStr, wxEmptyString,
                      wxString::FromUTF8(AppString(kStrPageFileName)) + ".pag", filter, style);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  std::string path = dialog.GetPath().ToStdString(wxConvUTF8);
  // The default extension, as the dialog of the desktop adds it.
  if (save && path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".pag";
  return path;
}

}  // namespace

// ---- the tab windows -------------------------------------------------------------------

CDlgNoUse::CDlgNoUse(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(9, 9)) { Hide(); }

// ---- the strip ----------------------------------------------------------------------------

CSceneTabCtrl::CSceneTabCtrl(CMyCaptionBar* bar, wxWindow* parent)
    : wxPanel(parent, 1293, wxDefaultPosition, wxSize(-1, kTabHeight + 4)), m_pBar(bar) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetMinSize(wxSize(-1, kTabHeight + 4));
  wxPanel::Bind(wxEVT_PAINT, &CSceneTabCtrl::OnPaint, this);
  wxPanel::Bind(wxEVT_LEFT_DOWN, &CSceneTabCtrl::OnLeftDown, this);
  wxPanel::Bind(wxEVT_LEFT_DCLICK, &CSceneTabCtrl::OnLeftDoubleClick, this);
  wxPanel::Bind(wxEVT_RIGHT_UP, &CSceneTabCtrl::OnRightUp, this);
  wxPanel::Bind(wxEVT_MOUSEWHEEL, &CSceneTabCtrl::OnMouseWheel, this);
  // A wider or narrower window shows more or fewer tabs.
  wxPanel::Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    LayoutTabs();
    EnsureTabVisible(m_nActive);
    event.Skip();
  });
}

CSceneTabCtrl::~CSceneTabCtrl() = default;

bool CSceneTabCtrl::SetActiveTab(int index) {
  if (index < 0 || index >= GetTabsNum()) return false;
  m_nActive = index;
  EnsureTabVisible(index);
  Refresh();
  if (m_pBar) m_pBar->OnActiveTabChanged();
  return true;
}

void CSceneTabCtrl::AddTab(CDlgNoUse* window, const std::string& label) {
  m_Tabs.push_back({window, label});
  if (m_nActive < 0) m_nActive = 0;
  LayoutTabs();
}

void CSceneTabCtrl::RemoveTab(int index) {
  if (index < 0 || index >= GetTabsNum()) return;
  if (m_pEdit) EndLabelEdit(false);
  m_Tabs.erase(m_Tabs.begin() + index);
  if (m_nActive >= GetTabsNum()) m_nActive = GetTabsNum() - 1;
  LayoutTabs();
}

void CSceneTabCtrl::RemoveAllTabs() {
  if (m_pEdit) EndLabelEdit(false);
  // The windows go with their tabs, and their map entries with them: a
  // later window made at a freed address must not find an old page.
  for (const Tab& tab : m_Tabs) {
    m_Pages.erase(tab.window);
    tab.window->Destroy();
  }
  m_Tabs.clear();
  m_nActive = -1;
  m_nFirst = 0;
  LayoutTabs();
}

CDlgNoUse* CSceneTabCtrl::GetTabWnd(int index) const {
  return index >= 0 && index < GetTabsNum() ? m_Tabs[static_cast<size_t>(index)].window : nullptr;
}

std::string CSceneTabCtrl::GetTabLabel(int index) const {
  return index >= 0 && index < GetTabsNum() ? m_Tabs[static_cast<size_t>(index)].label : std::string();
}

void CSceneTabCtrl::SetTabLabel(int index, const std::string& label) {
  if (index < 0 || index >= GetTabsNum()) return;
  m_Tabs[static_cast<size_t>(index)].label = label;
  LayoutTabs();
}

wxRect CSceneTabCtrl::GetTabRect(int index) const {
  return index >= 0 && index < static_cast<int>(m_Rects.size()) ? m_Rects[static_cast<size_t>(index)] : wxRect();
}

int CSceneTabCtrl::TabFromPoint(const wxPoint& point) const {
  for (size_t i = 0; i < m_Rects.size(); ++i) {
    if (m_Rects[i].Contains(point)) return static_cast<int>(i);
  }
  return -1;
}

int CSceneTabCtrl::TabWidth(int index) const {
  return GetTextExtent(NameAsLabel(m_Tabs[static_cast<size_t>(index)].label)).x + 2 * kTabPadding;
}

int CSceneTabCtrl::PlaceTabsFromFirst(int limit) {
  m_Rects.assign(m_Tabs.size(), wxRect());
  int x = 2;
  for (int i = m_nFirst; i < GetTabsNum(); ++i) {
    const int width = TabWidth(i);
    // The first tab shown is cut to the strip when it alone is wider; any
    // other shows only whole.
    if (x + width > limit && i > m_nFirst) break;
    m_Rects[static_cast<size_t>(i)] = wxRect(x, 2, std::max(1, std::min(width, limit - x)), kTabHeight);
    x += width + kTabGap;
  }
  return x;
}

void CSceneTabCtrl::LayoutTabs() {
  const int width = GetClientSize().x;
  int total = 2;
  for (int i = 0; i < GetTabsNum(); ++i) total += TabWidth(i) + kTabGap;
  // Before the strip has a size nothing is cut.
  m_bArrows = width > 0 && total - kTabGap > width;
  const int limit = m_bArrows ? std::max(kArrowWidth, width - 2 * kArrowWidth - 4) : std::numeric_limits<int>::max();
  if (!m_bArrows) m_nFirst = 0;
  m_nFirst = std::clamp(m_nFirst, 0, std::max(0, GetTabsNum() - 1));
  // No room left empty at the right while tabs are out of view on the left.
  while (m_nFirst > 0) {
    int rest = 2;
    for (int i = m_nFirst - 1; i < GetTabsNum(); ++i) rest += TabWidth(i) + kTabGap;
    if (rest - kTabGap > limit) break;
    --m_nFirst;
  }
  PlaceTabsFromFirst(limit);
  if (m_bArrows) {
    m_LeftArrow = wxRect(width - 2 * kArrowWidth - 2, 2, kArrowWidth, kTabHeight);
    m_RightArrow = wxRect(width - kArrowWidth - 1, 2, kArrowWidth, kTabHeight);
  } else {
    m_LeftArrow = m_RightArrow = wxRect();
  }
  Refresh();
}

// ---- scrolling -----------------------------------------------------------------------------

wxRect CSceneTabCtrl::GetScrollArrowRect(bool right) const { return right ? m_RightArrow : m_LeftArrow; }

bool CSceneTabCtrl::CanScroll(bool right) const {
  if (!m_bArrows || m_Tabs.empty()) return false;
  if (!right) return m_nFirst > 0;
  return m_nFirst < GetTabsNum() - 1 && m_Rects.back().IsEmpty();
}

bool CSceneTabCtrl::ScrollTabs(int steps) {
  if (steps == 0 || !CanScroll(steps > 0)) return false;
  if (m_pEdit) EndLabelEdit(true);
  const int first = m_nFirst;
  for (int i = 0; i < std::abs(steps) && CanScroll(steps > 0); ++i) {
    m_nFirst += steps > 0 ? 1 : -1;
    LayoutTabs();
  }
  return m_nFirst != first;
}

void CSceneTabCtrl::EnsureTabVisible(int index) {
  if (index < 0 || index >= GetTabsNum()) return;
  if (index < m_nFirst) {
    m_nFirst = index;
    LayoutTabs();
  }
  while (m_nFirst < index && GetTabRect(index).IsEmpty()) {
    ++m_nFirst;
    LayoutTabs();
  }
}

void CSceneTabCtrl::OnMouseWheel(wxMouseEvent& event) {
  // Away from the user (up) shows the tabs on the left.
  if (event.GetWheelRotation() != 0) ScrollTabs(event.GetWheelRotation() > 0 ? -1 : 1);
}

void CSceneTabCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  dc.SetBackground(wxBrush(face));
  dc.Clear();
  dc.SetFont(GetFont());
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  for (size_t i = 0; i < m_Tabs.size() && i < m_Rects.size(); ++i) {
    if (m_Rects[i].IsEmpty()) continue;
    const bool active = static_cast<int>(i) == m_nActive;
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(wxBrush(active ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW) : face.ChangeLightness(90)));
    dc.DrawRectangle(m_Rects[i]);
    dc.SetTextForeground(text);
    wxDCClipper clip(dc, m_Rects[i]);
    // A label cut to its tab shows its start.
    const wxString label = NameAsLabel(m_Tabs[i].label);
    const bool cut = dc.GetTextExtent(label).x > m_Rects[i].width - 2 * kTabPadding;
    const wxRect& tab = m_Rects[i];
    dc.DrawLabel(label, cut ? tab.Deflate(kTabPadding, 0) : tab,
                 cut ? wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL : wxALIGN_CENTER);
  }
  if (!m_bArrows) return;
  // The arrows: a triangle on a button, grey when there is nothing on its
  // side.
  for (const bool right : {false, true}) {
    const wxRect button = GetScrollArrowRect(right);
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(wxBrush(face.ChangeLightness(105)));
    dc.DrawRectangle(button);
    const wxColour mark = CanScroll(right) ? text : shadow;
    dc.SetPen(wxPen(mark));
    dc.SetBrush(wxBrush(mark));
    const wxPoint c = button.GetPosition() + wxPoint(button.width / 2, button.height / 2);
    const int d = right ? 1 : -1;
    const wxPoint triangle[] = {{c.x + 3 * d, c.y}, {c.x - 2 * d, c.y - 5}, {c.x - 2 * d, c.y + 5}};
    dc.DrawPolygon(3, triangle);
  }
}

void CSceneTabCtrl::OnLeftDown(wxMouseEvent& event) {
  // A click beside the rename box takes its text, as the box's losing the
  // focus does.
  if (m_pEdit) EndLabelEdit(true);
  if (m_bArrows && (m_LeftArrow.Contains(event.GetPosition()) || m_RightArrow.Contains(event.GetPosition()))) {
    ScrollTabs(m_RightArrow.Contains(event.GetPosition()) ? 1 : -1);
    return;
  }
  const int tab = TabFromPoint(event.GetPosition());
  if (tab >= 0) SetActiveTab(tab);
  event.Skip();
}

void CSceneTabCtrl::OnLeftDoubleClick(wxMouseEvent& event) {
  // Quick clicks on an arrow come as a double-click: each moves a tab.
  if (m_bArrows && (m_LeftArrow.Contains(event.GetPosition()) || m_RightArrow.Contains(event.GetPosition()))) {
    ScrollTabs(m_RightArrow.Contains(event.GetPosition()) ? 1 : -1);
    return;
  }
  // Only the active tab is renamed.
  const int tab = TabFromPoint(event.GetPosition());
  if (tab >= 0 && tab == m_nActive && !m_pEdit) StartLabelEdit(tab);
  event.Skip();
}

void CSceneTabCtrl::OnRightUp(wxMouseEvent& event) {
  ShowContextMenu();
  event.Skip();
}

void CSceneTabCtrl::ShowContextMenu() {
  if (m_MenuHandler) {
    m_MenuHandler();
    return;
  }
  wxMenu menu;
  const struct {
    UINT command;
    const char* text;
  } items[] = {{Cmd::kAddPage, "Add Page"},
               {Cmd::kDeletePage, "Delete Page"},
               {Cmd::kUpdatePage, "Update Page"},
               {Cmd::kExportPage, "Export Page"},
               {Cmd::kImportPage, "Import Page"}};
  for (const auto& item : items) menu.Append(WxIdOfCommand(item.command), item.text);
  // The chosen command climbs to the main window, whose command road runs
  // it.
  PopupMenu(&menu);
}

// ---- pages ----------------------------------------------------------------------------------

CSceneParam* CSceneTabCtrl::PageOf(CDlgNoUse* window) const {
  const auto it = m_Pages.find(window);
  return it != m_Pages.end() ? it->second.get() : nullptr;
}

void CSceneTabCtrl::BindPage(CDlgNoUse* window, CSceneParam* page) {
  // An existing entry is kept.
  m_Pages.emplace(window, ref_pointer<CSceneParam>(page));
}

unsigned CSceneTabCtrl::PageIndexOf(CDlgNoUse* window) const {
  CSceneParam* page = PageOf(window);
  CSceneTabManager* pages = CurrentPages();
  if (!page || !pages) return 0;
  for (size_t i = 0; i < pages->Scenes().size(); ++i) {
    if (pages->Scenes()[i].get() == page) return static_cast<unsigned>(i);
  }
  return 0;
}

void CSceneTabCtrl::DeletePage() {
  CDlgNoUse* window = GetTabWnd(m_nActive);
  if (!window || m_Pages.find(window) == m_Pages.end()) return;
  const unsigned index = PageIndexOf(window);
  RemoveTab(m_nActive);
  window->Destroy();
  m_Pages.erase(window);
  if (CSceneTabManager* pages = CurrentPages()) pages->DeleteScene(index);
  MarkDocumentModified();
}

void CSceneTabCtrl::UpdatePage() {
  CSceneParam* page = PageOf(GetTabWnd(m_nActive));
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!page || !scene) return;
  RenderingParam current = scene->GetRenderingParam();
  page->m_Param.SetPageParam(current);
  MarkDocumentModified();
}

void CSceneTabCtrl::ExportPage() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!scene || !PageOf(GetTabWnd(m_nActive))) return;
  const std::optional<std::string> path = ChoosePagePath(true);
  if (!path) return;
  // The page is written beside the file and renamed over it: a failed write
  // leaves the earlier file, and the user is told which file and why.
  scene->ExportPage(&scene->GetRenderingParam(), *path);
  const std::string why = scene->GetSaveFailure();
  if (!why.empty()) TellWriteFailure(*path, why);
}

void CSceneTabCtrl::ImportPage() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!scene) return;
  // The scene adds the page and reports the change, which rebuilds the tabs.
  const std::optional<std::string> path = ChoosePagePath(false);
  if (!path) return;
  // A page file that starts right but is damaged inside leaves the reader
  // by its exception: the user is told which file and why, and no page is
  // added.
  try {
    scene->ImportPage(*path);
  } catch (const char*) {
    MessageBoxA(nullptr, CouldNotOpen(*path, "the page file is damaged").c_str(), NoticeCaption().c_str(),
                MB_OK | MB_ICONWARNING);
  }
}

std::optional<std::string> CSceneTabCtrl::ChoosePagePath(bool save) {
  return m_ChoosePath ? m_ChoosePath(save) : AskPagePath(wxGetTopLevelParent(this), save);
}

// ---- renaming -------------------------------------------------------------------------------

bool CSceneTabCtrl::StartLabelEdit(int index) {
  if (m_pEdit) return false;
  const wxRect tab = GetTabRect(index);
  if (tab.IsEmpty()) return false;
  // Half the tab's height in from each side, a pixel from the top and the
  // bottom.
  const int inset = tab.height / 2;
  wxRect box(tab.x + inset - 3, tab.y + 1 + 1, tab.width - 2 * inset, tab.height - 2);
  if (box.width < 24) box.width = 24;
  m_pEdit = new wxTextCtrl(this, 1, NameAsLabel(GetTabLabel(index)), box.GetPosition(), box.GetSize(),
                           wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
  m_nEdited = index;
  m_pEdit->SelectAll();
  m_pEdit->SetFocus();
  m_pEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CallAfter([this] { EndLabelEdit(true); }); });
  // The focus going elsewhere (a click into the view, another window)
  // takes the text, as Enter does.
  m_pEdit->Bind(wxEVT_KILL_FOCUS, [this, edit = m_pEdit](wxFocusEvent& event) {
    event.Skip();
    CallAfter([this, edit] {
      if (m_pEdit == edit) EndLabelEdit(true);
    });
  });
  m_pEdit->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      CallAfter([this] { EndLabelEdit(false); });
      return;
    }
    event.Skip();
  });
  return true;
}

void CSceneTabCtrl::EndLabelEdit(bool take) {
  if (!m_pEdit) return;
  wxTextCtrl* edit = m_pEdit;
  m_pEdit = nullptr;
  const wxString value = edit->GetValue();
  edit->Destroy();
  if (!take || m_nEdited < 0 || m_nEdited >= GetTabsNum()) return;
  // An unchanged text keeps the name's own bytes.
  if (value == NameAsLabel(GetTabLabel(m_nEdited))) return;
  const std::string text = value.ToStdString(wxConvUTF8);
  SetTabLabel(m_nEdited, text);
  // A longer name may push the tab out of the strip: it stays in view.
  EnsureTabVisible(m_nEdited);
  // The name goes to the page at the active tab's position in the list.
  CSceneTabManager* pages = CurrentPages();
  const int active = m_nActive;
  if (pages && active >= 0 && static_cast<size_t>(active) < pages->Scenes().size()) {
    std::string& name = pages->Scenes()[static_cast<size_t>(active)]->m_Name;
    if (name != GetTabLabel(active)) {
      name = GetTabLabel(active);
      MarkDocumentModified();
    }
  }
}

// ---- the bar --------------------------------------------------------------------------------

CMyCaptionBar::CMyCaptionBar(wxWindow* parent) : wxPanel(parent, wxID_ANY), m_Timer(this, 0) {
  m_pTabs = new CSceneTabCtrl(this, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pTabs, 1, wxEXPAND);
  SetSizer(sizer);
  wxPanel::Bind(wxEVT_TIMER, [this](wxTimerEvent&) { StepPageSwitch(); }, 0);
}

CMyCaptionBar::~CMyCaptionBar() { m_Timer.Stop(); }

CDlgNoUse* CMyCaptionBar::NewTabWindow() { return new CDlgNoUse(this); }

void CMyCaptionBar::OnActiveTabChanged() {
  TirvaneEngineAPI::IScene* scene = CurrentScene();
  if (!scene || !scene->HasRoot() || m_nBusy) return;
  CSceneTabManager* pages = scene->GetSceneTabManager();
  if (!pages) return;
  m_Timer.Stop();
  pages->StopToggle();
  pages->SetRenderParam(scene->GetRenderingParam());
  // With a single page nothing moves.
  if (pages->Scenes().size() > 1) {
    pages->StartToggle();
    m_Timer.Start(static_cast<int>(pages->m_TimerStep > 0 ? pages->m_TimerStep : 1));
  }
}

void CMyCaptionBar::StepPageSwitch() {
  CSceneTabManager* pages = CurrentPages();
  TirvaneEngineAPI::ISceneViewer* viewer = CurrentViewer();
  if (!pages || !viewer) {
    m_Timer.Stop();
    return;
  }
  // A page deleted under a running switch ends it where it stands.
  const unsigned index = m_pTabs->PageIndexOf(m_pTabs->GetTabWnd(m_pTabs->GetActiveTab()));
  if (pages->UpdateSceneToggle(index, *viewer) != 0) m_Timer.Stop();
}

void CMyCaptionBar::AddPage() {
  CSceneTabManager* pages = CurrentPages();
  TirvaneEngineAPI::ISceneViewer* viewer = CurrentViewer();
  if (!pages || !viewer) return;
  const size_t before = pages->Scenes().size();
  char name[32];
  std::snprintf(name, sizeof name, "Scene %zu", before + 1);
  pages->AddScene(name, *viewer);
  if (pages->Scenes().size() != before + 1) return;
  CDlgNoUse* window = NewTabWindow();
  m_pTabs->AddTab(window, name);
  m_pTabs->BindPage(window, pages->Scenes()[before].get());
  m_pTabs->SetActiveTab(static_cast<int>(before));
  MarkDocumentModified();
  if (auto* bar = CStatusBarMan::getSingletonPtr()) {
    bar->ClearTips();
    for (unsigned id : {137u, 138u, 139u, 140u}) bar->AddTip(GetTip(id));
    bar->ShowRandomTip();
  }
}

void CMyCaptionBar::RemoveAllTabs() {
  m_nBusy = 1;
  m_pTabs->RemoveAllTabs();
  m_nBusy = 0;
}

void CMyCaptionBar::RebuildTabs() {
  RemoveAllTabs();
  CSceneTabManager* pages = CurrentPages();
  if (!pages) return;
  m_nBusy = 1;
  for (const ref_pointer<CSceneParam>& page : pages->Scenes()) {
    CDlgNoUse* window = NewTabWindow();
    m_pTabs->AddTab(window, page->m_Name);
    m_pTabs->BindPage(window, page.get());
  }
  m_nBusy = 0;
}
