#pragma once
// The bake engine as the host programs drive it: one per scene, made by the
// engine root's CreateBakeEngine and held in a ref_pointer.
//
// A bake is driven from the host's main loop, never in one blocking call:
//   CreateProfile, SetProfie           choose density, quality and mode
//   BuildInput                         assign the lightmapped instances
//   RunInputStages                     unwrap, pack, per-texel input
//   Start (flags)                      build the stages, begin the first
//   Generate (seconds), repeatedly     one time-budgeted step; 0 working,
//                                      kStageFinished, kBakeFinished
//   Stop, ApplyCurrentData             end the bake, show the result
// The host pauses and resumes by writing through Running(); it does not call
// Generate while that flag is false.
//
// Slot order is the order of this header. Results: 0 success, negative
// failure (E_FAIL) unless an operation says otherwise.
// Threads: UI thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/IRenderableInstance.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class BakingParam;
class UICallBack;

namespace TirvaneEngineAPI {

class iTirvaneEngine;
class IScene;
class ISceneViewer;
class IBakingProfile;
class IBakeGroup;
class CGenerateStage;

// Results of IBakeEngine::Generate.
constexpr HRESULT kBakeWorking = 0;
constexpr HRESULT kStageFinished = 0x10000000;  // a stage finished, the bake goes on
constexpr HRESULT kBakeFinished = 0x30000000;   // the bake finished or was abandoned

class IBakeEngine : public Refobj {
 public:
  ~IBakeEngine() override = default;

  // A new profile (count 0) with InitProfile 1, RenderingProfile 2,
  // FastProcessMode 1; the caller holds it.
  virtual IBakingProfile* CreateProfile() = 0;
  virtual IScene* GetScene() = 0;
  // Passed on to the current stage's DrawInfo.
  virtual void DrawStageInfo(ISceneViewer* viewer) = 0;
  // The current stage's partial result into the scene, or after a Stop the
  // stopped stage's (once); E_FAIL without either.
  virtual HRESULT ApplyCurrentData() = 0;
  // The flags stay valid for the engine's life; the host pauses and
  // resumes by writing through Running().
  virtual bool& Running() = 0;
  // True while an input run or a bake is in progress, also while paused.
  virtual bool& Started() = 0;
  virtual bool IsPaused() = 0;
  // 0 .. 1; 0 without a current stage.
  virtual float GetStageProgress() = 0;
  virtual int GetCurrentStageIndex() = 0;
  virtual size_t GetStageCount() = 0;
  // Takes a counted reference; a null stage is ignored.
  virtual void AddGenerateStage(CGenerateStage* stage) = 0;
  virtual void ClearStages() = 0;
  // Removes the stages whose GetType shares a bit with mask (-1: all).
  virtual void RemoveInputStages(int mask) = 0;
  virtual void RemoveGenerateStages(int mask) = 0;
  // Flips the running flag and returns its new value.
  virtual bool TogglePause() = 0;
  // Assigns the scene's lightmapped instances to lightmaps; the root
  // argument is not used.
  virtual HRESULT BuildInput(IBakingProfile* profile, iTirvaneEngine* root) = 0;
  // Runs the input stages; the first stage failure is returned.
  virtual HRESULT RunInputStages(IBakingProfile* profile) = 0;
  // Every stage the profile allows (flags 0xFFFFFFFF).
  virtual HRESULT StartWithProfile(IBakingProfile* profile) = 0;
  virtual HRESULT Start(IBakingProfile* profile, uint32_t flags) = 0;
  // Ends the bake at once and drops its stages; returns 1. The partial
  // result of the stage it stopped is composed by the next ApplyCurrentData.
  virtual HRESULT Stop() = 0;
  // Group `index` of the first lightmap input stage; null outside the list.
  // No reference is added.
  virtual IBakeGroup* GetBakeGroup(int index) = 0;
  // The first lightmap group holding the instance (same node path).
  virtual IBakeGroup* FindBakeGroup(IRenderableInstance* instance) = 0;
  // Drops the input stages and the scene's bake records.
  virtual void ResetInput() = 0;
  // Triangles of the lightmapped renderables.
  virtual unsigned CountBakeRenderables() = 0;
  // Lightmaps planned by the lightmap input stages.
  virtual unsigned GetLightMapCount() = 0;
  // Bytes of bake data: maps x size² x 26.
  virtual int64_t EstimateDataMemory() = 0;
  // Bytes of lightmap textures in the output format.
  virtual int64_t EstimateTextureMemory() = 0;
  // One time-budgeted step: kBakeWorking, kStageFinished or kBakeFinished.
  virtual HRESULT Generate(float seconds) = 0;
  // Re-composes every group with the settings; E_FAIL without a
  // post-process object.
  virtual HRESULT PostProcess(BakingParam* settings, UICallBack* ui) = 0;
  virtual HRESULT PostProcessSelection(BakingParam* settings, UICallBack* ui,
                                       std::vector<ref_pointer<IRenderableInstance>> selection) = 0;
};

}  // namespace TirvaneEngineAPI
