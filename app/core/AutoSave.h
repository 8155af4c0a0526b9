#pragma once
// The auto-save: on its timer the program writes a backup of the modified
// scene beside the scene file, named "<scene>.kqv.Back" (".kqv" added when
// the file is not a scene file). A scene never saved is backed up in the
// user's data folder. A failed backup is reported once in the status bar
// until a backup succeeds again.
//
// Threads: the UI thread (the frame's timer).

#include <string>

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
class IBakeEngine;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI

// The timer id and the default interval in minutes.
constexpr int kAutoSaveTimerId = 8899;
constexpr int kDefaultAutoSaveMinutes = 5;

// The folder where backups of never-saved scenes go:
// $XDG_DATA_HOME/NorvikSoft/Tirvane4 (default ~/.local/share/...).
std::string AutoSaveDataFolder();

// The backup name of a scene file path; an empty path names the backup of a
// never-saved scene in dataFolder.
std::string AutoSaveBackupName(const std::string& scenePath, const std::string& dataFolder);

// The interval from "AutoSaveTimeMins": a missing, zero or negative value is
// written back as 5 and used.
int AutoSaveMinutes(TirvaneEngineAPI::iTirvaneEngine& engine);

enum class AutoSaveResult {
  kWritten,
  kNoScene,       // no scene, or nothing to show
  kNotModified,
  kBusy,          // image rendering, full screen, loading or saving, a bake started
  kSwitchedOff,   // "AutoSave" is 0 or missing
  kFailed,        // the scene's writer failed
};

struct AutoSaveContext {
  TirvaneEngineAPI::iTirvaneEngine* engine = nullptr;
  TirvaneEngineAPI::IScene* scene = nullptr;
  TirvaneEngineAPI::ISceneViewer* viewer = nullptr;
  TirvaneEngineAPI::IBakeEngine* bake = nullptr;
  bool modified = false;
  std::string dataFolder;  // for never-saved scenes
};

// One firing of the timer; backupPath gets the name written or tried.
AutoSaveResult RunAutoSave(const AutoSaveContext& context, std::string* backupPath);

// Reports a failed backup once: the first failure after a success (or
// after start) sets the status text; later failures stay quiet.
class CAutoSaveReporter {
 public:
  void Report(AutoSaveResult result, const std::string& backupPath);

 private:
  bool m_bFailureShown = false;
};
