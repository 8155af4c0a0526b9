#include "Unpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

extern char** environ;

namespace Launcher {

namespace {

std::string SystemError() { return std::strerror(errno); }

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// Creates every missing folder of path, each with mode 0700.
void CreateFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

// Every name in the folder belongs to this user; a folder that others could
// write into may hold files planted by them, which the viewer would load.
bool HoldsOnlyOwnFiles(int folderFd, std::string& error) {
  const int scan = dup(folderFd);
  DIR* dir = scan >= 0 ? fdopendir(scan) : nullptr;
  if (!dir) {
    if (scan >= 0) close(scan);
    error = "cannot read the unpack folder: " + SystemError();
    return false;
  }
  bool ok = true;
  while (const dirent* item = readdir(dir)) {
    if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
    struct stat info {};
    if (fstatat(folderFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != geteuid()) {
      error = std::string("the unpack folder holds a file of another user: ") + item->d_name;
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok;
}

// A new file in the folder that no one else has opened; an own leftover of
// an interrupted run under the same name is removed first.
int CreateTempFile(int folderFd, const std::string& name) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(folderFd, name.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST && unlinkat(folderFd, name.c_str(), 0) == 0)
    fd = openat(folderFd, name.c_str(), flags, 0600);
  return fd;
}

// Copies one entry into the folder under its name.
bool UnpackEntry(int packageFd, const ViewerPackage::PackEntry& entry, mode_t mode, int folderFd, int number,
                 std::string& error) {
  const std::string temp = ".strell-" + std::to_string(getpid()) + "-" + std::to_string(number) + ".part";
  const int out = CreateTempFile(folderFd, temp);
  if (out < 0) {
    error = "cannot create a file in the unpack folder: " + SystemError();
    return false;
  }
  const ViewerPackage::CopyResult copied = ViewerPackage::CopyBytes(packageFd, entry.offset, entry.size, out);
  bool ok = copied == ViewerPackage::CopyResult::kDone;
  if (copied == ViewerPackage::CopyResult::kReadFailed) error = "the package is truncated or cannot be read";
  if (copied == ViewerPackage::CopyResult::kWriteFailed) error = "cannot write " + entry.name + ": " + SystemError();
  if (ok && fchmod(out, mode) != 0) {
    error = "cannot set the mode of " + entry.name + ": " + SystemError();
    ok = false;
  }
  if (close(out) != 0 && ok) {
    error = "cannot write " + entry.name + ": " + SystemError();
    ok = false;
  }
  if (ok && renameat(folderFd, temp.c_str(), folderFd, entry.name.c_str()) != 0) {
    error = "cannot put " + entry.name + " in place: " + SystemError();
    ok = false;
  }
  if (!ok) unlinkat(folderFd, temp.c_str(), 0);
  return ok;
}

}  // namespace

std::string UserCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (IsAbsolute(cache)) return cache;
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return std::string(home) + "/.cache";
  return {};
}

std::string OwnProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

bool CheckUnpackEntries(const ViewerPackage::PackageIndex& index, std::string& error) {
  if (index.entries.size() < 3) {
    error = "the package holds no viewer";
    return false;
  }
  std::set<std::string> seen;
  for (size_t k = 1; k + 1 < index.entries.size(); ++k) {
    const std::string& name = index.entries[k].name;
    if (!ViewerPackage::IsBareFileName(name)) {
      error = "the package holds a file name with a folder or \"..\": \"" + name + "\"";
      return false;
    }
    if (!seen.insert(name).second) {
      error = "the package names one file twice: \"" + name + "\"";
      return false;
    }
  }
  return true;
}

int OpenUnpackFolder(const std::string& cacheFolder, std::string& error) {
  if (!IsAbsolute(cacheFolder.c_str())) {
    error = "no cache folder (neither XDG_CACHE_HOME nor HOME is an absolute path)";
    return -1;
  }
  CreateFolders(cacheFolder);
  const int cache = open(cacheFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cache < 0) {
    error = "cannot open the cache folder " + cacheFolder + ": " + SystemError();
    return -1;
  }
  int folder = -1;
  if (mkdirat(cache, kUnpackFolderName, 0700) != 0 && errno != EEXIST) {
    error = "cannot create the unpack folder: " + SystemError();
  } else {
    folder = openat(cache, kUnpackFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) error = std::string("the unpack folder is a link or no folder: ") + SystemError();
  }
  close(cache);
  if (folder < 0) return -1;
  struct stat info {};
  bool ok = fstat(folder, &info) == 0;
  if (!ok) {
    error = "cannot read the unpack folder: " + SystemError();
  } else if (info.st_uid != geteuid()) {
    error = "the unpack folder belongs to another user";
    ok = false;
  } else if ((info.st_mode & 077) != 0 && fchmod(folder, 0700) != 0) {
    error = "cannot make the unpack folder private: " + SystemError();
    ok = false;
  }
  ok = ok && HoldsOnlyOwnFiles(folder, error);
  if (!ok) {
    close(folder);
    return -1;
  }
  return folder;
}

bool UnpackEntries(int packageFd, const ViewerPackage::PackageIndex& index, int folderFd, std::string& error) {
  for (size_t k = 1; k + 1 < index.entries.size(); ++k) {
    const mode_t mode = k == 1 ? 0700 : 0600;
    if (!UnpackEntry(packageFd, index.entries[k], mode, folderFd, static_cast<int>(k), error)) return false;
  }
  return true;
}

bool StartViewer(const std::string& viewerPath, const std::string& packagePath, pid_t* pid, std::string& error) {
  std::vector<char*> argv = {const_cast<char*>(viewerPath.c_str()), const_cast<char*>(packagePath.c_str()), nullptr};
  pid_t child = 0;
  const int result = posix_spawn(&child, viewerPath.c_str(), nullptr, nullptr, argv.data(), environ);
  if (result != 0) {
    error = "cannot start the viewer: " + std::string(std::strerror(result));
    return false;
  }
  if (pid) *pid = child;
  return true;
}

bool UnpackPackage(const std::string& packagePath, const std::string& cacheFolder, std::string& error,
                   pid_t* viewerPid) {
  const int package = open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (package < 0) {
    error = "cannot open the package " + packagePath + ": " + SystemError();
    return false;
  }
  ViewerPackage::PackageIndex index;
  bool ok = ViewerPackage::ReadPackageIndex(package, index, error) && CheckUnpackEntries(index, error);
  int folder = ok ? OpenUnpackFolder(cacheFolder, error) : -1;
  ok = ok && folder >= 0 && UnpackEntries(package, index, folder, error);
  if (folder >= 0) close(folder);
  close(package);
  const std::string viewer = cacheFolder + "/" + kUnpackFolderName + "/" + (ok ? index.Viewer().name : "");
  return ok && StartViewer(viewer, packagePath, viewerPid, error);
}

}  // namespace Launcher
