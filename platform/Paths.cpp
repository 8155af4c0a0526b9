#include "Paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {
std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}
}  // namespace

size_t FindLastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string GetModulePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return WithTrailingSlash(exe.parent_path().string());
}

std::string GetModuleFolderOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return GetModulePath();
  std::error_code ec;
  std::filesystem::path lib = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return GetModulePath();
  return WithTrailingSlash(lib.parent_path().string());
}

std::string GetModuleFileNameOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return {};
  return GetFileNameFromPath(info.dli_fname);
}

std::string GetTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return WithTrailingSlash(tmp && *tmp ? tmp : "/tmp");
}

void GetFolderFromPath(const std::string& path, std::string& folder) {
  const std::string cut = path.substr(0, 260);
  size_t pos = FindLastSeparator(cut);
  folder = pos == std::string::npos ? std::string() : cut.substr(0, pos + 1);
}

std::string GetFileNameFromPath(const std::string& path) {
  size_t pos = FindLastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string GetFileExtension(const std::string& path) {
  const std::string name = GetFileNameFromPath(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string GetFileTitle(const std::string& path) {
  const std::string name = GetFileNameFromPath(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string RemoveFileExtension(const std::string& path) {
  return path.substr(0, path.size() - GetFileExtension(path).size());
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
