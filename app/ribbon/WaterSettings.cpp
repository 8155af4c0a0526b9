#include "app/ribbon/WaterSettings.h"

#include <cmath>

#include "api/IWaterSurfaceMan.h"
#include "foundation/core/ChangeFlags.h"

WaterRibbonFields WaterRibbonFields::Of(const WaterGenParam& param) {
  WaterRibbonFields f;
  f.frequency = param.m_Frequency;
  f.octaves = param.m_Octaves;
  f.amplitude = param.m_Amplitude;
  f.persistence = param.m_Persistence;
  f.size = param.m_Size;
  f.heightMode = param.m_HeightMode;
  f.normalMode = param.m_NormalMode;
  return f;
}

void WaterRibbonFields::WriteTo(WaterGenParam& param) const {
  param.m_Frequency = frequency;
  param.m_Octaves = octaves;
  param.m_Amplitude = amplitude;
  param.m_Persistence = persistence;
  param.m_Size = size;
  param.m_HeightMode = static_cast<WaterHeightGenMode>(heightMode);
  param.m_NormalMode = static_cast<WaterNormalMapGenMode>(normalMode);
}

bool WaterRibbonFields::operator==(const WaterRibbonFields& o) const {
  // Bitwise for the floats: a slider step back to the same value is no
  // change, and a value that is no number equals itself.
  const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  return frequency == o.frequency && octaves == o.octaves && same(amplitude, o.amplitude) &&
         same(persistence, o.persistence) && size == o.size && heightMode == o.heightMode &&
         normalMode == o.normalMode;
}

int WaterDetailOfSize(int size) {
  int detail = 0;
  while (detail < 9 && WaterSizeOfDetail(detail) < size) ++detail;
  return detail;
}

WaterGenParam* SceneWaterParam(TirvaneEngineAPI::IScene* scene) {
  TirvaneEngineAPI::IWaterSurfaceMan* water = scene ? scene->GetWaterSurfaceMan() : nullptr;
  return water ? &water->GetGenParam() : nullptr;
}

CCommandWaterSettings::CCommandWaterSettings(TirvaneEngineAPI::IScene* scene, const WaterRibbonFields& before,
                                             const WaterRibbonFields& after)
    : m_Scene(scene), m_Kept(before), m_After(after) {}

void CCommandWaterSettings::ReverseCommand() {
  m_bReversed = true;
  WaterGenParam* param = SceneWaterParam(m_Scene.get());
  if (!param) return;
  const WaterRibbonFields now = WaterRibbonFields::Of(*param);
  m_Kept.WriteTo(*param);
  m_Kept = now;
  // The categories show the settings again; the water follows the record by
  // itself.
  m_Scene->Notify(SceneChange::kRenderingParam);
}

bool CCommandWaterSettings::IsValid() { return SceneWaterParam(m_Scene.get()) != nullptr; }

bool CCommandWaterSettings::Continues(TirvaneEngineAPI::IScene* scene, const WaterRibbonFields& now) const {
  return !m_bReversed && scene && scene == m_Scene.get() && now == m_After;
}
