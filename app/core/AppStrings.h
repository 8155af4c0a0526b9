#pragma once
// The main program's own texts and its module name.
//
// AppModuleName is the program's file title (argv[0] after the last path
// separator, cut before the first dot); the program's string tables are
// registered under it, and every text of the program is looked up with
// GetResourceStr(id, AppModuleName()).

#include <string>

// Sets the module name from argv[0] and registers the program's tables
// under it (again after a change of name). Call once at start-up.
void InitAppStrings(const std::string& argv0);

// The module name ("tirvane" until InitAppStrings ran).
const std::string& AppModuleName();

// The file title of a path as the module name takes it.
std::string ModuleNameFromPath(const std::string& path);

// A text of the program's table in the current language ("" for an unknown id).
std::string AppString(unsigned id);

// Caption of most of the program's message boxes ("Notice").
std::string NoticeCaption();

// The maker's web page in the interface language: its site followed by
// "/en" when english, else "/cn".
std::string MakerPageUrl(bool english);

// A text of the program's table used as a printf format, formatted into at
// most 255 characters.
std::string FormatAppString(unsigned id, ...);
