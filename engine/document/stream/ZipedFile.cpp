#include "document/stream/ZipedFile.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "document/stream/SerializeBlock.h"
#include "foundation/system/UICallBack.h"
#include "platform/SafeFiles.h"

// Contents:
//   file functions of the archive library (64-bit positions, flushed close)
//   ZipedFileReader
//   ZipedFileWriter

namespace FileSerializer {

// State of the file that the writer's archive goes into.
struct ZipOutputFile {
  FILE* file = nullptr;
  int64_t failAfter = -1;  // bytes until an injected failure; negative: none
  bool failed = false;
  int error = 0;  // the errno of the first failure (an injected one is a full disk)
};

namespace {

using OutputFile = ZipOutputFile;

// Progress is reported once more than this many bytes passed.
constexpr int64_t kProgressStep = 1024;
// The writer's bar runs from 0 to 1 once per this many bytes.
constexpr double kWriterProgressSpan = 10485760.0;
// Writes are gathered into blocks of this size before they are deflated.
constexpr size_t kWriteBufferSize = 256 * 1024;
// Large reads and writes are split into parts of this size, each followed by
// a progress report.
constexpr uint64_t kProgressPart = 1024 * 1024;
// Deflate cannot expand data by more than this factor, so an entry that
// claims more is damaged (and its size must not drive an allocation).
constexpr uint64_t kMaxInflateRatio = 1032;

std::atomic<int64_t> s_failWritesAfter{-1};

// ---- file functions -----------------------------------------------------------

voidpf ZCALLBACK OpenOutput(voidpf opaque, const void*, int) { return static_cast<OutputFile*>(opaque)->file; }

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<FILE*>(stream)));
}

// A failed write is recorded here and reported by Commit, not to the archive
// library: its error paths leak the entry it was opening. Once a write has
// failed nothing more reaches the file.
uLong ZCALLBACK WriteOutput(voidpf opaque, voidpf stream, const void* data, uLong size) {
  auto* out = static_cast<OutputFile*>(opaque);
  if (out->failAfter >= 0) {
    if (static_cast<int64_t>(size) > out->failAfter && !out->failed) {
      out->failed = true;
      out->error = ENOSPC;
    }
    out->failAfter -= static_cast<int64_t>(size);
  }
  if (!out->failed && std::fwrite(data, 1, size, static_cast<FILE*>(stream)) != size) {
    out->failed = true;
    out->error = errno;
  }
  return size;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
  const off_t position = ftello(static_cast<FILE*>(stream));
  return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int whence = SEEK_SET;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
  if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
  return fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

// Flushes and syncs before closing, so that a rename afterwards never puts a
// file in place whose data is not on disk.
int ZCALLBACK CloseOutput(voidpf opaque, voidpf stream) {
  auto* out = static_cast<OutputFile*>(opaque);
  FILE* file = static_cast<FILE*>(stream);
  bool ok = !out->failed && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (!ok && !out->failed) out->error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!closed && ok) out->error = errno;
  ok = closed && ok;
  out->file = nullptr;
  if (!ok) out->failed = true;
  return ok ? 0 : -1;
}

int ZCALLBACK StreamError(voidpf opaque, voidpf stream) {
  // The writer's failures are kept in its OutputFile (see WriteOutput).
  return opaque ? 0 : std::ferror(static_cast<FILE*>(stream));
}

zlib_filefunc64_def OutputFunctions(OutputFile* out) {
  zlib_filefunc64_def f{};
  f.zopen64_file = OpenOutput;
  f.zread_file = ReadStream;
  f.zwrite_file = WriteOutput;
  f.ztell64_file = TellStream;
  f.zseek64_file = SeekStream;
  f.zclose_file = CloseOutput;
  f.zerror_file = StreamError;
  f.opaque = out;
  return f;
}

// Date and time of an entry: the local time now.
zip_fileinfo EntryInfoNow() {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}


}  // namespace

// ---- ZipedFileReader --------------------------------------------------------------

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// A scene archive holds a few entries; a larger directory is not one.
constexpr uint64_t kMaxCentralDirectory = 16u << 20;
// Inflated data is kept in a window of this size, so that short seeks back
// (the block stream's look at a group's first id) need no new start.
constexpr size_t kWindowSize = 1u << 20;
constexpr size_t kInputSize = 256u << 10;
// Bytes before the read position that a deflated entry keeps: seeks back by
// up to this much are served from memory.
constexpr size_t kKeptBack = 256u << 10;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t{U16(p)} | (uint32_t{U16(p + 2)} << 16); }
uint64_t U64(const uint8_t* p) { return uint64_t{U32(p)} | (uint64_t{U32(p + 4)} << 32); }

[[noreturn]] void Refuse(const std::string& path, const char* why) {
  std::printf("%s: not a readable archive: %s\n", path.c_str(), why);
  throw kFormatError;
}

bool ReadAt(std::FILE* file, uint64_t offset, void* out, size_t size) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}


struct Directory {
  uint64_t position = 0;  // where it really lies in the file
  uint64_t size = 0;
  uint64_t entries = 0;
  uint64_t shift = 0;  // bytes before the archive (a package program)
};

Directory FindDirectory(std::FILE* file, uint64_t fileSize, const std::string& path) {
  const uint64_t tail = std::min<uint64_t>(fileSize, kEndRecordSize + 0xFFFF);
  std::vector<uint8_t> bytes(static_cast<size_t>(tail));
  if (tail < kEndRecordSize || !ReadAt(file, fileSize - tail, bytes.data(), bytes.size()))
    Refuse(path, "no end record");
  size_t at = bytes.size() - kEndRecordSize + 1;
  bool found = false;
  while (at-- > 0) {
    if (U32(&bytes[at]) == kEndSignature && at + kEndRecordSize + U16(&bytes[at + 20]) <= bytes.size()) {
      found = true;
      break;
    }
  }
  if (!found) Refuse(path, "no end record");
  const uint64_t endPosition = fileSize - tail + at;
  const uint8_t* end = &bytes[at];
  Directory dir;
  dir.entries = U16(end + 10);
  dir.size = U32(end + 12);
  uint64_t claimedOffset = U32(end + 16);
  uint64_t directoryEnd = endPosition;
  // A zip64 end record stands before its locator, just before the end record.
  uint8_t locator[kZip64LocatorSize];
  if (endPosition >= kZip64LocatorSize + kZip64EndSize &&
      ReadAt(file, endPosition - kZip64LocatorSize, locator, sizeof locator) &&
      U32(locator) == kZip64LocatorSignature) {
    uint8_t record[kZip64EndSize];
    const uint64_t recordPosition = endPosition - kZip64LocatorSize - kZip64EndSize;
    if (!ReadAt(file, recordPosition, record, sizeof record) || U32(record) != kZip64EndSignature)
      Refuse(path, "damaged zip64 end record");
    dir.entries = U64(record + 32);
    dir.size = U64(record + 40);
    claimedOffset = U64(record + 48);
    directoryEnd = recordPosition;
  }
  if (dir.size > directoryEnd || dir.size > kMaxCentralDirectory) Refuse(path, "central directory size");
  dir.position = directoryEnd - dir.size;
  if (claimedOffset > dir.position) Refuse(path, "central directory offset");
  dir.shift = dir.position - claimedOffset;
  if (dir.entries == 0 || dir.entries > dir.size / kCentralHeaderSize) Refuse(path, "entry count");
  return dir;
}

// Applies a zip64 extra field: the 64-bit values follow in this order for
// each 32-bit field that holds its escape value.
bool ApplyZip64(const uint8_t* extra, size_t length, uint64_t& size, uint64_t& packed, uint64_t& offset) {
  for (size_t at = 0; at + 4 <= length;) {
    const uint16_t id = U16(extra + at);
    const uint16_t fieldLength = U16(extra + at + 2);
    if (at + 4 + fieldLength > length) return false;
    if (id == 0x0001) {
      const uint8_t* v = extra + at + 4;
      size_t used = 0;
      for (uint64_t* field : {&size, &packed, &offset}) {
        if (*field != 0xFFFFFFFFu) continue;
        if (used + 8 > fieldLength) return false;
        *field = U64(v + used);
        used += 8;
      }
      return true;
    }
    at += 4 + fieldLength;
  }
  return size != 0xFFFFFFFFu && packed != 0xFFFFFFFFu && offset != 0xFFFFFFFFu;
}

// The model entry or, when there is none, the first entry.
ZipedFileReader::Entry SelectEntry(std::FILE* file, const Directory& dir, const std::string& path) {
  std::vector<uint8_t> cd(static_cast<size_t>(dir.size));
  if (!ReadAt(file, dir.position, cd.data(), cd.size())) Refuse(path, "central directory cut");
  ZipedFileReader::Entry chosen;
  uint64_t chosenHeader = 0;
  bool haveChosen = false;
  size_t at = 0;
  for (uint64_t i = 0; i < dir.entries; ++i) {
    if (at + kCentralHeaderSize > cd.size() || U32(&cd[at]) != kCentralSignature) Refuse(path, "central directory");
    const uint8_t* h = &cd[at];
    const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    if (at + kCentralHeaderSize + nameLength + extraLength + commentLength > cd.size()) Refuse(path, "central directory");
    ZipedFileReader::Entry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
    entry.flags = U16(h + 8);
    entry.method = U16(h + 10);
    entry.crc = U32(h + 16);
    entry.packedSize = U32(h + 20);
    entry.size = U32(h + 24);
    uint64_t header = U32(h + 42);
    if (!ApplyZip64(h + kCentralHeaderSize + nameLength, extraLength, entry.size, entry.packedSize, header))
      Refuse(path, "zip64 sizes missing");
    if (!haveChosen || (entry.name == kModelEntryName && chosen.name != kModelEntryName)) {
      chosen = entry;
      chosenHeader = header;
      haveChosen = true;
    }
    at += kCentralHeaderSize + nameLength + extraLength + commentLength;
  }
  if (chosen.flags & 1) Refuse(path, "encrypted entry");
  if (chosen.method != 0 && chosen.method != Z_DEFLATED) Refuse(path, "unknown compression method");
  // Every size is bounded by the bytes that lie between the entry's header
  // and the central directory.
  uint8_t local[kLocalHeaderSize];
  const uint64_t headerPosition = chosenHeader + dir.shift;
  if (headerPosition + kLocalHeaderSize > dir.position || !ReadAt(file, headerPosition, local, sizeof local) ||
      U32(local) != kLocalSignature)
    Refuse(path, "local header");
  chosen.dataOffset = headerPosition + kLocalHeaderSize + U16(local + 26) + U16(local + 28);
  if (chosen.dataOffset > dir.position || chosen.packedSize > dir.position - chosen.dataOffset)
    Refuse(path, "entry larger than the archive");
  if (chosen.method == 0 && chosen.size != chosen.packedSize) Refuse(path, "stored entry sizes differ");
  if (chosen.method == Z_DEFLATED && chosen.size > chosen.packedSize * kMaxInflateRatio + 64)
    Refuse(path, "entry claims more than its data can inflate to");
  return chosen;
}

}  // namespace

// Raw inflation of a deflated entry into a window of recent output.
struct ZipedFileReader::Inflater {
  z_stream z{};
  bool ready = false;
  bool ended = false;
  uint64_t consumed = 0;  // packed bytes handed to zlib
  std::vector<uint8_t> input = std::vector<uint8_t>(kInputSize);
  std::vector<uint8_t> window = std::vector<uint8_t>(kWindowSize);
  size_t windowFill = 0;
  uint64_t windowStart = 0;  // entry position of window[0]

  Inflater() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

ZipedFileReader::ZipedFileReader(const std::string& path, UICallBack* progress) : IFile(progress), m_path(path) {
  uint64_t fileSize = 0;
  m_file.reset(OpenRegularFileForReading(path, &fileSize));
  if (!m_file) Refuse(path, "no regular file");
  m_entry = SelectEntry(m_file.get(), FindDirectory(m_file.get(), fileSize, path), path);
  Reopen();
}

ZipedFileReader::~ZipedFileReader() = default;

void ZipedFileReader::Reopen() {
  m_position = m_lastReported = 0;
  m_crc = crc32(0, nullptr, 0);
  m_crcLength = 0;
  m_crcKnown = true;
  m_damaged = false;
  m_inflater.reset();
  if (m_entry.method == Z_DEFLATED) {
    m_inflater = std::make_unique<Inflater>();
    if (!m_inflater->ready) throw std::bad_alloc();
  }
}

void ZipedFileReader::Damaged(const char* why) {
  if (!m_damaged) std::printf("%s: damaged archive entry %s: %s\n", m_path.c_str(), m_entry.name.c_str(), why);
  m_damaged = true;
}

// Inflates the next part of the entry into the window; false at the end of
// the data or on damage.
bool ZipedFileReader::FillWindow() {
  Inflater& in = *m_inflater;
  if (in.ended || m_damaged) return false;
  // The last bytes stay in front, so that a short step back never restarts.
  const size_t kept = std::min(in.windowFill, kKeptBack);
  std::memmove(in.window.data(), in.window.data() + in.windowFill - kept, kept);
  in.windowStart += in.windowFill - kept;
  in.windowFill = kept;
  in.z.next_out = in.window.data() + kept;
  in.z.avail_out = static_cast<uInt>(in.window.size() - kept);
  while (in.z.avail_out > 0 && !in.ended) {
    if (in.z.avail_in == 0) {
      const uint64_t left = m_entry.packedSize - in.consumed;
      const size_t part = static_cast<size_t>(std::min<uint64_t>(left, in.input.size()));
      if (part == 0 || !ReadAt(m_file.get(), m_entry.dataOffset + in.consumed, in.input.data(), part)) {
        Damaged("data ends early");
        break;
      }
      in.consumed += part;
      in.z.next_in = in.input.data();
      in.z.avail_in = static_cast<uInt>(part);
    }
    const int rc = inflate(&in.z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      in.ended = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      Damaged("cannot be inflated");
      break;
    }
  }
  in.windowFill = in.window.size() - in.z.avail_out;
  if (in.windowStart + in.windowFill > m_entry.size) {
    Damaged("inflates to more than its size");
    in.windowFill = static_cast<size_t>(m_entry.size - in.windowStart);
  }
  return in.windowFill > kept;
}

size_t ZipedFileReader::ReadStored(uint8_t* out, size_t wanted) {
  if (!ReadAt(m_file.get(), m_entry.dataOffset + static_cast<uint64_t>(m_position), out, wanted)) {
    Damaged("data ends early");
    return 0;
  }
  return wanted;
}

bool ZipedFileReader::Seek(int64_t position) {
  if (position < 0 || static_cast<uint64_t>(position) > m_entry.size) return false;
  if (!m_inflater) {
    if (static_cast<uint64_t>(position) > m_crcLength) m_crcKnown = false;  // bytes skipped unseen
    m_position = position;
    return true;
  }
  if (static_cast<uint64_t>(position) < m_inflater->windowStart) Reopen();
  // Forward through the inflated data (the checksum follows along).
  std::vector<uint8_t> sink(kProgressPart);
  while (m_position < position) {
    const uint64_t part = std::min<uint64_t>(static_cast<uint64_t>(position - m_position), sink.size());
    if (Read(sink.data(), 1, static_cast<unsigned>(part)) != part) return false;
  }
  // Back within the window: the checksum already covers those bytes.
  m_position = position;
  return true;
}

size_t ZipedFileReader::Read(void* buffer, unsigned size, unsigned count) {
  if (size == 0 || count == 0) return 0;
  const uint64_t left = m_entry.size - static_cast<uint64_t>(std::min<int64_t>(m_position, m_entry.size));
  const uint64_t wanted = std::min<uint64_t>(uint64_t{size} * count, left);
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t got = 0;
  while (got < wanted && !m_damaged) {
    const uint64_t position = static_cast<uint64_t>(m_position);
    size_t part = static_cast<size_t>(std::min<uint64_t>(wanted - got, kProgressPart));
    if (m_inflater) {
      Inflater& in = *m_inflater;
      if (position >= in.windowStart + in.windowFill && !FillWindow()) break;
      part = std::min<size_t>(part, static_cast<size_t>(in.windowStart + in.windowFill - position));
      std::memcpy(out + got, in.window.data() + (position - in.windowStart), part);
    } else if (ReadStored(out + got, part) != part) {
      break;
    }
    // The checksum covers each byte once, in order.
    if (m_crcKnown && position + part > m_crcLength && position <= m_crcLength) {
      const size_t fresh = static_cast<size_t>(position + part - m_crcLength);
      m_crc = crc32(m_crc, out + got + (m_crcLength - position), static_cast<uInt>(fresh));
      m_crcLength += fresh;
    }
    got += part;
    m_position += static_cast<int64_t>(part);
    ReportProgress();
  }
  return static_cast<size_t>(got / size);
}

size_t ZipedFileReader::Write(const void*, unsigned, unsigned) {
  std::printf("error file not for write");
  return 0;
}

bool ZipedFileReader::CloseEntry() {
  if (m_damaged || m_crcLength != m_entry.size) return !m_damaged;
  // Once everything was read: the deflate stream ends exactly there, and
  // the checksum matches when no bytes were skipped.
  if (m_inflater && !m_inflater->ended) {
    m_inflater->windowStart = m_entry.size;
    m_inflater->windowFill = 0;
    if (FillWindow() || !m_inflater->ended) Damaged("does not end at its size");
  }
  if (!m_damaged && m_crcKnown && m_crc != m_entry.crc) Damaged("checksum mismatch");
  return !m_damaged;
}

void ZipedFileReader::ReportProgress() {
  if (!m_pCallBack || m_entry.size <= 0 || m_position - m_lastReported <= kProgressStep) return;
  m_pCallBack->StepProgress(static_cast<float>(m_position - m_lastReported) / static_cast<float>(m_entry.size));
  m_lastReported = m_position;
}

// ---- ZipedFileWriter --------------------------------------------------------------

namespace {

constexpr const char* kTempTag = "saving";

// The file beside target that the archive is written into; its mode is the
// target's when there is one.
FILE* CreateArchiveTemp(const std::string& target, std::string& tempPath) {
  struct stat existing {};
  const unsigned mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 0777) : 0644;
  const int fd = CreateTempBeside(target, kTempTag, mode, tempPath);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(tempPath.c_str());
    tempPath.clear();
  }
  return file;
}

}  // namespace

void ZipedFileWriter::InjectWriteFailureAfter(int64_t bytes) { s_failWritesAfter = bytes; }

ZipedFileWriter::ZipedFileWriter(const std::string& path, int level, UICallBack* progress)
    : IFile(progress), m_level(level < 0 ? 0 : (level > 9 ? 9 : level)), m_target(ResolveSaveTarget(path)) {
  RemoveStaleTemps(m_target, kTempTag);
  m_output = std::make_unique<ZipOutputFile>();
  ZipOutputFile* out = m_output.get();
  out->file = CreateArchiveTemp(m_target, m_tempPath);
  out->failAfter = s_failWritesAfter;
  if (!out->file) {
    out->error = errno;
    m_failed = true;
    return;
  }
  zlib_filefunc64_def functions = OutputFunctions(out);
  m_archive = zipOpen2_64(m_tempPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!m_archive) {
    std::fclose(out->file);
    out->file = nullptr;
    Discard();
  }
  m_buffer.reserve(kWriteBufferSize);
}

ZipedFileWriter::~ZipedFileWriter() {
  if (m_archive) {
    CloseEntry();
    zipClose(m_archive, nullptr);
    m_archive = nullptr;
  }
  Discard();
}

void ZipedFileWriter::Discard() {
  m_failed = true;
  if (!m_tempPath.empty()) unlink(m_tempPath.c_str());
  m_tempPath.clear();
}

size_t ZipedFileWriter::Read(void*, unsigned, unsigned) {
  std::printf("error file not for read");
  return 0;
}

size_t ZipedFileWriter::Write(const void* data, unsigned size, unsigned count) {
  if (size == 0 || count == 0) return 0;
  const uint64_t bytes = uint64_t{size} * count;
  const auto* in = static_cast<const uint8_t*>(data);
  // In parts, so that a large block reports progress as it is deflated.
  for (uint64_t done = 0; done < bytes;) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(bytes - done, kProgressPart));
    m_position += static_cast<int64_t>(part);
    ReportProgress();
    if (!m_entryOpen || !Buffer(in + done, part)) {
      m_failed = true;
      return 0;
    }
    done += part;
  }
  return count;
}

bool ZipedFileWriter::Buffer(const uint8_t* data, size_t size) {
  if (m_buffer.size() + size > kWriteBufferSize && !FlushBuffer()) return false;
  if (size >= kWriteBufferSize) {
    if (zipWriteInFileInZip(m_archive, data, static_cast<unsigned>(size)) != ZIP_OK) m_failed = true;
    return !m_failed;
  }
  m_buffer.insert(m_buffer.end(), data, data + size);
  return !m_failed;
}

bool ZipedFileWriter::FlushBuffer() {
  if (m_buffer.empty()) return !m_failed;
  if (zipWriteInFileInZip(m_archive, m_buffer.data(), static_cast<unsigned>(m_buffer.size())) != ZIP_OK)
    m_failed = true;
  m_buffer.clear();
  return !m_failed;
}

void ZipedFileWriter::ReportProgress() {
  if (!m_pCallBack || m_position - m_lastReported <= kProgressStep) return;
  m_pCallBack->SetProgress(static_cast<float>(
      static_cast<double>(m_position % static_cast<int64_t>(kWriterProgressSpan)) / kWriterProgressSpan));
  m_lastReported = m_position;
}

bool ZipedFileWriter::OpenEntry(const char* name, bool zip64) {
  if (!m_archive) return false;
  CloseEntry();
  const zip_fileinfo info = EntryInfoNow();
  const int result = zipOpenNewFileInZip3_64(m_archive, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                             m_level, 0, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY, nullptr, 0,
                                             zip64 ? 1 : 0);
  m_entryOpen = result == ZIP_OK;
  if (!m_entryOpen) m_failed = true;
  return m_entryOpen;
}

bool ZipedFileWriter::CloseEntry() {
  if (!m_entryOpen) return !m_failed;
  FlushBuffer();
  if (zipCloseFileInZip(m_archive) != ZIP_OK) m_failed = true;
  m_entryOpen = false;
  return !m_failed;
}

bool ZipedFileWriter::WriteSnapshot(const void* data, size_t size) {
  if (!OpenEntry(kSnapshotEntryName, false)) return false;
  WriteBytes(this, data, size);
  return CloseEntry();
}

bool ZipedFileWriter::BeginModelEntry() {
  // The model entry's size is known only at its end and may pass 4 GiB: its
  // header has room for the zip64 sizes.
  if (!OpenEntry(kModelEntryName, true)) return false;
  m_position = m_lastReported = 0;
  return true;
}

std::string ZipedFileWriter::FailureCause() const {
  const int error = m_output ? m_output->error : 0;
  if (error == ENOSPC || error == EDQUOT) return "no space left on the disk";
  return error ? std::strerror(error) : std::string();
}

bool ZipedFileWriter::Commit() {
  if (!m_archive) return false;
  CloseEntry();
  const bool closed = zipClose(m_archive, nullptr) == ZIP_OK;
  m_archive = nullptr;
  if (!closed || m_failed || m_output->failed) {
    Discard();
    return false;
  }
  if (std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
    m_output->error = errno;
    std::printf("cannot replace %s: %s\n", m_target.c_str(), std::strerror(m_output->error));
    Discard();
    return false;
  }
  m_tempPath.clear();
  SyncFolderOf(m_target);
  return true;
}

}  // namespace FileSerializer
