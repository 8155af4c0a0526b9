#include "document/stream/SerializeBlock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/text/ResourceStrings.h"

namespace FileSerializer {

namespace {
constexpr unsigned kStrUnexpectedEnd = 181;
constexpr unsigned kStrFormatError = 182;
}  // namespace

bool IsUnexpectedEnd(const char* error) {
  return error && std::strcmp(error, kUnexpectedEnd) == 0;
}

std::string StreamErrorText(const char* error) {
  if (!error) return {};
  const unsigned id = IsUnexpectedEnd(error) ? kStrUnexpectedEnd
                      : std::strcmp(error, kFormatError) == 0 ? kStrFormatError
                                                              : 0;
  const std::string text = id != 0 ? EngineString(id) : std::string();
  return text.empty() ? std::string(error) : text;
}

void ThrowFormatError(IFile* file, const char* reason) {
  std::printf("block stream damaged at byte %" PRId64 ": %s\n", file->Tell(), reason);
  throw kFormatError;
}

namespace {
thread_local const std::string* t_pFileBeingRead = nullptr;
}

FileBeingRead::FileBeingRead(const std::string& path) : m_pOuter(t_pFileBeingRead) { t_pFileBeingRead = &path; }

FileBeingRead::~FileBeingRead() { t_pFileBeingRead = m_pOuter; }

std::string NameOfFileBeingRead() { return t_pFileBeingRead ? *t_pFileBeingRead : std::string(); }

void ReportLoadCorrection(const std::string& what) {
  std::printf("%s: %s\n", t_pFileBeingRead ? t_pFileBeingRead->c_str() : "block stream", what.c_str());
}

void ThrowUnexpectedEnd() { throw kUnexpectedEnd; }

void ReadBytes(IFile* file, void* buffer, uint64_t size) {
  if (size == 0) return;
  // The interface counts in unsigned; one call per 1 GiB keeps the count exact.
  constexpr uint64_t kStep = 1u << 30;
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const unsigned part = static_cast<unsigned>(size < kStep ? size : kStep);
    if (file->Read(out, 1, part) != part) ThrowUnexpectedEnd();
    out += part;
    size -= part;
  }
}

void WriteBytes(IFile* file, const void* data, uint64_t size) {
  constexpr uint64_t kStep = 1u << 30;
  auto* in = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const unsigned part = static_cast<unsigned>(size < kStep ? size : kStep);
    file->Write(in, 1, part);
    in += part;
    size -= part;
  }
}

uint64_t BytesLeft(IFile* file) {
  const int64_t left = file->Length() - file->Tell();
  return left > 0 ? static_cast<uint64_t>(left) : 0;
}

void RequireBytesLeft(IFile* file, uint64_t size, const char* what) {
  if (size > BytesLeft(file)) ThrowFormatError(file, what);
}

}  // namespace FileSerializer
