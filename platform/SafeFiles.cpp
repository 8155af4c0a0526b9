#include "platform/SafeFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::FILE* OpenRegularFileForReading(const std::string& path, uint64_t* size) {
  // Non-blocking, so that opening a FIFO returns at once; cleared afterwards.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  if (file && size) *size = static_cast<uint64_t>(info.st_size);
  return file;
}

bool IsExistingNonRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string WhyUnreadable(const std::string& path, const std::string& what) {
  const auto systemReason = [](int error) { return std::generic_category().message(error); };
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return systemReason(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is no regular file";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return systemReason(errno);
  close(fd);
  if (info.st_size == 0) return "the file is empty";
  return "the file is damaged or holds no " + what;
}

std::string ResolveSaveTarget(const std::string& path) {
  std::string current = path;
  // The same bound the system puts on a chain of links.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(current.c_str(), text.data(), text.size() - 1);
    if (n <= 0) return current;
    const std::string content(text.data(), static_cast<size_t>(n));
    current = content.front() == '/' ? content : FolderOf(current) + content;
  }
  return current;
}

int CreateTempBeside(const std::string& target, const std::string& tag, unsigned mode, std::string& tempPath) {
  std::string pattern = target + "." + tag + "-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
    const int saved = errno;
    close(fd);
    unlink(pattern.c_str());
    errno = saved;
    return -1;
  }
  tempPath = pattern;
  return fd;
}

int RemoveStaleTemps(const std::string& target, const std::string& tag) {
  const std::string folder = FolderOf(target).empty() ? "./" : FolderOf(target);
  const std::string prefix = target.substr(FolderOf(target).size()) + "." + tag + "-";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() != prefix.size() + 6) continue;
    const std::string path = folder + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // A regular file of ours that no process holds locked.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.c_str()) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path).empty() ? "." : FolderOf(path);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool ReplaceFileContents(const std::string& path, const void* data, size_t size, const std::string& tag,
                         unsigned mode) {
  const std::string target = ResolveSaveTarget(path);
  RemoveStaleTemps(target, tag);
  std::string temp;
  const int fd = CreateTempBeside(target, tag, mode, temp);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  SyncFolderOf(target);
  return true;
}

int CreateLockedWorkFolder(const std::string& path, const std::string& marker, const std::string& text) {
  if (mkdir(path.c_str(), 0700) != 0) return -1;
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int fd = folder >= 0 ? openat(folder, marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
  if (fd >= 0 && (flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, text.data(), text.size()))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    const int saved = errno;
    if (folder >= 0) unlinkat(folder, marker.c_str(), 0);
    rmdir(path.c_str());
    errno = saved;
  }
  if (folder >= 0) close(folder);
  return fd;
}

int OpenAbandonedWorkFolder(const std::string& path, const std::string& marker, int& markerFd) {
  markerFd = -1;
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  struct stat info {};
  if (fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
    const int fd = openat(folder, marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat mark {};
    if (fd >= 0 && fstat(fd, &mark) == 0 && S_ISREG(mark.st_mode) && mark.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      markerFd = fd;
      return folder;
    }
    if (fd >= 0) close(fd);
  }
  close(folder);
  return -1;
}

namespace {

// Subfolders deeper than this are left: no work folder nests so far, and
// the bound keeps a hostile tree from using up the stack or the descriptors.
constexpr int kMaxRemoveDepth = 32;

// keep names an entry of the folder itself that stays (none when empty).
bool RemoveContentsAt(int folderFd, int depth, const std::string& keep) {
  // fdopendir takes the descriptor it is given: a copy keeps the caller's.
  const int copy = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && (keep.empty() || name != keep)) names.push_back(name);
  }
  closedir(dir);
  bool all = true;
  for (const std::string& name : names) {
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      all = all && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      all = (unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) && all;
      continue;
    }
    const int sub = depth < kMaxRemoveDepth
                        ? openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                        : -1;
    const bool emptied = sub >= 0 && RemoveContentsAt(sub, depth + 1, {});
    if (sub >= 0) close(sub);
    all = emptied && unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
  }
  return all;
}

}  // namespace

bool RemoveFolderContents(int folderFd) { return folderFd >= 0 && RemoveContentsAt(folderFd, 0, {}); }

bool RemoveWorkFolder(const std::string& path, int folderFd, const std::string& marker, int markerFd) {
  // The marker goes last, while it is still held: a removal that is cut
  // short or leaves something behind leaves a folder that the next run
  // still recognises and empties.
  bool removed = folderFd >= 0 && RemoveContentsAt(folderFd, 0, marker);
  removed = removed && unlinkat(folderFd, marker.c_str(), 0) == 0;
  removed = removed && rmdir(path.c_str()) == 0;
  if (folderFd >= 0) close(folderFd);
  if (markerFd >= 0) close(markerFd);
  return removed;
}

std::string PrivateFolderBelow(const std::string& parent, const std::initializer_list<std::string>& names) {
  std::string base = parent;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (const std::string& name : names) {
    const std::string folder = base + "/" + name;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) continue;
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 022) == 0) {
      return folder;
    }
    std::printf("%s is not a private folder of this user; not used\n", folder.c_str());
  }
  return {};
}
