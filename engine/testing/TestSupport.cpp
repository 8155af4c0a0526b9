#include "TestSupport.h"

#include "platform/Paths.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace testing_support {

namespace {
std::string g_tempDir;
bool g_ownsTempDir = false;
}

// The environment variable through which a test process hands its folder
// to the processes it starts (death tests run the binary again).
constexpr const char* kInheritedDir = "TIRVANE_TEST_TEMP_DIR";

void InitTestTempDir() {
  const char* inherited = std::getenv(kInheritedDir);
  if (inherited && *inherited && std::filesystem::is_directory(inherited)) {
    // A child: a folder of its own inside its parent's, which the parent
    // removes with everything in it (a death test's child never returns).
    g_tempDir = std::string(inherited) + "child-" + std::to_string(getpid()) + "/";
    std::error_code ec;
    std::filesystem::create_directories(g_tempDir, ec);
    g_ownsTempDir = false;
  } else {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tirvane-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    g_tempDir = std::string(buf.data()) + "/";
    g_ownsTempDir = true;
    setenv(kInheritedDir, g_tempDir.c_str(), 1);
  }
  // Everything the engine puts under the temporary folder (page caches)
  // stays inside the test's own folder.
  setenv("TMPDIR", g_tempDir.c_str(), 1);
}

void RemoveTestTempDir() {
  if (g_tempDir.empty() || !g_ownsTempDir) return;
  std::error_code ec;
  std::filesystem::remove_all(g_tempDir, ec);
}

const std::string& TestTempDir() { return g_tempDir; }

std::string MakeTempSubdir(const std::string& name) {
  std::string dir = g_tempDir + name + "/";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : m_answer(answer) {
  m_previous = SetMessageBoxHandler([this](HWND, const std::string& text,
                                           const std::string& caption, UINT type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back({text, caption, type});
    return m_answer ? m_answer : DefaultMessageBoxButton(type);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(m_previous)); }

std::vector<RecordedBox> MessageBoxRecorder::Boxes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes;
}

size_t MessageBoxRecorder::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes.size();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string BuildOutsideProgram(const std::string& sourceText, const std::string& dir) {
  const std::string source = dir + "main.cpp";
  const std::string program = dir + "program";
  if (!WriteFileBytes(source, sourceText)) return {};
  const std::string bin = GetModulePath();  // beside libCorvex.so
  const std::string src = TIRVANE_SOURCE_DIR;
  std::vector<std::string> build = {TIRVANE_CXX, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-I" + src,
                                    "-I" + src + "/engine", source, "-o", program, "-L" + bin,
                                    "-lCorvex", "-Wl,-rpath," + bin};
#ifdef TIRVANE_SANITIZED
  build.insert(build.begin() + 1, "-fsanitize=address,undefined");
#endif
  return RunProgram(build) == 0 ? program : std::string();
}

}  // namespace testing_support
