#include "viewer/VantorFrame.h"

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "app/core/NameLabels.h"
#include "app/core/TirSoftView.h"
#include "platform/MessageBox.h"
#include "viewer/VantorCommands.h"

namespace vantor {

namespace {

constexpr const char* kAboutText = "Vantor 4.2\nThe stand-alone scene viewer of Tirvane.";
constexpr const char* kAboutCaption = "About Vantor";

void Append(wxMenu* menu, int command, const char* text, wxItemKind kind = wxITEM_NORMAL) {
  menu->Append(WxMenuId(command), wxString::FromUTF8(text), wxEmptyString, kind);
}

}  // namespace

CViewerFrame::CViewerFrame()
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(1024, 720)), m_PageTimer(this) {
  m_pView = new CTirSoftView(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pView, 1, wxEXPAND);
  SetSizer(sizer);
  BuildMenus();
  Bind(wxEVT_MENU, &CViewerFrame::OnMenu, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_pProgram) m_pProgram->OnPageTimer();
  });
}

CViewerFrame::~CViewerFrame() {
  m_PageTimer.Stop();
  delete m_pPagePopup;
}

void CViewerFrame::BuildMenus() {
  auto* file = new wxMenu();
  Append(file, kCmdOpenScene, "Open Scene");
  Append(file, kCmdExit, "Exit");

  auto* camera = new wxMenu();
  auto* firstPerson = new wxMenu();
  Append(firstPerson, kCmdPutEye, "Put Eye");
  camera->AppendSubMenu(firstPerson, "First Person");
  Append(camera, kCmdBirdsEye, "Bird's Eye", wxITEM_CHECK);
  auto* projections = new wxMenu();
  Append(projections, kCmdParallel, "Parallel", wxITEM_CHECK);
  Append(projections, kCmdPerspective, "Perspective", wxITEM_CHECK);
  camera->AppendSubMenu(projections, "Projects");
  auto* views = new wxMenu();
  for (const StandardView& view : kStandardViews) Append(views, view.command, view.text);
  camera->AppendSubMenu(views, "Views");
  Append(camera, kCmdResetView, "Reset");

  auto* functions = new wxMenu();
  Append(functions, kCmdFullScreen, "FullScreen(CTRL+ENTER)");
  auto* modes = new wxMenu();
  for (const DisplayMode& mode : kDisplayModes) Append(modes, mode.command, mode.text, wxITEM_CHECK);
  functions->AppendSubMenu(modes, "Reslution Setting");
  Append(functions, kCmdEditMode, "Edit Mode", wxITEM_CHECK);

  m_pAnimationMenu = new wxMenu();
  Append(m_pAnimationMenu, kCmdStopAnimation, "Stop");
  Append(m_pAnimationMenu, kCmdRestartTracks, "Restart Track Animation");
  Append(m_pAnimationMenu, kCmdSpeed1, "Speed 1X");
  Append(m_pAnimationMenu, kCmdSpeed2, "Speed 2X");
  Append(m_pAnimationMenu, kCmdSpeed5, "Speed 5X");
  Append(m_pAnimationMenu, kCmdSpeed10, "Speed 10X");

  auto* help = new wxMenu();
  Append(help, kCmdAbout, "About");

  auto* bar = new wxMenuBar();
  bar->Append(file, "File");
  bar->Append(camera, "Camera");
  bar->Append(functions, "Functions");
  bar->Append(m_pAnimationMenu, "Animation");
  bar->Append(help, "Help");
  SetMenuBar(bar);

  m_pPagePopup = new wxMenu();
  Append(m_pPagePopup, kCmdNoPages, "No pages");

  // Alt+/ and Alt+? (Alt+Shift+/) open the About box.
  wxAcceleratorEntry keys[2];
  keys[0].Set(wxACCEL_ALT, '/', WxMenuId(kCmdAbout));
  keys[1].Set(wxACCEL_ALT | wxACCEL_SHIFT, '/', WxMenuId(kCmdAbout));
  SetAcceleratorTable(wxAcceleratorTable(2, keys));
}

void CViewerFrame::OnMenu(wxCommandEvent& event) {
  if (!m_pProgram || !m_pProgram->OnCommand(CommandOfWxMenuId(event.GetId()))) event.Skip();
}

bool CViewerFrame::IsChecked(int command) const {
  const wxMenuItem* item = GetMenuBar()->FindItem(WxMenuId(command));
  return item && item->IsCheckable() && item->IsChecked();
}

void CViewerFrame::CheckItem(int command, bool checked) {
  wxMenuItem* item = GetMenuBar()->FindItem(WxMenuId(command));
  if (item && item->IsCheckable()) item->Check(checked);
}

void CViewerFrame::SetPageItems(const std::vector<MenuItem>& items) {
  while (m_pPagePopup->GetMenuItemCount() > 0) {
    m_pPagePopup->Destroy(m_pPagePopup->FindItemByPosition(0));
  }
  for (const MenuItem& item : items) m_pPagePopup->Append(WxMenuId(item.command), NameAsMenuLabel(item.text));
}

void CViewerFrame::SetAnimationItems(const std::vector<MenuItem>& items) {
  // The scene's items stand at the top, above the fixed ones.
  for (size_t i = 0; i < m_nAnimationItems; ++i) m_pAnimationMenu->Destroy(m_pAnimationMenu->FindItemByPosition(0));
  for (size_t i = 0; i < items.size(); ++i) {
    m_pAnimationMenu->Insert(i, WxMenuId(items[i].command), NameAsMenuLabel(items[i].text));
  }
  m_nAnimationItems = items.size();
}

void CViewerFrame::StartPageTimer(unsigned milliseconds) {
  m_PageTimer.Start(static_cast<int>(milliseconds > 0 ? milliseconds : 1));
}

void CViewerFrame::StopPageTimer() { m_PageTimer.Stop(); }

void CViewerFrame::ShowPagePopup() {
  // A popup without items would stand on the screen as an empty box that
  // holds the keyboard until Escape: a scene without pages opens none.
  if (m_pPagePopup->GetMenuItemCount() == 0) return;
  if (m_PopupHandler) {
    m_PopupHandler();
    return;
  }
  // Shown after the release has been handled: the popup runs a loop of its
  // own.
  CallAfter([this] {
    if (m_pPagePopup->GetMenuItemCount() > 0) PopupMenu(m_pPagePopup, ScreenToClient(wxGetMousePosition()));
  });
}

void CViewerFrame::FullScreenChanged(bool fullScreen) {
  // Back from full screen the embedded view takes the keys again.
  if (!fullScreen && m_pView) m_pView->SetFocus();
}

bool CViewerFrame::ChooseSceneFile(std::string* path) {
  wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                      "KQV files (*.KQV;)|*.kqv|Packages and all files (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  dialog.SetFilterIndex(0);
  if (dialog.ShowModal() != wxID_OK) return false;
  *path = dialog.GetPath().ToStdString(wxConvUTF8);
  return true;
}

void CViewerFrame::CloseWindow() { Close(true); }

void CViewerFrame::ShowAbout() { MessageBoxA(nullptr, kAboutText, kAboutCaption, MB_OK); }

}  // namespace vantor
