#pragma once
// The bake engine: the one implementation of IBakeEngine.
//
// It owns two ordered stage lists, the input stages (lightmap and vertex-
// colour input) and the generate stages (one kind of light each, built by a
// profile), and a post-process object, and runs them on the UI thread inside
// the host's loop: one time-budgeted step per Generate call.
//
// Bake state (running, started, current stage):
//   idle       false  false   construction, Stop, finished or abandoned bake
//   input run  any    true    while RunInputStages runs its stages
//   baking     true   true    StartBake until the last stage finishes
//   paused     false  true    the host clears Running(); writing true resumes
// While paused the current stage keeps its own progress, so a resumed bake
// continues where it stopped.
//
// A lightmap group that runs out of memory throws itself (an IBakeGroup*);
// Generate catches it around the whole step (stage switch included) and
// abandons the bake.
//
// Ownership: the pipeline holds its stages and the post-process object by
// counted references; the scene and the progress sink are not owned and
// outlive it. Threads: UI thread only.

#include <string>
#include <vector>

#include "BakeParts.h"
#include "api/IBakeEngine.h"
#include "lightmap/BakeStages.h"
#include "lightmap/LightMapPipeline.h"

class SceneData;
class SGRenderableInstance;

namespace RavelPipeline {

class CPipeline : public ILightMapPipeline {
 public:
  using CGenerateStage = TirvaneEngineAPI::CGenerateStage;
  using CInputStage = TirvaneEngineAPI::CInputStage;
  using IBakeGroup = TirvaneEngineAPI::IBakeGroup;
  using IBakingProfile = TirvaneEngineAPI::IBakingProfile;

  // scene and ui may be null; root, when given, owns the message boxes and
  // rebuilds the texture-thumbnail list when a bake ends.
  CPipeline(SceneData* scene, UICallBack* ui, TirvaneEngineAPI::iTirvaneEngine* root = nullptr);
  ~CPipeline() override;

  // ---- IBakeEngine -----------------------------------------------------------
  IBakingProfile* CreateProfile() override;
  TirvaneEngineAPI::IScene* GetScene() override;
  void DrawStageInfo(TirvaneEngineAPI::ISceneViewer* viewer) override;
  HRESULT ApplyCurrentData() override;
  bool& Running() override { return m_bRunning; }
  bool& Started() override { return m_bStarted; }
  bool IsPaused() override { return m_bStarted && !m_bRunning; }
  float GetStageProgress() override;
  int GetCurrentStageIndex() override { return m_nCurrentStage; }
  size_t GetStageCount() override { return m_GenerateStages.size(); }
  void AddGenerateStage(CGenerateStage* stage) override;
  void ClearStages() override;
  void RemoveInputStages(int mask) override;
  void RemoveGenerateStages(int mask) override;
  bool TogglePause() override;
  HRESULT BuildInput(IBakingProfile* profile, TirvaneEngineAPI::iTirvaneEngine* root) override;
  HRESULT RunInputStages(IBakingProfile* profile) override;
  HRESULT StartWithProfile(IBakingProfile* profile) override;
  HRESULT Start(IBakingProfile* profile, uint32_t flags) override;
  HRESULT Stop() override;
  IBakeGroup* GetBakeGroup(int index) override;
  IBakeGroup* FindBakeGroup(TirvaneEngineAPI::IRenderableInstance* instance) override;
  // The group FindBakeGroup finds for each instance (null where none holds
  // it), in one pass over the groups for the whole list.
  std::vector<IBakeGroup*> FindBakeGroups(const std::vector<SGRenderableInstance*>& instances);
  void ResetInput() override;
  unsigned CountBakeRenderables() override;
  unsigned GetLightMapCount() override;
  int64_t EstimateDataMemory() override;
  int64_t EstimateTextureMemory() override;
  HRESULT Generate(float seconds) override;
  HRESULT PostProcess(BakingParam* settings, UICallBack* ui) override;
  HRESULT PostProcessSelection(BakingParam* settings, UICallBack* ui,
                               std::vector<ref_pointer<TirvaneEngineAPI::IRenderableInstance>> selection) override;

  // ---- ILightMapPipeline --------------------------------------------------------
  void AddInputStage(CInputStage* stage) override;
  const std::vector<ref_pointer<CInputStage>>& InputStages() const override { return m_InputStages; }
  SceneData* GetSceneData() const override { return m_pScene; }
  UICallBack* GetUICallBack() const override { return m_pUI; }

  // ---- stage lists -------------------------------------------------------------
  const std::vector<ref_pointer<CGenerateStage>>& GenerateStages() const { return m_GenerateStages; }
  // The first input stage whose type shares a bit with mask, or null.
  CInputStage* FindInputStage(int mask);
  // Sum of GetWorkCount over the input stages.
  unsigned GetTotalWorkCount();
  CGenerateStage* GetCurrentStage();
  // "UNKNOWN" without a current stage.
  std::string GetCurrentStageName();
  int IndexOfStage(CGenerateStage* stage);

  // ---- running -----------------------------------------------------------------
  // The common start of a bake: stage 0 current and begun, running.
  void StartBake();
  // Starts at the stage (Begin included); E_FAIL when it is not in the list.
  HRESULT StartAt(int index);
  HRESULT StartAt(CGenerateStage* stage);
  // The same without the notification and without Begin.
  HRESULT SetCurrentStage(int index);
  HRESULT SetCurrentStage(CGenerateStage* stage);
  // Whole-run variant: Execute of every stage of the mask, in order.
  HRESULT RunGenerateStages(int mask);
  // The body of RunInputStages: the first stage failure, else 0.
  HRESULT ExecuteInputStages();

  // ---- parts -------------------------------------------------------------------
  ILMPostProcess* GetPostProcess() const { return m_PostProcess.get(); }
  // The message of the unwrap, pack or allocation failure that ended the
  // last bake; empty when none did.
  const std::string& LastFailure() const { return m_strLastFailure; }
  // The longest Generate call of the bake since it started, in seconds of
  // the engine's clock: the longest a stop waits for the engine.
  double LongestStep() const { return m_fLongestStepS; }

 private:
  // Step of Generate without the guard against a thrown group.
  HRESULT Step(float seconds);
  // Ends a finished or abandoned bake: idle, thumbnails rebuilt.
  void FinishBake();
  // Band 128 of every enabled group back to black: the second direct pass
  // and the indirect stages start each bake from zero.
  void ClearIndirectSource();
  // Refresh flag of the rendering parameters, then change flag 128.
  void MarkRenderingChanged();
  // Message 130 "Please excute init first." under caption 128.
  void ShowInitFirst();
  // Refuses a bake whose settings ask for samples the tables do not hold.
  bool SamplingParamsSupported();
  bool HasCurrentStage() const;
  // Lets the stage a Stop kept go before the input stages do, applying its
  // partial result first when `apply`.
  void SettleStoppedStage(bool apply);
  std::vector<ILightMapInputStage*> LightMapInputs();
  // The texels of every planned lightmap (an oversized object's map is larger).
  int64_t PlannedTexels();

  std::vector<ref_pointer<CGenerateStage>> m_GenerateStages;
  // The stage a Stop ended, kept until the next ApplyCurrentData composes
  // its partial result (or a new bake starts, or new input is built): a
  // stop takes effect at once and the composition follows once the host has
  // shown it.
  ref_pointer<CGenerateStage> m_pStoppedStage;
  std::vector<ref_pointer<CInputStage>> m_InputStages;
  std::string m_strLastFailure;
  double m_fLongestStepS = 0.0;
  bool m_bRunning = false;
  UICallBack* m_pUI;                           // not owned
  int m_nCurrentStage = 0;
  bool m_bStarted = false;
  SceneData* m_pScene = nullptr;               // not owned
  ref_pointer<ILMPostProcess> m_PostProcess;
  TirvaneEngineAPI::iTirvaneEngine* m_pRoot;   // not owned
};

}  // namespace RavelPipeline
