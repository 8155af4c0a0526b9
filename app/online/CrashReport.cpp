// The fatal-signal handler, the crash session record and the report mail.

#include "app/online/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/iTirvaneEngine.h"
#include "app/core/AutoSave.h"
#include "platform/SafeFiles.h"

namespace {

// ---- what the handler may use: fixed buffers filled before any signal ----

constexpr size_t kPathMax = 4096;
char g_ReportPath[kPathMax];
char g_ReportTemp[kPathMax];
char g_MarkerPath[kPathMax];
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// What each signal did before the handler (a sanitizer's report, or the
// default end); restored and given the signal once the report is written.
struct sigaction g_Previous[kSignalCount];
constexpr size_t kAltStackBytes = 64 * 1024;
alignas(16) char g_AltStack[kAltStackBytes];

void Put(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void PutNumber(int fd, unsigned long value, int base) {
  char digits[32];
  int at = sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = "0123456789abcdef"[value % static_cast<unsigned long>(base)];
    value /= static_cast<unsigned long>(base);
  } while (value != 0 && at > 0);
  if (base == 16) Put(fd, "0x");
  Put(fd, digits + at);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void CopyFile(int to, const char* path) {
  const int from = open(path, O_RDONLY | O_CLOEXEC);
  if (from < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(from, buffer, sizeof buffer)) > 0) {
    if (write(to, buffer, static_cast<size_t>(n)) != n) break;
  }
  close(from);
}

// Only calls that are safe in a signal handler: open, write, read, close,
// rename, getpid, sigaction, raise, backtrace (loaded before, see Install)
// and backtrace_symbols_fd, which writes without allocating.
// The first fatal signal writes the report; a later one (the abort of a
// handler that ran after ours, such as a sanitizer's) keeps it.
volatile sig_atomic_t g_bReported = 0;

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  const bool first = !g_bReported;
  g_bReported = 1;
  const int fd = first ? open(g_ReportTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    Put(fd, "Tirvane crash report\nsignal ");
    PutNumber(fd, static_cast<unsigned long>(sig), 10);
    Put(fd, " (");
    Put(fd, SignalName(sig));
    Put(fd, ")\nfault address ");
    PutNumber(fd, reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr), 16);
    Put(fd, "\nprocess ");
    PutNumber(fd, static_cast<unsigned long>(getpid()), 10);
    Put(fd, "\n\nbacktrace:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    Put(fd, "\nloaded modules:\n");
    CopyFile(fd, "/proc/self/maps");
    close(fd);
    rename(g_ReportTemp, g_ReportPath);
  }
  const int marker = first ? open(g_MarkerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  if (marker >= 0) {
    Put(marker, SignalName(sig));
    Put(marker, "\n");
    close(marker);
  }
  // The signal now does what it did without the handler: the raised one
  // (or the fault again, once this returns) ends the process.
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != sig) continue;
    struct sigaction previous = g_Previous[i];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
    sigaction(sig, &previous, nullptr);
  }
  errno = saved;
  raise(sig);
}

bool CopyPath(char* to, const std::string& from) {
  if (from.size() + 1 > kPathMax) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

CrashFiles CrashFilesIn(const std::string& dataFolder) {
  CrashFiles f;
  f.folder = dataFolder;
  if (!f.folder.empty() && f.folder.back() != '/') f.folder += '/';
  f.folder += "crash/";
  f.report = f.folder + "BugReport.dmp";
  f.marker = f.folder + "crashed";
  f.session = f.folder + "session";
  return f;
}

bool InstallCrashHandler(const CrashFiles& files) {
  std::error_code ec;
  std::filesystem::create_directories(files.folder, ec);
  if (!std::filesystem::is_directory(files.folder, ec)) return false;
  std::filesystem::permissions(files.folder, std::filesystem::perms::owner_all, ec);
  if (!CopyPath(g_ReportPath, files.report) || !CopyPath(g_ReportTemp, files.report + ".tmp") ||
      !CopyPath(g_MarkerPath, files.marker))
    return false;
  // The first backtrace loads the unwinder, which may allocate: never in
  // the handler.
  void* frames[4];
  backtrace(frames, 4);
  stack_t stack{};
  stack.ss_sp = g_AltStack;
  stack.ss_size = kAltStackBytes;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction before {};
    sigaction(kSignals[i], nullptr, &before);
    const bool ours = (before.sa_flags & SA_SIGINFO) && before.sa_sigaction == OnFatalSignal;
    if (!ours) g_Previous[i] = before;
    sigaction(kSignals[i], &action, nullptr);
  }
  return true;
}

void RecordCrashSession(const CrashFiles& files, const std::string& scenePath) {
  const std::string text = scenePath + "\n";
  ReplaceFileContents(files.session, text.data(), text.size(), "recording the session", 0600);
}

std::optional<PendingCrash> FindPendingCrash(const CrashFiles& files, const std::string& dataFolder) {
  std::error_code ec;
  if (!std::filesystem::exists(files.marker, ec)) return std::nullopt;
  PendingCrash crash;
  if (std::filesystem::exists(files.report, ec)) crash.report = files.report;
  std::string scene = ReadWhole(files.session);
  if (!scene.empty() && scene.back() == '\n') scene.pop_back();
  crash.scenePath = scene;
  const std::string backup = AutoSaveBackupName(scene, dataFolder);
  if (std::filesystem::is_regular_file(backup, ec)) crash.backupPath = backup;
  return crash;
}

void ClearCrashMarker(const CrashFiles& files) {
  std::error_code ec;
  std::filesystem::remove(files.marker, ec);
}

CrashMailSettings ReadCrashMailSettings(TirvaneEngineAPI::iTirvaneEngine& engine) {
  CrashMailSettings mail;
  mail.server.host = engine.GetRegString("MailHost");
  DWORD port = 0;
  if (engine.GetRegDword("MailPort", &port) && port > 0 && port < 65536) mail.server.port = static_cast<int>(port);
  mail.server.user = engine.GetRegString("MailUser");
  mail.server.password = engine.GetRegString("MailPassword");
  mail.server.caFile = engine.GetRegString("MailCAFile");
  mail.sender = engine.GetRegString("MailSender");
  mail.recipient = engine.GetRegString("MailReportAddress");
  return mail;
}

bool MailCrashReport(const CrashMailSettings& mail, const std::string& reportPath, std::string* why) {
  if (mail.server.host.empty() || mail.sender.empty() || mail.recipient.empty()) {
    *why = "no mail server or address is set (settings \"MailHost\", \"MailSender\", \"MailReportAddress\")";
    return false;
  }
  CSMTPAttachment attachment;
  if (!attachment.Attach(reportPath)) {
    *why = reportPath + ": the report cannot be read";
    return false;
  }
  CSMTPConnection connection;
  if (!connection.Connect(mail.server)) {
    *why = connection.LastReplyText();
    return false;
  }
  CSMTPMessage message;
  message.m_From = CSMTPAddress("Users", mail.sender);
  message.AddRecipient(CSMTPAddress("BugReport", mail.recipient));
  message.m_strSubject = "Bug Report From User Known .";
  message.AddAttachment(&attachment);
  const bool sent = connection.Send(message);
  if (!sent) *why = connection.LastReplyText();
  connection.Disconnect();
  if (sent) {
    std::error_code ec;
    std::filesystem::remove(reportPath, ec);
  }
  return sent;
}
