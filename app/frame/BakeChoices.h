#pragma once
// The bake modes of the ribbon's "Simple Bake" panel: the mode commands and
// the process's bake mode (FastProcessMode) they choose. The accuracy
// commands and what a mode bakes are the Bake command's (app/bake).
//
// Modes: 1 exterior bright, 2 exterior heavy, 3 interior soft (ambient
// occlusion); 4 exterior, 5 interior (global illumination).

#include "platform/WinTypes.h"

// The bake mode a mode command chooses (0 for any other command), and the
// command shown as chosen for a mode (0 when none matches).
int ModeOfCommand(UINT modeCommand);
UINT CommandOfMode(int mode);

// The status-bar tip that explains a mode command's kind.
unsigned TipOfModeCommand(UINT modeCommand);
