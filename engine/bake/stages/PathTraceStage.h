#pragma once
// The path-tracing stage of a bake: the indirect light of every covered
// lightmap texel and every vertex sample, into band 2.
//
// Each texel casts a fixed number of rays over the hemisphere around its
// normal, weighted to the cosine-weighted mean (the texel's irradiance). A
// ray that escapes brings the scene's sky light (damped to 0.7); one that
// meets the front of a surface brings what that surface reflects: its
// albedo (diffuse colour and texture) times the light band 128 holds there
// (sunlight and the lights that do not take part in baking) plus what the
// path brings from further on. Paths bounce in cosine-weighted directions
// until the trace depth is used up or Russian roulette on the path's
// weight ends them; in a closed furnace of albedo rho the result is
// rho / (1 - rho) times the light of the walls. Only band 128 is
// gathered at hits, never bands 1 or 2: the direct band a lightmap shows is
// not bounced, and the indirect band is not fed back into itself.
//
// Threads: Begin, End and Generate on the UI thread; each step spreads its
// batches over the OpenMP threads, each texel written by one thread, rays
// through the schedule's per-thread intersectors; the hit table and the
// pinned band 128 of every group are only read there.

#include <string>
#include <unordered_map>

#include "bake/HemisphereSampling.h"
#include "foundation/math/MathLib.h"
#include "lightmap/BakeStages.h"
#include "lightmap/fetch/FetchSchedule.h"

class BakeInfo;
class SGAdvanceMaterial;
class SGGeometryTri;
class SGIntersectorKDImp;
class SGRenderableInstance;

namespace RavelPipeline {

class CGenerateStagePathTrace : public TirvaneEngineAPI::CGenerateStage {
 public:
  CGenerateStagePathTrace(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine);
  ~CGenerateStagePathTrace() override;

  int GetType() override { return TirvaneEngineAPI::kStagePathTrace; }
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  // Pins band 128 of every lightmap group and builds the hit table.
  void Begin() override;
  // Composes the last group and drops the pins.
  void End() override;
  // Finished at once without a scene.
  HRESULT Generate(float seconds) override;
  HRESULT ApplyCurrentData(bool final) override;
  std::string GetName() override { return "PathTracing计算"; }

  // Texels per batch for a step of `seconds`.
  int GetBatchSize(float seconds) const;
  CFetcherSchedule& Schedule() { return *m_pSchedule; }

  // The light one path brings back from the point with unit normal along
  // the direction (Begin must have run). Any thread, each with its own
  // intersector.
  PixelFloat Trace(VERTEX3D point, VERTEX3D normal, VERTEX3D direction, SGIntersectorKDImp& rays) const;

 private:
  // What a ray needs of the surface it meets.
  struct HitSurface {
    CLightMapInfo* record = nullptr;  // band 128's owner; null outside lightmap groups
    BakeInfo* bake = nullptr;         // the lightmap coordinates
    SGGeometryTri* geometry = nullptr;
    SGAdvanceMaterial* material = nullptr;
    MATH_LIB::Matrixd world;          // the instance's
  };
  void ComputeTexel(const DataRef& ref);
  // Band 128 and albedo at a point of a triangle (barycentric weights).
  void Surface(const HitSurface* s, int triangle, const VERTEX3D& bary, PixelFloat& light, PixelFloat& albedo) const;

  ref_pointer<CFetcherSchedule> m_pSchedule;
  HemisphereSampleSet m_Samples;
  int m_nOutBand = TirvaneEngineAPI::DB_INDIRECT;
  int m_nHitBand = TirvaneEngineAPI::DB_DIRECT_GI;
  // Per step: samples per texel, bounces per path, ray length, sky light.
  int m_nSamples = 1;
  int m_nDepth = 1;
  float m_fReach = 20.0f;
  PixelFloat m_Sky;
  std::unordered_map<const SGRenderableInstance*, HitSurface> m_Surfaces;
  CLightMapInfo::LockerList m_GlobalPins;
};

}  // namespace RavelPipeline
