#include "app/online/CrashReportHost.h"

#include <cstdio>

#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/core/AutoSave.h"
#include "app/core/TirSoftDoc.h"
#include "app/online/DlgBugReport.h"

CCrashReportHost::CCrashReportHost(IAppAccess& app) : m_App(app) {}

void CCrashReportHost::Install() {
  m_Files = CrashFilesIn(AutoSaveDataFolder());
  if (!InstallCrashHandler(m_Files))
    std::fprintf(stderr, "tirvane: the crash report folder %s cannot be made\n", m_Files.folder.c_str());
}

void CCrashReportHost::SceneChanged(const std::string& scenePath) {
  if (m_Files.folder.empty()) return;  // not installed
  if (m_bRecorded && scenePath == m_strRecorded) return;
  m_bRecorded = true;
  m_strRecorded = scenePath;
  RecordCrashSession(m_Files, scenePath);
}

void CCrashReportHost::OfferPendingReport(wxWindow* owner, bool ask) {
  if (m_Files.folder.empty()) return;
  const auto crash = FindPendingCrash(m_Files, AutoSaveDataFolder());
  if (!crash) return;
  ClearCrashMarker(m_Files);
  std::fprintf(stderr, "tirvane: the last run ended by a crash; report %s, backup %s\n",
               crash->report.empty() ? "(none)" : crash->report.c_str(),
               crash->backupPath.empty() ? "(none)" : crash->backupPath.c_str());
  if (!ask) return;
  TirvaneEngineAPI::iTirvaneEngine* engine = m_App.GetEngine();
  CBugReportActions actions(*crash, engine ? ReadCrashMailSettings(*engine) : CrashMailSettings{},
                            [this](const std::string& path) {
                              CTirSoftDoc* doc = m_App.GetDocument();
                              return doc && doc->OpenFile(path);
                            });
  CDlgBugReport dialog(owner, actions);
  dialog.ShowModal();
}
