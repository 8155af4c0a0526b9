// The render state graph's probe hooks, answered by the scene's probe
// manager: every scene whose probe manager is a ReflectProbeManager gives its
// reflecting instances their probes.

#include "objects/probe/ReflectProbes.h"
#include "render/IRenderScene.h"
#include "render/stategraph/SGStateGraph.h"

namespace RavelStateGraph {

namespace {

const bool g_bProbeHooksInstalled = [] {
  StateGraphProbeHooks& hooks = GetStateGraphProbeHooks();
  hooks.assign = [](SGRenderableInstance& instance, IRenderScene& scene) {
    if (ReflectProbeManager* probes = scene.GetProbeManager()) probes->UpdateRefProbeAssignMent(&instance);
  };
  hooks.nearestEnvProbe = [](IRenderScene& scene) -> ReflectProbe* {
    ReflectProbeManager* probes = scene.GetProbeManager();
    return probes ? probes->GetNearestEnvReflectProbe(VERTEX3D(), REF_TEX_HIGHEST).get() : nullptr;
  };
  hooks.nearestPlaneProbe = [](IRenderScene& scene) -> ReflectProbe* {
    ReflectProbeManager* probes = scene.GetProbeManager();
    return probes ? probes->GetNearestPlaneReflectProbe(VERTEX3D(), MATH_LIB::Plane(0, 0, 0, 0)).get() : nullptr;
  };
  return true;
}();

}  // namespace

}  // namespace RavelStateGraph
