#pragma once
// The parts of a bake that come with the lightmap input, the lightmap
// groups, the illumination stages and the scene's lights, and the seams
// through which they reach the bake engine and the profile.
//
//   ILMPostProcess       the post-process object the engine forwards to
//                        (the lightmap input stage's seam, ILightMapInputStage,
//                        is the lightmap's own: lightmap/LightMapPipeline.h)
//   StageRequest         one generate stage the profile asks for, with its
//                        constructor arguments
//   BakeParts            the factories; each part registers its own from a
//                        static registrar in its source, as the engine
//                        root's factories are registered
//
// A missing factory makes no object: the engine and the profile then behave
// as when the object cannot be created (BuildInput fails, the stage is left
// out of the list, PostProcess fails). Without a light counter a scene
// counts no enabled light.
//
// Threads: registration and lookup may happen on any thread.

#include <array>
#include <functional>
#include <vector>

#include "lightmap/BakeStages.h"
#include "lightmap/LightMapPipeline.h"

class SceneData;
class SGRenderableInstance;
struct InputStageParam;

namespace RavelPipeline {

class CPipeline;

// Re-composes finished lightmaps and vertex colours of the owner's input
// stages from their bands; made for a pipeline with a scene.
class ILMPostProcess : public Refobj {
 public:
  ~ILMPostProcess() override = default;
  // Every group of every input stage of the owner.
  virtual HRESULT PostProcess(BakingParam* settings, UICallBack* ui) = 0;
  // Only the lightmap groups holding the instances.
  virtual HRESULT PostProcessSelection(BakingParam* settings, UICallBack* ui,
                                       const std::vector<SGRenderableInstance*>& selection) = 0;
};

// The generate stages the profile builds, in its fixed order.
enum class StageKind : int {
  kDirectLight,       // band 1 (and the second pass into band 128)
  kEdgeFilter,
  kAreaLight,
  kAmbientOcclusion,
  kSunLight,
  kRadiosity,
  kPathTrace,
  kAmbientOcclusionCache,  // occlusion through the irradiance cache; the profile builds none
};
constexpr int kStageKindCount = 8;

struct StageRequest {
  StageKind kind = StageKind::kDirectLight;
  BakingParam* settings = nullptr;               // the scene's
  TirvaneEngineAPI::IBakeEngine* engine = nullptr;
  // Direct light: output band, light selection mode, apply, add.
  int outBand = 1;
  int lightMode = 2;
  bool apply = true;
  bool add = false;
  // Radiosity: link threshold, patch grid limit, scale, prune and refine
  // fractions.
  float linkThreshold = 0.0f;
  int patchGridLimit = 0;
  float scale = 1.0f;
  float pruneFraction = 0.0f;
  float refineFraction = 0.0f;
};

struct BakeParts {
  using StageFactory = std::function<TirvaneEngineAPI::CGenerateStage*(const StageRequest&)>;

  // A new lightmap input stage (count 0) on the scene's input parameters.
  std::function<ILightMapInputStage*(InputStageParam& param, TirvaneEngineAPI::IBakeEngine* engine)>
      createLightMapInput;
  // A new vertex-colour input stage (count 0).
  std::function<TirvaneEngineAPI::CInputStage*(TirvaneEngineAPI::IBakeEngine* engine, InputStageParam& param)>
      createVertexColourInput;
  // A new post-process object (count 0) for the owner.
  std::function<ILMPostProcess*(CPipeline* owner)> createPostProcess;
  // A new stage (count 0) per kind, indexed by StageKind.
  std::array<StageFactory, kStageKindCount> createStage;
  // The number of enabled lights of the scene (GetEnabledLightCount of its
  // light-source manager).
  std::function<int(TirvaneEngineAPI::IScene& scene)> countEnabledLights;
};

// Sets the parts that `edit` fills in; the others stay as they are.
void RegisterBakeParts(const std::function<void(BakeParts&)>& edit);
BakeParts RegisteredBakeParts();

// Registered-part helpers: null or 0 when the part is missing.
TirvaneEngineAPI::CGenerateStage* MakeStage(const StageRequest& request);
int CountEnabledLights(TirvaneEngineAPI::IScene* scene);

}  // namespace RavelPipeline
