#include "Plugin.h"

#include "PluginManager.h"
#include "platform/Paths.h"
#include "scenegraph/nodes/SGNode.h"

// The bodies that create or drop node references live here, beside the node
// type.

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
