#pragma once
// The crash report. A fatal signal (segmentation fault, bus error,
// arithmetic fault, illegal instruction, abort) runs a handler that does
// only what is safe inside a signal handler: it writes a small text report
// "BugReport.dmp" (the signal, the fault address, a backtrace and the
// loaded modules) and a marker into a private folder, then lets the signal
// end the process as it would have. At the next start the marker makes the
// program offer the crash report dialog: recover the scene from its last
// auto-save, mail the report, or save it elsewhere.
//
// Threads: InstallCrashHandler and the rest on the UI thread; the handler
// on whichever thread faulted.

#include <optional>
#include <string>

#include "app/online/SmtpMail.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

struct CrashFiles {
  std::string folder;   // private (0700), ends with '/'
  std::string report;   // folder + "BugReport.dmp"
  std::string marker;   // folder + "crashed"
  std::string session;  // folder + "session": the scene the program had open
};
// The files in dataFolder + "crash/".
CrashFiles CrashFilesIn(const std::string& dataFolder);

// Creates the folder and installs the handler for this process (again:
// the folder of the last call). False when the folder cannot be made.
bool InstallCrashHandler(const CrashFiles& files);

// Remembers the scene file the program has open (empty: a new scene), so
// that the next start after a crash finds its auto-save backup.
void RecordCrashSession(const CrashFiles& files, const std::string& scenePath);

// What a crash left for the next start.
struct PendingCrash {
  std::string report;      // the report file; empty when it is missing
  std::string scenePath;   // the scene open at the crash; empty for a new one
  std::string backupPath;  // its last auto-save backup; empty when there is none
};
// The crash marked in the folder, if any; the backup's name is the
// auto-save's for the recorded scene (never-saved scenes: in dataFolder).
std::optional<PendingCrash> FindPendingCrash(const CrashFiles& files, const std::string& dataFolder);
// Removes the marker (the report stays until it is mailed).
void ClearCrashMarker(const CrashFiles& files);

// Where the report goes, from the settings (never from code): the mail
// server ("MailHost", "MailPort" (25), "MailUser", "MailPassword",
// "MailCAFile") and the two addresses ("MailSender", "MailReportAddress").
struct CrashMailSettings {
  MailServerSettings server;
  std::string sender;
  std::string recipient;
};
CrashMailSettings ReadCrashMailSettings(TirvaneEngineAPI::iTirvaneEngine& engine);

// Mails the report: From "Users" <sender>, To "BugReport" <recipient>,
// subject "Bug Report From User Known .", the report attached. On success
// the report file is deleted; on failure it stays and why says the reason.
bool MailCrashReport(const CrashMailSettings& mail, const std::string& reportPath, std::string* why);
