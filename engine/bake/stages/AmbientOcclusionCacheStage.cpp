// Sections: the stage's step; computing a sample; registration.

#include "bake/stages/AmbientOcclusionCacheStage.h"

#include <omp.h>

#include <algorithm>

#include "bake/BakeParts.h"
#include "bake/GenerateStep.h"
#include "bake/Pipeline.h"
#include "bake/HemisphereSampling.h"
#include "bake/stages/StageTexel.h"
#include "document/SceneData.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/rays/KdTree.h"
#include "lightmap/rays/SGIntersectorKD.h"

namespace RavelPipeline {

namespace {

// Positions and seeds per unit of the input stages' work (their texels).
constexpr float kPositionsPerTexel = 0.5f;
constexpr float kSeedsPerTexel = 0.05f;

long TotalWork(TirvaneEngineAPI::IBakeEngine* engine) {
  auto* pipeline = dynamic_cast<CPipeline*>(engine);
  long total = 0;
  if (pipeline)
    for (const auto& input : pipeline->InputStages()) total += input ? static_cast<long>(input->GetWorkCount()) : 0;
  return total;
}

}  // namespace

CGenerateStageLMAOIrrCache::CGenerateStageLMAOIrrCache(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine)
    : CGenerateStageLMAO(settings, engine), m_Counts(static_cast<size_t>(std::max(1, omp_get_max_threads()))) {
  if (SceneData* scene = SceneOf(engine)) {
    const float work = static_cast<float>(TotalWork(engine));
    m_pCache = std::make_unique<CIrrCache>(TirvaneEngineAPI::DB_AO, *scene, static_cast<int>(kPositionsPerTexel * work),
                                           static_cast<int>(kSeedsPerTexel * work));
  }
}

CGenerateStageLMAOIrrCache::~CGenerateStageLMAOIrrCache() = default;

CGenerateStageLMAOIrrCache::Counts& CGenerateStageLMAOIrrCache::Mine() {
  return m_Counts[static_cast<size_t>(omp_get_thread_num()) % m_Counts.size()];
}

long CGenerateStageLMAOIrrCache::Sum(long Counts::*field) const {
  long total = 0;
  for (const Counts& c : m_Counts) total += c.*field;
  return total;
}

long CGenerateStageLMAOIrrCache::Interpolated() const { return Sum(&Counts::interpolated); }
long CGenerateStageLMAOIrrCache::Missed() const { return Sum(&Counts::missed); }
long CGenerateStageLMAOIrrCache::RaysCast() const { return Sum(&Counts::rays); }

// ---- the stage's step ------------------------------------------------------------------------------

HRESULT CGenerateStageLMAOIrrCache::Generate(float seconds) {
  if (!m_pCache) return kScheduleDone;
  const HRESULT prepared = Schedule().PrepareFetch();
  if (prepared != 0) return prepared;
  // The first step with work builds the cache; the texels follow from the
  // next step on (the schedule keeps them queued).
  if (m_pCache->Samples().empty()) {
    m_pCache->Init(this);
    return 0;
  }
  const double rays = m_pSettings ? m_pSettings->OcclusionRays : 1;
  const double limit = TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kAmbientOcclusion, seconds,
                                                    omp_get_num_procs(), rays);
  return TirvaneEngineAPI::RunBudgetedStep(Schedule(), seconds, limit,
                                           [this](const DataRef& ref) { ComputeTexel(ref); });
}

void CGenerateStageLMAOIrrCache::ComputeTexel(const DataRef& ref) {
  if (!ref.m_pAO || !ref.m_pNormal || !ref.m_pPosition || !ref.m_pState) return;
  float value = 0.0f;
  Counts& mine = Mine();
  if (m_pCache->ShaderIrradiance(*ref.m_pPosition, *ref.m_pNormal, value) == 0) {
    ++mine.interpolated;
  } else {
    // A texel no sample serves is computed as the plain stage does, so no
    // texel is left unoccluded for want of a sample.
    const VERTEX3D normal = UnitNormal(*ref.m_pNormal);
    value = ComputeOcclusion(m_pSettings, *ref.m_pPosition + normal * RayOffset(m_pSettings), normal,
                             Schedule().GetThreadIntector());
    ++mine.missed;
    mine.rays += m_pSettings ? m_pSettings->OcclusionRays : 0;
  }
  *ref.m_pAO = value;
  ref.PixelState() = LightMapPixel::kDone;
}

// ---- computing a sample ------------------------------------------------------------------------------

long CGenerateStageLMAOIrrCache::ComputeSample(CIrrSample* sample) {
  SGIntersectorKDImp* rays = Schedule().GetThreadIntector();
  const CKdTree* tree = rays ? rays->GetTree() : nullptr;
  if (!sample || !m_pSettings || !tree) return E_FAIL;
  // The cache computes its samples in regions of its own: each worker
  // seeds its generator once, so that threads do not repeat one sequence.
  if (omp_get_thread_num() != 0) SeedWorkerRand();
  const int count = std::max(1, m_pSettings->OcclusionRays);
  const float range = m_pSettings->AORange;
  const VERTEX3D normal = sample->normal.ToUnit();
  const VERTEX3D from = sample->position + normal * RayOffset(m_pSettings);
  std::vector<float> distances;
  distances.reserve(static_cast<size_t>(count));
  int hits = 0;
  VERTEX3D d;
  for (int i = 0; i < count; ++i) {
    RandomHemisphereDirection(d, normal);
    CKdHitRecord record;
    if (tree->Nearest(from, from + d * range, true, record)) {
      ++hits;
      distances.push_back(record.m_fT);
    } else {
      distances.push_back(0.2f * range);
    }
  }
  sample->occlusion = static_cast<float>(hits) / static_cast<float>(count);
  SetRadiusFromDistances(*sample, distances);
  Mine().rays += count;
  return 0;
}

// ---- registration ------------------------------------------------------------------------------------

namespace {
const bool g_bOcclusionCacheStageRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kAmbientOcclusionCache)] = [](const StageRequest& r) {
      return new CGenerateStageLMAOIrrCache(r.settings, r.engine);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
