#pragma once
// Pageable data objects and the memory manager that pages them to disk.
//
//   CMemManager    one per process: the private page folder, the registered
//                  pageable objects, the locked (pinned) objects, the paging
//                  pass and the parallel-region guard
//   CMemObject     base of every pageable data object
//   CMemObjLocker  a reference-counted pin that keeps an object resident
//   ParallelRegionScope  marks a parallel region for the paging guard
//
// Page file format (native little-endian words): int32 flag; flag 1 is
// followed by an int32 length and that many bytes of a zlib stream (level 1)
// of the data, used for objects of kCompressMinBytes bytes and more; flag 0
// is followed by the raw data. Page files live in a folder named by a GUID
// inside "cache" of the temporary folder (a folder of this user that no one
// else may write into, else "cache-<uid>"); the page folder is private to
// the user (mode 0700, created exclusively), holds a lock file locked while
// its manager lives, and is removed with its files when the manager is
// destroyed. A new manager removes the page folders whose lock no one holds
// (left by a process that was killed). Page files are never opened through
// a link.
//
// Threads: paging happens on the thread that owns the manager (the UI
// thread), outside parallel regions. Inside a region bracketed by
// BeginParallel/EndParallel objects may only be used while pinned; a paging
// pass there ends the process.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/core/Singleton.h"
#include "platform/Guid.h"
#include "platform/WinTypes.h"

class CMemObject;

class CMemManager : public Singleton<CMemManager> {
 public:
  // Objects of this size and more are stored compressed.
  static constexpr size_t kCompressMinBytes = 51201;

  // Creates the private page folder below `tempFolder` + "cache/"; ends the
  // process when it cannot be created.
  explicit CMemManager(const std::string& tempFolder);
  CMemManager();
  // Detaches every object still registered (see CMemObject::Detach), then
  // removes the page folder and every file in it.
  ~CMemManager();

  // The page folder, ending with '/'.
  const std::string& GetPagePath() const { return m_strPagePath; }

  // One paging pass: pages out the least recently used, unlocked, resident
  // pageable objects until the resident pageable bytes are at most
  // fraction × (resident pageable bytes + available memory). Ends the process
  // when called inside a parallel region. Returns 0.
  HRESULT DoMemManage(float fraction);

  // Told by an object that it was just paged in: a paging pass with the
  // given fraction runs once the bytes paged in since the last pass reach
  // kPassEveryBytes (at once for an object that large), so that paging in
  // many small objects one after another stays linear in their number.
  void NotePagedIn(size_t bytes, float fraction);
  static constexpr size_t kPassEveryBytes = size_t{4} << 20;

  // Test hook: the available memory the paging pass assumes, in bytes, in
  // place of the system's figure; a negative value restores the system's.
  void SetAvailableBytesOverride(int64_t bytes) { m_availOverride.store(bytes); }

  // Bracket every parallel region that touches pageable data.
  static void BeginParallel() { s_bInParallel.store(true); }
  static void EndParallel() { s_bInParallel.store(false); }
  static inline std::atomic<bool> s_bInParallel{false};

  // Registered and locked lists (used by CMemObject and CMemObjLocker).
  void Register(CMemObject* object);
  void Unregister(CMemObject* object);
  // The locked list may hold an object several times; Unlock removes its
  // first entry.
  void Lock(CMemObject* object);
  void Unlock(CMemObject* object);
  bool IsLocked(const CMemObject* object) const;
  size_t LockCount(const CMemObject* object) const;
  size_t RegisteredCount() const;

 private:
  uint64_t AvailableBytes() const;
  std::vector<CMemObject*> PagingCandidates(size_t& residentBytes) const;

  int m_lockFd = -1;  // the page folder's lock file, held while the manager lives
  std::string m_strPagePath;
  mutable std::mutex m_mutex;
  std::vector<CMemObject*> m_registered;
  std::unordered_map<const CMemObject*, size_t> m_registeredAt;  // index into m_registered
  std::unordered_map<const CMemObject*, size_t> m_lockCounts;    // pins per locked object
  size_t m_pagedInSincePass = 0;
  std::atomic<int64_t> m_availOverride{-1};
};

class CMemObject : public Refobj {
 public:
  // A pageable object registers with the manager once. A new object is not
  // resident, modified, and has never been used.
  CMemObject(CMemManager& manager, bool pageable);
  CMemObject(const CMemObject&) = delete;
  CMemObject& operator=(const CMemObject&) = delete;
  // Unregisters a pageable object. A derived class frees its data (and
  // usually calls ClearDataInMemAndDisk) in its own destructor.
  ~CMemObject() override;

  // Makes the data resident: reads the page file back, or gives zero-filled
  // modified data when there is none. Returns 0; a damaged page file is
  // reported with a box and leaves the object not resident.
  virtual HRESULT PutToMem();
  // Writes the page file when modified, then frees the data. E_FAIL when
  // the object is not resident or has no data.
  virtual HRESULT PutToDisk();
  virtual size_t GetSizeInByte() = 0;
  // The page-file path (see PageFileNameForGuid).
  virtual std::string GenerateFileName() = 0;
  // The data, paged in first for a pageable object; null when that failed.
  virtual void* GetData();
  // The modified flag may be set from several threads at once.
  virtual void SetModify(bool modified) { m_bModified.store(modified, std::memory_order_relaxed); }
  virtual bool GetModify() { return m_bModified.load(std::memory_order_relaxed); }
  // The data array without paging (null when there is none).
  virtual void* GetMemData() = 0;
  virtual void FreeMemData() = 0;
  // Allocates GetSizeInByte() bytes of data (contents undefined).
  virtual void AllocMemData() = 0;

  // Frees the data and deletes the page file; the next use starts afresh.
  HRESULT ClearDataInMemAndDisk();

  bool IsInMem() const { return m_bInMem; }
  bool IsPageable() const { return m_bPageable; }
  int64_t GetLastUseTime() const { return m_nLastUseTime.load(std::memory_order_relaxed); }
  uint64_t GetUseSequence() const { return m_nUseSequence.load(std::memory_order_relaxed); }
  // The manager. Once the manager has ended before the object there is
  // none: GetMemManagerIfAny gives null then, and GetMemManager must not be
  // called.
  CMemManager& GetMemManager() const { return *m_pMemManager; }
  CMemManager* GetMemManagerIfAny() const { return m_pMemManager; }

 protected:
  // The shared page-file naming: the page folder followed by the GUID text,
  // computed once and cached. A null GUID ends the process.
  const std::string& PageFileNameForGuid(const _GUID& guid);
  // Records a use (last-use time and the order of uses); pinned objects may
  // be used by several threads at once.
  void StampUse();

  // A derived class that fills its data itself (a loader) sets m_bInMem, so
  // that PutToMem keeps the data.
  std::atomic<int64_t> m_nLastUseTime{-1};
  bool m_bInMem = false;
  CMemManager* m_pMemManager;
  bool m_bPageable;
  std::string m_strFileName;
  std::atomic<bool> m_bModified{true};

 private:
  enum class ReadResult { kLoaded, kNoFile, kDamaged };
  ReadResult ReadPageFile(const std::string& path);
  void WritePageFile(const std::string& path);

  friend class CMemManager;
  // The manager is ending while this object lives on (an object held past
  // the engine root): the data is brought back from its page file and the
  // object becomes an ordinary in-memory one that never calls the manager
  // again.
  void Detach();

  std::atomic<uint64_t> m_nUseSequence{0};
};

class CMemObjLocker : public Refobj {
 public:
  // Pages a non-null object in and pins it with its own manager until the
  // locker is destroyed.
  explicit CMemObjLocker(CMemObject* object);
  // The same; manager is the object's manager.
  CMemObjLocker(CMemObject* object, CMemManager& /*manager*/) : CMemObjLocker(object) {}
  ~CMemObjLocker() override;
  CMemObjLocker(const CMemObjLocker&) = delete;
  CMemObjLocker& operator=(const CMemObjLocker&) = delete;

  CMemObject* GetObject() const { return m_pObject; }

 private:
  CMemObject* m_pObject;
};

// Marks an OpenMP region that touches pageable data for its lifetime
// (CMemManager::BeginParallel / EndParallel): no paging pass starts while
// worker threads use pinned data. A region opened inside a marked one (it
// runs serially, or on a worker) leaves the outer mark set when it ends.
// Every pageable object the region touches is pinned before it starts.
class ParallelRegionScope {
 public:
  ParallelRegionScope() : m_bWasSet(CMemManager::s_bInParallel.load()) { CMemManager::BeginParallel(); }
  ~ParallelRegionScope() {
    if (!m_bWasSet) CMemManager::EndParallel();
  }
  ParallelRegionScope(const ParallelRegionScope&) = delete;
  ParallelRegionScope& operator=(const ParallelRegionScope&) = delete;

 private:
  bool m_bWasSet;
};

// Appends a locker for `object` unless `lockers` already holds one for it;
// nothing for a null list or object.
void UpdateLockers(std::vector<ref_pointer<CMemObjLocker>>* lockers, CMemObject* object);
