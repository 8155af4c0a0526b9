#pragma once
// Helpers shared by every test binary: a private temporary folder per test
// process and a recorder for message boxes.

#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace testing_support {

// The process's private scratch folder (created by the shared main, removed
// at exit); ends with '/'. $TMPDIR points into it, so the engine's page
// caches stay there too; the child of a death test gets a folder inside its
// parent's, which the parent removes.
const std::string& TestTempDir();

// A fresh empty folder below TestTempDir(); ends with '/'.
std::string MakeTempSubdir(const std::string& name);

struct RecordedBox {
  std::string text;
  std::string caption;
  UINT type = 0;
};

// Records every message box shown while it lives and answers with a fixed
// button (the box's default when answer is 0).
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = 0);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<RecordedBox> Boxes() const;
  size_t Count() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<RecordedBox> m_boxes;
  int m_answer;
  MessageBoxHandler m_previous;
};

// Reads a whole file into a byte string ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);

// Writes bytes to a file; true on success.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// Runs a program with its arguments (no shell); its exit code, or -1 when it
// could not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& args);

// Writes a program's source text into dir, compiles it against this source
// tree with the project's compiler and -Wall -Wextra -Werror (the public
// header must not warn in such programs), linking only libCorvex.so (found through
// an rpath to the test binary's folder); returns the built program's path,
// or "" when the compiler failed.
std::string BuildOutsideProgram(const std::string& sourceText, const std::string& dir);

}  // namespace testing_support
