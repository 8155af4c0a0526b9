#pragma once
// The tagged block stream: the block base class and the reading helpers that
// every block uses.
//
// A block is an int16 id followed by a payload; numbers are little-endian as
// they lie in memory, without padding. Damaged data (a length larger than the
// data that is left or than the buffer it is meant for, data that ends inside
// a block) never reaches memory: the helpers below throw one of the
// character-string exceptions kFormatError or kUnexpectedEnd, which the owner
// of the stream turns into a failed load.

#include <cstdint>
#include <string>

#include "api/IFile.h"
#include "foundation/core/Refobj.h"

namespace FileSerializer {

using TirvaneEngineAPI::IFile;

// Thrown (as const char*) for data that cannot be a block stream.
inline constexpr const char* kFormatError = "File format error";
// Thrown (as const char*) when the data ends inside a block; every group that
// is open prints its text (StreamErrorText) with a line break as the
// exception passes.
inline constexpr const char* kUnexpectedEnd = "Unexpected end of file";

// True for the exception text of an unexpected end of data.
bool IsUnexpectedEnd(const char* error);
// What an exception text of the stream says in the user's language (the
// engine's string table); any other text as it is.
std::string StreamErrorText(const char* error);

// Prints where and why the data is damaged, then throws kFormatError.
[[noreturn]] void ThrowFormatError(IFile* file, const char* reason);
// Throws kUnexpectedEnd.
[[noreturn]] void ThrowUnexpectedEnd();

// A value of the data that the reader replaced by a usable one, printed as
// "<file>: <what>" with the file that is being read (see FileBeingRead).
void ReportLoadCorrection(const std::string& what);
// The file that a FileBeingRead names on this thread; empty when none does.
std::string NameOfFileBeingRead();
// While it lives, ReportLoadCorrection names this file (one per thread; an
// inner one stands for the time it lives, then the outer one again).
class FileBeingRead {
 public:
  explicit FileBeingRead(const std::string& path);
  ~FileBeingRead();
  FileBeingRead(const FileBeingRead&) = delete;
  FileBeingRead& operator=(const FileBeingRead&) = delete;

 private:
  const std::string* m_pOuter;
};

// Reads exactly size bytes or throws kUnexpectedEnd.
void ReadBytes(IFile* file, void* buffer, uint64_t size);
// Writes size bytes; a back-end that takes fewer is not checked here (the
// owner of the stream checks the finished file).
void WriteBytes(IFile* file, const void* data, uint64_t size);
// Bytes between the position and the end of the data.
uint64_t BytesLeft(IFile* file);
// Throws kFormatError unless size bytes are left to read.
void RequireBytesLeft(IFile* file, uint64_t size, const char* what);

// Reads count items into out (replacing its contents), growing it in steps
// of a few MiB only as the data arrives: a count that claims more than the
// stream holds ends with kUnexpectedEnd, having taken little memory.
template <class Container>
void ReadGrowing(IFile* file, Container& out, uint64_t count) {
  using Item = typename Container::value_type;
  constexpr uint64_t kStepItems = (uint64_t{8} << 20) / sizeof(Item) + 1;
  out.clear();
  uint64_t done = 0;
  while (done < count) {
    const uint64_t part = count - done < kStepItems ? count - done : kStepItems;
    out.resize(static_cast<size_t>(done + part));
    ReadBytes(file, out.data() + done, part * sizeof(Item));
    done += part;
  }
}

template <class T>
T ReadValue(IFile* file) {
  T value{};
  ReadBytes(file, &value, sizeof value);
  return value;
}

template <class T>
void WriteValue(IFile* file, const T& value) {
  WriteBytes(file, &value, sizeof value);
}

// Group trailer words: children-length marker and end marker.
inline constexpr int16_t kLengthMarkerId = 30000;
inline constexpr int16_t kEndMarkerId = -1;

class CSerializeBlock : public Refobj {
 public:
  explicit CSerializeBlock(short id) : m_id(id) {}
  CSerializeBlock(const CSerializeBlock& other) : Refobj(), m_id(other.m_id) {}
  CSerializeBlock& operator=(const CSerializeBlock& other) {
    m_id = other.m_id;
    return *this;
  }
  ~CSerializeBlock() override = default;

  // Reads the payload; the enclosing group has read the id.
  virtual void Load(IFile* file) = 0;
  // Writes the id, then the payload.
  virtual void Save(IFile* file) = 0;

  void SaveID(IFile* file) { WriteValue<int16_t>(file, m_id); }
  short GetID() const { return m_id; }

 protected:
  short m_id;
};

}  // namespace FileSerializer
