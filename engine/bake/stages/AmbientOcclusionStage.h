#pragma once
// The ambient-occlusion stage of a bake: for every texel of every lightmap
// group and every vertex sample, the share of a hemisphere of rays around
// its normal that meet geometry within the AO range, one byte per texel in
// band 32. The composition turns it into the lightmap's darkening.
//
// The hemisphere directions are built once, with the stage, for the
// occlusion ray count of that moment. With the adaptive switch on, a texel
// whose share of hits stays below the early-out threshold stops early (past
// the minimum ray count, checked every 10 rays).
//
// Threads: built and stepped on the UI thread; each step spreads its
// batches over the OpenMP threads, each texel written by one thread, rays
// through the schedule's per-thread intersectors.

#include <string>

#include "bake/HemisphereSampling.h"
#include "lightmap/BakeStages.h"
#include "lightmap/fetch/FetchSchedule.h"

class CKdTree;
namespace TirvaneEngineAPI {
struct StepTimes;
}
class SceneData;
class SGIntersector;

namespace RavelPipeline {

class CGenerateStageLMAO : public TirvaneEngineAPI::CGenerateStage {
 public:
  CGenerateStageLMAO(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine);
  ~CGenerateStageLMAO() override;

  int GetType() override { return TirvaneEngineAPI::kStageAmbientOcclusion; }
  float GetProgress() override { return m_pSchedule->GetProcess(); }
  HRESULT Generate(float seconds) override;
  HRESULT ApplyCurrentData(bool final) override { return m_pSchedule->ApplyCurrentData(final); }
  std::string GetName() override { return "环境遮挡计算"; }

  // The share of the occlusion rays from origin around the unit normal that
  // hit something within the AO range, in [0, 1]; 0 without a scene or
  // without rays. Any thread, each with its own intersector.
  virtual float ComputeOcclusion(BakingParam* settings, VERTEX3D origin, VERTEX3D normal,
                                 SGIntersector* intersector);

  CFetcherSchedule& Schedule() { return *m_pSchedule; }
  // Where the steps' time goes, added to times from the next step on (null:
  // not measured). The record outlives the stage's steps.
  void MeasureSteps(TirvaneEngineAPI::StepTimes* times) { m_pTimes = times; }
  const HemisphereSampleSet& Samples() const { return m_Samples; }

 private:
  void ComputeTexel(const DataRef& ref);
  // ComputeOcclusion with the intersector's kd tree (null: the generic
  // queries of the intersector).
  float Occlusion(const BakingParam* settings, const VERTEX3D& origin, const VERTEX3D& normal,
                  SGIntersector* intersector, const CKdTree* tree) const;

  HemisphereSampleSet m_Samples;
  ref_pointer<CFetcherSchedule> m_pSchedule;
  SceneData* m_pScene;  // not owned
  TirvaneEngineAPI::StepTimes* m_pTimes = nullptr;  // not owned
};

}  // namespace RavelPipeline
