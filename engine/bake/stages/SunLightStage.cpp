// Sections: the stage's step; registration.

#include "bake/stages/SunLightStage.h"

#include <omp.h>

#include "bake/BakeParts.h"
#include "bake/GenerateStep.h"
#include "bake/stages/StageTexel.h"
#include "document/SceneData.h"

namespace RavelPipeline {

namespace {

FetchParam SunParam() {
  FetchParam p(TirvaneEngineAPI::DB_DIRECT_GI, 0xCC, false);
  p.m_nInputMask = TirvaneEngineAPI::kInputLightMap;
  p.m_nApplyBands = 0;
  p.m_bClearOnStart = true;
  return p;
}

}  // namespace

CGenerateStageSunLight::CGenerateStageSunLight(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine)
    : CGenerateStage(engine, settings), m_pSchedule(new CFetcherSchedule(*engine, SunParam())),
      m_Lights(SceneOf(engine), 0) {}

CGenerateStageSunLight::~CGenerateStageSunLight() = default;

// ---- the stage's step ---------------------------------------------------------------------

HRESULT CGenerateStageSunLight::Generate(float seconds) {
  // One shadow ray per texel: the batch does not depend on the budget.
  const double limit =
      TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kSunLight, seconds, omp_get_num_procs(), 1.0);
  return TirvaneEngineAPI::RunBudgetedStep(*m_pSchedule, seconds, limit,
                                           [this](const DataRef& ref) { ComputeTexel(ref); });
}

void CGenerateStageSunLight::ComputeTexel(const DataRef& ref) {
  PixelFloat_RGBLogLuv* cell = ref.ColorByBand(static_cast<TirvaneEngineAPI::DataBand>(m_nOutBand));
  if (!cell || !ref.m_pNormal || !ref.m_pPosition) return;
  const VERTEX3D normal = UnitNormal(*ref.m_pNormal);
  const VERTEX3D point = *ref.m_pPosition + normal * RayOffset(m_pSettings);
  const float opacity = ref.m_pAlpha ? ref.m_pAlpha->tofloat() : 1.0f;
  PixelFloat sun;
  m_Lights.CalculateSunLight(sun, point, normal, m_Lights.GetSceneIntersecter());
  cell->Set(sun * (2.0f * opacity));
}

// ---- registration -------------------------------------------------------------------------

namespace {
const bool g_bSunStageRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kSunLight)] = [](const StageRequest& r) {
      return new CGenerateStageSunLight(r.settings, r.engine);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
