#pragma once
// The direct-light stages of a bake.
//
//   CGenerateStageLMDI    the light of the local lights, with shadows and
//                         transmission, at every texel and vertex sample: the
//                         first pass writes the participating lights into
//                         band 1; the second adds the other lights onto
//                         band 128, the source of the indirect pass
//   CGenerateStageMSLMDI  the shadow-edge filter: band 1 evaluated again at
//                         eight points towards the texel's neighbours and
//                         blended with its value in a fixed 3 x 3 kernel
//
// Both walk the bake's groups with their own fetch schedule in
// time-budgeted steps (bake/GenerateStep.h). Lights are cloned into world
// space when the stage is built, so later light edits do not reach the bake.
//
// Threads: built and stepped on the UI thread; each step spreads its batches
// over the OpenMP threads, each texel written by one thread, shadow rays
// through the light list's per-thread intersectors.

#include <string>

#include "lightmap/BakeStages.h"
#include "lightmap/fetch/FetchSchedule.h"
#include "objects/lights/LightSourceManager.h"

class SceneData;

namespace RavelPipeline {

class CGenerateStageLMDI : public TirvaneEngineAPI::CGenerateStage {
 public:
  // outBand 1 or 128; lightMode 0 all lights, 1 non-participating, 2
  // participating; apply hands finished groups to their lightmaps; add adds
  // onto the band instead of replacing it.
  CGenerateStageLMDI(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine, int outBand, int lightMode,
                     bool apply, bool add);
  ~CGenerateStageLMDI() override;

  int GetType() override { return TirvaneEngineAPI::kStageDirectLight; }
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  HRESULT Generate(float seconds) override;
  HRESULT ApplyCurrentData(bool final) override;
  std::string GetName() override { return "直接光照计算"; }

  CFetcherSchedule& Schedule() { return *m_pSchedule; }
  CLightSourceManager& Lights() { return m_Lights; }

 protected:
  // Whether there is anything to compute: some light, or the sun without
  // shadow (every texel then gets its zero light and state 2).
  bool HasWork();
  void ComputeTexel(const DataRef& ref);

  bool m_bAdd;
  int m_nOutBand;
  bool m_bApply;
  ref_pointer<CFetcherSchedule> m_pSchedule;
  SceneData* m_pScene;  // not owned
  CLightSourceManager m_Lights;
};

class CGenerateStageMSLMDI : public TirvaneEngineAPI::CGenerateStage {
 public:
  CGenerateStageMSLMDI(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine);
  ~CGenerateStageMSLMDI() override;

  int GetType() override { return TirvaneEngineAPI::kStageEdgeFilter; }
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  HRESULT Generate(float seconds) override;
  HRESULT ApplyCurrentData(bool final) override;
  std::string GetName() override { return "直接光照阴影边缘过滤"; }

  CFetcherSchedule& Schedule() { return *m_pSchedule; }

  // The kernel: offsets (column, row) and weights; the centre weighs 0.2.
  struct Tap {
    int dc, dr;
    float weight;
  };
  static constexpr Tap kKernel[8] = {{-1, -1, 0.05f}, {-1, 1, 0.05f}, {1, -1, 0.05f}, {1, 1, 0.05f},
                                     {0, 1, 0.15f},   {0, -1, 0.15f}, {1, 0, 0.15f},  {-1, 0, 0.15f}};
  static constexpr float kCentreWeight = 0.2f;

 private:
  void ComputeTexel(const DataRef& ref);

  ref_pointer<CFetcherSchedule> m_pSchedule;
  SceneData* m_pScene;  // not owned
  CLightSourceManager m_Lights;
  int m_nSourceBand = 1;
};

}  // namespace RavelPipeline
