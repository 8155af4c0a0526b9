#pragma once
// In-memory back-end of the block stream: a growable byte buffer with a
// position. Writing past the end extends the buffer.

#include <cstdint>
#include <vector>

#include "api/IFile.h"

namespace FileSerializer {

class MemoryDataFile : public TirvaneEngineAPI::IFile {
 public:
  explicit MemoryDataFile(UICallBack* progress = nullptr);
  // A stream over a copy of the bytes, positioned at the start.
  MemoryDataFile(const void* data, size_t size, UICallBack* progress = nullptr);
  explicit MemoryDataFile(std::vector<uint8_t> bytes, UICallBack* progress = nullptr);

  int64_t Tell() override { return m_position; }
  // Positions from 0 to the end of the data are valid.
  bool Seek(int64_t position) override;
  void Rewind() override { m_position = 0; }
  bool Eof() override { return m_position >= static_cast<int64_t>(m_bytes.size()); }
  size_t Read(void* buffer, unsigned size, unsigned count) override;
  size_t Write(const void* data, unsigned size, unsigned count) override;
  int64_t Length() override { return static_cast<int64_t>(m_bytes.size()); }

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  int64_t m_position = 0;
};

}  // namespace FileSerializer
