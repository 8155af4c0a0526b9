#pragma once
// Reading a model archive (a zip file) into memory, entry by entry.
//
// Entry names are only ever keys: nothing is written to disk under them.
// Open refuses an archive whose directory names an entry that would leave
// the archive's folder if it were unpacked (an absolute name, a ".." part
// with either separator, a NUL byte), so that a hostile archive is known as
// one, and an archive whose entries share their data (their compressed
// sizes add up to more than the file: one block of data unpacked under many
// names), or that names two entries alike. Read refuses, before allocating
// anything, an encrypted entry and an entry that claims more than kMaxRatio
// times its compressed data, more than the entry limit, or that reaches past
// the end of the file; while it unpacks, it stops an entry that gives more
// than kMaxRatio times the data read so far; then it checks that the data is
// exactly as long as declared and that its check sum holds.
//
// Threads: one archive object is used by one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The most an entry may unpack to, per byte of its data: deflate reaches
// about 1,032 on runs of one byte, which no picture or document comes near.
inline constexpr uint64_t kMaxRatio = 250;
// The most one entry may unpack to unless the caller sets a limit of its own
// (and never more than half the memory available).
inline constexpr uint64_t kDefaultEntryLimit = 256ull << 20;

struct KmzEntry {
  std::string name;
  bool encrypted = false;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  int method = 0;  // 0 stored, 8 deflated
  // Where the entry's directory record lies (for going back to it).
  uint64_t directoryPosition = 0;
  uint64_t directoryIndex = 0;
};

// An entry's bytes.
struct KmzData {
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  std::string_view Text() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

class KmzArchive {
 public:
  KmzArchive() = default;
  ~KmzArchive();
  KmzArchive(const KmzArchive&) = delete;
  KmzArchive& operator=(const KmzArchive&) = delete;

  // Opens the archive and reads its directory. False with the reason when
  // the file is no zip archive (then openFailed is set), the directory is
  // damaged, or an entry's name is unsafe.
  bool Open(const std::string& path, std::string& error, bool* openFailed = nullptr);
  // The entries whose directory records could be read, in archive order.
  const std::vector<KmzEntry>& Entries() const { return m_entries; }
  // The number of entries the archive's directory declares.
  uint64_t DeclaredEntryCount() const { return m_declaredCount; }
  // Reads entry i whole. False with the reason when the entry is refused or
  // damaged (see above); out is then empty.
  bool Read(size_t index, KmzData& out, std::string& error);
  // The most bytes one entry may unpack to (0: kDefaultEntryLimit); never
  // more than half the memory available when the archive is opened.
  void SetEntryLimit(uint64_t bytes) { m_limitOverride = bytes; }

 private:
  void Close();

  void* m_zip = nullptr;
  uint64_t m_fileSize = 0;
  uint64_t m_entryLimit = UINT64_MAX;
  uint64_t m_limitOverride = 0;  // 0: none
  uint64_t m_declaredCount = 0;
  std::vector<KmzEntry> m_entries;
};

// True for a name that stays inside the archive's folder when unpacked:
// relative, without a drive, without a ".." part between '/' or '\\', and
// without a NUL byte.
bool IsSafeEntryName(std::string_view name);

// The most bytes an entry of that much deflated data may give.
uint64_t MaxInflatedSize(uint64_t compressedSize);
