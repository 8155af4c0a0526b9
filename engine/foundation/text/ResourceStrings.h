#pragma once
// String tables by module and language.
//
// Every module (the engine library, later the programs) registers its tables
// in two languages under its module key; GetResourceStr looks a text up by
// number in the current user-interface language and falls back to the other
// language when the id exists only there. The engine's own tables are
// compiled into the library and registered under kEngineModuleName.
//
// Table text format (UTF-8): one "id<TAB>text" entry per line; blank lines and
// lines starting with '#' are skipped; in the text "\n", "\t" and "\\" stand
// for a line break, a tab and a backslash.

#include <string>
#include <string_view>

inline constexpr const char* kEngineModuleName = "Corvex.dll";
inline constexpr unsigned kLangEnglish = 1033;
inline constexpr unsigned kLangChinese = 2052;
// Longest text handed out, in characters (the size of the caller's buffer
// less its terminator).
inline constexpr size_t kMaxResourceStrChars = 255;

// The text of string `id` of the module's table in the current language, cut
// to kMaxResourceStrChars characters; "" for an unknown module or id.
// Safe to call from any thread.
std::string GetResourceStr(unsigned id, std::string module);

// A text of the engine's own table.
inline std::string EngineString(unsigned id) { return GetResourceStr(id, kEngineModuleName); }

// Registers (replacing an earlier one) the table of one language of a module.
// Malformed lines are reported on standard output with their line number and
// skipped; returns false when there was one. Module keys compare without
// regard to ASCII case.
bool RegisterStringTable(const std::string& module, unsigned language, std::string_view text);

// The language GetResourceStr uses: the one set with SetUILanguage, else the
// one the language source answers (the "Language" setting), else English.
unsigned GetUILanguage();

// Answers the language of the user's settings. The settings store installs
// the one that reads its "Language" setting when the library loads, so the
// string tables, which the store's messages use, never reach up into it.
using UILanguageSource = unsigned (*)();
void SetUILanguageSource(UILanguageSource source);

// Fixes the user-interface language of the process; 0 follows the setting
// again.
void SetUILanguage(unsigned language);

// The language a "Language" setting value selects: "Chinese" gives 2052,
// anything else 1033.
unsigned LanguageFromSetting(const std::string& value);

// `text` cut to at most `maxChars` UTF-8 characters (never inside one).
std::string CutToCharacters(const std::string& text, size_t maxChars);
