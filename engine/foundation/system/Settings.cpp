#include "foundation/system/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/text/ResourceStrings.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

// Sections: names and escapes; file reading and writing; typed access;
// engine settings.

namespace {

constexpr unsigned kStrRegistryFail = 167;  // "Registry access fail."
constexpr unsigned kStrNotice = 128;        // "Notice"

// Until a program fixes the interface language, the string tables follow the
// "Language" setting. Installed when the library loads, before any text is
// looked up; the tables sit below the store and cannot ask it themselves.
unsigned LanguageOfTheSetting() {
  return LanguageFromSetting(CSettingsStore::Instance().GetRegString(SettingNames::kLanguage));
}
[[maybe_unused]] const bool g_tablesFollowTheSetting = (SetUILanguageSource(&LanguageOfTheSetting), true);

const char* HiveName(SettingsHive hive) {
  return hive == SettingsHive::kMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string KeyPath(SettingsHive hive, const std::string& key) {
  return std::string(HiveName(hive)) + "\\" + key;
}

std::string EngineKey(const std::string& name) { return std::string(kEngineSettingsKey) + "\\" + name; }

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']'; }

std::string Escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!NeedsEscape(c)) {
      out += ch;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// At most `maxBytes` bytes, never ending inside a UTF-8 character.
std::string CutToBytes(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::mutex g_providerMutex;
DisplayModeProvider g_displayModeProvider;

}  // namespace

std::string UserCacheFolder() {
  const char* cacheDir = std::getenv("TIRVANE_CACHE_DIR");
  std::filesystem::path folder;
  if (cacheDir && *cacheDir) {
    folder = cacheDir;
  } else {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::filesystem::path base =
        xdg && *xdg == '/' ? std::filesystem::path(xdg) : std::filesystem::path(HomeFolder()) / ".cache";
    folder = base / "NorvikSoft" / "Tirvane4";
  }
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// ---- File -------------------------------------------------------------------

CSettingsStore::CSettingsStore(std::string filePath) : m_filePath(std::move(filePath)) {}

CSettingsStore& CSettingsStore::Instance() {
  static CSettingsStore store(DefaultSettingsPath());
  return store;
}

std::string CSettingsStore::DefaultSettingsPath() {
  const char* configDir = std::getenv("TIRVANE_CONFIG_DIR");
  if (configDir && *configDir) return std::filesystem::path(configDir) / "settings.ini";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path base =
      xdg && *xdg == '/' ? std::filesystem::path(xdg) : std::filesystem::path(HomeFolder()) / ".config";
  return base / "NorvikSoft" / "Tirvane4" / "settings.ini";
}

CSettingsStore::FileStamp CSettingsStore::StampFile() const {
  struct stat info {};
  FileStamp stamp;
  if (::stat(m_filePath.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.mtimeNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

// Reads the file; a missing file is an empty store.
CSettingsStore::Keys CSettingsStore::LoadFile() const {
  Keys keys;
  std::ifstream in(m_filePath, std::ios::binary);
  Key* current = &keys[""];  // lines before the first key are kept here
  std::string line;
  size_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string path = Unescape(line.substr(1, line.size() - 2));
      current = &keys[ToUpperAscii(path)];
      if (current->path.empty()) current->path = path;
      continue;
    }
    const size_t eq = line.find('=');
    const std::string data = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    Value value;
    bool readable = eq != std::string::npos && eq > 0 && !current->path.empty();
    if (readable && data.rfind("string:", 0) == 0) {
      value.text = Unescape(data.substr(7));
    } else if (readable && data.rfind("dword:", 0) == 0) {
      const std::string digits = data.substr(6);
      char* end = nullptr;
      errno = 0;
      const unsigned long long number = std::strtoull(digits.c_str(), &end, 10);
      readable = !digits.empty() && digits.front() != '-' && *end == '\0' && errno == 0 &&
                 number <= 0xFFFFFFFFull;
      value.isDword = true;
      value.dword = static_cast<uint32_t>(number);
    } else {
      readable = false;
    }
    if (!readable) {
      if (line.front() != '#' && line.front() != ';')
        std::printf("%s:%zu: setting line not understood, kept as it is\n", m_filePath.c_str(), lineNo);
      current->unreadLines.push_back(line);
      continue;
    }
    std::string name = Unescape(line.substr(0, eq));
    if (name == "@") name.clear();
    current->values[ToUpperAscii(name)] = {name, value};
  }
  return keys;
}

// Writes every key to a temporary file beside the settings file (the file a
// link at its path leads to) and renames it over it.
bool CSettingsStore::SaveFile(const Keys& keys) const {
  std::ostringstream out;
  for (const auto& [upper, key] : keys) {
    if (!key.path.empty()) out << '[' << Escape(key.path) << "]\n";
    for (const auto& [upperName, entry] : key.values) {
      const auto& [name, value] = entry;
      out << (name.empty() ? "@" : Escape(name)) << '=';
      if (value.isDword) out << "dword:" << value.dword << '\n';
      else out << "string:" << Escape(value.text) << '\n';
    }
    for (const std::string& line : key.unreadLines) out << line << '\n';
  }
  const std::string text = out.str();

  const std::filesystem::path path(m_filePath);
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  const bool ok = ReplaceFileContents(m_filePath, text.data(), text.size(), "saving", 0600);
  if (!ok) std::printf("cannot write settings %s: %s\n", m_filePath.c_str(), std::strerror(errno));
  return ok;
}

void CSettingsStore::RefreshIfChanged() const {
  const FileStamp now = StampFile();
  {
    std::shared_lock lock(m_mutex);
    if (m_loaded && now == m_stamp) return;
  }
  std::unique_lock lock(m_mutex);
  if (m_loaded && now == m_stamp) return;
  m_keys = LoadFile();
  m_stamp = now;
  m_loaded = true;
}

// ---- Typed access ------------------------------------------------------------

std::optional<CSettingsStore::Value> CSettingsStore::Read(SettingsHive hive, const std::string& key,
                                                          const std::string& value) const {
  RefreshIfChanged();
  std::shared_lock lock(m_mutex);
  const auto k = m_keys.find(ToUpperAscii(KeyPath(hive, key)));
  if (k == m_keys.end()) return std::nullopt;
  const auto v = k->second.values.find(ToUpperAscii(value));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.second;
}

bool CSettingsStore::Write(SettingsHive hive, const std::string& key, const std::string& value,
                           const Value& data) {
  RefreshIfChanged();
  std::unique_lock lock(m_mutex);
  Keys keys = m_keys;
  const std::string path = KeyPath(hive, key);
  Key& k = keys[ToUpperAscii(path)];
  if (k.path.empty()) k.path = path;
  auto& entry = k.values[ToUpperAscii(value)];
  if (entry.first.empty()) entry.first = value;
  entry.second = data;
  if (!SaveFile(keys)) return false;
  m_keys = std::move(keys);
  m_stamp = StampFile();
  return true;
}

std::optional<uint32_t> CSettingsStore::ReadDword(SettingsHive hive, const std::string& key,
                                                  const std::string& value) const {
  const std::optional<Value> v = Read(hive, key, value);
  if (!v || !v->isDword) return std::nullopt;
  return v->dword;
}

std::optional<std::string> CSettingsStore::ReadString(SettingsHive hive, const std::string& key,
                                                      const std::string& value) const {
  const std::optional<Value> v = Read(hive, key, value);
  if (!v || v->isDword) return std::nullopt;
  return v->text;
}

bool CSettingsStore::WriteDword(SettingsHive hive, const std::string& key, const std::string& value,
                                uint32_t data) {
  Value v;
  v.isDword = true;
  v.dword = data;
  return Write(hive, key, value, v);
}

bool CSettingsStore::WriteString(SettingsHive hive, const std::string& key, const std::string& value,
                                 const std::string& data) {
  Value v;
  v.text = data;
  return Write(hive, key, value, v);
}

// ---- Engine settings -----------------------------------------------------------

HRESULT CSettingsStore::Reported(bool written) {
  if (written) return 0;
  MessageBoxA(m_owner, EngineString(kStrRegistryFail).c_str(), EngineString(kStrNotice).c_str(), MB_OK);
  return E_FAIL;
}

int CSettingsStore::GetRegInt(const std::string& name) const {
  return static_cast<int>(ReadDword(SettingsHive::kMachine, EngineKey(name), "").value_or(0));
}

HRESULT CSettingsStore::SetRegInt(const std::string& name, int value) {
  return SetRegDword(name, static_cast<DWORD>(value));
}

bool CSettingsStore::GetRegDword(const std::string& name, DWORD* out) const {
  const std::optional<uint32_t> value = ReadDword(SettingsHive::kMachine, EngineKey(name), "");
  if (!value) return false;
  if (out) *out = *value;
  return true;
}

HRESULT CSettingsStore::SetRegDword(const std::string& name, DWORD value) {
  return Reported(WriteDword(SettingsHive::kMachine, EngineKey(name), "", value));
}

std::string CSettingsStore::GetRegString(const std::string& name) const {
  const std::optional<std::string> value = ReadString(SettingsHive::kMachine, EngineKey(name), "");
  return value ? CutToBytes(*value, kMaxSettingStringBytes) : std::string();
}

HRESULT CSettingsStore::SetRegString(const std::string& name, const std::string& value) {
  return Reported(WriteString(SettingsHive::kMachine, EngineKey(name), "", value));
}

bool CSettingsStore::IsEnglish() const { return GetRegString(SettingNames::kLanguage) == "English"; }

int CSettingsStore::GetCompabilityMode() const { return GetRegInt(SettingNames::kCompabilityMode); }

HRESULT CSettingsStore::SetCompabilityMode(bool on) {
  return SetRegInt(SettingNames::kCompabilityMode, on ? 1 : 0);
}

int CSettingsStore::GetImportDouble() const { return GetRegInt(SettingNames::kImportDouble); }

HRESULT CSettingsStore::SetImportDouble(int value) { return SetRegInt(SettingNames::kImportDouble, value); }

void CSettingsStore::GetFullScreenSetting(int* width, int* height) const {
  const std::string key = EngineKey(SettingNames::kFullScreenSetting);
  const std::optional<uint32_t> w = ReadDword(SettingsHive::kMachine, key, SettingNames::kWidth);
  const std::optional<uint32_t> h = ReadDword(SettingsHive::kMachine, key, SettingNames::kHeight);
  const DisplayMode mode = (w && h) ? DisplayMode{} : CurrentDisplayMode();
  if (width) *width = w ? static_cast<int>(*w) : mode.width;
  if (height) *height = h ? static_cast<int>(*h) : mode.height;
}

HRESULT CSettingsStore::SetFullScreenSetting(int width, int height) {
  const std::string key = EngineKey(SettingNames::kFullScreenSetting);
  const bool written =
      WriteDword(SettingsHive::kMachine, key, SettingNames::kWidth, static_cast<uint32_t>(width)) &&
      WriteDword(SettingsHive::kMachine, key, SettingNames::kHeight, static_cast<uint32_t>(height));
  return Reported(written);
}

std::string CSettingsStore::GetUserInstallDir() const {
  const std::optional<std::string> value =
      ReadString(SettingsHive::kUser, kUserSettingsKey, SettingNames::kInstallDir);
  return value ? CutToBytes(*value, kMaxSettingStringBytes) : std::string();
}

HRESULT CSettingsStore::SetUserInstallDir(const std::string& folder) {
  return Reported(WriteString(SettingsHive::kUser, kUserSettingsKey, SettingNames::kInstallDir, folder));
}

void CSettingsStore::SetDisplayModeProvider(DisplayModeProvider provider) {
  std::lock_guard lock(g_providerMutex);
  g_displayModeProvider = std::move(provider);
}

DisplayMode CSettingsStore::CurrentDisplayMode() {
  DisplayModeProvider provider;
  {
    std::lock_guard lock(g_providerMutex);
    provider = g_displayModeProvider;
  }
  return provider ? provider() : kFallbackDisplayMode;
}

std::string GetTirvaneRegValueString_S(const std::string& name, HWND owner) {
  return CSettingsStore::Instance().GetRegString(name);
}
