// SceneData: the operations whose subsystems are not built into the engine
// yet. Each fails visibly: one printed line naming the operation and what it
// waits for, then E_FAIL, null, false, zero or an empty result.

#include <cstdio>

#include "document/SceneData.h"
#include "render/SceneRenderParts.h"

namespace {

void NotBuilt(const char* operation, const char* what) {
  std::printf("SceneData::%s: %s is not built into the engine yet\n", operation, what);
}

constexpr const char* kQueries = "the scene queries";

}  // namespace

using namespace TirvaneEngineAPI;

// ---- queries --------------------------------------------------------------------

NodeList SceneData::CreateImposters(NodeList, ImposterGenParam) {
  NotBuilt("CreateImposters", kQueries);
  return {};
}
NodeList SceneData::CreateImpostersWithUndo(NodeList, ImposterGenParam, ISceneViewer&) {
  NotBuilt("CreateImpostersWithUndo", kQueries);
  return {};
}
IWaterSurfaceMan* SceneData::GetWaterSurfaceMan() { return m_WaterManager.get(); }



