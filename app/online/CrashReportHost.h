#pragma once
// The program's side of the crash report: the handler installed at start,
// the open scene recorded whenever it changes, and after a crash the next
// start's offer of the crash report dialog.
//
// Threads: the UI thread.

#include <string>

#include "app/online/CrashReport.h"

class IAppAccess;
class wxWindow;

class CCrashReportHost {
 public:
  explicit CCrashReportHost(IAppAccess& app);

  // Installs the fatal-signal handler (files in the user's data folder).
  void Install();
  // The document's scene file (empty: a new scene).
  void SceneChanged(const std::string& scenePath);
  // When the last run crashed: says so on standard error and, when someone
  // can answer (ask), shows the dialog (modal, over owner); the marker is
  // gone afterwards.
  void OfferPendingReport(wxWindow* owner, bool ask);
  const CrashFiles& Files() const { return m_Files; }

 private:
  IAppAccess& m_App;
  CrashFiles m_Files;
  std::string m_strRecorded;
  bool m_bRecorded = false;
};
