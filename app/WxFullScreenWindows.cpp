#include "app/WxFullScreenWindows.h"

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "app/core/TirSoftView.h"

CWxFullScreenWindows::CWxFullScreenWindows(wxWindow* parent, std::function<void(CTirSoftView&)> configure,
                                           std::function<void()> leave)
    : m_pParent(parent), m_Configure(std::move(configure)), m_Leave(std::move(leave)) {
  m_pPrevious = SetFullScreenWindows(this);
}

CWxFullScreenWindows::~CWxFullScreenWindows() {
  if (m_pFrame) DestroyFullScreenWindow(m_hWindow);
  SetFullScreenWindows(m_pPrevious);
}

HWND CWxFullScreenWindows::CreateFullScreenWindow(HWND embedded, int width, int height) {
  if (m_pFrame || !embedded || width <= 0 || height <= 0) return nullptr;
  m_pFrame = new wxFrame(m_pParent, wxID_ANY, kTitle, wxPoint(0, 0), wxSize(width, height),
                         wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
  m_pView = new CTirSoftView(m_pFrame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pView, 1, wxEXPAND);
  m_pFrame->SetSizer(sizer);
  m_pFrame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    if (m_Leave) m_Leave();
  });
  m_pFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == m_pFrame) Forget();
    event.Skip();
  });
  if (m_Configure) m_Configure(*m_pView);
  m_pFrame->Show();
  // A window manager that knows full-screen windows is told so when the
  // window covers the whole screen.
  if (wxGetDisplaySize() == wxSize(width, height)) m_pFrame->ShowFullScreen(true, wxFULLSCREEN_ALL);
  m_pFrame->SetSize(0, 0, width, height);
  m_pFrame->Layout();
  // The view's window exists on the server once the toolkit has realised it.
  for (int i = 0; i < 400 && (!m_pView->GetEngineWindow() || m_pView->GetClientSize().x <= 1); ++i) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
    wxMilliSleep(5);
  }
  m_hWindow = m_pView->GetEngineWindow();
  if (!m_hWindow) {
    m_pFrame->Destroy();
    Forget();
    return nullptr;
  }
  m_pFrame->Raise();
  m_pView->SetFocus();
  return m_hWindow;
}

void CWxFullScreenWindows::DestroyFullScreenWindow(HWND window) {
  if (!m_pFrame || window != m_hWindow) return;
  wxFrame* frame = m_pFrame;
  Forget();
  frame->Hide();
  frame->Destroy();
  if (m_pParent) {
    if (wxWindow* top = wxGetTopLevelParent(m_pParent)) top->Raise();
  }
}

void CWxFullScreenWindows::Forget() {
  m_pFrame = nullptr;
  m_pView = nullptr;
  m_hWindow = nullptr;
}
