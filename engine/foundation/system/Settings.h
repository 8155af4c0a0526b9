#pragma once
// The settings store: typed values (DWORD and string) under key paths, kept
// in one text file, settings.ini, in $TIRVANE_CONFIG_DIR, else in
// $XDG_CONFIG_HOME/NorvikSoft/Tirvane4/ (default ~/.config/NorvikSoft/Tirvane4/).
//
// Each engine setting is the default value of its own key below
// HKEY_LOCAL_MACHINE "SOFTWARE\NorvikSoft\Tirvane4\"; the full-screen size is
// the values "WIDTH" and "HEIGHT" of the key "FullScreenSetting"; the user's
// installation folder is the value "InstallDir" of HKEY_CURRENT_USER
// "NorvikSoft\Tirvane4". Key and value names compare without regard to ASCII
// case.
//
// File format: a "[HIVE\key\path]" line opens a key; its values follow as
// "name=dword:<decimal>" or "name=string:<text>", the default value named
// "@"; '%', '=', '[', ']' and control bytes in names and texts are written as
// "%XX". Lines that cannot be read are kept as they are when the file is
// rewritten. Every write replaces the file atomically (temporary file, then
// rename), so a reader never sees half a file.
//
// Threads: any number of readers and writers; changes made by another
// process are picked up at the next read.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

enum class SettingsHive { kMachine, kUser };

// Names of the settings the system keeps.
namespace SettingNames {
inline constexpr const char* kLanguage = "Language";
inline constexpr const char* kInstallDir = "InstallDir";
inline constexpr const char* kCompabilityMode = "CompabilityMode";
inline constexpr const char* kImportDouble = "ImportDouble";
inline constexpr const char* kSkipKMZSetting = "SkipKMZSetting";
inline constexpr const char* kAutoSave = "AutoSave";
inline constexpr const char* kAutoSaveTimeMins = "AutoSaveTimeMins";
inline constexpr const char* kExportResW = "ExportResW";
inline constexpr const char* kExportResH = "ExportResH";
inline constexpr const char* kVideoResW = "VideoResW";
inline constexpr const char* kVideoResH = "VideoResH";
inline constexpr const char* kAudioFilePath = "AudioFilePath";
inline constexpr const char* kFullScreenSetting = "FullScreenSetting";
inline constexpr const char* kWidth = "WIDTH";
inline constexpr const char* kHeight = "HEIGHT";
// Most triangles the bake's ray tree takes (largest objects first); missing
// or 0: every triangle up to the tree's limit.
inline constexpr const char* kRayTreeTriangles = "RayTreeTriangles";
// The most one entry of a model archive may unpack to, in MiB (0 or missing:
// the reader's own limit).
inline constexpr const char* kArchiveEntryLimitMB = "ArchiveEntryLimitMB";
}  // namespace SettingNames

// The key below which every engine setting has its own key.
inline constexpr const char* kEngineSettingsKey = "SOFTWARE\\NorvikSoft\\Tirvane4";
// The user-level key that holds "InstallDir".
inline constexpr const char* kUserSettingsKey = "NorvikSoft\\Tirvane4";
// Longest string setting handed out, in bytes (the caller's buffer less its
// terminator).
inline constexpr size_t kMaxSettingStringBytes = 2047;

struct DisplayMode {
  int width = 0;
  int height = 0;
};
// Reports the current display mode; the program installs one.
using DisplayModeProvider = std::function<DisplayMode()>;

// The user's cache folder for files the programs can make again (compiled
// GL programs): $TIRVANE_CACHE_DIR, else $XDG_CACHE_HOME/NorvikSoft/Tirvane4/
// (default ~/.cache/...); ends with '/'. Not created here.
std::string UserCacheFolder();

class CSettingsStore {
 public:
  explicit CSettingsStore(std::string filePath);
  CSettingsStore(const CSettingsStore&) = delete;
  CSettingsStore& operator=(const CSettingsStore&) = delete;

  // The process's store on DefaultSettingsPath() (fixed at first use); usable
  // before the engine exists.
  static CSettingsStore& Instance();
  static std::string DefaultSettingsPath();
  const std::string& GetFilePath() const { return m_filePath; }

  // Typed values of a key; `value` "" names the key's default value. A value
  // of the other type reads as missing. Writes create the key and return
  // false when the file cannot be written (nothing is shown).
  std::optional<uint32_t> ReadDword(SettingsHive hive, const std::string& key,
                                    const std::string& value) const;
  std::optional<std::string> ReadString(SettingsHive hive, const std::string& key,
                                        const std::string& value) const;
  bool WriteDword(SettingsHive hive, const std::string& key, const std::string& value, uint32_t data);
  bool WriteString(SettingsHive hive, const std::string& key, const std::string& value,
                   const std::string& data);

  // Engine settings by name. Missing values: GetRegInt 0, GetRegDword false
  // with *out untouched, GetRegString "" (texts cut to
  // kMaxSettingStringBytes). The setters show "Registry access fail."
  // (caption "Notice") owned by the message owner and return E_FAIL when the
  // file cannot be written.
  int GetRegInt(const std::string& name) const;
  HRESULT SetRegInt(const std::string& name, int value);
  bool GetRegDword(const std::string& name, DWORD* out) const;
  HRESULT SetRegDword(const std::string& name, DWORD value);
  std::string GetRegString(const std::string& name) const;
  HRESULT SetRegString(const std::string& name, const std::string& value);

  // True only when "Language" is exactly "English".
  bool IsEnglish() const;
  int GetCompabilityMode() const;
  HRESULT SetCompabilityMode(bool on);
  int GetImportDouble() const;
  HRESULT SetImportDouble(int value);
  // Each missing value is taken from the current display mode; null
  // pointers are skipped.
  void GetFullScreenSetting(int* width, int* height) const;
  HRESULT SetFullScreenSetting(int width, int height);
  std::string GetUserInstallDir() const;
  HRESULT SetUserInstallDir(const std::string& folder);

  // The window that owns the store's message boxes.
  void SetMessageOwner(HWND owner) { m_owner = owner; }

  // Installs the display-mode provider (an empty one restores the built-in
  // answer, kFallbackDisplayMode, used when no program has told the size).
  static void SetDisplayModeProvider(DisplayModeProvider provider);
  static DisplayMode CurrentDisplayMode();
  static constexpr DisplayMode kFallbackDisplayMode{1024, 768};

 private:
  struct Value {
    bool isDword = false;
    uint32_t dword = 0;
    std::string text;
  };
  struct Key {
    std::string path;                                    // as first written
    std::map<std::string, std::pair<std::string, Value>> values;  // by upper-case name
    std::vector<std::string> unreadLines;
  };
  using Keys = std::map<std::string, Key>;  // by upper-case path
  struct FileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };

  std::optional<Value> Read(SettingsHive hive, const std::string& key, const std::string& value) const;
  bool Write(SettingsHive hive, const std::string& key, const std::string& value, const Value& data);
  HRESULT Reported(bool written);
  void RefreshIfChanged() const;
  FileStamp StampFile() const;
  Keys LoadFile() const;
  bool SaveFile(const Keys& keys) const;

  std::string m_filePath;
  HWND m_owner = nullptr;
  mutable std::shared_mutex m_mutex;
  mutable Keys m_keys;
  mutable FileStamp m_stamp;
  mutable bool m_loaded = false;
};

// The string value of an engine setting ("" when missing), for callers that
// have no engine object yet.
std::string GetTirvaneRegValueString_S(const std::string& name, HWND owner = nullptr);
