#include "PluginManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "IScene.h"
#include "platform/Paths.h"

namespace TirvaneEngineAPI {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<CPluginManager::BuiltinFactory> factories;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

int CountFiles(const std::string& folder) {
  std::error_code ec;
  int count = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) ++count;
  }
  return count;
}

}  // namespace

void CPluginManager::RegisterBuiltinFactory(BuiltinFactory factory) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.factories.push_back(std::move(factory));
}

std::vector<CPluginManager::BuiltinFactory> CPluginManager::RegisteredBuiltinFactories() {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.factories;
}

CPluginManager::CPluginManager(iTirvaneEngine* engine)
    : CPluginManager(engine, RegisteredBuiltinFactories()) {}

CPluginManager::CPluginManager(iTirvaneEngine* engine, std::vector<BuiltinFactory> factories)
    : m_pEngine(engine), m_factories(std::move(factories)) {
  std::stable_sort(m_factories.begin(), m_factories.end(),
                   [](const BuiltinFactory& a, const BuiltinFactory& b) { return a.order < b.order; });
}

CPluginManager::~CPluginManager() = default;

void CPluginManager::InitPlugins(std::string folder) {
  m_pluginFileCount = CountFiles(folder);
  printf("%d files in the plug-in folder %s (not loaded)\n", m_pluginFileCount, folder.c_str());
  for (const BuiltinFactory& f : m_factories) {
    if (!f.make) continue;
    PluginList made = f.make(m_pEngine);
    made.erase(std::remove(made.begin(), made.end(), nullptr), made.end());
    m_plugins.insert(f.inFront ? m_plugins.begin() : m_plugins.end(), made.begin(), made.end());
  }
  if (m_factories.empty()) printf("No built-in plug-ins are registered\n");
}

void CPluginManager::AddPlugin(ref_pointer<iPlugin> plugin) {
  if (plugin) m_plugins.push_back(std::move(plugin));
}

void CPluginManager::OnChange(DWORD flags) {
  IScene* scene = dynamic_cast<IScene*>(GetSubject());
  ForEach([&](iPlugin& p) { p.OnChange(flags, scene); });
}

void CPluginManager::OnSceneClear(IScene* scene) {
  ForEach([&](iPlugin& p) { p.OnSceneClear(scene); });
}

void CPluginManager::OnCreateRBMenuNoSel(HMENU popup, ISceneViewer& viewer, IScene& scene) {
  ForEach([&](iPlugin& p) { p.OnCreateRBMenuNoSel(popup, viewer, scene); });
}

void CPluginManager::OnCreateRBMenuOnObjSel(HMENU popup, ISceneViewer& viewer, IScene& scene) {
  ForEach([&](iPlugin& p) { p.OnCreateRBMenuOnObjSel(popup, viewer, scene); });
}

void CPluginManager::OnCreateRBMenuOnDirectSel(HMENU popup, ISceneViewer& viewer, IScene& scene) {
  ForEach([&](iPlugin& p) { p.OnCreateRBMenuOnDirectSel(popup, viewer, scene); });
}

void CPluginManager::DrawInfo(ISceneViewer& viewer, IScene& scene) {
  ForEach([&](iPlugin& p) { p.DrawInfo(viewer, scene); });
}

void CPluginManager::Update(ISceneViewer& viewer, IScene& scene) {
  ForEach([&](iPlugin& p) { p.Update(viewer, scene); });
}

void CPluginManager::DoRenderChannel(IScene& scene, IShaderState& state, bool opaque) {
  ForEach([&](iPlugin& p) { p.DoRenderChannel(scene, state, opaque); });
}

void CPluginManager::DoRender(IScene& scene, IShaderState& state, bool opaque) {
  ForEach([&](iPlugin& p) { p.DoRender(scene, state, opaque); });
}

void CPluginManager::DoRenderFast(IScene& scene, IShaderState& state, bool opaque) {
  ForEach([&](iPlugin& p) { p.DoRenderFast(scene, state, opaque); });
}

void CPluginManager::DoRenderDepth(IScene& scene, IShaderState& state, bool opaque) {
  ForEach([&](iPlugin& p) { p.DoRenderDepth(scene, state, opaque); });
}

void CPluginManager::OnRegistSerializer(IScene* scene) {
  ForEach([&](iPlugin& p) { p.OnRegistSerializer(scene); });
}

void CPluginManager::OnRegistObjMan(IScene* scene) {
  ForEach([&](iPlugin& p) { p.OnRegistObjMan(scene); });
}

void CPluginManager::OnRegistPicker(ISceneViewer& viewer) {
  ForEach([&](iPlugin& p) { p.OnRegistPicker(viewer); });
}

bool CPluginManager::RouteCommand(WPARAM wParam, LPARAM lParam, ISceneViewer& viewer, IScene& scene) {
  const PluginList plugins = m_plugins;
  return std::any_of(plugins.begin(), plugins.end(),
                     [&](const ref_pointer<iPlugin>& p) { return p->RouteCommand(wParam, lParam, viewer, scene); });
}

bool CPluginManager::RouteWndCmd(UINT id, int code, void* extra, ISceneViewer& viewer, IScene& scene) {
  bool handled = false;
  ForEach([&](iPlugin& p) { handled = p.RouteWndCmd(id, code, extra, viewer, scene) || handled; });
  return handled;
}

bool CPluginManager::RouteMessage(MSG& msg, ISceneViewer& viewer, IScene& scene) {
  const PluginList plugins = m_plugins;
  return std::any_of(plugins.begin(), plugins.end(),
                     [&](const ref_pointer<iPlugin>& p) { return p->RouteMessage(msg, viewer, scene); });
}

iPlugin* CPluginManager::FindByExtension(const std::string& ext, bool ignoreCase) const {
  const std::string wanted = ignoreCase ? ToUpperAscii(ext) : ext;
  for (const auto& p : m_plugins) {
    std::string own = p->GetFileExt();
    if (own.empty()) continue;
    if ((ignoreCase ? ToUpperAscii(own) : own) == wanted) return p.get();
  }
  return nullptr;
}

HRESULT CPluginManager::TrySaveFile(IScene& scene, std::string path) {
  // Any letter case, as for loading: the save dialogs offer "*.dae;*.DAE",
  // and a name typed as "scene.DAE" must reach the plug-in.
  ref_pointer<iPlugin> plugin = FindByExtension(GetFileExtension(path), true);
  if (!plugin) return E_FAIL;
  return plugin->SaveFile(scene, path);
}

}  // namespace TirvaneEngineAPI
