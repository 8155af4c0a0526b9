// The COLLADA plug-in, its module state and its registration with the
// plug-in manager.

#include "DaePlugin.h"

#include <cstdio>

#include "api/IScene.h"
#include "api/PluginManager.h"
#include "exchange/DaeExporter.h"

namespace {

ref_pointer<CDaePlugin> g_daePlugin;
// The simple-environment switch of the last document that loaded.
uint8_t g_lastSimpleEnvMode = 0;

// Runs after the other built-in factories and goes to the front of the
// list, so that the COLLADA plug-in comes first.
const bool g_registered = [] {
  TirvaneEngineAPI::CPluginManager::RegisterBuiltinFactory(
      {100, true, [](TirvaneEngineAPI::iTirvaneEngine* engine) {
         CreateDaePlugin(engine);
         return TirvaneEngineAPI::CPluginManager::PluginList{g_daePlugin};
       }});
  return true;
}();

}  // namespace

void CreateDaePlugin(TirvaneEngineAPI::iTirvaneEngine* engine) { g_daePlugin = new CDaePlugin(engine); }

CDaePlugin* GetDaePlugin() { return g_daePlugin.get(); }

ref_pointer<SGNode> LoadDaeFile(TirvaneEngineAPI::IScene* scene, std::string path,
                                TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* progress,
                                DaeStartView& startView, std::string* error) {
  ref_pointer<CDaeLoader> loader = new CDaeLoader(engine, scene);
  ref_pointer<SGNode> root;
  if (loader->Load(path.c_str(), progress)) {
    startView = loader->GetStartView();
    g_lastSimpleEnvMode = loader->GetSimpleEnvMode() ? 1 : 0;
    root = loader->GetRoot();
    if (error) error->clear();
  } else if (error) {
    *error = loader->GetError();
  }
  return root;
}

ref_pointer<SGNode> CDaePlugin::LoadFile(std::string path, UICallBack* progress, TirvaneEngineAPI::IScene* scene) {
  DaeStartView view;
  ref_pointer<SGNode> root = LoadDaeFile(scene, path, m_engine, progress, view, &m_lastError);
  // A document may load without a root: success is told by the error text.
  if (m_lastError.empty() && scene) {
    if (view.valid) scene->SetStartView(view.eye, view.target, view.up, view.perspective[0]);
    scene->GetRenderingParam().SimpleEnv = g_lastSimpleEnvMode;
  }
  return root;
}

namespace {

// The whole scene (no nodes given) or a selection of its nodes.
HRESULT RunExport(const std::string& path, TirvaneEngineAPI::IScene* scene, const std::vector<SGNode*>* nodes,
                  TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* progress, std::string* error) {
  ref_pointer<DocumentExporter> exporter = new DocumentExporter(engine, progress, scene);
  const HRESULT result = nodes ? exporter->ExportNodes(path.c_str(), *nodes) : exporter->Export(path.c_str());
  if (result < 0) std::printf("COLLADA export: %s\n", exporter->GetError().c_str());
  if (error) *error = exporter->GetError();
  return result;
}

}  // namespace

HRESULT SaveDaeFile(std::string path, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::iTirvaneEngine* engine,
                    UICallBack* progress, std::string* error) {
  return RunExport(path, scene, nullptr, engine, progress, error);
}

HRESULT SaveDaeSelection(std::string path, TirvaneEngineAPI::IScene* scene, const std::vector<SGNode*>& nodes,
                         TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* progress, std::string* error) {
  return RunExport(path, scene, &nodes, engine, progress, error);
}

HRESULT CDaePlugin::SaveFile(TirvaneEngineAPI::IScene& scene, std::string path) {
  return SaveDaeFile(path, &scene, m_engine, scene.GetUICallBack(), &m_lastError);
}
