#pragma once
// The sun stage of a bake: the sun's direct light, with its shadows, at
// every covered lightmap texel, into band 128, the light the indirect
// stages bounce. Band 128 is never composed into a lightmap.
//
// Threads: built and stepped on the UI thread; each step spreads its
// batches over the OpenMP threads, each texel written by one thread, the
// sun's shadow rays through the light list's per-thread intersectors.

#include <string>

#include "lightmap/BakeStages.h"
#include "lightmap/fetch/FetchSchedule.h"
#include "objects/lights/LightSourceManager.h"

namespace RavelPipeline {

class CGenerateStageSunLight : public TirvaneEngineAPI::CGenerateStage {
 public:
  CGenerateStageSunLight(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine);
  ~CGenerateStageSunLight() override;

  int GetType() override { return TirvaneEngineAPI::kStageSunLight; }
  // Fetched / total work of the schedule, so the progress window moves
  // while the sun is baked.
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  HRESULT Generate(float seconds) override;
  // Nothing: band 128 is never composed.
  HRESULT ApplyCurrentData(bool) override { return 0; }
  std::string GetName() override { return "直接日照"; }

  CFetcherSchedule& Schedule() { return *m_pSchedule; }

 private:
  void ComputeTexel(const DataRef& ref);

  int m_nOutBand = TirvaneEngineAPI::DB_DIRECT_GI;
  ref_pointer<CFetcherSchedule> m_pSchedule;
  CLightSourceManager m_Lights;
};

}  // namespace RavelPipeline
