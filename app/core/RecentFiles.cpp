#include "app/core/RecentFiles.h"

#include <algorithm>

namespace {

std::string SettingName(size_t index) { return "RecentFile" + std::to_string(index + 1); }

}  // namespace

std::vector<std::string> CRecentFiles::Entries() const {
  std::vector<std::string> entries;
  if (!m_Read) return entries;
  for (size_t i = 0; i < kMaxEntries; ++i) {
    std::string path = m_Read(SettingName(i));
    if (path.empty()) break;
    if (std::find(entries.begin(), entries.end(), path) == entries.end()) entries.push_back(std::move(path));
  }
  return entries;
}

void CRecentFiles::Add(const std::string& path) {
  if (path.empty()) return;
  std::vector<std::string> entries = Entries();
  entries.erase(std::remove(entries.begin(), entries.end(), path), entries.end());
  entries.insert(entries.begin(), path);
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
  Store(entries);
}

void CRecentFiles::Remove(const std::string& path) {
  std::vector<std::string> entries = Entries();
  entries.erase(std::remove(entries.begin(), entries.end(), path), entries.end());
  Store(entries);
}

void CRecentFiles::Store(const std::vector<std::string>& entries) {
  if (!m_Write) return;
  for (size_t i = 0; i < kMaxEntries; ++i) m_Write(SettingName(i), i < entries.size() ? entries[i] : std::string());
}
