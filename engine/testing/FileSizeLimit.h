#pragma once
// A file-size limit on this process for the life of the object, as a full
// disk stops a write: a write past it fails with EFBIG (the signal it would
// raise is ignored meanwhile), whoever the process runs as. A negative
// limit changes nothing.

#include <signal.h>
#include <sys/resource.h>

namespace testing_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(long long bytes) : m_bSet(bytes >= 0) {
    if (!m_bSet) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_PreviousAction);
    getrlimit(RLIMIT_FSIZE, &m_Previous);
    rlimit small = m_Previous;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    if (!m_bSet) return;
    setrlimit(RLIMIT_FSIZE, &m_Previous);
    sigaction(SIGXFSZ, &m_PreviousAction, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool m_bSet;
  rlimit m_Previous{};
  struct sigaction m_PreviousAction {};
};

}  // namespace testing_support
