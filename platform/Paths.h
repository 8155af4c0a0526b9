#pragma once
// Module, folder and path helpers. Every splitter accepts both '/' and '\\'
// as separators; folders returned end with '/'.

#include <string>

// Folder of the running program, ending with '/'.
std::string GetModulePath();

// Folder of the shared library that holds the given address (the engine's own
// folder when called with an address inside it), ending with '/'.
std::string GetModuleFolderOf(const void* addressInModule);

// File name (no folder) of the shared library that holds the given address.
std::string GetModuleFileNameOf(const void* addressInModule);

// $TMPDIR, else /tmp; ends with '/'.
std::string GetTempFolder();

// Folder part of a path up to and including its last separator; the path is
// cut at 260 characters first; empty when it has no separator.
void GetFolderFromPath(const std::string& path, std::string& folder);

// Everything after the last separator.
std::string GetFileNameFromPath(const std::string& path);

// Extension with its dot ("" when the file name has none).
std::string GetFileExtension(const std::string& path);

// The file name without folder and extension.
std::string GetFileTitle(const std::string& path);

// The path with its extension (and dot) removed.
std::string RemoveFileExtension(const std::string& path);

// Position of the last '/' or '\\', or npos.
size_t FindLastSeparator(const std::string& path);

// Upper-cased ASCII copy.
std::string ToUpperAscii(std::string text);
