#pragma once
// The "Gen Exe" command without its dialogs: the scene saved to the temporary
// folder and packed with the stand-alone viewer into one program.
//
// Threads: the UI thread.

#include <functional>
#include <optional>
#include <string>

#include "platform/ViewerPackage.h"
#include "platform/WinTypes.h"

// The package's base name from the scene's file name: the part after the
// last separator and before the last dot ("" when it has no dot).
std::string PackageBaseName(const std::string& sceneFileName);

struct GenExeSteps {
  std::string sceneFileName;
  std::string programFolder;  // where the launcher, the viewer and the libraries are; ends with '/'
  std::string tempFolder;     // ends with '/'
  // The output path chosen from base + ".exe"; none for Cancel.
  std::function<std::optional<std::string>(const std::string& initialName)> choosePath;
  // Saves the scene to a path; non-zero on failure.
  std::function<HRESULT(const std::string& path)> saveScene;
  // Shows a message under the "Notice" caption.
  std::function<void(const std::string& text)> notice;
  // After a written package: asks (Yes/No) whether to run it, and runs it.
  std::function<bool(const std::string& text)> ask;
  std::function<void(const std::string& packagePath)> run;
  ViewerPackage::PackProgress progress;  // optional
};

enum class GenExeResult { kCancelled, kSaveFailed, kEntryMissing, kWriteFailed, kWritten };

// Chooses the output (a scene never saved packs as "UnNamed"), saves the temporary scene, checks every entry and
// writes the package. Nothing at the output path is touched before the
// scene is saved and every entry is readable; a failed write leaves it as it
// was. A written package is reported with the offer to run it.
GenExeResult RunGenExe(const GenExeSteps& steps);
