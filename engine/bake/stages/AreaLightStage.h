#pragma once
// The area-light stage of a bake: the light that self-illuminating
// surfaces cast onto the lightmaps, added to band 1 on top of the direct
// light.
//
// When the stage begins it lays every self-illuminating object out in one
// temporary lightmap (RadIlluminGroup), picks emitter samples from it with
// a quasi-random point set and keeps their positions, normals and colours.
// Each texel then sums the light of every sample, each shadowed through the
// scene. Band 1 is not emptied when a group starts: the direct light stays.
//
//   SGSelfIlluminIncCollector  the renderable instances whose material
//                              emits, and their world-space area
//   CGenerateStageLMAreaLight  the stage
//
// Threads: Begin, Generate and the collector on the UI thread; each step
// spreads its batches over the OpenMP threads, each texel written by one
// thread, shadow rays through the schedule's per-thread intersectors; the
// samples are only read there.

#include <string>
#include <vector>

#include "lightmap/BakeStages.h"
#include "lightmap/fetch/FetchSchedule.h"
#include "scenegraph/nodes/SGRenderableInstance.h"
#include "scenegraph/nodes/SGVisitor.h"

class SGIntersectorKDImp;

namespace RavelPipeline {

class SGSelfIlluminIncCollector : public SGVisitor {
 public:
  // A renderable with a material whose self-illumination colour or texture
  // bit is on and with triangle geometry; nothing below it is visited.
  void apply(SGRenderable& renderable) override;
  using SGVisitor::apply;

  std::vector<ref_pointer<SGRenderableInstance>> m_Instances;
  float m_fTotalArea = 0.0f;  // world-space area of the collected triangles
};

class CGenerateStageLMAreaLight : public TirvaneEngineAPI::CGenerateStage {
 public:
  struct EmitterSample {
    VERTEX3D position;
    VERTEX3D normal;  // unit
    PixelFloat colour;
  };

  CGenerateStageLMAreaLight(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine);
  ~CGenerateStageLMAreaLight() override;

  int GetType() override { return TirvaneEngineAPI::kStageAreaLight; }
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  // Collects the emitter samples; without a scene, emitters or a prepared
  // emitter map there are none.
  void Begin() override;
  // Finished at once without samples.
  HRESULT Generate(float seconds) override;
  HRESULT ApplyCurrentData(bool final) override;
  std::string GetName() override { return "面积光计算"; }

  CFetcherSchedule& Schedule() { return *m_pSchedule; }
  const std::vector<EmitterSample>& Samples() const { return m_Samples; }
  float AreaPerSample() const { return m_fAreaPerSample; }
  // The light of every sample at a point with its unit normal and opacity,
  // shadowed through the intersector (unshadowed without one).
  PixelFloat LightAt(const VERTEX3D& point, const VERTEX3D& normal, float opacity, SGIntersectorKDImp* rays) const;

 private:
  void ComputeTexel(const DataRef& ref);

  int m_nOutBand = TirvaneEngineAPI::DB_DIRECT;
  float m_fAreaPerSample = 1.0f;
  ref_pointer<CFetcherSchedule> m_pSchedule;
  std::vector<EmitterSample> m_Samples;
};

}  // namespace RavelPipeline
