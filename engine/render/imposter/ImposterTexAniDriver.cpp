#include "render/imposter/ImposterTexAniDriver.h"

#include <cmath>

CImposterData* CImposterTexAniDriver::QueryImpData(VERTEX3D eye, VERTEX3D, VERTEX3D target, float) {
  VERTEX3D v = target - eye;
  const float a = std::sqrt(v * v);
  if (a > 0.0f) v = v * (1.0f / a);
  CImposterData* best = nullptr;
  float bestScore = 0.0f;
  for (CImposterData& view : m_Views) {
    const float score = std::fabs(1.0f - v * view.m_Direction);
    if (!best || score < bestScore) {
      best = &view;
      bestScore = score;
    }
  }
  return best;
}

std::map<ComponentMask, ref_pointer<SGTextureImage>> CImposterTexAniDriver::QueryCurrentTexture(VERTEX3D eye,
                                                                                               VERTEX3D point,
                                                                                               VERTEX3D target,
                                                                                               float time) {
  std::map<ComponentMask, ref_pointer<SGTextureImage>> textures;
  if (CImposterData* view = QueryImpData(eye, point, target, time))
    textures.emplace(static_cast<ComponentMask>(2), view->m_Texture);
  return textures;
}

std::vector<ref_pointer<SGTextureImage>> CImposterTexAniDriver::QueryAllTextures() {
  std::vector<ref_pointer<SGTextureImage>> all;
  all.reserve(m_Views.size());
  for (const CImposterData& view : m_Views) all.push_back(view.m_Texture);
  return all;
}
