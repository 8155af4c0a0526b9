#pragma once
// How a path is opened or saved, decided by its extension.
//
// The extension is the file name's text from its last '.' on, compared
// whole and case-sensitively: only the all-lower and all-upper forms of a
// known extension count, so "a.Kmz" is no model archive.

#include <string>

enum class LoadRoute {
  kImporter,   // model archive through the importer library
  kScene,      // scene file, or the auto-save copy of one
  kComponent,  // component file opened as a scene
  kPackage,    // viewer package (known by its content), the archive at its end
  kPlugin,     // any other extension, or none
};

enum class SaveRoute {
  kComponent,  // with a thumbnail, strongest compression
  kScene,      // scene file or auto-save copy: no thumbnail, fast compression
  kPlugin,
};

// Extension of the host's auto-save copy: the scene file's name followed
// by it. The copy is written exactly as a scene file and opens as one.
inline constexpr const char* kAutoSaveExtension = ".Back";
// What a save path without an extension is compared as.
inline constexpr const char* kNoExtensionSaveAs = ".vdl";
// GetFileName of a scene without a path.
inline constexpr const char* kUnnamedFileName = "UnNamed.UnNamed";

// By extension only: a viewer package is recognised by the loader from its
// content, never from its name.
LoadRoute RouteForLoad(const std::string& path);
SaveRoute RouteForSave(const std::string& path);
// The container's deflate level for a load route (that of scene files for
// scene files and their auto-save copies, that of components otherwise).
int LoadLevel(LoadRoute route);

// The file name of a path from its last separator ('/' or '\\') on, that
// separator included; kUnnamedFileName when the path has none.
std::string FileNameWithSeparator(const std::string& path);

// How a component file is read: model archives through the importer, scene
// and component files through the container, everything else through the
// plug-ins.
enum class ComponentRoute { kImporter, kContainer, kPlugin };
ComponentRoute RouteForComponent(const std::string& path);
