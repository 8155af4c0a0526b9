#pragma once
// Starting a bake: the three bake choices the pages and the ribbon share,
// the stage flag word built from the user's choices, and BeginBake, which
// hides the panels, starts the bake engine and opens the progress window.
//
// The logic reaches the program through a BakeContext (the scene, the bake
// engine and the choices) and an IBakeHost (the frame's panels, the progress
// window, the modal "Bake Prepare" dialog), so that it runs without windows.
//
// Threads: the UI thread.

#include <cstdint>

#include "platform/WinTypes.h"

class BakingParam;

namespace TirvaneEngineAPI {
class IBakeEngine;
class IBakingProfile;
class IOperaEngine;
class IScene;
class iTirvaneEngine;
}  // namespace TirvaneEngineAPI

// The process-wide bake choices: bake mode (1..5), precision (1..4) and
// initial lightmap resolution (0..3). The program keeps them in its
// application object; tests point them at their own integers.
struct BakeChoices {
  int* fastProcessMode = nullptr;
  int* renderingProfile = nullptr;
  int* initProfile = nullptr;
};

struct BakeContext {
  TirvaneEngineAPI::IScene* scene = nullptr;
  TirvaneEngineAPI::IBakeEngine* engine = nullptr;
  TirvaneEngineAPI::iTirvaneEngine* root = nullptr;
  TirvaneEngineAPI::IOperaEngine* opera = nullptr;
  BakeChoices choices;
};

// The context of the running program (every member null before start-up).
// Defined with the application object (app/FrameBakeHost.cpp), so that the
// bake logic includes none of the program's windows.
BakeContext CurrentBakeContext();

// What the bake logic asks of the windows around it.
class IBakeHost {
 public:
  virtual ~IBakeHost() = default;
  // Hides the side panels and disables the ribbon for the bake.
  virtual void HidePanels() = 0;
  // Shows the progress window and binds it to the job.
  virtual HRESULT ShowComputeProcess(TirvaneEngineAPI::IBakeEngine* engine,
                                     TirvaneEngineAPI::IBakingProfile* profile, bool autoClose, bool startNow) = 0;
  // The modal "Bake Prepare" dialog on param; true when it ended with OK.
  virtual bool ShowBakePrepare(TirvaneEngineAPI::IBakeEngine* engine, BakingParam& param) = 0;
  // Switches the bake-rate colouring off on the bake tab's initialisation page.
  virtual void TurnOffBakeRate() = 0;
};

// The host of the running program: the main frame, its progress window and
// the function pane.
IBakeHost& FrameBakeHost();

// The stage flag word; enabledLights and emissive describe the scene.
uint32_t BakeStageFlags(bool gi, bool di, bool ao, bool selfIllumination, int fastProcessMode,
                        unsigned enabledLights, bool emissive);

// Clears the skip flag of every lightmap group; nothing without an engine.
void ClearBakeGroupSkipFlags(TirvaneEngineAPI::IBakeEngine* engine);
// True when the scene has at least one light, enabled or not.
bool SceneHasLights(TirvaneEngineAPI::IScene* scene);

// Starts a bake of every lightmap group with the stages the choices select;
// an empty stage word starts nothing. Returns the stage word.
uint32_t BeginBake(const BakeContext& context, IBakeHost& host, bool gi, bool di, bool ao, bool selfIllumination,
                   int fastProcessMode, int renderingProfile);
// The part of BeginBake from the profile on: profile, engine start, window.
void StartBakeJob(const BakeContext& context, IBakeHost& host, uint32_t flags, int fastProcessMode,
                  int renderingProfile);
