#include "objects/lights/LightSourceManager.h"

#include <cmath>
#include <cstdio>

#include "api/IScene.h"
#include "objects/IObjectScene.h"

// ---- shadow rays ------------------------------------------------------------------

namespace {

SGIntersectorKDImp* SceneTreeOf(TirvaneEngineAPI::IScene* scene) {
  auto* objects = dynamic_cast<IObjectScene*>(scene);
  return objects ? objects->GetSceneIntersecter() : nullptr;
}

}  // namespace

CLightSourceManager::Shadows::Shadows(TirvaneEngineAPI::IScene* scene) : m_Rays(scene, SceneTreeOf(scene)) {
  if (scene) m_fReach = std::fabs(2.0f * scene->GetRadius());
}

bool CLightSourceManager::Shadows::IsOccluded(VERTEX3D from, VERTEX3D to, PixelFloat& light, VERTEX3D normal) {
  return m_Rays.IsOccluded(from, to, light, normal);
}

bool CLightSourceManager::Shadows::IsOccludedToward(VERTEX3D from, VERTEX3D direction, PixelFloat& light,
                                                    VERTEX3D normal) {
  return m_Rays.IsOccluded(from, from + direction * m_fReach, light, normal);
}

bool CLightSourceManager::Shadows::GetOccluderDistance(VERTEX3D from, VERTEX3D to, float& distance) {
  return m_Rays.GetOccluderDistance(from, to, distance);
}

// ---- the list ------------------------------------------------------------------------

CLightSourceManager::CLightSourceManager(TirvaneEngineAPI::IScene* scene, int mode)
    : m_Shadows(scene), m_pScene(scene), m_Mode(mode) {
  if (!scene) return;
  for (const auto& inc : scene->CollectAttachmentIncs(ATT_LIGHT)) {
    if (!inc || inc->IsDynamic()) continue;
    auto* light = dynamic_cast<Local_LightSource*>(inc->GetAttatchment());
    if (!light) continue;
    ref_pointer<Attatchment> copy = light->Clone();
    auto* clone = static_cast<Local_LightSource*>(copy.get());
    clone->Transform(inc->GetMatrix());
    clone->Update(true);
    AppendLight(clone);
  }
}

void CLightSourceManager::AppendLight(ref_pointer<Local_LightSource> light) {
  const bool area = dynamic_cast<LightSource_Area*>(light.get()) != nullptr;
  m_Lights.push_back({std::move(light), area});
}

bool CLightSourceManager::Selected(const Local_LightSource& light) const {
  if (m_Mode == 2) return light.m_bParticipateInBake;
  if (m_Mode == 1) return !light.m_bParticipateInBake;
  return true;
}

void CLightSourceManager::CalculateLight(PixelFloat& out, VERTEX3D point, VERTEX3D& normal, float backFaceWeight,
                                         bool includeAreaLights) {
  normal.normalize();
  out = PixelFloat();
  for (const Entry& entry : m_Lights) {
    Local_LightSource* light = entry.light.get();
    if (!light) {
      std::printf("CLightSourceManager::CalculateLight: a local light source is no longer valid\n");
      continue;
    }
    if (entry.area && !includeAreaLights) continue;
    if (!Selected(*light)) continue;
    out += light->CalculateLight(point, normal, backFaceWeight, &m_Shadows);
  }
}

void CLightSourceManager::CalculateSunLight(PixelFloat& out, VERTEX3D point, VERTEX3D normal,
                                            CSceneIntersecter* intersecter) {
  if (!m_pScene) {
    out = PixelFloat();
    return;
  }
  const VERTEX3D sun = m_pScene->GetSunDir();
  const RenderingParam& param = m_pScene->GetRenderingParam();
  PixelFloat c = param.SunLightColor * param.SunLightBright;
  const float e = sun * normal;
  if (e > 0.0f) {
    out = PixelFloat(0.0f, 0.0f, 0.0f, 1.0f);
    return;
  }
  c = c * static_cast<float>(std::fabs(static_cast<double>(e)));
  if (!(c.r + c.g + c.b > 0.0f)) {  // no sun, or a sun colour that is not a number
    out = PixelFloat();
    return;
  }
  if (intersecter) intersecter->IsOccludedToward(point, -sun, c, normal);
  out = c;
}

unsigned int CLightSourceManager::GetLightSampleCount() {
  unsigned int count = 0;
  for (const Entry& entry : m_Lights) {
    const auto* area = entry.area ? static_cast<const LightSource_Area*>(entry.light.get()) : nullptr;
    count += area ? static_cast<unsigned int>(area->m_Samples.size()) : 1u;
  }
  return count;
}
