// Sections: shared steps; the direct-light stage; the shadow-edge filter;
// registration.

#include "bake/stages/DirectLightStage.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "bake/BakeParts.h"
#include "bake/GenerateStep.h"
#include "bake/Pipeline.h"
#include "bake/stages/StageTexel.h"
#include "document/SceneData.h"
#include "foundation/params/BakingParam.h"

namespace RavelPipeline {

namespace {

TirvaneEngineAPI::IBakeEngine& EngineRef(TirvaneEngineAPI::IBakeEngine* engine) { return *engine; }

// The rule of both stages for a light list without lights: nothing to do
// unless the sun is on without shadow.
bool WorksWithoutLights(SceneData* scene) {
  if (!scene) return false;
  const RenderingParam& view = scene->GetRenderingParam();
  return view.EnvironmentEnabled && !view.ShadowsOn;
}

FetchParam DirectParam(int outBand, bool apply, bool add) {
  FetchParam p(outBand, outBand | 0x4C, true);
  p.m_nInputMask = TirvaneEngineAPI::kInputAll;
  p.m_nApplyBands = apply ? -1 : 0;
  p.m_bClearOnStart = !add;
  return p;
}

FetchParam EdgeParam() {
  FetchParam p(1, 0x4D, false);
  p.m_nInputMask = TirvaneEngineAPI::kInputLightMap;
  p.m_bClearOnStart = false;
  return p;
}

}  // namespace

// ---- the direct-light stage ---------------------------------------------------------------

CGenerateStageLMDI::CGenerateStageLMDI(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine, int outBand,
                                       int lightMode, bool apply, bool add)
    : CGenerateStage(engine, settings), m_bAdd(add), m_nOutBand(outBand), m_bApply(apply),
      m_pSchedule(new CFetcherSchedule(EngineRef(engine), DirectParam(outBand, apply, add))),
      m_pScene(SceneOf(engine)), m_Lights(SceneOf(engine), lightMode) {}

CGenerateStageLMDI::~CGenerateStageLMDI() = default;

bool CGenerateStageLMDI::HasWork() { return m_Lights.GetLightCount() > 0 || WorksWithoutLights(m_pScene); }

HRESULT CGenerateStageLMDI::Generate(float seconds) {
  if (!HasWork()) return kScheduleDone;
  const double limit = TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kDirectLight, seconds,
                                                    omp_get_num_procs(), m_Lights.GetLightSampleCount());
  return TirvaneEngineAPI::RunBudgetedStep(*m_pSchedule, seconds, limit,
                                           [this](const DataRef& ref) { ComputeTexel(ref); });
}

void CGenerateStageLMDI::ComputeTexel(const DataRef& ref) {
  PixelFloat_RGBLogLuv* cell = ref.ColorByBand(static_cast<TirvaneEngineAPI::DataBand>(m_nOutBand));
  if (!cell || !ref.m_pNormal || !ref.m_pPosition || !ref.m_pState) return;
  VERTEX3D normal = UnitNormal(*ref.m_pNormal);
  const VERTEX3D point = *ref.m_pPosition + normal * RayOffset(m_pSettings);
  const float opacity = ref.m_pAlpha ? ref.m_pAlpha->tofloat() : 1.0f;
  PixelFloat light;
  if (m_Lights.GetLightCount() > 0) m_Lights.CalculateLight(light, point, normal, opacity, true);
  if (m_bAdd)
    *cell += light;
  else
    cell->Set(light);
  ref.PixelState() = LightMapPixel::kDone;
}

HRESULT CGenerateStageLMDI::ApplyCurrentData(bool final) {
  if (m_bApply) m_pSchedule->ApplyCurrentData(final);
  return 0;
}

// ---- the shadow-edge filter ---------------------------------------------------------------------

CGenerateStageMSLMDI::CGenerateStageMSLMDI(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine)
    : CGenerateStage(engine, settings), m_pSchedule(new CFetcherSchedule(EngineRef(engine), EdgeParam())),
      m_pScene(SceneOf(engine)), m_Lights(SceneOf(engine), 2) {}

CGenerateStageMSLMDI::~CGenerateStageMSLMDI() = default;

HRESULT CGenerateStageMSLMDI::Generate(float seconds) {
  if (!m_pSettings || !m_pSettings->EdgeFilterOn) return kScheduleDone;
  if (m_Lights.GetLightCount() == 0 && !WorksWithoutLights(m_pScene)) return kScheduleDone;
  const double limit = TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kEdgeFilter, seconds,
                                                    omp_get_num_procs(), m_Lights.GetLightSampleCount());
  return TirvaneEngineAPI::RunBudgetedStep(*m_pSchedule, seconds, limit,
                                           [this](const DataRef& ref) { ComputeTexel(ref); });
}

void CGenerateStageMSLMDI::ComputeTexel(const DataRef& ref) {
  CLightMapInfo* info = ref.m_pInfo;
  if (!info || !ref.m_pDirect || !ref.m_pNormal || !ref.m_pPosition) return;
  auto* band = dynamic_cast<LightMapData::CLMDataSetColor*>(info->GetBand(m_nSourceBand));
  auto* positions = dynamic_cast<LightMapData::CLMDataSetPosition*>(info->GetBand(TirvaneEngineAPI::DB_POSITION));
  auto* normals = dynamic_cast<LightMapData::CLMDataSetNormal*>(info->GetBand(TirvaneEngineAPI::DB_NORMAL));
  auto* alphas = dynamic_cast<LightMapData::CLMDataSetFloat_BYTE*>(info->GetBand(TirvaneEngineAPI::DB_ALPHA));
  if (!band || !positions || !normals || !info->m_pPixelState) return;
  const VERTEX3D_SignedChar ownPacked = *ref.m_pNormal;
  const VERTEX3D ownNormal = UnitNormal(ownPacked);
  const VERTEX3D ownPosition = *ref.m_pPosition;
  const PixelFloat own = ref.m_pDirect->Get();
  const float offset = RayOffset(m_pSettings);
  PixelFloat acc;
  for (const Tap& tap : kKernel) {
    const int r = std::clamp(ref.m_nRow + tap.dr, 0, info->m_nHeight - 1);
    const int c = std::clamp(ref.m_nCol + tap.dc, 0, info->m_nWidth - 1);
    const signed char* state = info->m_pPixelState->GetPixel(r, c);
    const VERTEX3D_SignedChar* packed = normals->GetPixel(r, c);
    const bool same = state && *state != LightMapPixel::kUncovered && packed && packed->x == ownPacked.x &&
                      packed->y == ownPacked.y && packed->z == ownPacked.z;
    PixelFloat value = own;
    if (same) {
      const VERTEX3D d = *positions->GetPixel(r, c) - ownPosition;
      const VERTEX3D q = (UnitNormal(*packed) + ownNormal) * 0.5f;
      const VERTEX3D point = ownPosition + (ownNormal * d.length() + d) * 0.75f + q * offset;
      const float qLength = q.length();
      VERTEX3D normal = qLength > 0.0f ? q / qLength : q;
      const FloatByte* alpha = alphas ? alphas->GetPixel(r, c) : nullptr;
      value = PixelFloat();
      if (m_Lights.GetLightCount() > 0)
        m_Lights.CalculateLight(value, point, normal, alpha ? alpha->tofloat() : 1.0f, true);
    }
    acc += value * tap.weight;
  }
  PixelFloat result = acc + own * kCentreWeight;
  result.a = 1.0f;
  ref.m_pDirect->Set(result);
}

HRESULT CGenerateStageMSLMDI::ApplyCurrentData(bool final) {
  m_pSchedule->ApplyCurrentData(final);
  return 0;
}

// ---- registration -------------------------------------------------------------------------------

namespace {
const bool g_bDirectStagesRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kDirectLight)] = [](const StageRequest& r) {
      return new CGenerateStageLMDI(r.settings, r.engine, r.outBand, r.lightMode, r.apply, r.add);
    };
    parts.createStage[static_cast<int>(StageKind::kEdgeFilter)] = [](const StageRequest& r) {
      return new CGenerateStageMSLMDI(r.settings, r.engine);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
