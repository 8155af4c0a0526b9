#include "app/WxMessageBoxes.h"

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void InstallProgramMessageBoxes() {
  if (!MessageBoxesToStandardError(std::getenv("TIRVANE_MESSAGE_BOXES"))) {
    SetMessageBoxHandler(ShowWxMessageBox);
  } else {
    delete wxLog::SetActiveTarget(new wxLogStderr());
    // The toolkit's own assertion reports would open a dialog too.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& function, const wxString& condition,
                          const wxString& message) {
      std::fprintf(stderr, "%s:%d: %s: assertion \"%s\" failed: %s\n", file.utf8_str().data(), line,
                   function.utf8_str().data(), condition.utf8_str().data(), message.utf8_str().data());
    });
  }
}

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
      return IDYES;
    case wxNO:
      return IDNO;
    case wxCANCEL:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

int ShowWxMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  return AnswerOfWxMessageBox(
      wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), WxStyleOfMessageBox(type), owner));
}
