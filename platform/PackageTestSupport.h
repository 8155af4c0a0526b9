#pragma once
// Packages for tests, laid out byte by byte without the writer's checks, so
// that a test can give them any name, size or damage.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ViewerPackage.h"

namespace package_test {

struct FakeEntry {
  std::string name;
  std::string bytes;
};

inline void PutInt32At(std::string& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Entry 0's bytes head the package; names are copied into their fields as
// they are (cut at the field's size).
inline std::string PackageBytes(const std::vector<FakeEntry>& entries) {
  std::string out = entries.at(0).bytes;
  const size_t countOffset = out.size();
  out.append(4 + ViewerPackage::kRecordSize * entries.size(), '\0');
  PutInt32At(out, countOffset, static_cast<int32_t>(entries.size()));
  for (size_t k = 0; k < entries.size(); ++k) {
    const size_t record = countOffset + 4 + ViewerPackage::kRecordSize * k;
    out.replace(record, std::min<size_t>(entries[k].name.size(), ViewerPackage::kNameFieldSize), entries[k].name, 0,
                ViewerPackage::kNameFieldSize);
    PutInt32At(out, record + ViewerPackage::kNameFieldSize, static_cast<int32_t>(entries[k].bytes.size()));
  }
  for (size_t k = 1; k < entries.size(); ++k) out += entries[k].bytes;
  out.append(4, '\0');
  PutInt32At(out, out.size() - 4, static_cast<int32_t>(countOffset));
  return out;
}

// Offset of entry k's record in a package whose launcher has headSize bytes.
inline size_t RecordOffset(size_t headSize, size_t k) { return headSize + 4 + ViewerPackage::kRecordSize * k; }

}  // namespace package_test
