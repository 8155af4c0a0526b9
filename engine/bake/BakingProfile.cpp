#include "BakingProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BakeParts.h"
#include "BakeTables.h"
#include "api/IBakeEngine.h"
#include "document/SceneData.h"
#include "foundation/params/BakingParam.h"
#include "scenegraph/nodes/SGCollectors.h"

using namespace TirvaneEngineAPI;
using RavelPipeline::StageKind;
using RavelPipeline::StageRequest;

namespace {

struct DensityLevel {
  int mapSize;
  int padding;
  float triangleDivisor;
};

constexpr DensityLevel kDensityLevels[] = {
    {256, 2, 10000.0f},
    {512, 4, 3000.0f},
    {512, 4, 2000.0f},
    {1024, 4, 2000.0f},
};

void CopyPreset(const QualityPreset& preset, BakingParam& param) {
  param.EdgeFilterOn = preset.EdgeFilterOn;
  param.FetchStep = preset.FetchStep;
  param.QualityCount = preset.QualityCount;
  param.EdgeThreshold = preset.EdgeThreshold;
  param.QualityScale = preset.QualityScale;
  param.InterpThreshold = preset.InterpThreshold;
  param.AreaLightSamples = preset.AreaLightSamples;
  param.OcclusionRays = preset.OcclusionRays;
  param.PathSamples = preset.PathSamples;
  param.QualityCountD = preset.QualityCountD;
}

void CopyLevelValues(const QualityLevelValues& level, BakingParam& param) {
  param.RefineFraction = level.RefineFraction;
  param.PruneFraction = level.PruneFraction;
  param.LinkThreshold = level.LinkThreshold;
  param.LevelThreshold = level.LevelThreshold;
  param.PatchGridLimit = level.PatchGridLimit;
  param.LevelCount = level.LevelCount;
  param.PathDepth = level.PathDepth;
}

float SmallestExtent(const SGBoundingBox& box) {
  const VERTEX3D e = box.Max() - box.Min();
  return std::min({e.x, e.y, e.z});
}

}  // namespace

namespace TirvaneEngineAPI {

int IBakingProfile::ChooseLightMapFormat(IScene* scene) {
  if (!scene) return 0;
  int mask = 0;
  switch (m_nFastProcessMode) {
    case 1: case 2: case 3: mask = BakingParam::kOutAmbientOcc; break;
    // The indirect-light modes bake occlusion too when asked: their maps
    // keep an alpha channel for it.
    case 4: mask = BakingParam::kOutLighten | BakingParam::kOutAmbientOcc; break;
    case 5:
      mask = BakingParam::kOutHighDetail | BakingParam::kOutLighten | BakingParam::kOutColorize |
             BakingParam::kOutAmbientOcc;
      break;
    default: break;
  }
  if (RavelPipeline::CountEnabledLights(scene) > 0 || scene->HasEmissiveMaterial())
    mask |= BakingParam::kOutLighten | BakingParam::kOutColorize;
  return mask;
}

void IBakingProfile::SetProfie(FastProcessMode mode, InitProfile init, RenderingProfile rendering) {
  m_nFastProcessMode = mode;
  m_nInitProfile = init;
  m_nRenderingProfile = rendering;
}

void IBakingProfile::SetProfie(FastProcessMode mode, AutoProfile level) {
  m_nFastProcessMode = mode;
  if (level < 0 || level > 3) return;
  m_nInitProfile = level;
  m_nRenderingProfile = level + 1;
}

HRESULT IBakingProfile::UpdateInputParam(InputStageParam& param, UICallBack*, SceneData* scene) {
  if (!scene || !scene->HasRoot()) return E_FAIL;
  if (m_nInitProfile < 0 || m_nInitProfile > 3) {
    printf("UpdateInputParam: lightmap density %d is not one of 0 .. 3; nothing changed\n", m_nInitProfile);
    return E_FAIL;
  }
  SGRenIncCollector collector(2);
  scene->GetRoot()->accept(collector);
  const double diagonal = scene->GetBoundBox().GetDiagonalLength();
  const DensityLevel& level = kDensityLevels[m_nInitProfile];

  param.Reserved1217 = 0;
  param.SmallestChartArea = 0.0f;
  param.LightmapSize = level.mapSize;
  param.Padding = level.padding;
  const int maps = static_cast<int>(std::max(1.0f, static_cast<float>(collector.m_iTotalTriangles) / level.triangleDivisor));
  param.AreaPerLightmap = static_cast<float>(static_cast<double>(collector.m_fTotalArea) / maps);
  param.ThinChartOn = 1;
  param.ThinChartRatio = 6.0f;
  param.ThinChartMaxStretch = 15.0f;
  param.JoinRatio = 0.1f;
  param.SmallChartArea = static_cast<float>(diagonal * diagonal / 5000.0);
  param.SmallChartScale = 2.0f;
  param.Reserved1227 = 0;
  param.TexelArea = param.AreaPerLightmap / static_cast<float>(level.mapSize * level.mapSize);
  return 0;
}

HRESULT IBakingProfile::UpdateRenderParam(BakingParam& param, SceneData* scene) {
  if (!scene) return E_FAIL;
  const QualityPreset* preset = BakeTables::Preset(m_nRenderingProfile);
  const QualityLevelValues* level = BakeTables::LevelValues(m_nRenderingProfile);
  if (!preset || !level) {
    printf("UpdateRenderParam: quality level %d is not one of 1 .. 4; nothing changed\n", m_nRenderingProfile);
    return E_FAIL;
  }
  CopyPreset(*preset, param);
  CopyLevelValues(*level, param);
  return 0;
}

void IBakingProfile::EstimateBakingParam(BakingParam& param, SGBoundingBox box) {
  // An empty scene has no extent to measure; infinite distances would be
  // stored with the scene.
  if (!box.IsValidate()) {
    printf("EstimateBakingParam: the scene box is empty or not finite; nothing changed\n");
    return;
  }
  const float m = SmallestExtent(box);
  const float diagonal = box.GetDiagonalLength();
  switch (m_nFastProcessMode) {
    case 1: param.AORange = 0.3f * m; param.ShadowThickness = 0.8f; break;
    case 2: param.AORange = 0.5f * m; param.ShadowThickness = 1.0f; break;
    case 3: param.AORange = static_cast<float>(0.05 * m); param.ShadowThickness = 0.9f; break;
    case 4: case 5: param.AORange = 2.0f * diagonal; break;
    default: return;
  }
  const bool indirect = m_nFastProcessMode >= 4;
  param.OcclusionFill = 0;
  param.GISmallBlurPasses = indirect ? 1 : 0;
  param.GILargeBlurPasses = 0;
}

}  // namespace TirvaneEngineAPI

HRESULT CProfile::BuildStages(IBakeEngine* engine, uint32_t flags) {
  SceneData* scene = engine ? dynamic_cast<SceneData*>(engine->GetScene()) : nullptr;
  if (!scene) return E_FAIL;
  BakingParam& settings = scene->GetBakingParam();
  const HRESULT updated = UpdateRenderParam(settings, scene);
  if (FAILED(updated)) return updated;
  engine->RemoveGenerateStages(-1);

  const RenderingParam& view = scene->GetRenderingParam();
  const bool lights = RavelPipeline::CountEnabledLights(scene) > 0;
  auto add = [&](StageRequest request) {
    request.settings = &settings;
    request.engine = engine;
    engine->AddGenerateStage(RavelPipeline::MakeStage(request));
  };
  auto request = [](StageKind kind) {
    StageRequest r;
    r.kind = kind;
    return r;
  };
  if ((flags & kBakeDirectLight) && lights) add(request(StageKind::kDirectLight));
  if ((flags & kBakeEdgeFilter) && settings.EdgeFilterOn && lights) add(request(StageKind::kEdgeFilter));
  if (flags & kBakeAreaLight) add(request(StageKind::kAreaLight));
  if (flags & kBakeAmbientOcclusion) {
    add(request(StageKind::kAmbientOcclusion));
    settings.OcclusionFill = 0;
  }
  if ((flags & kBakeSunLight) && view.ShadowsOn && view.EnvironmentEnabled) add(request(StageKind::kSunLight));
  if (flags & (kBakeRadiosity | kBakePathTrace)) {
    StageRequest second = request(StageKind::kDirectLight);
    second.outBand = 128;
    second.lightMode = 1;
    second.apply = false;
    second.add = true;
    add(second);
  }
  if (flags & kBakeRadiosity) {
    StageRequest radiosity = request(StageKind::kRadiosity);
    radiosity.linkThreshold = settings.LinkThreshold;
    radiosity.patchGridLimit = settings.PatchGridLimit;
    radiosity.scale = 1.0f;
    radiosity.pruneFraction = settings.PruneFraction;
    radiosity.refineFraction = settings.RefineFraction;
    add(radiosity);
  } else if (flags & kBakePathTrace) {
    settings.PathDepth = 1;
    add(request(StageKind::kPathTrace));
  }
  scene->GetSceneIntersecter();
  return 0;
}
