#include "ViewerPackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

// Contents:
//   little-endian integers and whole reads and writes
//   reading and checking the table
//   the entry list and its checks
//   writing a package

namespace ViewerPackage {

namespace {

constexpr int64_t kCopyBufferSize = 64 * 1024;
constexpr int64_t kCountSize = 4;
constexpr int64_t kTrailerSize = 4;

int32_t GetInt32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

void PutInt32(unsigned char* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(int fd, void* buffer, size_t size, int64_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, in, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

std::string SystemError() { return std::strerror(errno); }

}  // namespace

CopyResult CopyBytes(int in, int64_t offset, int64_t size, int out) {
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min<int64_t>(size, kCopyBufferSize)));
  for (int64_t done = 0; done < size;) {
    const size_t part = static_cast<size_t>(std::min<int64_t>(size - done, static_cast<int64_t>(buffer.size())));
    if (!ReadAt(in, buffer.data(), part, offset + done)) return CopyResult::kReadFailed;
    if (!WriteAll(out, buffer.data(), part)) return CopyResult::kWriteFailed;
    done += static_cast<int64_t>(part);
  }
  return CopyResult::kDone;
}

// ---- reading and checking the table ------------------------------------------------

bool ReadPackageIndex(int fd, PackageIndex& index, std::string& error) {
  index = PackageIndex{};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "the package is not a readable file";
    return false;
  }
  const int64_t length = info.st_size;
  const int64_t smallest = kCountSize + 2 * kRecordSize + kTrailerSize;
  unsigned char word[4];
  if (length < smallest || !ReadAt(fd, word, 4, length - kTrailerSize)) {
    error = "the package is too short for its table";
    return false;
  }
  const int64_t countOffset = GetInt32(word);
  if (countOffset < 0 || countOffset > length - smallest || !ReadAt(fd, word, 4, countOffset)) {
    error = "the package's trailer points outside the file";
    return false;
  }
  const int count = GetInt32(word);
  const int64_t tableEnd = countOffset + kCountSize + int64_t{kRecordSize} * count;
  if (count < 2 || count > kMaxEntries || tableEnd > length - kTrailerSize) {
    error = "the package's entry count is damaged";
    return false;
  }
  std::vector<unsigned char> table(static_cast<size_t>(kRecordSize) * count);
  if (!ReadAt(fd, table.data(), table.size(), countOffset + kCountSize)) {
    error = "the package's entry table cannot be read";
    return false;
  }
  std::vector<PackEntry> entries(count);
  int64_t offset = tableEnd;
  for (int k = 0; k < count; ++k) {
    const unsigned char* record = table.data() + static_cast<size_t>(kRecordSize) * k;
    const void* end = std::memchr(record, 0, kNameFieldSize);
    const int32_t size = GetInt32(record + kNameFieldSize);
    if (!end || size < 0) {
      error = "entry " + std::to_string(k) + " of the package is damaged";
      return false;
    }
    PackEntry& entry = entries[k];
    entry.name.assign(reinterpret_cast<const char*>(record), static_cast<const unsigned char*>(end) - record);
    entry.size = size;
    entry.offset = k == 0 ? 0 : offset;
    if (k > 0) offset += size;
  }
  // The launcher is the head; the other entries fill the file up to the trailer.
  if (entries[0].size != countOffset || offset != length - kTrailerSize) {
    error = "the package's sizes do not match its length";
    return false;
  }
  index.entries = std::move(entries);
  index.fileSize = length;
  return true;
}

bool ReadPackageIndex(const std::string& path, PackageIndex& index, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    index = PackageIndex{};
    error = "cannot open " + path + ": " + SystemError();
    return false;
  }
  const bool ok = ReadPackageIndex(fd, index, error);
  close(fd);
  return ok;
}

bool IsViewerPackage(const std::string& path) {
  PackageIndex index;
  std::string error;
  return ReadPackageIndex(path, index, error);
}

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name.size() >= static_cast<size_t>(kNameFieldSize) || name == ".") return false;
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// ---- the entry list and its checks ------------------------------------------------

std::vector<PackSource> ViewerPackageSources(const std::string& programFolder, const std::string& tempFolder,
                                             const std::string& sceneBaseName) {
  std::vector<PackSource> sources;
  // The build keeps copies without debug information in "package/" beside
  // the programs: those go into packages when they are there.
  for (const char* name : {kLauncherName, kViewerName, kEngineLibraryName, kTipsLibraryName}) {
    const std::string stripped = programFolder + kStrippedFolder + name;
    std::error_code error;
    sources.push_back({name, std::filesystem::is_regular_file(stripped, error) ? stripped : programFolder + name});
  }
  const std::string scene = sceneBaseName + ".kqv";
  sources.push_back({scene, tempFolder + scene});
  return sources;
}

namespace {

// The names and the count of a source list, checked for the table.
bool CheckNames(const std::vector<PackSource>& sources, std::string& message) {
  if (sources.size() < 2 || sources.size() > static_cast<size_t>(kMaxEntries)) {
    message = "A package holds 2 to " + std::to_string(kMaxEntries) + " files.";
    return false;
  }
  std::set<std::string> seen;
  for (const PackSource& source : sources) {
    if (!IsBareFileName(source.name)) {
      message = "The file name \"" + source.name + "\" cannot be stored in a package (at most " +
                std::to_string(kNameFieldSize - 1) + " bytes, no folders).";
      return false;
    }
    if (!seen.insert(source.name).second) {
      message = "The file name \"" + source.name + "\" appears twice in the package.";
      return false;
    }
  }
  return true;
}

std::string MissingMessage(const std::string& name) { return "File " + name + " Missing"; }

}  // namespace

bool PrepareEntries(const std::vector<PackSource>& sources, std::string& message) {
  if (!CheckNames(sources, message)) return false;
  for (const PackSource& source : sources) {
    const int fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    const bool readable = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (fd >= 0) close(fd);
    if (!readable) {
      message = MissingMessage(source.name);
      return false;
    }
  }
  return true;
}

// ---- writing a package ----------------------------------------------------------------

namespace {

// The open sources of one write; every descriptor is closed with it.
struct OpenSources {
  std::vector<int> fds;
  std::vector<int64_t> sizes;
  ~OpenSources() {
    for (int fd : fds) close(fd);
  }
};

bool OpenAll(const std::vector<PackSource>& sources, OpenSources& files, std::string& message) {
  for (const PackSource& source : sources) {
    const int fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      message = MissingMessage(source.name);
      return false;
    }
    files.fds.push_back(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      message = MissingMessage(source.name);
      return false;
    }
    if (info.st_size > kMaxEntrySize) {
      message = "File " + source.name + " is too large to pack (2 GiB or more).";
      return false;
    }
    files.sizes.push_back(info.st_size);
  }
  return true;
}

// Copies exactly size bytes of a source into out; the source must still have
// that size afterwards.
bool CopySource(int in, int64_t size, int out, const std::string& name, std::string& message) {
  const CopyResult result = CopyBytes(in, 0, size, out);
  if (result == CopyResult::kWriteFailed) {
    message = "Writing the package failed: " + SystemError();
    return false;
  }
  struct stat info {};
  if (result == CopyResult::kReadFailed || fstat(in, &info) != 0 || info.st_size != size) {
    message = "File " + name + " changed or could not be read while packing.";
    return false;
  }
  return true;
}

std::vector<unsigned char> CountAndTable(const std::vector<PackSource>& sources, const std::vector<int64_t>& sizes) {
  std::vector<unsigned char> bytes(kCountSize + static_cast<size_t>(kRecordSize) * sources.size(), 0);
  PutInt32(bytes.data(), static_cast<int32_t>(sources.size()));
  for (size_t k = 0; k < sources.size(); ++k) {
    unsigned char* record = bytes.data() + kCountSize + kRecordSize * k;
    std::memcpy(record, sources[k].name.data(), sources[k].name.size());
    PutInt32(record + kNameFieldSize, static_cast<int32_t>(sizes[k]));
  }
  return bytes;
}

// Every byte of the package into fd.
bool WriteContents(int fd, const std::vector<PackSource>& sources, const OpenSources& files, std::string& message,
                   const PackProgress& progress) {
  const int total = static_cast<int>(sources.size());
  for (int k = 0; k < total; ++k) {
    if (!CopySource(files.fds[k], files.sizes[k], fd, sources[k].name, message)) return false;
    if (k == 0) {
      const std::vector<unsigned char> table = CountAndTable(sources, files.sizes);
      if (!WriteAll(fd, table.data(), table.size())) {
        message = "Writing the package failed: " + SystemError();
        return false;
      }
    }
    if (progress) progress(k + 1, total);
  }
  unsigned char trailer[4];
  PutInt32(trailer, static_cast<int32_t>(files.sizes[0]));
  if (!WriteAll(fd, trailer, sizeof trailer)) {
    message = "Writing the package failed: " + SystemError();
    return false;
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool WritePackage(const std::vector<PackSource>& sources, const std::string& outputPath, std::string& message,
                  const PackProgress& progress) {
  if (!CheckNames(sources, message)) return false;
  OpenSources files;
  if (!OpenAll(sources, files, message)) return false;
  std::string temp = outputPath + ".packing-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    message = "Cannot create the package " + outputPath + ": " + SystemError();
    return false;
  }
  bool ok = WriteContents(fd, sources, files, message, progress);
  if (ok && (fchmod(fd, 0755) != 0 || fsync(fd) != 0)) {
    message = "Writing the package failed: " + SystemError();
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    message = "Writing the package failed: " + SystemError();
    ok = false;
  }
  if (ok && rename(temp.c_str(), outputPath.c_str()) != 0) {
    message = "Cannot put the package in place at " + outputPath + ": " + SystemError();
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  SyncFolderOf(outputPath);
  return true;
}

}  // namespace ViewerPackage
