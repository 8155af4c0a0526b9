#pragma once
// The crash report dialog that the start after a crash offers: "Recover
// Scene" saves the last auto-save backup of the scene under a chosen name
// and opens it, "Send Report" mails the report, "Save Report" copies it to
// a chosen file, "Exit" closes the dialog (the program goes on). The
// actions work in any order, any number of times.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "app/online/CrashReport.h"

// What the buttons do, apart from the widgets. Each returns the message it
// shows (text and caption).
class CBugReportActions {
 public:
  struct Shown {
    std::string text, caption;
  };
  CBugReportActions(PendingCrash crash, CrashMailSettings mail, std::function<bool(const std::string&)> openScene)
      : m_Crash(std::move(crash)), m_Mail(std::move(mail)), m_OpenScene(std::move(openScene)) {}

  // target: the chosen file; empty: the dialog was cancelled (nothing shown).
  Shown RecoverScene(const std::string& target);
  Shown SendReport();
  Shown SaveReport(const std::string& target);
  const PendingCrash& Crash() const { return m_Crash; }

 private:
  PendingCrash m_Crash;
  CrashMailSettings m_Mail;
  std::function<bool(const std::string&)> m_OpenScene;
};

class CDlgBugReport : public wxDialog {
 public:
  // Control ids of the buttons.
  static constexpr int kRecoverScene = 1320, kSendReport = 1322, kSaveReport = 1323;

  CDlgBugReport(wxWindow* owner, CBugReportActions& actions);

 private:
  void Show(const CBugReportActions::Shown& shown);
  CBugReportActions& m_Actions;
};
