#pragma once
// Test helper: the local mail server of testdata/mail_server.py (Debian's
// aiosmtpd) as a child process, with the messages it received read back
// as the JSON descriptions its email-module parse wrote.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

class TestMailServer {
 public:
  // extra: further arguments of the script (--cert, --key, --user).
  TestMailServer(const std::string& folder, const std::vector<std::string>& extra = {}) : m_Folder(folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"/usr/bin/python3", TIRVANE_MAIL_SERVER_SCRIPT, folder};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    m_Stdin = fds[1];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_Pid > 0 && std::chrono::steady_clock::now() < end) {
      std::ifstream ready(folder + "ready");
      std::string word;
      if (ready >> word >> m_Port) break;
      if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid) {
        m_Pid = -1;  // the server did not start
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TestMailServer() {
    if (m_Stdin >= 0) close(m_Stdin);
    if (m_Pid <= 0) return;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
  int Port() const { return m_Port; }
  // The description of the n-th message (1, 2, ...), waited for up to 20 s;
  // empty when it did not come.
  std::string Message(int n) const {
    const std::string path = m_Folder + std::to_string(n) + ".json";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool HasMessage(int n) const { return std::filesystem::exists(m_Folder + std::to_string(n) + ".json"); }

 private:
  std::string m_Folder;
  pid_t m_Pid = -1;
  int m_Stdin = -1;
  int m_Port = 0;
};

}  // namespace testing_support
