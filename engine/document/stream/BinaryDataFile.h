#pragma once
// Plain-file back-end of the block stream (page files, animation-set files,
// and the tests' streams): a C stream with 64-bit positions.

#include <cstdio>
#include <memory>
#include <string>

#include "api/IFile.h"

namespace FileSerializer {

class BinaryDataFile : public TirvaneEngineAPI::IFile {
 public:
  // Takes over a stream opened by the caller; the destructor closes it.
  explicit BinaryDataFile(FILE* file, UICallBack* progress = nullptr);
  ~BinaryDataFile() override;

  // Opens path with an fopen mode ("rb", "wb", ...); null when it cannot.
  static std::unique_ptr<BinaryDataFile> Open(const std::string& path, const char* mode,
                                              UICallBack* progress = nullptr);

  int64_t Tell() override;
  bool Seek(int64_t position) override;
  void Rewind() override;
  bool Eof() override;
  size_t Read(void* buffer, unsigned size, unsigned count) override;
  size_t Write(const void* data, unsigned size, unsigned count) override;
  int64_t Length() override;

 private:
  FILE* m_file;
  bool m_unflushed = false;
};

}  // namespace FileSerializer
