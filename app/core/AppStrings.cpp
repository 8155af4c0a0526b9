#include "app/core/AppStrings.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "foundation/text/ResourceStrings.h"

extern const unsigned char kAppStrings1033[];
extern const size_t kAppStrings1033Size;
extern const unsigned char kAppStrings2052[];
extern const size_t kAppStrings2052Size;

namespace {

std::string& ModuleName() {
  static std::string name = "tirvane";
  return name;
}

void RegisterTables() {
  RegisterStringTable(ModuleName(), kLangEnglish,
                      std::string_view(reinterpret_cast<const char*>(kAppStrings1033), kAppStrings1033Size));
  RegisterStringTable(ModuleName(), kLangChinese,
                      std::string_view(reinterpret_cast<const char*>(kAppStrings2052), kAppStrings2052Size));
}

}  // namespace

std::string ModuleNameFromPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = title.find('.');
  if (dot != std::string::npos) title.resize(dot);
  return title;
}

void InitAppStrings(const std::string& argv0) {
  const std::string name = ModuleNameFromPath(argv0);
  if (!name.empty()) ModuleName() = name;
  RegisterTables();
}

const std::string& AppModuleName() { return ModuleName(); }

std::string AppString(unsigned id) {
  static const bool registered = [] {
    RegisterTables();
    return true;
  }();
  (void)registered;
  return GetResourceStr(id, ModuleName());
}

std::string NoticeCaption() { return AppString(306); }

std::string MakerPageUrl(bool english) {
  static constexpr const char* kMakerSite = "https://www.norviksoft.com";
  return std::string(kMakerSite) + (english ? "/en" : "/cn");
}

std::string FormatAppString(unsigned id, ...) {
  const std::string format = AppString(id);
  char buffer[256];
  va_list args;
  va_start(args, id);
  const int written = std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
  va_end(args);
  return written < 0 ? std::string() : std::string(buffer);
}
