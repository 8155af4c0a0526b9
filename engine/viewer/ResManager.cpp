#include "viewer/ResManager.h"

#include "foundation/system/Settings.h"

ResManager::ResManager() { Init(); }

ResManager::ResManager(int width, int height, int bitsPerPixel) : ResManager() {
  ChangeRes(width, height, bitsPerPixel);
}

void ResManager::Init() { m_Modes = display_modes::List(); }

bool ResManager::ChangeRes(int width, int height, int bitsPerPixel) {
  for (const DisplayModeInfo& mode : m_Modes) {
    if (mode.width != width || mode.height != height || mode.bitsPerPixel != bitsPerPixel) continue;
    if (display_modes::Change(mode.width, mode.height, mode.refresh)) {
      m_Current = mode;
      return true;
    }
  }
  return false;
}

void ResManager::RestoreResolution() { display_modes::Restore(); }

ResManager& GetResManager() {
  static ResManager manager;
  return manager;
}

void InstallDisplayModeProvider() {
  CSettingsStore::SetDisplayModeProvider([] {
    DisplayModeInfo mode;
    if (display_modes::Current(&mode)) return DisplayMode{mode.width, mode.height};
    return CSettingsStore::kFallbackDisplayMode;
  });
}
