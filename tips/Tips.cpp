#include "tips/Tips.h"

#include <mutex>
#include <string_view>

#include "foundation/text/ResourceStrings.h"

// The tip tables, generated at build time from tips/resources.
extern const unsigned char kTipStrings1033[];
extern const size_t kTipStrings1033Size;
extern const unsigned char kTipStrings2052[];
extern const size_t kTipStrings2052Size;

// The engine library links this one, so this library does not link the
// engine: the string-table service is bound when the library is loaded, from
// the engine library of the process. Without it there are no tips.
std::string GetResourceStr(unsigned id, std::string module) __attribute__((weak));
bool RegisterStringTable(const std::string& module, unsigned language, std::string_view text)
    __attribute__((weak));

namespace {

constexpr const char* kTipsModuleName = "Hestra.dll";

void RegisterTips() {
  RegisterStringTable(kTipsModuleName, kLangEnglish,
                      {reinterpret_cast<const char*>(kTipStrings1033), kTipStrings1033Size});
  RegisterStringTable(kTipsModuleName, kLangChinese,
                      {reinterpret_cast<const char*>(kTipStrings2052), kTipStrings2052Size});
}

}  // namespace

std::string GetTip(unsigned int id) {
  if (!GetResourceStr || !RegisterStringTable) return std::string();
  static std::once_flag registered;
  std::call_once(registered, RegisterTips);
  return GetResourceStr(id, kTipsModuleName);
}
