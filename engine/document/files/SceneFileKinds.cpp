#include "document/files/SceneFileKinds.h"

#include "document/files/SerializeKQVFile.h"
#include "platform/Paths.h"

namespace {

bool Is(const std::string& ext, const char* lower, const char* upper) { return ext == lower || ext == upper; }

// Zip archives of a COLLADA document: KMZ (with its views) and ZAE.
bool IsModelArchive(const std::string& ext) { return Is(ext, ".kmz", ".KMZ") || Is(ext, ".zae", ".ZAE"); }

}  // namespace

LoadRoute RouteForLoad(const std::string& path) {
  const std::string ext = GetFileExtension(path);
  if (IsModelArchive(ext)) return LoadRoute::kImporter;
  if (Is(ext, ".kqv", ".KQV") || ext == kAutoSaveExtension) return LoadRoute::kScene;
  if (Is(ext, ".cpk", ".CPK")) return LoadRoute::kComponent;
  return LoadRoute::kPlugin;
}

SaveRoute RouteForSave(const std::string& path) {
  std::string ext = GetFileExtension(path);
  if (ext.empty()) ext = kNoExtensionSaveAs;
  if (Is(ext, ".cpk", ".CPK")) return SaveRoute::kComponent;
  if (Is(ext, ".kqv", ".KQV") || ext == kAutoSaveExtension) return SaveRoute::kScene;
  return SaveRoute::kPlugin;
}

int LoadLevel(LoadRoute route) {
  return route == LoadRoute::kScene ? FileSerializer::kSceneFileLevel : FileSerializer::kComponentFileLevel;
}

std::string FileNameWithSeparator(const std::string& path) {
  const size_t pos = FindLastSeparator(path);
  return pos == std::string::npos ? kUnnamedFileName : path.substr(pos);
}

ComponentRoute RouteForComponent(const std::string& path) {
  const std::string ext = GetFileExtension(path);
  if (IsModelArchive(ext)) return ComponentRoute::kImporter;
  if (Is(ext, ".cpk", ".CPK") || Is(ext, ".kqv", ".KQV")) return ComponentRoute::kContainer;
  return ComponentRoute::kPlugin;
}
