#include "app/materials/MaterialActions.h"

#include "api/IOperaEngine.h"
#include "api/IRenderableInstance.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "app/core/AppStrings.h"
#include "app/pages/objects/ObjectPageLogic.h"
#include "foundation/core/SGTypes.h"
#include "objects/probe/IRefProbe.h"
#include "platform/MessageBox.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "viewer/editing/Commands.h"

namespace MaterialActions {

namespace {

using TirvaneEngineAPI::IRefProbe;
using TirvaneEngineAPI::IRefProbeManager;
using TirvaneEngineAPI::RefProbeType;
using TirvaneEngineAPI::REF_PROBE_ENV;
using TirvaneEngineAPI::REF_PROBE_PLANE;

constexpr unsigned kStrNoBoxProbe = 461, kStrNoPlaneProbe = 462;

Ask& AskHook() {
  static Ask ask;
  return ask;
}

std::function<void(bool)>& AdderHook() {
  static std::function<void(bool)> adder;
  return adder;
}

bool SceneHasProbe(TirvaneEngineAPI::IScene* scene, RefProbeType kind) {
  IRefProbeManager* probes = scene ? scene->GetRefProbeManager() : nullptr;
  if (!probes) return false;
  for (int i = 0; i < probes->CountProbes(); ++i) {
    IRefProbe* probe = probes->QueryProble(i);
    if (probe && probe->GetProbeType() == kind) return true;
  }
  return false;
}

bool SwitchProbe(const MaterialContext& context, bool box) {
  ref_pointer<SGAdvanceMaterial> material = CurrentMaterial();
  if (!material || !context.scene) return false;
  ModifyMaterial(context, material.get(), [box](SGAdvanceMaterial& m) {
    const uint32_t on = box ? MaterialFeature::kEnvReflection : MaterialFeature::kPlaneReflection;
    const uint32_t off = box ? MaterialFeature::kPlaneReflection : MaterialFeature::kEnvReflection;
    m.m_FeatureMask = (m.m_FeatureMask | on) & ~off;
  });
  RefreshMaterialInstances(context, material.get());
  if (SceneHasProbe(context.scene, box ? REF_PROBE_ENV : REF_PROBE_PLANE)) return true;
  if (!AskUser(AppString(box ? kStrNoBoxProbe : kStrNoPlaneProbe))) return false;
  std::function<void(bool)>& adder = AdderHook();
  if (adder) {
    adder(box);
  } else {
    ObjectPages::AddProbe(CurrentObjectContext(), box ? 2 : 1);
  }
  return true;
}

TirvaneEngineAPI::RenIncList InstancesOfCurrent(const MaterialContext& context) {
  TirvaneEngineAPI::RenIncList instances;
  if (context.scene && CurrentMaterial()) context.scene->CollectRenIncsByMaterial(instances, CurrentMaterial());
  return instances;
}

}  // namespace

void SetAsk(Ask ask) { AskHook() = std::move(ask); }

bool AskUser(const std::string& text) {
  if (AskHook()) return AskHook()(text);
  return MessageBoxA(nullptr, text.c_str(), NoticeCaption().c_str(), MB_YESNO) == IDYES;
}

void SetProbeAdder(std::function<void(bool box)> adder) { AdderHook() = std::move(adder); }

bool NoProbe(const MaterialContext& context) {
  ref_pointer<SGAdvanceMaterial> material = CurrentMaterial();
  if (!ModifyMaterial(context, material.get(), [](SGAdvanceMaterial& m) {
        m.m_FeatureMask &= ~(MaterialFeature::kEnvReflection | MaterialFeature::kPlaneReflection | MaterialFeature::kWater);
      })) {
    return false;
  }
  RefreshMaterialInstances(context, material.get());
  return true;
}

bool BoxProbe(const MaterialContext& context) { return SwitchProbe(context, true); }
bool PlaneProbe(const MaterialContext& context) { return SwitchProbe(context, false); }

bool ScaleTextureCoords(const MaterialContext& context, float factor) {
  if (!context.scene || !context.viewer || !context.opera || !CurrentMaterial()) return false;
  TirvaneEngineAPI::RenIncList instances = InstancesOfCurrent(context);
  context.opera->PushCommand(new CCommandScaleUV(*context.viewer, factor, 0, instances));
  for (auto& instance : instances) {
    SGGeometryTri* tri = instance ? AsGeometryTri(instance->GetGeometry()) : nullptr;
    if (tri) tri->ScaleUV(factor);
  }
  context.scene->AddRenIncs(instances);
  return true;
}

bool Remap(const MaterialContext& context) {
  if (!context.scene || !context.viewer || !context.opera || !CurrentMaterial()) return false;
  TirvaneEngineAPI::RenIncList instances = InstancesOfCurrent(context);
  context.opera->PushCommand(new CCommandRegenUV(*context.viewer, instances));
  for (auto& instance : instances) {
    SGGeometryTri* tri = instance ? AsGeometryTri(instance->GetGeometry()) : nullptr;
    if (tri && tri->BoxMapUV() >= 0) tri->ScaleUV(4.0f);
  }
  context.scene->AddRenIncs(instances);
  return true;
}

}  // namespace MaterialActions
