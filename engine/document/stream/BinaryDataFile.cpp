#include "document/stream/BinaryDataFile.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/SafeFiles.h"

namespace FileSerializer {

BinaryDataFile::BinaryDataFile(FILE* file, UICallBack* progress) : IFile(progress), m_file(file) {}

BinaryDataFile::~BinaryDataFile() {
  if (m_file) std::fclose(m_file);
}

std::unique_ptr<BinaryDataFile> BinaryDataFile::Open(const std::string& path, const char* mode,
                                                     UICallBack* progress) {
  // Reading takes regular files only: a FIFO or a device would block.
  const bool reading = mode && mode[0] == 'r' && !std::strchr(mode, '+');
  FILE* file = reading ? OpenRegularFileForReading(path) : std::fopen(path.c_str(), mode);
  if (!file) return nullptr;
  return std::make_unique<BinaryDataFile>(file, progress);
}

int64_t BinaryDataFile::Tell() { return m_file ? ftello(m_file) : 0; }

bool BinaryDataFile::Seek(int64_t position) {
  return m_file && fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
}

void BinaryDataFile::Rewind() {
  if (m_file) std::rewind(m_file);
}

bool BinaryDataFile::Eof() { return !m_file || std::feof(m_file) != 0; }

size_t BinaryDataFile::Read(void* buffer, unsigned size, unsigned count) {
  if (!m_file || size == 0 || count == 0) return 0;
  return std::fread(buffer, size, count, m_file);
}

size_t BinaryDataFile::Write(const void* data, unsigned size, unsigned count) {
  if (!m_file || size == 0 || count == 0) return 0;
  m_unflushed = true;
  return std::fwrite(data, size, count, m_file);
}

int64_t BinaryDataFile::Length() {
  if (!m_file) return 0;
  // Buffered output is not in the file yet; the position may lie past it too.
  if (m_unflushed) {
    std::fflush(m_file);
    m_unflushed = false;
  }
  struct stat info {};
  if (fstat(fileno(m_file), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

}  // namespace FileSerializer
