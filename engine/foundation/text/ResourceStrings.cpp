#include "foundation/text/ResourceStrings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "platform/Paths.h"

// The engine's tables, generated at build time from engine/resources.
extern const unsigned char kEngineStrings1033[];
extern const size_t kEngineStrings1033Size;
extern const unsigned char kEngineStrings2052[];
extern const size_t kEngineStrings2052Size;

namespace {

using Table = std::unordered_map<unsigned, std::string>;

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') out += '\n';
    else if (next == 't') out += '\t';
    else if (next == '\\') out += '\\';
    else { out += '\\'; out += next; }
  }
  return out;
}

// Parses one table; reports and skips malformed lines.
bool ParseTable(const std::string& module, unsigned language, std::string_view text, Table& table) {
  bool clean = true;
  size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.find('\t');
    const std::string idText(line.substr(0, tab));
    char* idEnd = nullptr;
    const unsigned long id = std::strtoul(idText.c_str(), &idEnd, 10);
    if (tab == std::string_view::npos || idText.empty() || *idEnd != '\0' || id > 0xFFFFu) {
      std::printf("string table %s/%u: line %zu is not \"id<TAB>text\"\n", module.c_str(), language,
                  lineNo);
      clean = false;
      continue;
    }
    table[static_cast<unsigned>(id)] = Unescape(line.substr(tab + 1));
  }
  return clean;
}

class StringRegistry {
 public:
  static StringRegistry& Instance() {
    static StringRegistry registry;
    return registry;
  }

  bool Register(const std::string& module, unsigned language, std::string_view text) {
    Table table;
    const bool clean = ParseTable(module, language, text, table);
    std::unique_lock lock(m_mutex);
    m_modules[ToUpperAscii(module)][language] = std::move(table);
    return clean;
  }

  // Looks the id up in `language` first, then in the module's other tables;
  // the text is copied while the lock is held.
  std::optional<std::string> Find(const std::string& module, unsigned language, unsigned id) const {
    std::shared_lock lock(m_mutex);
    const auto mod = m_modules.find(ToUpperAscii(module));
    if (mod == m_modules.end()) return std::nullopt;
    if (const std::string* text = FindIn(mod->second, language, id)) return *text;
    for (const auto& entry : mod->second) {
      if (entry.first == language) continue;
      if (const std::string* text = FindIn(mod->second, entry.first, id)) return *text;
    }
    return std::nullopt;
  }

 private:
  StringRegistry() {
    Register(kEngineModuleName, kLangEnglish,
             {reinterpret_cast<const char*>(kEngineStrings1033), kEngineStrings1033Size});
    Register(kEngineModuleName, kLangChinese,
             {reinterpret_cast<const char*>(kEngineStrings2052), kEngineStrings2052Size});
  }

  static const std::string* FindIn(const std::map<unsigned, Table>& tables, unsigned language,
                                   unsigned id) {
    const auto table = tables.find(language);
    if (table == tables.end()) return nullptr;
    const auto entry = table->second.find(id);
    return entry == table->second.end() ? nullptr : &entry->second;
  }

  mutable std::shared_mutex m_mutex;
  std::map<std::string, std::map<unsigned, Table>> m_modules;
};

std::atomic<unsigned> g_uiLanguage{0};
// Constant-initialised, so it is in place before any library's start-up code
// installs a source.
std::atomic<UILanguageSource> g_languageSource{nullptr};

}  // namespace

std::string CutToCharacters(const std::string& text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && chars++ == maxChars) return text.substr(0, i);
  }
  return text;
}

bool RegisterStringTable(const std::string& module, unsigned language, std::string_view text) {
  return StringRegistry::Instance().Register(module, language, text);
}

unsigned LanguageFromSetting(const std::string& value) {
  return value == "Chinese" ? kLangChinese : kLangEnglish;
}

void SetUILanguage(unsigned language) { g_uiLanguage.store(language); }

void SetUILanguageSource(UILanguageSource source) { g_languageSource.store(source); }

unsigned GetUILanguage() {
  const unsigned fixed = g_uiLanguage.load();
  if (fixed) return fixed;
  const UILanguageSource source = g_languageSource.load();
  return source ? source() : kLangEnglish;
}

std::string GetResourceStr(unsigned id, std::string module) {
  const std::optional<std::string> text = StringRegistry::Instance().Find(module, GetUILanguage(), id);
  return text ? CutToCharacters(*text, kMaxResourceStrChars) : std::string();
}
