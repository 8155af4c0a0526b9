#include "KmzArchive.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>
#include <unordered_set>

#include "platform/SystemInfo.h"

namespace {

unzFile Zip(void* handle) { return static_cast<unzFile>(handle); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Reads exactly `declared` bytes of the open entry; false with the reason
// when its data is damaged, shorter or longer, or unpacks faster than
// kMaxRatio to the bytes read so far (a bomb whose declared size is backed by
// data that does not unpack, placed after its bomb).
bool ReadDeclared(unzFile zip, uint64_t dataStart, unsigned char* into, uint64_t declared, const std::string& what,
                  std::string& error) {
  constexpr uint64_t kSlack = 1u << 20;  // what the stream's own buffering may hold back
  uint64_t done = 0;
  int got = 1;
  while (done < declared && got > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(declared - done, 1u << 20));
    got = unzReadCurrentFile(zip, into + done, chunk);
    if (got > 0) done += static_cast<uint64_t>(got);
    const uint64_t consumed = unzGetCurrentFileZStreamPos64(zip) - dataStart;
    if (got > 0 && done > consumed * kMaxRatio + kSlack) {
      error = what + "its data unpacks to more than " + std::to_string(kMaxRatio) + " times its size";
      return false;
    }
  }
  unsigned char extra = 0;
  if (got < 0) {
    error = what + "its data is damaged";
  } else if (done < declared) {
    error = what + "its data ends before its declared size of " + std::to_string(declared) + " bytes";
  } else if (unzReadCurrentFile(zip, &extra, 1) != 0) {
    error = what + "its data runs past its declared size";
  } else {
    return true;
  }
  return false;
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.size() > 1 && name[1] == ':') return false;  // a drive: "C:..."
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

uint64_t MaxInflatedSize(uint64_t compressedSize) {
  // The constant covers the few bytes of an empty or tiny stream.
  if (compressedSize > (UINT64_MAX - 64) / kMaxRatio) return UINT64_MAX;
  return compressedSize * kMaxRatio + 64;
}

KmzArchive::~KmzArchive() { Close(); }

void KmzArchive::Close() {
  if (m_zip) unzClose(Zip(m_zip));
  m_zip = nullptr;
  m_entries.clear();
}

bool KmzArchive::Open(const std::string& path, std::string& error, bool* openFailed) {
  Close();
  if (openFailed) *openFailed = false;
  std::error_code ec;
  m_fileSize = std::filesystem::file_size(path, ec);
  if (!ec) m_zip = unzOpen64(path.c_str());
  if (!m_zip) {
    if (openFailed) *openFailed = true;
    error = "not a zip archive, or it cannot be read";
    return false;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(Zip(m_zip), &global) != UNZ_OK) {
    error = "the archive's directory cannot be read";
    Close();
    return false;
  }
  m_declaredCount = global.number_entry;
  // Half the memory available, never more than the absolute limit.
  const uint64_t available = GetMemAvailBytes();
  m_entryLimit = m_limitOverride ? m_limitOverride : kDefaultEntryLimit;
  if (available) m_entryLimit = std::min(m_entryLimit, available / 2);
  std::unordered_set<std::string> names;
  // Each directory record takes at least 46 bytes, so the list stays within
  // the file's size whatever the count says.
  int step = unzGoToFirstFile(Zip(m_zip));
  while (step == UNZ_OK) {
    unz_file_info64 info{};
    unz64_file_pos position{};
    if (unzGetCurrentFileInfo64(Zip(m_zip), &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        unzGetFilePos64(Zip(m_zip), &position) == UNZ_OK) {
      // A name is at most 65,535 bytes by the format; read it whole.
      std::string name(info.size_filename + 1, '\0');
      if (unzGetCurrentFileInfo64(Zip(m_zip), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                  nullptr, 0) == UNZ_OK) {
        name.resize(info.size_filename);
        if (!IsSafeEntryName(name)) {
          error = "entry name \"" + std::string(name.c_str()) + "\" leaves the archive's folder";
          Close();
          return false;
        }
        if (!names.insert(name).second) {
          error = "the archive holds two entries named \"" + std::string(name.c_str()) + "\"";
          Close();
          return false;
        }
        KmzEntry entry;
        entry.encrypted = (info.flag & 1) != 0;
        entry.name = std::move(name);
        entry.compressedSize = info.compressed_size;
        entry.uncompressedSize = info.uncompressed_size;
        entry.method = static_cast<int>(info.compression_method);
        entry.directoryPosition = position.pos_in_zip_directory;
        entry.directoryIndex = position.num_of_file;
        m_entries.push_back(std::move(entry));
      }
    }
    step = unzGoToNextFile(Zip(m_zip));
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    error = "the archive's directory is damaged";
    Close();
    return false;
  }
  // Every entry's data takes bytes of its own; entries that share theirs
  // would unpack one block many times over.
  uint64_t packed = 0;
  for (size_t i = 0; i < m_entries.size() && packed <= m_fileSize; ++i) {
    packed += std::min(m_entries[i].compressedSize, m_fileSize + 1);
  }
  if (packed > m_fileSize) {
    error = "the entries' data adds up to more than the archive's " + std::to_string(m_fileSize) +
            " bytes: entries overlap";
    Close();
    return false;
  }
  return true;
}

bool KmzArchive::Read(size_t index, KmzData& out, std::string& error) {
  out = KmzData();
  if (!m_zip || index >= m_entries.size()) {
    error = "no such entry";
    return false;
  }
  const KmzEntry& entry = m_entries[index];
  const std::string what = "entry \"" + entry.name + "\": ";
  if (entry.encrypted) {
    error = what + "encrypted entries are not supported";
    return false;
  }
  unz64_file_pos position{entry.directoryPosition, entry.directoryIndex};
  if (unzGoToFilePos64(Zip(m_zip), &position) != UNZ_OK || unzOpenCurrentFile(Zip(m_zip)) != UNZ_OK) {
    error = what + "cannot be opened (damaged, or packed in a way that cannot be read)";
    return false;
  }
  bool ok = false;
  const uint64_t dataStart = unzGetCurrentFileZStreamPos64(Zip(m_zip));
  const uint64_t declared = entry.uncompressedSize;
  const uint64_t bound = entry.method == 0 ? entry.compressedSize : MaxInflatedSize(entry.compressedSize);
  if (dataStart > m_fileSize || entry.compressedSize > m_fileSize - dataStart) {
    error = what + "its data reaches past the end of the archive";
  } else if (declared > bound || declared > SIZE_MAX - 1) {
    error = what + "claims " + std::to_string(declared) + " bytes, more than its " +
            std::to_string(entry.compressedSize) + " bytes of data can hold (" + std::to_string(kMaxRatio) +
            " times)";
  } else if (declared > m_entryLimit) {
    error = what + "unpacks to " + std::to_string(declared) + " bytes, more than the limit of " +
            std::to_string(m_entryLimit) + " bytes for one entry";
  } else {
    out.bytes.reset(new (std::nothrow) unsigned char[std::max<uint64_t>(declared, 1)]);
    out.size = static_cast<size_t>(declared);
    if (!out.bytes) {
      error = what + "too large to read into memory";
    } else {
      ok = ReadDeclared(Zip(m_zip), dataStart, out.bytes.get(), declared, what, error);
    }
  }
  // The check sum is tested when the whole declared size has been read.
  if (unzCloseCurrentFile(Zip(m_zip)) == UNZ_CRCERROR && ok) {
    error = what + "its check sum does not match its data";
    ok = false;
  }
  if (!ok) out = KmzData();
  return ok;
}
