// The plane reflection probes of a COLLADA document's probe techniques: the
// loader's probe hook, installed when the engine is loaded. A probe goes on
// the scene's root and into its probe manager while the document is read.

#include "api/IScene.h"
#include "exchange/DaeSceneObjects.h"
#include "objects/probe/ReflectProbes.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

bool AddDaePlaneProbe(TirvaneEngineAPI::IScene& scene, const DaePlaneProbe& record) {
  TirvaneEngineAPI::IRefProbeManager* probes = scene.GetRefProbeManager();
  SGNode* root = scene.GetRoot();
  if (!probes || !root) return false;
  ref_pointer<TirvaneEngineAPI::IRefProbe> probe = probes->CreateProbe(TirvaneEngineAPI::REF_PROBE_PLANE, root);
  if (!probe) return false;
  probe->GetDetailLevel() = static_cast<REF_TEX_DETAIL>(record.detailLevel);
  probe->SetPos(record.position);
  probe->SetNormal(record.normal);
  probes->AddProbe(probe.get());
  root->Attatch(probe.get(), nullptr);
  return true;
}

const bool g_bProbeHookInstalled = [] {
  GetDaeSceneObjectHooks().addPlaneProbe = AddDaePlaneProbe;
  return true;
}();

}  // namespace
