#pragma once
// The bake choices of the ribbon's "Simple Bake" panel as values: the
// accuracy commands and the bake profile they stand for, the mode commands
// and the process's bake mode (FastProcessMode), and what a mode makes of the
// bake's stages and the view's two bake colours.
//
// Modes: 1 exterior bright, 2 exterior heavy, 3 interior soft (ambient
// occlusion); 4 exterior, 5 interior (global illumination).

#include <array>
#include <optional>

#include "platform/WinTypes.h"

struct BakeProfileLevels {
  int initProfile = 0;
  int renderingProfile = 0;
};

// Low, Mid, High, Highest -> (0, 1), (1, 2), (2, 3), (3, 4); nothing for any
// other command.
std::optional<BakeProfileLevels> ProfileOfAccuracy(UINT accuracyCommand);

// The bake mode a mode command chooses (0 for any other command), and the
// command shown as chosen for a mode (0 when none matches).
int ModeOfCommand(UINT modeCommand);
UINT CommandOfMode(int mode);

bool IsGlobalIlluminationMode(int mode);
bool IsAmbientOcclusionMode(int mode);

// The status-bar tip that explains a mode command's kind.
unsigned TipOfModeCommand(UINT modeCommand);

// The two RGBA colours the bake command puts into the rendering parameters
// once the bake settings are confirmed; none for a mode outside 1..5.
struct BakeColours {
  std::array<float, 4> a{};
  std::array<float, 4> b{};
};
std::optional<BakeColours> BakeColoursOfMode(int mode);
