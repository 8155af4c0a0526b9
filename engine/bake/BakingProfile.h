#pragma once
// The bake profile: three choices of the user turned into what a bake needs.
//
//   FastProcessMode   1..3 ambient-occlusion bakes (occlusion in alpha),
//                     4 indirect light by path tracing with the sun,
//                     5 indirect light by radiosity with the sun
//   InitProfile       0..3 lightmap density (map size, padding, triangles
//                     per map)
//   RenderingProfile  1..4 quality level: one of the built-in presets
//   AutoProfile       0..3 shorthand: InitProfile n, RenderingProfile n + 1
//
// BuildStages fills the engine's generate-stage list in a fixed order from a
// flag word (BakeFlag bits); ChooseLightMapFormat picks the output channels;
// UpdateInputParam, UpdateRenderParam and EstimateBakingParam write the
// scene's parameter records. A profile reads its selectors at each call, so
// it may be changed and reused between bakes.
//
// Threads: UI thread.

#include <cstdint>

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"
#include "foundation/math/SGBoundingBox.h"

class BakingParam;
class SceneData;
class UICallBack;
struct InputStageParam;

namespace TirvaneEngineAPI {

class IBakeEngine;
class IScene;

using FastProcessMode = int;
using InitProfile = int;
using RenderingProfile = int;
using AutoProfile = int;

// Stage flags of BuildStages and IBakeEngine::Start.
enum BakeFlag : uint32_t {
  kBakeDirectLight = 0x1,
  kBakeEdgeFilter = 0x2,
  kBakeAmbientOcclusion = 0x1000,
  kBakePathTrace = 0x10000,
  kBakeAreaLight = 0x20000,
  kBakeSunLight = 0x80000,
  kBakeRadiosity = 0x100000,
  kBakeEverything = 0xFFFFFFFF,
};

class IBakingProfile : public Refobj {
 public:
  IBakingProfile(InitProfile init, RenderingProfile rendering, FastProcessMode mode)
      : m_nInitProfile(init), m_nRenderingProfile(rendering), m_nFastProcessMode(mode) {}
  ~IBakingProfile() override = default;

  // Replaces the engine's generate stages by those the flags select.
  virtual HRESULT BuildStages(IBakeEngine* engine, uint32_t flags) = 0;
  // The lightmap output-format mask (BakingParam::OutputBits); 0 without a
  // scene.
  virtual int ChooseLightMapFormat(IScene* scene);

  // (The name is spelled so.)
  void SetProfie(FastProcessMode mode, InitProfile init, RenderingProfile rendering);
  // Level n of 0..3 sets InitProfile n and RenderingProfile n + 1; any other
  // n leaves both unchanged.
  void SetProfie(FastProcessMode mode, AutoProfile level);

  // Lightmap density from the scene's lightmapped triangles and area.
  // E_FAIL, param unchanged, without a scene or root or with an InitProfile
  // outside 0..3. The progress sink is not used.
  HRESULT UpdateInputParam(InputStageParam& param, UICallBack* ui, SceneData* scene);
  // The preset and level values of RenderingProfile. E_FAIL, param
  // unchanged, without a scene or with a level outside 1..4.
  HRESULT UpdateRenderParam(BakingParam& param, SceneData* scene);
  // Occlusion and indirect-light distances from the scene box, by mode;
  // nothing changes for a box that is empty or not finite.
  void EstimateBakingParam(BakingParam& param, SGBoundingBox box);

  InitProfile GetInitProfile() const { return m_nInitProfile; }
  RenderingProfile GetRenderingProfile() const { return m_nRenderingProfile; }
  FastProcessMode GetFastProcessMode() const { return m_nFastProcessMode; }

 protected:
  InitProfile m_nInitProfile;
  RenderingProfile m_nRenderingProfile;
  FastProcessMode m_nFastProcessMode;
};

}  // namespace TirvaneEngineAPI

// The profile the engine's CreateProfile makes.
class CProfile : public TirvaneEngineAPI::IBakingProfile {
 public:
  CProfile() : IBakingProfile(1, 2, 1) {}
  HRESULT BuildStages(TirvaneEngineAPI::IBakeEngine* engine, uint32_t flags) override;
};
