#include "api/Plugin.h"

#include "api/PluginManager.h"
#include "platform/Paths.h"
#include "scenegraph/nodes/SGNode.h"

// The bodies of the plug-in interface create or drop node references, so they
// live in the scene graph beside the node type, not in engine/api below it.

namespace TirvaneEngineAPI {

iPlugin::~iPlugin() = default;

std::string iPlugin::GetFileExt() { return {}; }

ref_pointer<SGNode> iPlugin::LoadFile(std::string path, UICallBack* ui, IScene* scene) { return nullptr; }

HRESULT iPlugin::SaveFile(IScene& scene, std::string path) { return 0; }

ref_pointer<SGNode> CPluginManager::TryLoadFile(std::string path, UICallBack* ui, IScene* scene) {
  ref_pointer<iPlugin> plugin = FindByExtension(GetFileExtension(path), true);
  if (!plugin) return nullptr;
  return plugin->LoadFile(path, ui, scene);
}

}  // namespace TirvaneEngineAPI
