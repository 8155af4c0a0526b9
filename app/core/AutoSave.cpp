#include "app/core/AutoSave.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppStrings.h"
#include "app/core/StatusBarMan.h"
#include "platform/Paths.h"

namespace {

constexpr unsigned kBackupFailedText = 5001;
constexpr const char* kUntitledScene = "untitle.kqv";

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

}  // namespace

std::string AutoSaveDataFolder() {
  const std::string home = EnvOr("HOME", GetTempFolder());
  return EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/NorvikSoft/Tirvane4";
}

std::string AutoSaveBackupName(const std::string& scenePath, const std::string& dataFolder) {
  std::string path = scenePath.empty() ? dataFolder + "/" + kUntitledScene : scenePath;
  const std::string extension = GetFileExtension(path);
  if (extension != ".kqv" && extension != ".KQV") path += ".kqv";
  return path + ".Back";
}

int AutoSaveMinutes(TirvaneEngineAPI::iTirvaneEngine& engine) {
  DWORD minutes = 0;
  const bool present = engine.GetRegDword("AutoSaveTimeMins", &minutes);
  if (!present || static_cast<int32_t>(minutes) <= 0) {
    minutes = kDefaultAutoSaveMinutes;
    engine.SetRegDword("AutoSaveTimeMins", minutes);
  }
  return static_cast<int>(minutes);
}

AutoSaveResult RunAutoSave(const AutoSaveContext& c, std::string* backupPath) {
  if (!c.scene || !c.scene->HasRenderables()) return AutoSaveResult::kNoScene;
  if (!c.modified) return AutoSaveResult::kNotModified;
  const std::string name = AutoSaveBackupName(c.scene->GetFilePath(), c.dataFolder);
  if (backupPath) *backupPath = name;
  const bool viewerBusy = c.viewer && (c.viewer->m_bRenderToImage || c.viewer->IsFullScreen());
  if (viewerBusy || c.scene->IsBusy() || (c.bake && c.bake->Started())) return AutoSaveResult::kBusy;
  if (!c.engine || c.engine->GetRegInt("AutoSave") == 0) return AutoSaveResult::kSwitchedOff;
  if (c.scene->GetFilePath().empty()) {
    std::error_code error;
    std::filesystem::create_directories(c.dataFolder, error);
  }
  return c.scene->SaveFile(name, c.viewer) < 0 ? AutoSaveResult::kFailed : AutoSaveResult::kWritten;
}

void CAutoSaveReporter::Report(AutoSaveResult result, const std::string& backupPath) {
  if (result == AutoSaveResult::kWritten) m_bFailureShown = false;
  if (result != AutoSaveResult::kFailed || m_bFailureShown) return;
  m_bFailureShown = true;
  std::printf("auto-save: %s could not be written\n", backupPath.c_str());
  if (auto* bar = CStatusBarMan::getSingletonPtr()) bar->SetInfoText(AppString(kBackupFailedText) + " " + backupPath);
}
