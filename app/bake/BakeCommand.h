#pragma once
// The frame's "Bake" command: builds the bake profile from the chosen
// accuracy and the process's bake mode, prepares the input, asks for the bake
// settings and starts the bake.
//
// Threads: the UI thread.

#include "platform/WinTypes.h"

class CMainFrame;

// accuracyCommand is one of the accuracy command ids 32820..32823.
void RunBakeCommand(CMainFrame& frame, UINT accuracyCommand);
