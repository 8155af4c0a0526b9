#include "app/WxMessageBoxes.h"

#include <wx/filedlg.h>

#include "platform/DisplayProbe.h"
#include "platform/FileDialog.h"

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The boxes on the screen, innermost last: an ending program closes them.
std::vector<wxDialog*> g_openBoxes;
bool g_ending = false;
// Set by a program's main: a test process keeps the toolkit's own handling
// (its server ends with the process, after the tests ran).
bool g_endOnLostDisplay = false;

int PrintBox(const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return DefaultMessageBoxButton(type);
}

}  // namespace

void RouteToolkitReportsToStandardError() {
  // The toolkit's own assertion reports go to standard error in every run:
  // its report dialog can fail to open (and end the program) in the middle
  // of the very trouble it reports.
  wxSetAssertHandler([](const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message) {
    std::fprintf(stderr, "%s:%d: %s: assertion \"%s\" failed: %s\n", file.utf8_str().data(), line,
                 function.utf8_str().data(), condition.utf8_str().data(), message.utf8_str().data());
  });
  // The toolkit's log goes to standard error as well: its own log window is
  // a native message dialog, which can fail to open (and end the program)
  // when it is asked for while windows come and go, or before the toolkit
  // started. What a user must read comes through the program's own boxes.
  delete wxLog::SetActiveTarget(new wxLogStderr());
}

void EndOnALostDisplayOnceStarted() { g_endOnLostDisplay = true; }

void InstallProgramMessageBoxes() {
  RouteToolkitReportsToStandardError();
  // After the toolkit opened its display: it sets a handler of its own then.
  if (g_endOnLostDisplay) SayWhenTheDisplayIsLost();
  if (!MessageBoxesToStandardError(std::getenv("TIRVANE_MESSAGE_BOXES"))) SetMessageBoxHandler(ShowWxMessageBox);
}

void InstallProgramFileDialogs() {
  SetOpenFileHandler([](const std::string& filterName, const std::string& pattern, std::string& path) {
    if (!ToolkitCanShowBoxes()) return false;
    const wxString wildcard = wxString::FromUTF8(filterName) + "|" + wxString::FromUTF8(pattern);
    wxFileDialog dialog(wxTheApp->GetTopWindow(), wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath().ToStdString(wxConvUTF8);
    return true;
  });
}

bool ToolkitCanShowBoxes() { return !g_ending && wxTheApp && wxEventLoopBase::GetActive() != nullptr; }

void CloseMessageBoxesForExit() {
  g_ending = true;
  for (wxDialog* box : g_openBoxes) {
    if (box->IsModal()) box->EndModal(wxID_CANCEL);
  }
}

bool ProgramIsEnding() { return g_ending; }

size_t OpenMessageBoxCount() { return g_openBoxes.size(); }

wxDialog* InnermostMessageBox() { return g_openBoxes.empty() ? nullptr : g_openBoxes.back(); }

bool MessageBoxesToStandardError(const char* setting) { return setting && std::strcmp(setting, "stderr") == 0; }

long WxStyleOfMessageBox(UINT type) {
  long style = wxCENTRE;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      style |= wxOK | wxCANCEL;
      break;
    case MB_YESNO:
      style |= wxYES_NO;
      break;
    case MB_YESNOCANCEL:
      style |= wxYES_NO | wxCANCEL;
      break;
    default:
      style |= wxOK;
      break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR:
      style |= wxICON_ERROR;
      break;
    case MB_ICONQUESTION:
      style |= wxICON_QUESTION;
      break;
    case MB_ICONWARNING:
      style |= wxICON_WARNING;
      break;
    case MB_ICONINFORMATION:
      style |= wxICON_INFORMATION;
      break;
    default:
      break;
  }
  return style;
}

int AnswerOfWxMessageBox(int button) {
  switch (button) {
    case wxYES:
    case wxID_YES:
      return IDYES;
    case wxNO:
    case wxID_NO:
      return IDNO;
    case wxCANCEL:
    case wxID_CANCEL:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

int ShowWxMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  if (!ToolkitCanShowBoxes()) return PrintBox(text, caption, type);
  // The toolkit's own dialog class: the native one may fail to be made
  // (and can not be closed from outside when the program is told to end).
  wxWindow* owner = wxTheApp->GetTopWindow();
  if (owner && (!owner->IsShown() || owner->IsBeingDeleted())) owner = nullptr;
  wxGenericMessageDialog box(owner, wxString::FromUTF8(text), wxString::FromUTF8(caption), WxStyleOfMessageBox(type));
  g_openBoxes.push_back(&box);
  const int button = box.ShowModal();
  g_openBoxes.erase(std::find(g_openBoxes.begin(), g_openBoxes.end(), &box));
  // A box closed because the program ends answers as nobody would.
  if (g_ending) return DefaultMessageBoxButton(type);
  return AnswerOfWxMessageBox(button);
}
