#pragma once
// The byte stream through which every block of a scene, page or animation-set
// file is read and written. Positions are 64-bit. Back-ends: plain files and
// memory buffers in engine/document; archive entries come with the container.

#include <cstddef>
#include <cstdint>

class UICallBack;

namespace TirvaneEngineAPI {

class IFile {
 public:
  // The callback receives progress; it may be null and must outlive the file.
  explicit IFile(UICallBack* progress = nullptr) : m_pCallBack(progress) {}
  virtual ~IFile() = default;
  IFile(const IFile&) = delete;
  IFile& operator=(const IFile&) = delete;

  // Current position in bytes.
  virtual int64_t Tell() = 0;
  // Moves to an absolute position; false when the back-end cannot go there.
  virtual bool Seek(int64_t position) = 0;
  // Back to the start.
  virtual void Rewind() = 0;
  // True when no more data can be read.
  virtual bool Eof() = 0;
  // Reads size x count bytes; returns the number of whole items read, so a
  // result below count means the data ended (or failed) first.
  virtual size_t Read(void* buffer, unsigned size, unsigned count) = 0;
  // Writes size x count bytes; returns the number of whole items written.
  virtual size_t Write(const void* data, unsigned size, unsigned count) = 0;
  // Total length of the data in bytes. Readers compare every length they find
  // in the data with Length() - Tell() before they allocate anything.
  virtual int64_t Length() = 0;

  UICallBack* GetCallBack() const { return m_pCallBack; }

 protected:
  UICallBack* m_pCallBack;
};

}  // namespace TirvaneEngineAPI
