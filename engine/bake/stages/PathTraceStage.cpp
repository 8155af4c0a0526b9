// Sections: the hit table; tracing; the stage's step; registration.

#include "bake/stages/PathTraceStage.h"

#include <atomic>

#include <omp.h>

#include <algorithm>
#include <cmath>

#include <unordered_set>

#include "bake/BakeParts.h"
#include "bake/GenerateStep.h"
#include "bake/Pipeline.h"
#include "bake/stages/StageTexel.h"
#include "document/SceneData.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/input/RadLMGroup.h"
#include "lightmap/rays/KdTriAccel.h"
#include "lightmap/rays/SGIntersectorKD.h"
#include "platform/Random.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"

namespace RavelPipeline {

namespace {

constexpr float kSkyDamping = 0.7f;
constexpr float kSurvival = 0.9f;
constexpr float kPi = 3.14159265f;

FetchParam PathParam() {
  FetchParam p(TirvaneEngineAPI::DB_INDIRECT, 0x8E, true);
  p.m_nInputMask = TirvaneEngineAPI::kInputAll;
  // A finished group is composed from bands 1 and 2 and the occlusion an
  // earlier stage baked: band 128 only feeds the rays (it is not added to
  // band 2 in the lightmap).
  p.m_nApplyBands = TirvaneEngineAPI::DB_DIRECT | TirvaneEngineAPI::DB_INDIRECT | TirvaneEngineAPI::DB_AO;
  p.m_bClearOnStart = true;
  return p;
}

}  // namespace

CGenerateStagePathTrace::CGenerateStagePathTrace(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine)
    : CGenerateStage(engine, settings), m_pSchedule(new CFetcherSchedule(*engine, PathParam())) {}

CGenerateStagePathTrace::~CGenerateStagePathTrace() = default;

// ---- the hit table ------------------------------------------------------------------------

void CGenerateStagePathTrace::Begin() {
  m_Surfaces.clear();
  m_GlobalPins.clear();
  auto* pipeline = dynamic_cast<CPipeline*>(m_pEngine);
  SceneData* scene = pipeline ? pipeline->GetSceneData() : nullptr;
  SGIntersectorKDImp* kd = scene ? scene->GetSceneIntersecter() : nullptr;
  if (!kd || !kd->GetTree()) return;
  // Band 128 of every lightmap group stays resident while rays read it.
  std::unordered_set<const void*> groups;
  for (int i = 0; TirvaneEngineAPI::IBakeGroup* g = pipeline->GetBakeGroup(i); ++i) {
    RadLMGroup* lm = AsLightMapGroup(g);
    if (!lm || !lm->GetRecord().m_bInited) continue;
    groups.insert(lm);
    lm->GetRecord().LockBands(m_GlobalPins, m_nHitBand);
  }
  for (const ref_pointer<SGRenderableInstance>& instance : kd->GetTree()->Instances()) {
    HitSurface s;
    s.geometry = getGeometryTri(instance.get());
    SGRenderable* renderable = instance->GetRenderable();
    s.material = renderable ? renderable->Material().get() : nullptr;
    if (s.material) s.material->PreparePreviews();
    s.bake = instance->GetBakInfo();
    s.world = instance->GetWorldMatrix(VERTEX3D());
    if (s.bake && groups.count(s.bake->m_pBakeGroup))
      s.record = &static_cast<RadLMGroup*>(s.bake->m_pBakeGroup)->GetRecord();
    m_Surfaces[instance.get()] = s;
  }
}

void CGenerateStagePathTrace::End() {
  m_pSchedule->ApplyCurrentData(true);
  m_GlobalPins.clear();
  m_Surfaces.clear();
}

// ---- tracing ------------------------------------------------------------------------------

void CGenerateStagePathTrace::Surface(const HitSurface* s, int triangle, const VERTEX3D& bary, PixelFloat& light,
                                      PixelFloat& albedo) const {
  light = PixelFloat(0, 0, 0, 0);
  albedo = PixelFloat(1, 1, 1, 1);
  if (!s) return;
  if (s->record && s->bake && s->geometry)
    s->record->SampleColorAtBary(s->bake, s->geometry, m_nHitBand, light, triangle, bary);
  if (!s->material) return;
  const float* c = s->material->m_Color;
  albedo = PixelFloat(c[0], c[1], c[2], c[3]);
  if ((s->material->m_FeatureMask & MaterialFeature::kDiffuseTexture) && s->geometry) {
    PixelFloat texel(1, 1, 1, 1);
    s->material->SampleAdvMaterialBaryCoord(s->geometry, texel, triangle, bary, CM_DIFFUSE_TEXTURE);
    albedo *= texel;
  }
}

PixelFloat CGenerateStagePathTrace::Trace(VERTEX3D point, VERTEX3D normal, VERTEX3D direction,
                                          SGIntersectorKDImp& rays) const {
  const CKdTree* tree = rays.GetTree();
  const float offset = RayOffset(m_pSettings);
  // The path as a loop: weight carries the albedos of the bounces so far
  // and sum the light gathered along it. Hits are read from the tree's
  // records and the table made in Begin, so a ray takes no lock and
  // allocates nothing.
  PixelFloat weight(1, 1, 1, 1);
  PixelFloat sum(0, 0, 0, 0);
  for (int bounce = 0; bounce < m_nDepth; ++bounce) {
    const VERTEX3D from = point + normal * offset;
    CKdHitRecord record;
    if (!tree || !tree->Nearest(from, from + direction * m_fReach, true, record)) {
      sum += weight * m_Sky;
      break;
    }
    const VERTEX3D hitNormal = record.m_vNormal;
    if (direction * hitNormal > 0.0f) break;  // the back of a surface
    const CPerTriData& data = tree->TriData(record.m_nIndex);
    const auto found = m_Surfaces.find(data.m_pInstance);
    const HitSurface* surface = found == m_Surfaces.end() ? nullptr : &found->second;
    const int triangle = static_cast<int>(data.m_nTriangle);
    // The hit point and weights from the triangle's full corners.
    VERTEX3D bary(1.0f - record.m_fBeta - record.m_fGamma, record.m_fBeta, record.m_fGamma);
    VERTEX3D hit = from + direction * record.m_fT;
    VERTEX3D a, b, c;
    if (surface && surface->geometry && surface->geometry->Att3DByTri(triangle, GeoAttr::kPosition, a, b, c)) {
      a = surface->world.preMult(a);
      b = surface->world.preMult(b);
      c = surface->world.preMult(c);
      float u, v;
      RefineBarycentric(a, b, c, from, direction, u, v);
      bary = VERTEX3D(1.0f - u - v, u, v);
      hit = a * bary.x + b * bary.y + c * bary.z;
    }
    PixelFloat light, albedo;
    Surface(surface, triangle, bary, light, albedo);
    // What leaves a diffuse surface is its albedo times all that reaches
    // it: the light band 128 holds there plus what the rest of the path
    // brings.
    weight = weight * albedo;
    sum += weight * light;
    if (bounce + 1 == m_nDepth) break;
    // Russian roulette on the path's weight: a path goes on with the
    // probability of its strongest channel and is reweighted by its
    // inverse, so the estimate stays unbiased and the weight stays at most
    // 1 (a fixed survival rate would let it grow without bound on bright
    // surfaces).
    const float survive = std::min(kSurvival, std::max({weight.r, weight.g, weight.b}));
    const float u = static_cast<float>(NextRand() % 1000) * 0.001f;
    if (survive <= u) break;
    weight = weight * (1.0f / survive);
    // A cosine-distributed direction: the cosine of the diffuse surface is
    // in its density, so the albedo alone weighs the bounce.
    point = hit;
    normal = hitNormal;
    StratifiedCosineDirection(direction, normal, m_nSamples);
  }
  sum.a = 1.0f;
  return sum;
}

// ---- the stage's step ---------------------------------------------------------------------

int CGenerateStagePathTrace::GetBatchSize(float seconds) const {
  const double samples = m_pSettings ? m_pSettings->PathSamples : 1;
  return static_cast<int>(
      TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kPathTrace, seconds, omp_get_num_procs(), samples));
}

HRESULT CGenerateStagePathTrace::Generate(float seconds) {
  SceneData* scene = SceneOf(m_pEngine);
  if (!scene || !m_pSettings) return kScheduleDone;
  m_nDepth = m_pSettings->PathDepth;
  m_nSamples = std::max(1, static_cast<int>(m_pSettings->PathSamples));
  m_fReach = 2.0f * m_pSettings->PathReach;
  const RenderingParam& view = scene->GetRenderingParam();
  m_Sky = view.SkyColor * (view.SkyLightBright * kSkyDamping);
  // A count without a stored direction set (a damaged scene file, say) bakes
  // nothing rather than every sample along the normal; Build says so.
  if (!m_Samples.Build(m_nSamples)) return kScheduleDone;
  return TirvaneEngineAPI::RunBudgetedStep(*m_pSchedule, seconds, GetBatchSize(seconds),
                                           [this](const DataRef& ref) { ComputeTexel(ref); });
}

void CGenerateStagePathTrace::ComputeTexel(const DataRef& ref) {
  SGIntersectorKDImp* rays = m_pSchedule->GetThreadIntector();
  if (!ref.m_pIndirect || !ref.m_pNormal || !ref.m_pPosition || !ref.m_pState || !rays) return;
  const VERTEX3D normal = UnitNormal(*ref.m_pNormal);
  const HemisphereFrame frame(normal);
  PixelFloat sum(0, 0, 0, 0);
  VERTEX3D d;
  // The set spreads its polar angles evenly over 0 .. pi/2, so a direction
  // at angle t stands for a density of 1 / (pi^2 sin t) per solid angle;
  // pi sin t cos t turns the mean into the cosine-weighted one that is the
  // texel's irradiance (its mean over the set is 1).
  for (int j = 0; j < m_nSamples; ++j) {
    m_Samples.Direction(d, frame, j);
    const float c = std::clamp(d * normal, 0.0f, 1.0f);
    const float weight = kPi * c * std::sqrt(std::max(0.0f, 1.0f - c * c));
    sum += Trace(*ref.m_pPosition, normal, d, *rays) * weight;
  }
  ref.m_pIndirect->Set(sum * (1.0f / static_cast<float>(m_nSamples)));
  // Other threads' rays read this state set (see CLightMapInfo::GetTexelColor).
  std::atomic_ref<signed char>(ref.PixelState()).store(LightMapPixel::kDone, std::memory_order_relaxed);
}

HRESULT CGenerateStagePathTrace::ApplyCurrentData(bool final) {
  m_pSchedule->ApplyCurrentData(final);
  return 0;
}

// ---- registration -------------------------------------------------------------------------

namespace {
const bool g_bPathTraceStageRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kPathTrace)] = [](const StageRequest& r) {
      return new CGenerateStagePathTrace(r.settings, r.engine);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
