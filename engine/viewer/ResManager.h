#pragma once
// The display modes the screen offers and switching to one of them for the
// full-screen view, through the platform layer's display modes (the X
// server's resize-and-rotate extension). Without it the list is empty and
// nothing switches.
//
// Threads: the UI thread.

#include <vector>

#include "platform/DisplayModes.h"

class ResManager {
 public:
  // Runs Init.
  ResManager();
  // Runs Init, then ChangeRes with the three values.
  ResManager(int width, int height, int bitsPerPixel);
  // Frees the list; the display mode is not restored.
  ~ResManager() = default;

  // The screen's modes, in the order the platform reports them.
  void Init();
  // Switches to the first listed mode of that size and depth that the
  // server accepts; it becomes the current mode. Nothing changes when no
  // mode matches or every one is refused. True on a switch.
  bool ChangeRes(int width, int height, int bitsPerPixel);
  // Back to the mode in force before the first switch.
  void RestoreResolution();
  void ListResolutions() {}

  const std::vector<DisplayModeInfo>& GetModes() const { return m_Modes; }
  const DisplayModeInfo& GetCurrentMode() const { return m_Current; }

 private:
  DisplayModeInfo m_Current;
  std::vector<DisplayModeInfo> m_Modes;
};

// The process's one ResManager, made (and its Init run) on first use.
ResManager& GetResManager();

// Makes the settings' full-screen defaults follow the screen's current mode
// where the platform can tell it (else they keep their fixed fallback). The
// programs install it at start.
void InstallDisplayModeProvider();
