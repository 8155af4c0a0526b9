#pragma once
// The stages and work units the bake engine runs.
//
//   CInputStage     turns the scene into bake groups (lightmap input 0xF,
//                   vertex-colour input 0xF00)
//   IBakeGroup      one unit of baking: one lightmap or one set of vertex
//                   colours
//   IBakingMap      a lightmap group
//   CGenerateStage  computes one kind of light into one band of every
//                   group, in time-budgeted steps (see GenerateStep.h)
//
// Ownership: the engine holds its stages by counted references; an input
// stage owns its groups; stages keep the engine and the bake settings as
// plain pointers (the engine outlives them).
// Threads: the engine calls every operation on the UI thread; a stage may
// spread one step over OpenMP workers inside its Generate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/IBakeEngine.h"
#include "api/IRenderableInstance.h"
#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class BakingParam;

namespace TirvaneEngineAPI {

// GetType of the input stages.
enum InputStageType : int {
  kInputLightMap = 0xF,
  kInputVertexColour = 0xF00,
  kInputAll = 0xF0F,  // the mask the engine runs the input stages with
};

// GetType of the generate stages; the engine removes stages by these bits.
enum GenerateStageType : int {
  kStageDirectLight = 0x1,  // both direct-light passes
  kStageEdgeFilter = 0x2,
  kStageAmbientOcclusion = 0x1000,
  kStagePathTrace = 0x8000,
  kStageAreaLight = 0x20000,
  kStageSunLight = 0x80000,
  kStageRadiosity = 0x200000,
};

// Base of input stages.
class IBakingPrepare : public Refobj {
 public:
  ~IBakingPrepare() override = default;
};

class IBakeGroup;

class CInputStage : public IBakingPrepare {
 public:
  explicit CInputStage(IBakeEngine* engine) : m_pEngine(engine) {}
  ~CInputStage() override = default;

  // Builds this input's bake groups; 0 on success.
  virtual HRESULT Run(int typeMask) = 0;
  virtual int GetType() = 0;
  virtual size_t GetGroupCount() = 0;
  // 0 .. GetGroupCount() - 1; no reference is added.
  virtual IBakeGroup* GetGroup(int index) = 0;
  // Work items of the enabled groups: the fetch schedule's progress
  // denominator.
  virtual unsigned GetWorkCount() = 0;

  IBakeEngine* GetEngine() const { return m_pEngine; }

 protected:
  IBakeEngine* m_pEngine;  // not owned
};

class IBakeGroup : public Refobj {
 public:
  ~IBakeGroup() override = default;

  // The skip flag: a disabled group is fetched by no stage.
  virtual bool& Disabled() = 0;
  // Empties one band and resets the pixel states.
  virtual HRESULT ClearBand(int band) = 0;
  virtual std::vector<ref_pointer<IRenderableInstance>> GetRenderableInstances() = 0;
};

class IBakingMap : public IBakeGroup {
 public:
  // Builds models, charts and texel data.
  virtual HRESULT Prepare() = 0;
  virtual HRESULT PrepareWithSize(int mapSize) = 0;
  // Composes the computed bands into the group's lightmap texture.
  virtual HRESULT ApplyData(BakingParam* settings, bool final) = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
};

class CGenerateStage : public Refobj {
 public:
  CGenerateStage(IBakeEngine* engine, BakingParam* settings) : m_pEngine(engine), m_pSettings(settings) {}
  ~CGenerateStage() override = default;

  // Whole-run variant; no stage does more than return 0.
  virtual HRESULT Execute(int mask) { return 0; }
  virtual int GetType() = 0;
  // Fetched / total work, 0 .. 1.
  virtual float GetProgress() { return 0.0f; }
  virtual void DrawInfo(ISceneViewer* viewer) {}
  virtual void End() {}
  virtual void Begin() {}
  // One step within `seconds`: 0 still working, kStageFinished when done;
  // any other code also counts as still working.
  virtual HRESULT Generate(float seconds) { return 0; }
  virtual HRESULT ApplyCurrentData(bool final) { return 0; }
  virtual std::string GetName() { return "未命名的阶段"; }

  IBakeEngine* GetEngine() const { return m_pEngine; }
  BakingParam* GetSettings() const { return m_pSettings; }

 protected:
  IBakeEngine* m_pEngine;    // not owned
  BakingParam* m_pSettings;  // the scene's; not owned
};

}  // namespace TirvaneEngineAPI
