#pragma once
// The self-extracting viewer package: the launcher program with the viewer,
// its libraries and a scene appended, so that the whole file runs as the
// launcher.
//
//   bytes 0 .. S0-1      entry 0, the launcher, unchanged
//   at S0                int32 entry count N (2 .. 255)
//   at S0 + 4            N records of 84 bytes: char name[80] (a bare file
//                        name, NUL-terminated, zero-padded), int32 size
//   then                 the contents of entries 1 .. N-1, back to back
//   last 4 bytes         int32 S0, the offset of the count
//
// All integers are 32-bit little-endian and signed. Entry 1 is the viewer,
// entries 2 .. N-2 are the files the viewer needs beside it, entry N-1 is the
// scene, whose zip archive thus ends four bytes before the package's end.
//
// This file is shared by the engine (which opens the scene of a package), the
// main program (which writes packages) and the static launcher (which unpacks
// them): it uses nothing but the C++ and POSIX libraries.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ViewerPackage {

inline constexpr int kNameFieldSize = 80;
inline constexpr int kRecordSize = 84;
inline constexpr int kMaxEntries = 255;
// A file of this size or more cannot be an entry (sizes are int32).
inline constexpr int64_t kMaxEntrySize = INT32_MAX;

struct PackEntry {
  std::string name;
  int64_t size = 0;
  int64_t offset = 0;  // of the contents within the package
};

// The checked table of a package.
struct PackageIndex {
  std::vector<PackEntry> entries;  // entry 0 (the launcher) first, the scene last
  int64_t fileSize = 0;

  const PackEntry& Viewer() const { return entries[1]; }
  const PackEntry& Scene() const { return entries.back(); }
};

// Reads the trailer and the entry table of an open file and checks them
// against the file: the count lies in 2 .. 255, every name is terminated
// inside its field, entry 0's size is the trailer's offset, and the table and
// the sizes of entries 1 .. N-1 account for every byte of the file. False
// with a message when anything does not hold; nothing of the file is
// trusted before these checks pass.
bool ReadPackageIndex(int fd, PackageIndex& index, std::string& error);
bool ReadPackageIndex(const std::string& path, PackageIndex& index, std::string& error);

// True when the file at path is a package (by its trailer and table, not by
// its name).
bool IsViewerPackage(const std::string& path);

// Copies size bytes of in, from offset on, to the current end of out through
// one fixed buffer (never a whole file in memory).
enum class CopyResult { kDone, kReadFailed, kWriteFailed };
CopyResult CopyBytes(int in, int64_t offset, int64_t size, int out);

// True for a name that can be an entry: not empty, shorter than the name
// field, no '/', '\\' or "..", no control characters.
bool IsBareFileName(const std::string& name);

// ---- writing --------------------------------------------------------------------

// One file to pack: its name in the table and the file it is copied from.
struct PackSource {
  std::string name;
  std::string path;
};

// Names of the fixed entries of this platform's viewer package.
inline constexpr const char* kLauncherName = "strell";
inline constexpr const char* kViewerName = "vantor";
inline constexpr const char* kEngineLibraryName = "libCorvex.so";
inline constexpr const char* kTipsLibraryName = "libHestra.so";
// The folder below the program folder with the stripped copies.
inline constexpr const char* kStrippedFolder = "package/";

// The entries of a viewer package in table order: the launcher, the viewer
// and the two libraries from programFolder, then the scene
// sceneBaseName + ".kqv" from tempFolder. Both folders end with '/'. The
// system libraries the viewer links against are a dependency of the target
// machine and are not packed.
std::vector<PackSource> ViewerPackageSources(const std::string& programFolder, const std::string& tempFolder,
                                             const std::string& sceneBaseName);

// Checks that every name can be an entry and every source can be read; false
// with "File %s Missing" (the entry's name) for the first source that cannot
// be opened, or with a message naming an unusable name.
bool PrepareEntries(const std::vector<PackSource>& sources, std::string& message);

// Called after each entry is written with (entries written, entries total).
using PackProgress = std::function<void(int, int)>;

// Writes the package of the sources (entry 0 first, the scene last) to
// outputPath. Each source's size is taken from the open file as it is
// copied, and a source that changes size meanwhile fails the write. The
// package goes into a temporary file beside outputPath, which is renamed over
// outputPath only when every write succeeded; on failure outputPath is left
// as it was and message says what failed. The package is made executable.
bool WritePackage(const std::vector<PackSource>& sources, const std::string& outputPath, std::string& message,
                  const PackProgress& progress = {});

}  // namespace ViewerPackage
