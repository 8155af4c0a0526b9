#include "document/stream/MemoryDataFile.h"

#include <algorithm>
#include <cstring>

namespace FileSerializer {

MemoryDataFile::MemoryDataFile(UICallBack* progress) : IFile(progress) {}

MemoryDataFile::MemoryDataFile(const void* data, size_t size, UICallBack* progress)
    : IFile(progress),
      m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

MemoryDataFile::MemoryDataFile(std::vector<uint8_t> bytes, UICallBack* progress)
    : IFile(progress), m_bytes(std::move(bytes)) {}

bool MemoryDataFile::Seek(int64_t position) {
  if (position < 0 || position > static_cast<int64_t>(m_bytes.size())) return false;
  m_position = position;
  return true;
}

size_t MemoryDataFile::Read(void* buffer, unsigned size, unsigned count) {
  if (size == 0 || count == 0 || Eof()) return 0;
  const uint64_t left = m_bytes.size() - static_cast<uint64_t>(m_position);
  const uint64_t items = std::min<uint64_t>(count, left / size);
  const size_t bytes = static_cast<size_t>(items * size);
  std::memcpy(buffer, m_bytes.data() + m_position, bytes);
  m_position += static_cast<int64_t>(bytes);
  return static_cast<size_t>(items);
}

size_t MemoryDataFile::Write(const void* data, unsigned size, unsigned count) {
  const size_t bytes = static_cast<size_t>(size) * count;
  if (bytes == 0) return 0;
  const size_t end = static_cast<size_t>(m_position) + bytes;
  if (end > m_bytes.size()) m_bytes.resize(end);
  std::memcpy(m_bytes.data() + m_position, data, bytes);
  m_position = static_cast<int64_t>(end);
  return count;
}

}  // namespace FileSerializer
