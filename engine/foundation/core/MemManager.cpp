#include "foundation/core/MemManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "foundation/text/GuidText.h"
#include "foundation/text/ResourceStrings.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"

// Sections: page folder; CMemManager lists and paging pass; CMemObject
// paging; page-file reading and writing; lockers.

namespace {

constexpr unsigned kStrMemManError = 136;  // "Run out of memery with memman, ..."
constexpr unsigned kStrFatalError = 137;   // "Fetal Error,program will exit."
constexpr unsigned kStrFailed = 125;       // "Failed"

// The engine cannot go on without its page files.
[[noreturn]] void FatalPagingError(const std::string& diagnostic) {
  std::printf("%s\n", diagnostic.c_str());
  FatalExit(EngineString(kStrMemManError), EngineString(kStrFatalError));
}

std::string ErrnoText() { return std::strerror(errno); }

constexpr const char* kLockFileName = ".lock";

// The folder that holds the page folders: "cache" below the temporary
// folder when it is a real folder of this user that nobody else may write
// into, else "cache-<uid>" under the same rule. mkdir makes it private.
std::string SharedCacheFolder(std::string tempFolder) {
  if (!tempFolder.empty() && tempFolder.back() != '/') tempFolder += '/';
  for (const std::string& name : {std::string("cache"), "cache-" + std::to_string(geteuid())}) {
    const std::string cache = tempFolder + name;
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) continue;
    struct stat info {};
    const bool ours = ::lstat(cache.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
                      (info.st_mode & 022) == 0;
    if (ours) return cache;
    std::printf("page cache folder %s is not a private folder of this user; not used\n", cache.c_str());
  }
  FatalPagingError("cannot create a private page cache folder in " + tempFolder + ": " + ErrnoText());
}

// Page folders of processes that are gone: their lock file is held by no
// one. Folders without one (being made, or of another program) stay.
void RemoveAbandonedPageFolders(const std::string& cache) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(cache, ec)) {
    if (!entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    const std::string lock = entry.path().string() + "/" + kLockFileName;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove_all(entry.path(), ec);
    ::close(fd);
  }
}

// Makes in the cache folder a new folder named by a GUID that only this user
// may enter, with its lock file held for the manager's life. mkdir fails when
// the name exists, so the folder is never one made by someone else.
std::string CreatePageFolder(const std::string& tempFolder, int& lockFd) {
  const std::string cache = SharedCacheFolder(tempFolder);
  RemoveAbandonedPageFolders(cache);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string folder = cache + "/" + GuidToText(NewGuid());
    if (::mkdir(folder.c_str(), 0700) == 0) {
      const std::string lock = folder + "/" + kLockFileName;
      lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0) return folder + "/";
      FatalPagingError("cannot lock the page folder " + folder + ": " + ErrnoText());
    }
    if (errno != EEXIST) break;
  }
  FatalPagingError("cannot create a page folder in " + cache + ": " + ErrnoText());
}

std::atomic<uint64_t> g_useSequence{0};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Page files are opened without following links (mode 0600 when created).
std::FILE* OpenNoFollow(const std::string& path, int flags, const char* mode) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) ::close(fd);
  return file;
}

// Keeps an object on the locked list for a scope.
class ScopedLock {
 public:
  ScopedLock(CMemManager& manager, CMemObject* object) : m_manager(manager), m_object(object) {
    m_manager.Lock(m_object);
  }
  ~ScopedLock() { m_manager.Unlock(m_object); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CMemManager& m_manager;
  CMemObject* m_object;
};

}  // namespace

// ---- CMemManager -----------------------------------------------------------

CMemManager::CMemManager(const std::string& tempFolder) : m_strPagePath(CreatePageFolder(tempFolder, m_lockFd)) {}

CMemManager::CMemManager() : CMemManager(GetTempFolder()) {}

CMemManager::~CMemManager() {
  std::vector<CMemObject*> remaining;
  {
    std::lock_guard lock(m_mutex);
    remaining.swap(m_registered);
    m_registeredAt.clear();
    m_lockCounts.clear();
  }
  for (CMemObject* object : remaining) object->Detach();
  std::error_code ignored;
  std::filesystem::remove_all(m_strPagePath, ignored);
  if (m_lockFd >= 0) ::close(m_lockFd);
}

void CMemManager::Register(CMemObject* object) {
  std::lock_guard lock(m_mutex);
  if (m_registeredAt.emplace(object, m_registered.size()).second) m_registered.push_back(object);
}

void CMemManager::Unregister(CMemObject* object) {
  std::lock_guard lock(m_mutex);
  const auto found = m_registeredAt.find(object);
  if (found == m_registeredAt.end()) return;
  // The last entry takes the place of the one that goes: the order of the
  // list means nothing (the paging pass sorts by use).
  const size_t at = found->second;
  m_registeredAt.erase(found);
  if (at + 1 != m_registered.size()) {
    m_registered[at] = m_registered.back();
    m_registeredAt[m_registered[at]] = at;
  }
  m_registered.pop_back();
}

void CMemManager::Lock(CMemObject* object) {
  std::lock_guard lock(m_mutex);
  ++m_lockCounts[object];
}

void CMemManager::Unlock(CMemObject* object) {
  std::lock_guard lock(m_mutex);
  const auto found = m_lockCounts.find(object);
  if (found != m_lockCounts.end() && --found->second == 0) m_lockCounts.erase(found);
}

bool CMemManager::IsLocked(const CMemObject* object) const { return LockCount(object) > 0; }

size_t CMemManager::LockCount(const CMemObject* object) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_lockCounts.find(object);
  return found == m_lockCounts.end() ? 0 : found->second;
}

size_t CMemManager::RegisteredCount() const {
  std::lock_guard lock(m_mutex);
  return m_registered.size();
}

uint64_t CMemManager::AvailableBytes() const {
  const int64_t forced = m_availOverride.load();
  return forced >= 0 ? static_cast<uint64_t>(forced) : GetMemAvailBytes();
}

// The unlocked resident pageable objects, least recently used first; adds
// up the bytes of every resident pageable object.
std::vector<CMemObject*> CMemManager::PagingCandidates(size_t& residentBytes) const {
  std::lock_guard lock(m_mutex);
  residentBytes = 0;
  std::vector<CMemObject*> candidates;
  for (CMemObject* object : m_registered) {
    if (!object->IsInMem() || !object->GetMemData()) continue;
    residentBytes += object->GetSizeInByte();
    if (!m_lockCounts.count(object)) candidates.push_back(object);
  }
  std::sort(candidates.begin(), candidates.end(), [](const CMemObject* a, const CMemObject* b) {
    if (a->GetLastUseTime() != b->GetLastUseTime()) return a->GetLastUseTime() < b->GetLastUseTime();
    return a->GetUseSequence() < b->GetUseSequence();
  });
  return candidates;
}

HRESULT CMemManager::DoMemManage(float fraction) {
  if (s_bInParallel.load()) FatalPagingError("DoMemManage(): paging pass inside a parallel region");
  {
    std::lock_guard lock(m_mutex);
    m_pagedInSincePass = 0;
  }
  size_t resident = 0;
  const std::vector<CMemObject*> candidates = PagingCandidates(resident);
  const double limit = static_cast<double>(fraction) *
                       (static_cast<double>(resident) + static_cast<double>(AvailableBytes()));
  for (CMemObject* object : candidates) {
    if (static_cast<double>(resident) <= limit) break;
    const size_t size = object->GetSizeInByte();
    if (object->PutToDisk() == 0) resident -= std::min(size, resident);
  }
  return 0;
}

void CMemManager::NotePagedIn(size_t bytes, float fraction) {
  {
    std::lock_guard lock(m_mutex);
    m_pagedInSincePass += bytes;
    // Inside a parallel region the pass is not put off: it ends the process
    // there, which shows at once an object used without its pin.
    if (m_pagedInSincePass < kPassEveryBytes && !s_bInParallel.load()) return;
  }
  DoMemManage(fraction);
}

// ---- CMemObject ------------------------------------------------------------

CMemObject::CMemObject(CMemManager& manager, bool pageable)
    : m_pMemManager(&manager), m_bPageable(pageable) {
  if (m_bPageable) m_pMemManager->Register(this);
}

CMemObject::~CMemObject() {
  if (m_bPageable && m_pMemManager) m_pMemManager->Unregister(this);
}

void CMemObject::Detach() {
  if (!m_bInMem || !GetMemData()) {
    bool loaded = false;
    try {
      const std::string path = GenerateFileName();
      if (!GetMemData()) AllocMemData();
      loaded = GetMemData() && ReadPageFile(path) == ReadResult::kLoaded;
    } catch (const std::exception& e) {
      std::printf("page file of a detached object: %s\n", e.what());
    }
    if (!loaded && GetMemData() && GetSizeInByte() > 0) std::memset(GetMemData(), 0, GetSizeInByte());
    m_bInMem = GetMemData() != nullptr;
  }
  m_bPageable = false;
  m_pMemManager = nullptr;
}

void CMemObject::StampUse() {
  m_nLastUseTime.store(_time64(nullptr), std::memory_order_relaxed);
  m_nUseSequence.store(++g_useSequence, std::memory_order_relaxed);
}

const std::string& CMemObject::PageFileNameForGuid(const _GUID& guid) {
  if (IsNullGuid(guid)) FatalExit("PutInfoToFile()info.m_guid==GUID_NULL", EngineString(kStrFailed));
  if (m_strFileName.empty() && m_pMemManager) m_strFileName = m_pMemManager->GetPagePath() + GuidToText(guid);
  return m_strFileName;
}

HRESULT CMemObject::PutToMem() {
  if (!m_bPageable) {
    if (!GetMemData()) AllocMemData();
    return 0;
  }
  if (m_bInMem && GetMemData()) {
    StampUse();
    return 0;
  }
  try {
    const std::string path = GenerateFileName();
    ScopedLock pin(*m_pMemManager, this);
    if (!GetMemData()) AllocMemData();
    if (!GetMemData() && GetSizeInByte() > 0) throw std::bad_alloc();
    switch (ReadPageFile(path)) {
      case ReadResult::kDamaged:
        FreeMemData();
        m_bInMem = false;
        MessageBoxA(nullptr, EngineString(kStrMemManError).c_str(),
                    EngineString(kStrFatalError).c_str(), MB_OK);
        return 0;
      case ReadResult::kNoFile:
        if (GetSizeInByte() > 0) std::memset(GetMemData(), 0, GetSizeInByte());
        m_bModified = true;
        break;
      case ReadResult::kLoaded:
        m_bModified = false;
        break;
    }
    m_bInMem = true;
    StampUse();
    m_pMemManager->NotePagedIn(GetSizeInByte(), 0.6f);
  } catch (const std::exception& e) {
    std::printf("PutToMem(): %s\n", e.what());
    FatalExit(EngineString(kStrMemManError), EngineString(kStrFailed));
  } catch (...) {
    FatalExit(EngineString(kStrMemManError), EngineString(kStrFailed));
  }
  return 0;
}

HRESULT CMemObject::PutToDisk() {
  if (!m_bInMem || !GetMemData()) return E_FAIL;
  if (!m_bPageable) return 0;
  if (m_bModified) {
    WritePageFile(GenerateFileName());
    m_bModified = false;
  }
  FreeMemData();
  m_bInMem = false;
  return 0;
}

void* CMemObject::GetData() {
  if (!m_bPageable) return GetMemData();
  PutToMem();
  return m_bInMem ? GetMemData() : nullptr;
}

HRESULT CMemObject::ClearDataInMemAndDisk() {
  FreeMemData();
  m_bInMem = false;
  if (m_bPageable) std::remove(GenerateFileName().c_str());
  return 0;
}

// ---- Page files ------------------------------------------------------------

// Reads the page file into the data array, checking every length against
// the file and the object. I/O errors (other than a missing file) throw.
CMemObject::ReadResult CMemObject::ReadPageFile(const std::string& path) {
  FilePtr file(OpenNoFollow(path, O_RDONLY, "rb"));
  if (!file) {
    if (errno == ENOENT) return ReadResult::kNoFile;
    throw std::system_error(errno, std::generic_category(), "cannot open page file " + path);
  }
  struct stat info {};
  if (::fstat(fileno(file.get()), &info) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot stat page file " + path);
  const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
  const size_t size = GetSizeInByte();
  auto damaged = [&](const char* why) {
    std::printf("page file %s is damaged: %s\n", path.c_str(), why);
    return ReadResult::kDamaged;
  };
  auto readExactly = [&](void* out, size_t bytes) {
    if (bytes == 0) return;
    if (std::fread(out, 1, bytes, file.get()) != bytes)
      throw std::system_error(errno ? errno : EIO, std::generic_category(),
                              "cannot read page file " + path);
  };

  int32_t flag = 0;
  if (fileSize < sizeof flag) return damaged("no header");
  readExactly(&flag, sizeof flag);
  if (flag == 0) {
    if (fileSize != sizeof flag + size) return damaged("raw data of the wrong length");
    readExactly(GetMemData(), size);
    return ReadResult::kLoaded;
  }
  if (flag != 1) return damaged("unknown flag");
  int32_t packedLength = 0;
  if (fileSize < sizeof flag + sizeof packedLength) return damaged("no stream length");
  readExactly(&packedLength, sizeof packedLength);
  if (packedLength <= 0 ||
      fileSize != sizeof flag + sizeof packedLength + static_cast<uint64_t>(packedLength))
    return damaged("stream length does not match the file");
  std::vector<Bytef> packed(static_cast<size_t>(packedLength));
  readExactly(packed.data(), packed.size());
  uLongf unpackedLength = size;
  const int rc = uncompress(static_cast<Bytef*>(GetMemData()), &unpackedLength, packed.data(),
                            packed.size());
  if (rc != Z_OK) return damaged("stream cannot be inflated");
  if (unpackedLength != size) return damaged("stream inflates to the wrong length");
  return ReadResult::kLoaded;
}

// Writes the page file; a file that cannot be written ends the process, so
// no data is ever lost silently.
void CMemObject::WritePageFile(const std::string& path) {
  const size_t size = GetSizeInByte();
  const auto* data = static_cast<const Bytef*>(GetMemData());
  int32_t flag = 0;
  std::vector<Bytef> packed;
  if (size >= CMemManager::kCompressMinBytes) {
    uLongf packedLength = compressBound(size);
    packed.resize(packedLength);
    const int rc = compress2(packed.data(), &packedLength, data, size, 1);
    if (rc == Z_OK && packedLength <= static_cast<uLongf>(INT32_MAX)) {
      flag = 1;
      packed.resize(packedLength);
    } else {
      // The data is still written, raw, so nothing is lost.
      std::printf("page file %s: compression failed (%d), written raw\n", path.c_str(), rc);
      MessageBoxA(nullptr, EngineString(kStrMemManError).c_str(),
                  EngineString(kStrFatalError).c_str(), MB_OK);
    }
  }
  FilePtr file(OpenNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, "wb"));
  if (!file) FatalPagingError("cannot create page file " + path + ": " + ErrnoText());
  bool written = std::fwrite(&flag, sizeof flag, 1, file.get()) == 1;
  if (flag == 1) {
    const int32_t packedLength = static_cast<int32_t>(packed.size());
    written = written && std::fwrite(&packedLength, sizeof packedLength, 1, file.get()) == 1 &&
              std::fwrite(packed.data(), 1, packed.size(), file.get()) == packed.size();
  } else if (size > 0) {
    written = written && std::fwrite(data, 1, size, file.get()) == size;
  }
  written = std::fclose(file.release()) == 0 && written;
  if (!written) FatalPagingError("cannot write page file " + path + ": " + ErrnoText());
}

// ---- Lockers ---------------------------------------------------------------

CMemObjLocker::CMemObjLocker(CMemObject* object) : m_pObject(object) {
  if (!m_pObject) return;
  m_pObject->PutToMem();
  if (CMemManager* manager = m_pObject->GetMemManagerIfAny()) manager->Lock(m_pObject);
}

CMemObjLocker::~CMemObjLocker() {
  if (!m_pObject) return;
  if (CMemManager* manager = m_pObject->GetMemManagerIfAny()) manager->Unlock(m_pObject);
}

void UpdateLockers(std::vector<ref_pointer<CMemObjLocker>>* lockers, CMemObject* object) {
  if (!lockers || !object) return;
  for (const ref_pointer<CMemObjLocker>& locker : *lockers)
    if (locker && locker->GetObject() == object) return;
  lockers->push_back(new CMemObjLocker(object));
}
