// Sections: the occlusion query; the stage's step; registration.

#include "bake/stages/AmbientOcclusionStage.h"

#include <omp.h>

#include <algorithm>

#include "bake/BakeParts.h"
#include "bake/GenerateStep.h"
#include "bake/stages/StageTexel.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/rays/SGIntersectorKD.h"

namespace RavelPipeline {

namespace {

FetchParam OcclusionParam() {
  FetchParam p(TirvaneEngineAPI::DB_AO, 0x2C, true);
  p.m_nInputMask = TirvaneEngineAPI::kInputAll;
  p.m_nApplyBands = -1;
  p.m_bClearOnStart = true;
  // Occlusion rays meet only the scene's geometry: a finished group's edge
  // filter and composition run beside the next group's rays.
  p.m_bFinishBeside = true;
  return p;
}

}  // namespace

CGenerateStageLMAO::CGenerateStageLMAO(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine)
    : CGenerateStage(engine, settings), m_pSchedule(new CFetcherSchedule(*engine, OcclusionParam())),
      m_pScene(SceneOf(engine)) {
  if (settings && settings->OcclusionRays > 0) m_Samples.Build(settings->OcclusionRays);
}

CGenerateStageLMAO::~CGenerateStageLMAO() = default;

// ---- the occlusion query ------------------------------------------------------------------

float CGenerateStageLMAO::ComputeOcclusion(BakingParam* settings, VERTEX3D origin, VERTEX3D normal,
                                           SGIntersector* intersector) {
  auto* kd = dynamic_cast<SGIntersectorKDImp*>(intersector);
  return Occlusion(settings, origin, normal, intersector, kd ? kd->GetTree() : nullptr);
}

float CGenerateStageLMAO::Occlusion(const BakingParam* settings, const VERTEX3D& origin, const VERTEX3D& normal,
                                    SGIntersector* intersector, const CKdTree* tree) const {
  if (!m_pScene || !settings || !intersector) return 0.0f;
  // No more rays than the set has directions: a count the set could not be
  // built for (no stored point set) traces nothing instead of ray after ray
  // along the normal.
  const int rays = std::min(settings->OcclusionRays, m_Samples.Count());
  if (rays <= 0) return 0.0f;
  const bool adaptive = settings->EarlyOutOn != 0;
  const float range = settings->AORange;
  int hits = 0;
  if (!tree) {
    const HemisphereFrame frame(normal);
    VERTEX3D d;
    for (int i = 0; i < rays; ++i) {
      if (adaptive && i > settings->EarlyOutRays && i % 10 == 0 &&
          static_cast<float>(hits) / static_cast<float>(i) < settings->EarlyOutThreshold)
        return static_cast<float>(hits) / static_cast<float>(i);
      m_Samples.Direction(d, frame, i);
      intersector->Intersect(origin, origin + d * range, d, true, false, false);
      intersector->Query(false);
      if (intersector->m_bHit) ++hits;
    }
    return static_cast<float>(hits) / static_cast<float>(rays);
  }
  // The rays of the texel go to the tree as bundles from one start: all of
  // them at once, or, with the early out, the rays up to each point where
  // the early out may stop (every tenth ray past the minimum). Their ends
  // come from the normal's basis: the frame's directions for a normal with
  // z >= 0, turned about the normal below the horizon (the same in
  // distribution), at a few multiply-adds a ray. A normal that is not of
  // unit length (a packed zero) keeps the frame's turn.
  constexpr int kBundle = 64;
  VERTEX3D to[kBundle];
  uint8_t blocked[kBundle];
  const float length2 = normal * normal;
  const bool unit = length2 > 0.999f && length2 < 1.001f;
  const HemisphereBasis basis(unit ? normal : VERTEX3D(0.0f, 0.0f, 1.0f));
  for (int i = 0; i < rays;) {
    if (adaptive && i > settings->EarlyOutRays && i % 10 == 0 &&
        static_cast<float>(hits) / static_cast<float>(i) < settings->EarlyOutThreshold)
      return static_cast<float>(hits) / static_cast<float>(i);
    int end = std::min(rays, i + kBundle);
    if (adaptive) {
      // The next ray index at which the early out is tested.
      int check = std::max(i + 1, settings->EarlyOutRays + 1);
      check = (check + 9) / 10 * 10;
      end = std::min(end, check);
    }
    if (unit) {
      m_Samples.Ends(to, origin, range, basis, i, end - i);
    } else {
      m_Samples.Directions(to, HemisphereFrame(normal), i, end - i);
      for (int k = 0; k < end - i; ++k) to[k] = origin + to[k] * range;
    }
    hits += tree->OccludedFrom(origin, to, end - i, blocked);
    i = end;
  }
  return static_cast<float>(hits) / static_cast<float>(rays);
}

// ---- the stage's step ---------------------------------------------------------------------

HRESULT CGenerateStageLMAO::Generate(float seconds) {
  const double rays = m_pSettings ? m_pSettings->OcclusionRays : 1;
  const double limit = TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kAmbientOcclusion, seconds,
                                                    omp_get_num_procs(), rays);
  return TirvaneEngineAPI::RunBudgetedStep(*m_pSchedule, seconds, limit,
                                           [this](const DataRef& ref) { ComputeTexel(ref); }, m_pTimes);
}

void CGenerateStageLMAO::ComputeTexel(const DataRef& ref) {
  if (!ref.m_pAO || !ref.m_pNormal || !ref.m_pPosition || !ref.m_pState) return;
  const VERTEX3D normal = UnitNormal(*ref.m_pNormal);
  const VERTEX3D origin = *ref.m_pPosition + normal * RayOffset(m_pSettings);
  // The schedule's intersectors are kd intersectors: their tree is asked
  // directly, without a cast at every texel.
  SGIntersectorKDImp* rays = m_pSchedule->GetThreadIntector();
  *ref.m_pAO = Occlusion(m_pSettings, origin, normal, rays, rays ? rays->GetTree() : nullptr);
  if (m_pSettings && m_pSettings->OcclusionFill && ref.m_pIndirect) ref.m_pIndirect->Set(PixelFloat(1, 1, 1, 1));
  ref.PixelState() = LightMapPixel::kDone;
}

// ---- registration -------------------------------------------------------------------------

namespace {
const bool g_bOcclusionStageRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kAmbientOcclusion)] = [](const StageRequest& r) {
      return new CGenerateStageLMAO(r.settings, r.engine);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
