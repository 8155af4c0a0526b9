// The crash report: a real fault in a child process leaves the report and
// the marker, the next start finds them with the scene's auto-save backup,
// and the report is mailed to a local mail server that parses it with
// Python's email module.

#include "app/online/CrashReport.h"
#include "app/online/DlgBugReport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/AutoSave.h"
#include "app/online/TestMailServer.h"
#include "testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A child that installs the handler, records a scene, and touches a page it
// may not; its wait status.
int CrashChild(const CrashFiles& files, const std::string& scene) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!InstallCrashHandler(files)) _exit(3);
    RecordCrashSession(files, scene);
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(CrashReportTest, AFaultLeavesTheReportAndTheMarkerAndTheNextStartFindsTheBackup) {
  const std::string data = testing_support::MakeTempSubdir("crash-data");
  const CrashFiles files = CrashFilesIn(data);
  EXPECT_FALSE(FindPendingCrash(files, data)) << "nothing before a crash";
  const std::string scene = data + "house.kqv";
  { std::ofstream(AutoSaveBackupName(scene, data)) << "backup"; }

  const int status = CrashChild(files, scene);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the fault still ends the process by its signal, status " << status;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler, which ran after ours, ends the process
  // with an abort; the report still tells the fault.
  EXPECT_TRUE(WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT) << WTERMSIG(status);
#else
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
#endif

  struct stat folder {};
  ASSERT_EQ(stat(files.folder.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the folder is private";
  const std::string report = ReadFile(files.report);
  EXPECT_EQ(report.find("Tirvane crash report\nsignal 11 (SIGSEGV)\nfault address 0x"), 0u) << report;
  EXPECT_NE(report.find("\nbacktrace:\n"), std::string::npos);
  EXPECT_NE(report.find("app_tests"), std::string::npos) << "the backtrace names the program";
  EXPECT_NE(report.find("\nloaded modules:\n"), std::string::npos);
  EXPECT_NE(report.find("libc.so"), std::string::npos);
  EXPECT_FALSE(fs::exists(files.report + ".tmp"));

  const auto crash = FindPendingCrash(files, data);
  ASSERT_TRUE(crash);
  EXPECT_EQ(crash->report, files.report);
  EXPECT_EQ(crash->scenePath, scene);
  EXPECT_EQ(crash->backupPath, scene + ".Back");
  ClearCrashMarker(files);
  EXPECT_FALSE(FindPendingCrash(files, data));
  EXPECT_TRUE(fs::exists(files.report)) << "the report stays until it is mailed";

  // A new scene's backup is the never-saved one of the data folder.
  ASSERT_TRUE(WIFSIGNALED(CrashChild(files, "")));
  const auto unsaved = FindPendingCrash(files, data);
  ASSERT_TRUE(unsaved);
  EXPECT_EQ(unsaved->scenePath, "");
  EXPECT_EQ(unsaved->backupPath, "") << "no backup of a new scene was written";
}

// A handler that was there before (a sanitizer's, say) still gets the
// signal once the report is written.
TEST(CrashReportTest, TheHandlerBeforeGetsTheSignalAfterTheReport) {
  const std::string data = testing_support::MakeTempSubdir("crash-chain");
  const CrashFiles files = CrashFilesIn(data);
  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction before {};
    before.sa_handler = [](int) { _exit(7); };
    sigemptyset(&before.sa_mask);
    sigaction(SIGSEGV, &before, nullptr);
    if (!InstallCrashHandler(files) || !InstallCrashHandler(files)) _exit(3);  // twice: still one report, then 7
    raise(SIGSEGV);
    _exit(4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(ReadFile(files.report).find("Tirvane crash report\nsignal 11 (SIGSEGV)"), 0u);
  EXPECT_TRUE(fs::exists(files.marker));
}

TEST(CrashReportTest, TheReportIsMailedParsedByTheServerAndThenRemoved) {
  const std::string data = testing_support::MakeTempSubdir("crash-mail");
  const CrashFiles files = CrashFilesIn(data);
  ASSERT_TRUE(WIFSIGNALED(CrashChild(files, "")));
  const std::string report = ReadFile(files.report);
  ASSERT_FALSE(report.empty());

  CrashMailSettings mail;
  std::string why;
  EXPECT_FALSE(MailCrashReport(mail, files.report, &why));
  EXPECT_NE(why.find("MailHost"), std::string::npos) << why;

  const std::string mailFolder = testing_support::MakeTempSubdir("crash-mailbox");
  {
    testing_support::TestMailServer server(mailFolder);
    ASSERT_GT(server.Port(), 0);
    mail.server.host = "127.0.0.1";
    mail.server.port = server.Port();
    mail.sender = "users@example.org";
    mail.recipient = "reports@example.org";
    ASSERT_TRUE(MailCrashReport(mail, files.report, &why)) << why;
    const std::string json = server.Message(1);
    EXPECT_NE(json.find("\"subject\": \"Bug Report From User Known .\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"from\": \"Users <users@example.org>\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"to\": \"BugReport <reports@example.org>\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"filename\": \"BugReport.dmp\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"hex\": \"" + Hex(report) + "\""), std::string::npos) << "the attachment is the report";
    EXPECT_FALSE(fs::exists(files.report)) << "a mailed report is removed";
  }
  // With the server gone the report stays for another try.
  ASSERT_TRUE(WIFSIGNALED(CrashChild(files, "")));
  EXPECT_FALSE(MailCrashReport(mail, files.report, &why));
  EXPECT_NE(why.find("cannot be reached"), std::string::npos) << why;
  EXPECT_TRUE(fs::exists(files.report));
}

}  // namespace

namespace {

// What the dialog's buttons do, without the dialog.
TEST(BugReportActionsTest, RecoverOpensACopyOfTheBackupAndSaveCopiesTheReport) {
  const std::string dir = testing_support::MakeTempSubdir("bug-actions");
  { std::ofstream(dir + "house.kqv.Back") << "backup"; }
  { std::ofstream(dir + "BugReport.dmp") << "report"; }
  std::vector<std::string> opened;
  auto open = [&](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  CBugReportActions none(PendingCrash{dir + "BugReport.dmp", dir + "house.kqv", ""}, CrashMailSettings{}, open);
  EXPECT_EQ(none.RecoverScene(dir + "r.kqv").text, "Recovering fails") << "no backup: at once, without a dialog";
  CBugReportActions actions(PendingCrash{dir + "BugReport.dmp", dir + "house.kqv", dir + "house.kqv.Back"},
                            CrashMailSettings{}, open);
  EXPECT_TRUE(actions.RecoverScene("").text.empty()) << "a cancelled dialog shows nothing";
  EXPECT_TRUE(opened.empty());
  const auto recovered = actions.RecoverScene(dir + "Recovered file.kqv");
  EXPECT_EQ(recovered.text, "Recovering succeed");
  EXPECT_EQ(recovered.caption, "Notice");
  EXPECT_EQ(opened, std::vector<std::string>{dir + "Recovered file.kqv"});
  EXPECT_EQ(ReadFile(dir + "Recovered file.kqv"), "backup");
  EXPECT_EQ(ReadFile(dir + "house.kqv.Back"), "backup") << "the backup stays";

  const auto saved = actions.SaveReport(dir + "copy.dmp");
  EXPECT_EQ(saved.caption, dir + "copy.dmp");
  EXPECT_EQ(saved.text, "The report has been processed.");
  EXPECT_EQ(ReadFile(dir + "copy.dmp"), "report");
  const auto sent = actions.SendReport();
  EXPECT_EQ(sent.caption, "BugReport.dmp");
  EXPECT_EQ(sent.text.find("Sending the report failed"), 0u) << sent.text;
  EXPECT_NE(sent.text.find("MailHost"), std::string::npos) << "the failure says what is missing";
}

}  // namespace
