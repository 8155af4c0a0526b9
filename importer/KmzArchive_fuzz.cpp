// Fuzz target for the model archive reader and the KML views: any input
// either is refused with a reason, or opens into entries whose names are
// safe and each of which reads to exactly its declared bytes or is refused
// with a reason; a KML entry's text gives views of finite numbers or none.
// Anything else (a crash, a sanitizer report, a silent refusal, an entry of
// another size than declared, an unsafe name let through) is a find.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "KmlViews.h"
#include "KmzArchive.h"

namespace {

bool Finite(const MATH_LIB::Matrixd& m) {
  return std::all_of(m.ptr(), m.ptr() + 16, [](float f) { return std::isfinite(f); });
}

void ReadViews(const KmzData& data) {
  KmlViews views;
  std::vector<std::string> notes;
  if (ReadKmlViews(data.Text(), 0.0254, views, notes) != 0 && notes.empty()) __builtin_trap();
  if (!Finite(views.current)) __builtin_trap();
  for (const auto& page : views.pages) {
    if (!Finite(page)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The archive reader reads files: each input goes to this process's file.
  static const std::string path = "kmz-input-" + std::to_string(getpid()) + ".kmz";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;

  KmzArchive archive;
  archive.SetEntryLimit(size_t(64) << 20);
  std::string error;
  if (!archive.Open(path, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (size_t i = 0; i < archive.Entries().size(); ++i) {
    const KmzEntry& entry = archive.Entries()[i];
    if (!IsSafeEntryName(entry.name)) __builtin_trap();
    KmzData bytes;
    error.clear();
    if (!archive.Read(i, bytes, error)) {
      if (error.empty() || bytes.bytes) __builtin_trap();
      continue;
    }
    if (bytes.size != entry.uncompressedSize) __builtin_trap();
    const size_t dot = entry.name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : entry.name.substr(dot);
    if (ext == ".kml" || ext == ".KML") ReadViews(bytes);
  }
  return 0;
}
