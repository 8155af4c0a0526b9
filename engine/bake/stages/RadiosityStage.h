#pragma once
// The radiosity stage of a bake: one bounce of diffuse light between the
// baked surfaces, into band 2 of every lightmap texel and vertex sample.
//
// Begin starts the patch pyramid of every lightmap group (each lit texel
// reflects bands 1 and 128 times its diffuse colour and opacity); the first
// steps build it in pieces within their time, and each texel then gathers its links from the pyramid and casts one shadow ray
// per link. Vertex samples receive light the same way but emit none.
//
// Threads: Begin, End and Generate on the UI thread; each step spreads its
// batches over the OpenMP threads, each texel written by one thread with
// its own link list and intersector; the pyramid is only read there.

#include <functional>
#include <string>

#include "bake/RadianceManager.h"
#include "lightmap/BakeStages.h"
#include "lightmap/fetch/FetchSchedule.h"

namespace RavelPipeline {

class CGenerateRadiosity : public TirvaneEngineAPI::CGenerateStage {
 public:
  struct Settings {
    float linkThreshold = 0.01f;
    int patchGridLimit = 128;
    float lightScale = 1.0f;
    float pruneFraction = 0.0f;
    float refineFraction = 0.01f;
  };
  // The thresholds are copied now: later changes of the settings do not
  // reach this stage.
  CGenerateRadiosity(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine, const Settings& values);
  ~CGenerateRadiosity() override;

  int GetType() override { return TirvaneEngineAPI::kStageRadiosity; }
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  void Begin() override;
  void End() override;
  HRESULT Generate(float seconds) override;
  // No preview: a finished group is composed by the schedule.
  HRESULT ApplyCurrentData(bool) override { return 0; }
  std::string GetName() override { return "Radiosity"; }

  int GetBatchSize(float seconds) const;
  const CRadianceManager& Patches() const { return m_Patches; }
  CFetcherSchedule& Schedule() { return *m_pSchedule; }
  // Steps taken (calls of Generate with a scene), and the clock the steps
  // keep their time by, in milliseconds (the process clock; tests set their own).
  int Steps() const { return m_nSteps; }
  void SetClock(std::function<double()> nowMs) { m_Clock = std::move(nowMs); }

 private:
  void ComputeTexel(const DataRef& ref);

  Settings m_Values;
  ref_pointer<CFetcherSchedule> m_pSchedule;
  CRadianceManager m_Patches;
  std::function<double()> m_Clock;
  int m_nSteps = 0;
};

}  // namespace RavelPipeline
