#pragma once
// The frame's "Bake" command: builds the bake profile from the chosen
// accuracy and the process's bake mode, prepares the input, asks for the bake
// settings and starts the bake.
//
// Threads: the UI thread.

#include "app/bake/BakeControl.h"
#include "platform/WinTypes.h"

class CMainFrame;

// The accuracy commands "Low", "Mid", "High", "Highest".
constexpr UINT kAccuracyLow = 32820;
constexpr UINT kAccuracyHighest = 32823;

// The initial resolution and precision of an accuracy command; false for an
// id outside 32820..32823.
bool AccuracyProfiles(UINT accuracyCommand, int* initProfile, int* renderingProfile);

// How the command ended.
enum class BakeCommandResult {
  kNoScene,
  kNoEngine,      // the user was told to import a model first
  kInputFailed,   // the bake input could not be built
  kCancelled,     // "Bake Prepare" did not end with OK
  kStarted,       // BeginBake ran (it starts nothing for an empty stage word)
};

// The command on a context and a host: steps of the frame's "Bake".
BakeCommandResult RunBakeSequence(const BakeContext& context, IBakeHost& host, UINT accuracyCommand);

// accuracyCommand is one of the accuracy command ids 32820..32823.
void RunBakeCommand(CMainFrame& frame, UINT accuracyCommand);
