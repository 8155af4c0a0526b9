#include "app/frame/ResolutionChoice.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kImagePresets[] = {"12296*8192", "8192*4608", "7360*4912", "4912*3264",
                                         "4096*4096",  "2560*2048", "1920*1080", "1280*1024",
                                         "1280*720",   "1024*768",  "720*480"};
constexpr const char* kVideoPresets[] = {"1920*1080", "1280*720", "640*480", "320*240"};

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The first entry that begins with prefix, searched from the second entry on
// and wrapping to the first.
std::optional<size_t> FindEntry(const std::vector<std::string>& entries, const std::string& prefix) {
  for (size_t step = 1; step <= entries.size(); ++step) {
    const size_t i = step % entries.size();
    if (StartsWithNoCase(entries[i], prefix)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> ImageResolutionEntries(const std::string& customText) {
  std::vector<std::string> entries(std::begin(kImagePresets), std::end(kImagePresets));
  entries.push_back(customText);
  return entries;
}

std::vector<std::string> VideoResolutionEntries(const std::string& customText) {
  std::vector<std::string> entries(std::begin(kVideoPresets), std::end(kVideoPresets));
  entries.push_back(customText);
  return entries;
}

std::vector<std::string> ResolutionEntries(bool image, const std::string& customText) {
  return image ? ImageResolutionEntries(customText) : VideoResolutionEntries(customText);
}

ResolutionSettings ResolutionSettingNames(bool image) {
  return image ? ResolutionSettings{"ExportResW", "ExportResH"} : ResolutionSettings{"VideoResW", "VideoResH"};
}

const std::vector<std::string>& FrameRateEntries() {
  static const std::vector<std::string> entries = {"4", "8", "12", "16", "20", "24", "28", "32", "36", "40"};
  return entries;
}

const std::vector<std::string>& AntiAliasEntries() {
  static const std::vector<std::string> entries = {"8", "4", "2", "1"};
  return entries;
}

size_t PreselectedResolution(const std::vector<std::string>& entries, DWORD width, DWORD height) {
  if (entries.empty()) return 0;
  std::optional<size_t> found;
  if (width != 0 && height != 0) {
    found = FindEntry(entries, std::to_string(width) + "*" + std::to_string(height));
    if (!found) found = entries.size() - 1;
  } else {
    found = FindEntry(entries, "1920*1080");
  }
  return found.value_or(0);
}

std::optional<ExportSize> SizeOfEntry(const std::string& entry) {
  int width = 0, height = 0;
  char tail = 0;
  if (std::sscanf(entry.c_str(), "%d*%d%c", &width, &height, &tail) != 2) return std::nullopt;
  return ExportSize{width, height};
}

bool IsExportSize(int value) { return value >= kMinExportSize && value <= kMaxExportSize; }
