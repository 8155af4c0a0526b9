#pragma once
// For the program's tests: answers the next message box the program shows
// with a real click (xdotool) on one of its buttons, after a photograph of
// it, while the box's own loop turns.

#include <sys/wait.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <string>

#include "app/WxMessageBoxes.h"
#include "app/XdotoolInput.h"
#include "testing/DesktopTestSupport.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

class BoxAnswerer : public wxTimer {
 public:
  explicit BoxAnswerer(Display* display) : m_pDisplay(display) {}
  // The next box is photographed into shot and answered with the button of
  // that id (wxID_OK, wxID_NO ...).
  void Answer(int buttonId, const std::string& shot) {
    m_nButton = buttonId;
    m_strShot = shot;
    m_nTicks = 0;
    answered = false;
    colours = 0;
    text.clear();
    message.clear();
    Start(100);
  }
  void Notify() override {
    wxDialog* box = InnermostMessageBox();
    if (!box || !box->IsShownOnScreen()) return;
    // A few ticks for the box to be drawn.
    if (++m_nTicks < 4) return;
    Stop();
    text = box->GetTitle().ToStdString();
    if (auto* shown = dynamic_cast<wxMessageDialogBase*>(box)) message = shown->GetMessage().ToStdString();
    const unsigned long window = testing_support::FindWindowByTitle(m_pDisplay, text);
    colours = window ? testing_support::WindowColours(m_pDisplay, window, m_strShot) : 0;
    wxWindow* button = box->FindWindow(m_nButton);
    if (button) m_Child = xdotool_input::Start(xdotool_input::ClickAt(xdotool_input::Centre(button->GetScreenRect())));
    answered = button != nullptr;
  }
  // Waits for the click's xdotool to end.
  void Reap() {
    if (m_Child > 0) waitpid(m_Child, nullptr, 0);
    m_Child = -1;
  }
  bool answered = false;
  size_t colours = 0;
  std::string text;     // the box's caption
  std::string message;  // the box's text

 private:
  Display* m_pDisplay;
  int m_nButton = 0;
  int m_nTicks = 0;
  std::string m_strShot;
  pid_t m_Child = -1;
};
