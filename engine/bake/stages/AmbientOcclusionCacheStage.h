#pragma once
// The ambient-occlusion stage through the irradiance cache: the occlusion
// is computed at the cache's samples only and interpolated for the texels
// between them. Its first step builds the cache (seeds where positions and
// normals vary most, computed, and computed samples where coverage is still
// missing); the later steps fill band 32 texel by texel. A texel no sample
// serves is computed directly, as the plain stage would.
//
// Threads: as the plain stage; the cache is built on the UI thread (its
// samples computed in parallel) and only read by the workers.

#include <memory>
#include <vector>

#include "bake/irrcache/IrrCache.h"
#include "bake/stages/AmbientOcclusionStage.h"

namespace RavelPipeline {

class CGenerateStageLMAOIrrCache : public CGenerateStageLMAO, public CIrrSampleComputeCallBack {
 public:
  CGenerateStageLMAOIrrCache(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine);
  ~CGenerateStageLMAOIrrCache() override;

  HRESULT Generate(float seconds) override;
  // Casts the occlusion rays from the sample and keeps their hit share and
  // distances. Any thread (the schedule's intersector of that thread).
  long ComputeSample(CIrrSample* sample) override;

  const CIrrCache* Cache() const { return m_pCache.get(); }
  // Texels served by the cache and texels computed directly.
  long Interpolated() const;
  long Missed() const;
  // Occlusion rays cast, samples and missed texels together.
  long RaysCast() const;

 private:
  // Counted by each thread in its own slot (a cache line apart).
  struct alignas(64) Counts {
    long interpolated = 0, missed = 0, rays = 0;
  };
  void ComputeTexel(const DataRef& ref);
  Counts& Mine();
  long Sum(long Counts::*field) const;

  std::unique_ptr<CIrrCache> m_pCache;
  std::vector<Counts> m_Counts;
};

}  // namespace RavelPipeline
