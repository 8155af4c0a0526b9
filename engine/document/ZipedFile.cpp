#include "ZipedFile.h"

#include <fcntl.h>
#include <minizip/unzip.h>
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

#include "SerializeBlock.h"
#include "foundation/UICallBack.h"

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

voidpf ZCALLBACK OpenInput(voidpf, const void* filename, int mode) {
  if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return std::fopen(static_cast<const char*>(filename), "rb");
}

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
    if (static_cast<int64_t>(size) > out->failAfter) out->failed = true;
    out->failAfter -= static_cast<int64_t>(size);
  }
  if (!out->failed && std::fwrite(data, 1, size, static_cast<FILE*>(stream)) != size) out->failed = true;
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

int ZCALLBACK CloseInput(voidpf, voidpf stream) { return std::fclose(static_cast<FILE*>(stream)); }

// Flushes and syncs before closing, so that a rename afterwards never puts a
// file in place whose data is not on disk.
int ZCALLBACK CloseOutput(voidpf opaque, voidpf stream) {
  auto* out = static_cast<OutputFile*>(opaque);
  FILE* file = static_cast<FILE*>(stream);
  bool ok = !out->failed && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  ok = std::fclose(file) == 0 && ok;
  out->file = nullptr;
  if (!ok) out->failed = true;
  return ok ? 0 : -1;
}

int ZCALLBACK StreamError(voidpf opaque, voidpf stream) {
  // The writer's failures are kept in its OutputFile (see WriteOutput).
  return opaque ? 0 : std::ferror(static_cast<FILE*>(stream));
}

zlib_filefunc64_def InputFunctions() {
  zlib_filefunc64_def f{};
  f.zopen64_file = OpenInput;
  f.zread_file = ReadStream;
  f.ztell64_file = TellStream;
  f.zseek64_file = SeekStream;
  f.zclose_file = CloseInput;
  f.zerror_file = StreamError;
  return f;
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

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// ---- ZipedFileReader --------------------------------------------------------------

ZipedFileReader::ZipedFileReader(const std::string& path, UICallBack* progress) : IFile(progress), m_path(path) {
  Reopen();
}

ZipedFileReader::~ZipedFileReader() { Close(); }

void ZipedFileReader::Close() {
  if (m_entryOpen) unzCloseCurrentFile(m_archive);
  if (m_archive) unzClose(m_archive);
  m_entryOpen = false;
  m_archive = nullptr;
}

void ZipedFileReader::Reopen() {
  Close();
  m_position = m_lastReported = m_entrySize = 0;
  m_damaged = false;
  m_entryName.clear();
  // The library finds the end record from the end of the file and corrects
  // every offset by the bytes that precede the archive (a package program).
  zlib_filefunc64_def functions = InputFunctions();
  m_archive = unzOpen2_64(m_path.c_str(), &functions);
  if (!m_archive) throw kFormatError;
  // Without a model entry the first entry stays selected and is read instead.
  unzLocateFile(m_archive, kModelEntryName, 1);
  if (unzOpenCurrentFile(m_archive) != UNZ_OK) throw kFormatError;
  m_entryOpen = true;
  unz_file_info64 info{};
  char name[256] = {};
  if (unzGetCurrentFileInfo64(m_archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
    throw kFormatError;
  if (info.compression_method == Z_DEFLATED && info.uncompressed_size > info.compressed_size * kMaxInflateRatio + 64)
    throw kFormatError;
  m_entrySize = static_cast<int64_t>(info.uncompressed_size);
  m_entryName = name;
}

bool ZipedFileReader::Seek(int64_t position) {
  if (position == 0) {
    Rewind();
    return true;
  }
  std::printf("无法设置文件位置\n");
  return false;
}

bool ZipedFileReader::Eof() { return !m_entryOpen || m_position >= m_entrySize; }

size_t ZipedFileReader::Read(void* buffer, unsigned size, unsigned count) {
  if (!m_entryOpen || size == 0 || count == 0) return 0;
  const uint64_t wanted = uint64_t{size} * count;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t got = 0;
  // In parts, so that a large block reports progress as it is inflated.
  while (got < wanted) {
    const unsigned part = static_cast<unsigned>(std::min<uint64_t>(wanted - got, kProgressPart));
    const int result = unzReadCurrentFile(m_archive, out + got, part);
    if (result < 0) m_damaged = true;
    if (result <= 0) break;
    got += static_cast<uint64_t>(result);
    m_position += result;
    ReportProgress();
  }
  return static_cast<size_t>(got / size);
}

size_t ZipedFileReader::Write(const void*, unsigned, unsigned) {
  std::printf("error file not for write");
  return 0;
}

bool ZipedFileReader::CloseEntry() {
  if (!m_entryOpen) return !m_damaged;
  // Closing checks the checksum once the whole entry has been read.
  const int result = unzCloseCurrentFile(m_archive);
  m_entryOpen = false;
  if (result != UNZ_OK) m_damaged = true;
  return !m_damaged;
}

void ZipedFileReader::ReportProgress() {
  if (!m_pCallBack || m_entrySize <= 0 || m_position - m_lastReported <= kProgressStep) return;
  m_pCallBack->StepProgress(static_cast<float>(m_position - m_lastReported) / static_cast<float>(m_entrySize));
  m_lastReported = m_position;
}

// ---- ZipedFileWriter --------------------------------------------------------------

namespace {

// The file beside target that the archive is written into; its mode is the
// target's when there is one.
FILE* CreateTempBeside(const std::string& target, std::string& tempPath) {
  std::string pattern = target + ".saving-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  struct stat existing {};
  fchmod(fd, stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 0777) : 0644);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(pattern.c_str());
    return nullptr;
  }
  tempPath = pattern;
  return file;
}

}  // namespace

void ZipedFileWriter::InjectWriteFailureAfter(int64_t bytes) { s_failWritesAfter = bytes; }

ZipedFileWriter::ZipedFileWriter(const std::string& path, int level, UICallBack* progress)
    : IFile(progress), m_level(level < 0 ? 0 : (level > 9 ? 9 : level)), m_target(path) {
  m_output = std::make_unique<ZipOutputFile>();
  ZipOutputFile* out = m_output.get();
  out->file = CreateTempBeside(path, m_tempPath);
  out->failAfter = s_failWritesAfter;
  if (!out->file) {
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

bool ZipedFileWriter::OpenEntry(const char* name) {
  if (!m_archive) return false;
  CloseEntry();
  const zip_fileinfo info = EntryInfoNow();
  const int result = zipOpenNewFileInZip3_64(m_archive, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                             m_level, 0, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY, nullptr, 0, 0);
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
  if (!OpenEntry(kSnapshotEntryName)) return false;
  WriteBytes(this, data, size);
  return CloseEntry();
}

bool ZipedFileWriter::BeginModelEntry() {
  if (!OpenEntry(kModelEntryName)) return false;
  m_position = m_lastReported = 0;
  return true;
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
    std::printf("cannot replace %s: %s\n", m_target.c_str(), std::strerror(errno));
    Discard();
    return false;
  }
  m_tempPath.clear();
  SyncFolderOf(m_target);
  return true;
}

}  // namespace FileSerializer
