#include "app/core/SoundFolders.h"

std::vector<std::string> SplitSoundFolders(const std::string& value) {
  std::vector<std::string> folders;
  size_t start = 0;
  bool more = true;
  while (more) {
    const size_t bar = value.find('|', start);
    more = bar != std::string::npos && bar > start;
    if (more) {
      folders.push_back(value.substr(start, bar - start));
      start = bar + 1;
    }
  }
  return folders;
}

std::string JoinSoundFolders(const std::vector<std::string>& folders) {
  std::string value;
  for (const std::string& folder : folders) value += folder + "|";
  return value;
}
