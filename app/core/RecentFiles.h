#pragma once
// The list of recently used scene files, newest first, kept in the settings
// as "RecentFile1" .. "RecentFile4" (an empty value ends the list).
//
// Threads: the UI thread.

#include <functional>
#include <string>
#include <vector>

class CRecentFiles {
 public:
  static constexpr size_t kMaxEntries = 4;
  using Read = std::function<std::string(const std::string& name)>;
  using Write = std::function<void(const std::string& name, const std::string& value)>;

  CRecentFiles(Read read, Write write) : m_Read(std::move(read)), m_Write(std::move(write)) {}

  // The list as the settings hold it now.
  std::vector<std::string> Entries() const;
  // Puts the path first (once), dropping the oldest beyond kMaxEntries.
  void Add(const std::string& path);
  void Remove(const std::string& path);

 private:
  void Store(const std::vector<std::string>& entries);
  Read m_Read;
  Write m_Write;
};
