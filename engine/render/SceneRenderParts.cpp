#include "render/SceneRenderParts.h"

#include <algorithm>

#include "render/IShaderState.h"
#include "render/ShaderStateMask.h"

bool WaterGenParam::operator!=(const WaterGenParam& o) const {
  return m_Enabled != o.m_Enabled || m_GridSize != o.m_GridSize || m_Scale != o.m_Scale ||
         m_Octaves != o.m_Octaves || m_Seed != o.m_Seed || m_Choppiness != o.m_Choppiness ||
         m_NormalMode != o.m_NormalMode || m_HeightMode != o.m_HeightMode || m_Wind.x != o.m_Wind.x ||
         m_Wind.y != o.m_Wind.y || m_Detail != o.m_Detail;
}

namespace WATER_ENGINE {

void CWaterSurfaceMan::AddSurface(CWaterSurface* surface) {
  if (!surface) return;
  auto same = [surface](const ref_pointer<CWaterSurface>& s) { return s.get() == surface; };
  if (std::none_of(m_Surfaces.begin(), m_Surfaces.end(), same)) m_Surfaces.push_back(surface);
}

}  // namespace WATER_ENGINE
