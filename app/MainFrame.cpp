#include "app/MainFrame.h"

#include <X11/Xlib.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "app/AutoSave.h"
#include "app/StatusBarMan.h"
#include "app/TirSoftView.h"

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

}  // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, "Tirvane 4.2", wxDefaultPosition, wxSize(1024, 720)),
      m_AutoSave(this, kAutoSaveTimerId) {
  m_pView = new CTirSoftView(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pView, 1, wxEXPAND);
  SetSizer(sizer);
  m_StatusBar = new CStatusBarMan();
  m_StatusBar->CreateCategory(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnAutoSaveTimer(); }, kAutoSaveTimerId);
}

CMainFrame::~CMainFrame() { m_AutoSave.Stop(); }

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

void CMainFrame::HidePanels() {}

void CMainFrame::RestorePanels() {}

void CMainFrame::OnChange(DWORD) {}
