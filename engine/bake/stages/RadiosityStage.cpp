// Sections: the stage's life; gathering at a texel; registration.

#include "bake/stages/RadiosityStage.h"

#include <omp.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "bake/BakeParts.h"
#include "bake/GenerateStep.h"
#include "bake/Pipeline.h"
#include "bake/stages/StageTexel.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/input/RadLMGroup.h"
#include "platform/Clock.h"

namespace RavelPipeline {

namespace {

FetchParam RadiosityParam() {
  FetchParam p(TirvaneEngineAPI::DB_INDIRECT, 0x4E, true);
  p.m_nInputMask = TirvaneEngineAPI::kInputAll;
  // Bands 1 and 2 make the lightmap; the occlusion an earlier stage baked
  // stays in it.
  p.m_nApplyBands = TirvaneEngineAPI::DB_DIRECT | TirvaneEngineAPI::DB_INDIRECT | TirvaneEngineAPI::DB_AO;
  p.m_bClearOnStart = true;
  return p;
}

}  // namespace

// ---- the stage's life ---------------------------------------------------------------------------

CGenerateRadiosity::CGenerateRadiosity(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine,
                                       const Settings& values)
    : CGenerateStage(engine, settings), m_Values(values), m_pSchedule(new CFetcherSchedule(*engine, RadiosityParam())),
      m_Clock([] { return ProcessTimeMs(); }) {}

CGenerateRadiosity::~CGenerateRadiosity() = default;

void CGenerateRadiosity::Begin() {
  m_Patches.Clear();
  auto* pipeline = dynamic_cast<CPipeline*>(m_pEngine);
  if (!pipeline) return;
  std::vector<RadLMGroup*> groups;
  for (int i = 0; TirvaneEngineAPI::IBakeGroup* g = pipeline->GetBakeGroup(i); ++i)
    if (RadLMGroup* lm = AsLightMapGroup(g)) groups.push_back(lm);
  if (groups.empty()) return;
  CRadianceManager::BuildParams build;
  build.gridLimit = m_Values.patchGridLimit;
  build.lightScale = m_Values.lightScale;
  build.pruneFraction = m_Values.pruneFraction;
  // Built in the first steps, a piece at a time, so that a step keeps to
  // its time (and a stop is honoured) on scenes with many large lightmaps.
  m_Patches.StartBuild(std::move(groups), build);
}

void CGenerateRadiosity::End() { m_Patches.Clear(); }

int CGenerateRadiosity::GetBatchSize(float seconds) const {
  const double samples = m_pSettings ? m_pSettings->PathSamples : 1;
  return static_cast<int>(
      TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kRadiosity, seconds, omp_get_num_procs(), samples));
}

HRESULT CGenerateRadiosity::Generate(float seconds) {
  if (!SceneOf(m_pEngine)) return kScheduleDone;
  ++m_nSteps;
  if (m_Patches.Building()) {
    const double start = m_Clock();
    const auto spent = [&] { return (m_Clock() - start) / 1000.0; };
    if (!m_Patches.ContinueBuild([&] { return spent() >= seconds; })) return 0;
    std::printf("RadList:%d", m_Patches.CountPatches());
    // The texels take what is left of the step.
    seconds -= static_cast<float>(spent());
    if (seconds <= 0.0f) return 0;
  }
  return TirvaneEngineAPI::RunBudgetedStep(
      *m_pSchedule, seconds, GetBatchSize(seconds), [this](const DataRef& ref) { ComputeTexel(ref); }, m_Clock);
}

// ---- gathering at a texel -------------------------------------------------------------------------

void CGenerateRadiosity::ComputeTexel(const DataRef& ref) {
  SGIntersectorKDImp* rays = m_pSchedule->GetThreadIntector();
  if (!ref.m_pIndirect || !ref.m_pNormal || !ref.m_pPosition || !ref.m_pState) return;
  const VERTEX3D normal = UnitNormal(*ref.m_pNormal);
  const VERTEX3D point = *ref.m_pPosition;
  const float offset = RayOffset(m_pSettings);
  // One list per thread, kept between texels so that a texel allocates
  // nothing once the list has grown.
  thread_local std::vector<RadianceLink> links;
  links.clear();
  m_Patches.GatherLinks(links, point, normal, m_Values.linkThreshold, m_Values.refineFraction);
  PixelFloat sum(0, 0, 0, 0);
  const VERTEX3D from = point + normal * offset;
  for (const RadianceLink& link : links) {
    if (!rays) {
      sum += link.light;
      continue;
    }
    const VERTEX3D to = link.patch.m_Position + link.patch.m_Normal * offset;
    VERTEX3D direction = to - from;
    direction.normalize();
    sum += ThroughShadowRay(link.light, from, to, direction, *rays);
  }
  const float alpha = ref.m_pAlpha ? ref.m_pAlpha->tofloat() : 1.0f;
  ref.m_pIndirect->Set(sum * alpha);
  ref.PixelState() = LightMapPixel::kDone;
}

// ---- registration -------------------------------------------------------------------------------

namespace {
const bool g_bRadiosityStageRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kRadiosity)] = [](const StageRequest& r) {
      CGenerateRadiosity::Settings values;
      values.linkThreshold = r.linkThreshold;
      values.patchGridLimit = r.patchGridLimit;
      values.lightScale = r.scale;
      values.pruneFraction = r.pruneFraction;
      values.refineFraction = r.refineFraction;
      return new CGenerateRadiosity(r.settings, r.engine, values);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
