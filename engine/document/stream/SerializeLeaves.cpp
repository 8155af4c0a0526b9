#include "document/stream/SerializeLeaves.h"

#include <cstring>
#include <string>
#include <vector>

namespace FileSerializer {

namespace {
struct StoredBox {
  uint8_t unused[8];
  VERTEX3D minimum;
  VERTEX3D maximum;
};
static_assert(sizeof(StoredBox) == 32, "a box is stored as 32 bytes");
}  // namespace

void CSerializeBlockData<SGBoundingBox>::Load(IFile* file) {
  StoredBox stored;
  ReadBytes(file, &stored, sizeof stored);
  m_pField->Min() = stored.minimum;
  m_pField->Max() = stored.maximum;
}

void CSerializeBlockData<SGBoundingBox>::Save(IFile* file) {
  SaveID(file);
  const StoredBox stored{{}, m_pField->Min(), m_pField->Max()};
  WriteBytes(file, &stored, sizeof stored);
}

void CSerializeBlockString::Load(IFile* file) {
  const int32_t length = ReadValue<int32_t>(file);
  if (length < 0) ThrowFormatError(file, "negative string length");
  if (static_cast<uint32_t>(length) > m_limit) {
    const std::string why = "a string of " + std::to_string(length) + " bytes, more than the " +
                            std::to_string(m_limit) + " its kind may hold";
    ThrowFormatError(file, why.c_str());
  }
  RequireBytesLeft(file, static_cast<uint64_t>(length), "string length exceeds the data");
  std::string text;
  ReadGrowing(file, text, static_cast<uint64_t>(length));
  text.resize(std::strlen(text.c_str()));
  *m_pField = std::move(text);
}

void CSerializeBlockString::Save(IFile* file) {
  SaveID(file);
  WriteValue(file, static_cast<int32_t>(m_pField->size()));
  WriteBytes(file, m_pField->data(), m_pField->size());
}

void CSerializeBlockBinaryData::Load(IFile* file) {
  const int32_t size = ReadValue<int32_t>(file);
  if (size > 0) RequireBytesLeft(file, static_cast<uint64_t>(size), "byte count exceeds the data");
  m_size = size;
  delete[] static_cast<unsigned char*>(*m_pBuffer);
  *m_pBuffer = nullptr;
  if (size < 1) return;
  std::vector<unsigned char> bytes;
  ReadGrowing(file, bytes, static_cast<uint64_t>(size));
  auto* buffer = new unsigned char[bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  *m_pBuffer = buffer;
}

void CSerializeBlockBinaryData::Save(IFile* file) {
  SaveID(file);
  // Without a buffer there is nothing to copy: the stream records no bytes.
  const int32_t size = (*m_pBuffer && m_size > 0) ? m_size : 0;
  WriteValue(file, size);
  WriteBytes(file, *m_pBuffer, static_cast<uint64_t>(size));
}

void CSerializeBlockBinaryDataNoAlloc::Load(IFile* file) {
  const int32_t size = ReadValue<int32_t>(file);
  if (size < 1) {
    m_size = size;
    return;
  }
  if (!m_pBuffer || size > m_capacity) ThrowFormatError(file, "byte count exceeds the buffer");
  RequireBytesLeft(file, static_cast<uint64_t>(size), "byte count exceeds the data");
  m_size = size;
  ReadBytes(file, m_pBuffer, static_cast<uint64_t>(size));
}

void CSerializeBlockBinaryDataNoAlloc::Save(IFile* file) {
  if (m_size < 1 || !m_pBuffer) return;
  SaveID(file);
  WriteValue(file, m_size);
  WriteBytes(file, m_pBuffer, static_cast<uint64_t>(m_size));
}

}  // namespace FileSerializer

