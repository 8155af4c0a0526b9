#pragma once
// Leaf blocks: each is bound to one live field of the object model (never
// owning it) and copies it to or from the stream.
//
//   CSerializeBlockData<T>        fixed-size value, the bytes as they lie
//   CSerializeBlockData<SGBoundingBox>  8 bytes without data, six floats
//   CSerializeBlockVector<T>      uint32 count, then the items
//   CSerializeBlockString         int32 length, then the characters
//   CSerializeBlockBinaryData     int32 count, then bytes into a new buffer
//   CSerializeBlockBinaryDataNoAlloc  the same into a caller's buffer
//
// Every count read from the data is checked against the data that is left
// and against the buffer that takes it before anything is allocated.

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "document/stream/SerializeBlock.h"
#include "foundation/math/SGBoundingBox.h"

namespace FileSerializer {

// Types a fixed-size leaf may carry: plain values whose bytes are the stored
// form. Enumerations are stored as int32.
template <class T>
inline constexpr bool kIsFixedSizeValue =
    std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> && !std::is_member_pointer_v<T> &&
    !std::is_const_v<T> && (!std::is_enum_v<T> || sizeof(T) == 4);

template <class T>
class CSerializeBlockData : public CSerializeBlock {
  static_assert(kIsFixedSizeValue<T>, "a fixed-size leaf needs a plain value type");

 public:
  CSerializeBlockData(T& field, short id) : CSerializeBlock(id), m_pField(&field) {}
  CSerializeBlockData(const CSerializeBlockData&) = default;

  void Load(IFile* file) override {
    if constexpr (std::is_same_v<T, bool>) {
      // Any byte other than 0 reads as true; a bool never holds another value.
      *m_pField = ReadValue<uint8_t>(file) != 0;
    } else if constexpr (std::is_same_v<T, char[128]>) {
      ReadBytes(file, *m_pField, sizeof(T));
      // Readers take the text up to its first zero byte: keep one there.
      if (!std::memchr(*m_pField, 0, sizeof(T))) (*m_pField)[sizeof(T) - 1] = 0;
    } else {
      // Through a byte copy, so that an enumerator the type does not name
      // is stored as it came rather than loaded as an invalid value.
      ReadBytes(file, m_pField, sizeof(T));
    }
  }

  void Save(IFile* file) override {
    SaveID(file);
    if constexpr (std::is_same_v<T, bool>) {
      WriteValue<uint8_t>(file, *m_pField ? 1 : 0);
    } else {
      WriteBytes(file, m_pField, sizeof(T));
    }
  }

 private:
  T* m_pField;
};

// A box is not stored as it lies: its first 8 bytes in memory are not data.
// Save writes zeros there; Load skips them and takes the six floats.
template <>
class CSerializeBlockData<SGBoundingBox> : public CSerializeBlock {
 public:
  CSerializeBlockData(SGBoundingBox& field, short id) : CSerializeBlock(id), m_pField(&field) {}
  CSerializeBlockData(const CSerializeBlockData&) = default;

  void Load(IFile* file) override;
  void Save(IFile* file) override;

 private:
  SGBoundingBox* m_pField;
};

template <class T>
class CSerializeBlockVector : public CSerializeBlock {
  static_assert(kIsFixedSizeValue<T>, "vector items are stored as raw bytes");

 public:
  CSerializeBlockVector(std::vector<T>& field, short id) : CSerializeBlock(id), m_pField(&field) {}
  CSerializeBlockVector(const CSerializeBlockVector&) = default;

  // A count of 0 leaves the bound vector as it was.
  void Load(IFile* file) override {
    const uint32_t count = ReadValue<uint32_t>(file);
    if (count == 0) return;
    RequireBytesLeft(file, uint64_t{count} * sizeof(T), "vector count exceeds the data");
    ReadGrowing(file, *m_pField, count);
  }

  void Save(IFile* file) override {
    SaveID(file);
    const uint32_t count = static_cast<uint32_t>(m_pField->size());
    WriteValue(file, count);
    WriteBytes(file, m_pField->data(), uint64_t{count} * sizeof(T));
  }

 private:
  std::vector<T>* m_pField;
};

// The longest string a block may hold unless its kind says less, and the
// longest name or version text: a longer one marks a damaged or hostile file
// and is refused before any of it is read.
inline constexpr uint32_t kMaxStringBytes = 16u << 20;
inline constexpr uint32_t kMaxNameBytes = 64u << 10;

class CSerializeBlockString : public CSerializeBlock {
 public:
  CSerializeBlockString(std::string& field, short id, uint32_t limit = kMaxStringBytes)
      : CSerializeBlock(id), m_pField(&field), m_limit(limit) {}
  CSerializeBlockString(const CSerializeBlockString&) = default;

  // A stored zero byte cuts the string there.
  void Load(IFile* file) override;
  void Save(IFile* file) override;

 private:
  std::string* m_pField;
  uint32_t m_limit;
};

// Loads into a buffer it allocates (array new of unsigned char) into the bound
// pointer, freeing the one that was there; the owner frees the last one with
// delete[] of unsigned char.
class CSerializeBlockBinaryData : public CSerializeBlock {
 public:
  CSerializeBlockBinaryData(void*& buffer, int32_t size, short id)
      : CSerializeBlock(id), m_pBuffer(&buffer), m_size(size) {}
  CSerializeBlockBinaryData(const CSerializeBlockBinaryData&) = default;

  // A count below 1 leaves the bound pointer null.
  void Load(IFile* file) override;
  // Writes the count given at binding and that many bytes of the buffer.
  void Save(IFile* file) override;

  // The count given at binding, or the one read by the last load.
  int32_t GetSize() const { return m_size; }

 private:
  void** m_pBuffer;
  int32_t m_size;
};

// Reads into a buffer of the caller's that holds at most the byte count given
// at construction; a stored count beyond it is a format error.
class CSerializeBlockBinaryDataNoAlloc : public CSerializeBlock {
 public:
  CSerializeBlockBinaryDataNoAlloc(short id, int32_t size, void* buffer)
      : CSerializeBlock(id), m_pBuffer(buffer), m_size(size), m_capacity(size > 0 ? size : 0) {}
  CSerializeBlockBinaryDataNoAlloc(const CSerializeBlockBinaryDataNoAlloc&) = default;

  void Load(IFile* file) override;
  // Writes nothing at all (not even the id) when the count is below 1 or
  // there is no buffer.
  void Save(IFile* file) override;

  int32_t GetSize() const { return m_size; }

 private:
  void* m_pBuffer;
  int32_t m_size;
  int32_t m_capacity;
};

}  // namespace FileSerializer
