#include "Unpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/file.h>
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
                 struct stat* written, std::string& error) {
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
  if (ok && written && fstat(out, written) != 0) {
    error = "cannot read back " + entry.name + ": " + SystemError();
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

namespace {

// Opens (creating it with mode 0700) the folder `name` inside parent, and
// makes sure it is a private folder of this user holding only this user's
// files; -1 with a message otherwise.
int OpenPrivateFolder(int parent, const char* name, std::string& error) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    error = "cannot create the unpack folder: " + SystemError();
    return -1;
  }
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    error = std::string("the unpack folder is a link or no folder: ") + SystemError();
    return -1;
  }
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

}  // namespace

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
  const int folder = OpenPrivateFolder(cache, kUnpackFolderName, error);
  close(cache);
  return folder;
}

std::string PackageFolderName(int packageFd, std::string& error) {
  sha256_ctx hash;
  sha256_init(&hash);
  std::vector<uint8_t> buffer(1 << 16);
  off_t at = 0;
  ssize_t got = 0;
  while ((got = pread(packageFd, buffer.data(), buffer.size(), at)) > 0) {
    sha256_update(&hash, static_cast<size_t>(got), buffer.data());
    at += got;
  }
  if (got < 0) {
    error = "cannot read the package: " + SystemError();
    return {};
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&hash, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (size_t i = 0; i < 16; ++i) name += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return name;
}

int OpenPackageFolder(int unpackFolderFd, const std::string& name, std::string& error) {
  const int folder = OpenPrivateFolder(unpackFolderFd, name.c_str(), error);
  if (folder >= 0 && flock(folder, LOCK_EX) != 0) {
    error = "cannot lock the unpack folder: " + SystemError();
    close(folder);
    return -1;
  }
  return folder;
}

bool UnpackEntries(int packageFd, const ViewerPackage::PackageIndex& index, int folderFd, std::string& error,
                   struct stat* viewer) {
  for (size_t k = 1; k + 1 < index.entries.size(); ++k) {
    const mode_t mode = k == 1 ? 0700 : 0600;
    if (!UnpackEntry(packageFd, index.entries[k], mode, folderFd, static_cast<int>(k), k == 1 ? viewer : nullptr,
                     error))
      return false;
  }
  return true;
}

bool IsFileWritten(int folderFd, const std::string& name, const struct stat& written, std::string& error) {
  struct stat now {};
  if (fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      now.st_dev != written.st_dev || now.st_ino != written.st_ino) {
    error = "the unpacked viewer was replaced before it could start";
    return false;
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
  // Each package unpacks into a folder of its own, named by its content, and
  // holds that folder's lock until its viewer runs: two packages started at
  // once never share files, and two runs of one package never write over
  // each other halfway.
  ViewerPackage::PackageIndex index;
  bool ok = ViewerPackage::ReadPackageIndex(package, index, error) && CheckUnpackEntries(index, error);
  const std::string name = ok ? PackageFolderName(package, error) : std::string();
  ok = ok && !name.empty();
  const int unpack = ok ? OpenUnpackFolder(cacheFolder, error) : -1;
  const int folder = unpack >= 0 ? OpenPackageFolder(unpack, name, error) : -1;
  if (unpack >= 0) close(unpack);
  struct stat viewer {};
  ok = ok && folder >= 0 && UnpackEntries(package, index, folder, error, &viewer) &&
       IsFileWritten(folder, index.Viewer().name, viewer, error);
  close(package);
  const std::string path = cacheFolder + "/" + kUnpackFolderName + "/" + name + "/" + (ok ? index.Viewer().name : "");
  ok = ok && StartViewer(path, packagePath, viewerPid, error);
  if (folder >= 0) close(folder);  // the lock goes with it
  return ok;
}

}  // namespace Launcher
