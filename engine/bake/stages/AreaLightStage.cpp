// Sections: collecting emitters; the emitter samples; the stage's step;
// registration.

#include "bake/stages/AreaLightStage.h"

#include <omp.h>

#include <cmath>
#include <cstdio>

#include "bake/BakeParts.h"
#include "bake/BakeTables.h"
#include "bake/GenerateStep.h"
#include "bake/PointSets.h"
#include "bake/stages/StageTexel.h"
#include "document/SceneData.h"
#include "foundation/params/BakingParam.h"
#include "lightmap/input/RadLMGroup.h"
#include "lightmap/rays/SGIntersectorKD.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/nodes/SGNode.h"

namespace RavelPipeline {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kNegligible = 0.001f;  // weighted luminance

FetchParam AreaLightParam() {
  FetchParam p(TirvaneEngineAPI::DB_DIRECT, 0x4D, true);
  p.m_nInputMask = TirvaneEngineAPI::kInputAll;
  p.m_nApplyBands = -1;
  p.m_bClearOnStart = false;  // band 1 already holds the direct light
  return p;
}

// The area of the geometry's triangles under the matrix.
float WorldArea(const SGGeometryTri& geometry, const MATH_LIB::Matrixd& world) {
  double area = 0.0;
  VERTEX3D a, b, c;
  for (int t = 0; t < geometry.PrimitiveCount(); ++t) {
    if (!geometry.Att3DByTri(t, GeoAttr::kPosition, a, b, c)) continue;
    const VERTEX3D wa = world.preMult(a), wb = world.preMult(b), wc = world.preMult(c);
    area += 0.5 * ((wb - wa) ^ (wc - wa)).length();
  }
  return static_cast<float>(area);
}

// The emitter map's parameters: the scene's, sized for the total emitting
// area, without padding, corner charts, small-chart enlargement or thin-chart
// stretching.
InputStageParam EmitterParam(const InputStageParam& scene, float totalArea, int sampleCount) {
  InputStageParam p = scene;
  p.AreaPerLightmap = totalArea;
  p.LightmapSize = sampleCount >= 512 ? 512 : 256;
  p.SmallestChartArea = 0.0f;
  p.Padding = 0;
  p.SmallChartArea = 0.0f;
  p.ThinChartOn = 0;
  p.Reserved1227 = 0;
  return p;
}

}  // namespace

// ---- collecting emitters ------------------------------------------------------------------

void SGSelfIlluminIncCollector::apply(SGRenderable& renderable) {
  SGAdvanceMaterial* material = renderable.Material().get();
  const SGGeometryTri* geometry = AsGeometryTri(renderable.Geometry().get());
  if (!material || !geometry) return;
  m_NodePath.push_back(&renderable);
  if (material->m_FeatureMask & (MaterialFeature::kSelfIllumColor | MaterialFeature::kSelfIllumTexture)) {
    m_Instances.push_back(new SGRenderableInstance(m_NodePath));
    m_fTotalArea += WorldArea(*geometry, getTransformMatrix(m_NodePath));
  }
  m_NodePath.pop_back();
}

// ---- the emitter samples ------------------------------------------------------------------

CGenerateStageLMAreaLight::CGenerateStageLMAreaLight(BakingParam* settings, TirvaneEngineAPI::IBakeEngine* engine)
    : CGenerateStage(engine, settings), m_pSchedule(new CFetcherSchedule(*engine, AreaLightParam())) {}

CGenerateStageLMAreaLight::~CGenerateStageLMAreaLight() = default;

void CGenerateStageLMAreaLight::Begin() {
  m_Samples.clear();
  SceneData* scene = SceneOf(m_pEngine);
  if (!scene || !scene->GetRoot()) return;
  // The sample points come from a stored point set: any other count (from a
  // damaged scene file, say) would ask for that many copies of one point.
  const int count = m_pSettings ? m_pSettings->AreaLightSamples : 256;
  if (!BakeTables::IsPointSetSize(count)) {
    std::printf("area light: %d samples is no stored point-set size; no area light is baked\n", count);
    return;
  }
  // One instance per path: a scene of shared references may show more
  // than memory holds.
  if (!InstancesFit(*scene->GetRoot(), "no area light is baked")) return;
  SGSelfIlluminIncCollector collector;
  scene->GetRoot()->accept(collector);
  if (!(collector.m_fTotalArea > 0.0f)) return;
  ref_pointer<RadIlluminGroup> group =
      new RadIlluminGroup(EmitterParam(scene->GetInputParam(), collector.m_fTotalArea, count), collector.m_Instances);
  try {
    group->PrepareGroup();
  } catch (const char* failure) {
    std::printf("area light: %s\n", failure);
    return;
  }
  CLightMapInfo& record = group->GetRecord();
  {
    CLightMapInfo::LockerList pins;
    record.LockBands(pins, -1);
    for (const VERTEX2D& uv : GetNmsPointSet(count)) {
      const DataRef ref = record.GetDataRefAtUV(uv);
      if (!ref.m_pState || *ref.m_pState == LightMapPixel::kUncovered || ref.m_bInReserved || !ref.m_pDirect ||
          !ref.m_pPosition || !ref.m_pNormal)
        continue;
      const PixelFloat colour = ref.m_pDirect->Get();
      if (colour.r == 0.0f && colour.g == 0.0f && colour.b == 0.0f && colour.a == 0.0f) continue;
      m_Samples.push_back({*ref.m_pPosition, UnitNormal(*ref.m_pNormal), colour});
    }
  }
  std::printf("Light Sample %d ", static_cast<int>(m_Samples.size()));
  if (!m_Samples.empty()) m_fAreaPerSample = collector.m_fTotalArea / static_cast<float>(m_Samples.size());
}

// ---- the stage's step ---------------------------------------------------------------------

HRESULT CGenerateStageLMAreaLight::Generate(float seconds) {
  if (m_Samples.empty()) return kScheduleDone;
  const double rays = m_pSettings ? m_pSettings->OcclusionRays : 1;
  const double limit =
      TirvaneEngineAPI::BatchLimit(TirvaneEngineAPI::BatchRule::kAreaLight, seconds, omp_get_num_procs(), rays);
  return TirvaneEngineAPI::RunBudgetedStep(*m_pSchedule, seconds, limit,
                                           [this](const DataRef& ref) { ComputeTexel(ref); });
}

PixelFloat CGenerateStageLMAreaLight::LightAt(const VERTEX3D& point, const VERTEX3D& normal, float opacity,
                                              SGIntersectorKDImp* rays) const {
  const float area = m_fAreaPerSample;
  const float count = static_cast<float>(m_Samples.size());
  const float offset = RayOffset(m_pSettings);
  const VERTEX3D from = point + normal * offset;
  PixelFloat sum(0, 0, 0, 0);
  for (const EmitterSample& s : m_Samples) {
    const VERTEX3D d = s.position - point;
    const float d2 = d * d;
    const float den = std::max(d2, 3.0f * area);
    const float length = std::sqrt(d2);
    const VERTEX3D u = length > 0.0f ? d / length : d;
    const float cosE = u * s.normal;
    const float cosR = u * normal;
    // As for the light sources: a texel and a sample that face each other
    // take the full light; only light through the texel's back (a
    // translucent surface) is weighted by its transparency.
    const bool facing = cosE <= 0.0f && cosR >= 0.0f;
    if (!facing && opacity >= 1.0f) continue;
    const float f = std::fabs(cosR * cosE / (kPi * den));
    PixelFloat c = s.colour * (f * area);
    if (!facing) c *= 1.0f - opacity;
    // A sample is skipped, shadow ray and all, when the emitter would give
    // less than 0.001 if every sample gave as much: the cut-off does not
    // grow with the sample count.
    if (WeightedLuminance(c) * count < kNegligible) continue;
    if (rays) c = ThroughShadowRay(c, from, s.position + s.normal * offset, u, *rays);
    sum += c;
  }
  return sum;
}

void CGenerateStageLMAreaLight::ComputeTexel(const DataRef& ref) {
  if (!ref.m_pDirect || !ref.m_pNormal || !ref.m_pPosition || !ref.m_pState) return;
  const float opacity = ref.m_pAlpha ? ref.m_pAlpha->tofloat() : 1.0f;
  *ref.m_pDirect += LightAt(*ref.m_pPosition, UnitNormal(*ref.m_pNormal), opacity, m_pSchedule->GetThreadIntector());
  ref.PixelState() = LightMapPixel::kDone;
}

HRESULT CGenerateStageLMAreaLight::ApplyCurrentData(bool final) {
  m_pSchedule->ApplyCurrentData(final);
  return 0;
}

// ---- registration -------------------------------------------------------------------------

namespace {
const bool g_bAreaLightStageRegistered = [] {
  RegisterBakeParts([](BakeParts& parts) {
    parts.createStage[static_cast<int>(StageKind::kAreaLight)] = [](const StageRequest& r) {
      return new CGenerateStageLMAreaLight(r.settings, r.engine);
    };
  });
  return true;
}();
}  // namespace

}  // namespace RavelPipeline
