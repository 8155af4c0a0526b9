#pragma once
// The seams between the lightmap and the bake engine that runs it.
//
//   ILightMapPipeline    what the lightmap's stages, the fetch schedule and
//                        the scene file ask of the bake engine: its scene,
//                        its progress sink and its input stages. The bake
//                        engine (CPipeline) is the one implementation; a
//                        stage given an engine of another kind finds none
//                        (dynamic_cast) and works without a scene.
//   ILightMapInputStage  what the bake engine asks of the lightmap input
//                        stage beyond CInputStage
//
// Ownership: the engine holds its input stages by counted references; the
// scene and the progress sink are not owned by the engine. Threads: UI
// thread only.

#include <cstdint>
#include <vector>

#include "api/IBakeEngine.h"
#include "foundation/core/Refobj.h"
#include "lightmap/BakeStages.h"

class SceneData;
class UICallBack;
struct InputStageParam;

namespace RavelPipeline {

class ILightMapPipeline : public TirvaneEngineAPI::IBakeEngine {
 public:
  // Null for an engine made without a scene or progress sink.
  virtual SceneData* GetSceneData() const = 0;
  virtual UICallBack* GetUICallBack() const = 0;
  virtual const std::vector<ref_pointer<TirvaneEngineAPI::CInputStage>>& InputStages() const = 0;
  // Appends with a counted reference; a null stage is ignored.
  virtual void AddInputStage(TirvaneEngineAPI::CInputStage* stage) = 0;
};

class ILightMapInputStage : public TirvaneEngineAPI::CInputStage {
 public:
  using CInputStage::CInputStage;

  // Plans the lightmaps: assigns the scene's lightmapped instances to them.
  // Negative on failure.
  virtual HRESULT AssignInstances(SceneData* scene, InputStageParam& param) = 0;
  // The number of planned lightmaps (the lengths of both assignment lists).
  virtual unsigned GetPlannedLightMapCount() = 0;
  // The texels of all planned lightmaps, for maps of side² texels unless
  // the stage plans larger ones.
  virtual uint64_t GetPlannedTexelCount(int side) {
    return uint64_t{GetPlannedLightMapCount()} * static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
  }
};

}  // namespace RavelPipeline
