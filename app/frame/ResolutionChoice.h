#pragma once
// The choices of the resolution dialog as values: the preset sizes of still
// images and of videos, the settings that remember them, the preselection from the remembered size, and the size a preset
// stands for. The dialog (CDlgResSel) shows them.

#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

inline constexpr int kMinExportSize = 240;
inline constexpr int kMaxExportSize = 20000;

// The entries of the size list, top to bottom, "Custom" last.
std::vector<std::string> ImageResolutionEntries(const std::string& customText);
std::vector<std::string> VideoResolutionEntries(const std::string& customText);
// The entries of the kind (image: still images, else videos).
std::vector<std::string> ResolutionEntries(bool image, const std::string& customText);

// The settings that remember the confirmed size of the kind: "ExportResW"
// and "ExportResH" for images, "VideoResW" and "VideoResH" for videos.
struct ResolutionSettings {
  const char* width;
  const char* height;
};
ResolutionSettings ResolutionSettingNames(bool image);

// The frame-rate list, top to bottom, and the entry chosen at the start
// ("24"); the anti-alias list and its start entry ("2").
const std::vector<std::string>& FrameRateEntries();
inline constexpr int kDefaultFrameRate = 24;
const std::vector<std::string>& AntiAliasEntries();
inline constexpr int kDefaultAntiAlias = 2;

// The entry preselected for the remembered size (0 when not remembered):
// the entry that begins with "W*H" (case-insensitive, searched from the
// second entry on and wrapping to the first), else "Custom" (the last); with
// nothing remembered the "1920*1080" entry.
size_t PreselectedResolution(const std::vector<std::string>& entries, DWORD width, DWORD height);

struct ExportSize {
  int width = 0;
  int height = 0;
};
// The size of a preset entry ("1920*1080"); none for "Custom" or a text that
// is no size.
std::optional<ExportSize> SizeOfEntry(const std::string& entry);

bool IsExportSize(int value);
