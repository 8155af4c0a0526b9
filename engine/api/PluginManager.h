#pragma once
// The plug-in manager: the engine's ordered list of plug-ins. It forwards each
// hook to every plug-in in list order and picks the plug-in that loads or
// saves a file by its extension. It observes every scene, forwarding change
// notices to the plug-ins.
//
// Built-in plug-ins are made by factories that their own subsystems register
// (RegisterBuiltinFactory); files in the program's "Plugins" folder are only
// counted, never loaded.
//
// Threads: UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "Plugin.h"
#include "foundation/core/Observer.h"

namespace TirvaneEngineAPI {

class iTirvaneEngine;

class CPluginManager : public CObserver {
 public:
  using PluginList = std::vector<ref_pointer<iPlugin>>;

  // A built-in factory makes its plug-ins for the engine. InitPlugins runs
  // the factories by ascending order; each result goes to the back of the
  // list, or to its front when inFront is set.
  struct BuiltinFactory {
    int order = 0;
    bool inFront = false;
    std::function<PluginList(iTirvaneEngine*)> make;
  };
  // Adds a factory to the engine-wide set (from a static registrar of the
  // subsystem that builds the plug-in).
  static void RegisterBuiltinFactory(BuiltinFactory factory);
  static std::vector<BuiltinFactory> RegisteredBuiltinFactories();

  // Uses the registered built-in factories.
  explicit CPluginManager(iTirvaneEngine* engine = nullptr);
  CPluginManager(iTirvaneEngine* engine, std::vector<BuiltinFactory> factories);
  ~CPluginManager() override;

  // Counts the files of folder (the program's "Plugins" folder), then adds the
  // built-in plug-ins.
  void InitPlugins(std::string folder);
  int GetPluginFileCount() const { return m_pluginFileCount; }

  // The plug-ins in list order; the scene walks it directly.
  PluginList& GetPluginList() { return m_plugins; }
  const PluginList& GetPluginList() const { return m_plugins; }
  void AddPlugin(ref_pointer<iPlugin> plugin);

  // Scene observer: every plug-in's OnChange with the scene it observes (null
  // when its subject is not a scene).
  void OnChange(DWORD flags) override;

  void OnSceneClear(IScene* scene);
  void OnCreateRBMenuNoSel(HMENU popup, ISceneViewer& viewer, IScene& scene);
  void OnCreateRBMenuOnObjSel(HMENU popup, ISceneViewer& viewer, IScene& scene);
  void OnCreateRBMenuOnDirectSel(HMENU popup, ISceneViewer& viewer, IScene& scene);
  void DrawInfo(ISceneViewer& viewer, IScene& scene);
  void Update(ISceneViewer& viewer, IScene& scene);
  void DoRenderChannel(IScene& scene, IShaderState& state, bool opaque);
  void DoRender(IScene& scene, IShaderState& state, bool opaque);
  void DoRenderFast(IScene& scene, IShaderState& state, bool opaque);
  void DoRenderDepth(IScene& scene, IShaderState& state, bool opaque);
  void OnRegistSerializer(IScene* scene);
  void OnRegistObjMan(IScene* scene);
  void OnRegistPicker(ISceneViewer& viewer);

  // True at the first plug-in that handles the command.
  bool RouteCommand(WPARAM wParam, LPARAM lParam, ISceneViewer& viewer, IScene& scene);
  // Offered to every plug-in; true when any handled it.
  bool RouteWndCmd(UINT id, int code, void* extra, ISceneViewer& viewer, IScene& scene);
  // True at the first plug-in that consumes the message.
  bool RouteMessage(MSG& msg, ISceneViewer& viewer, IScene& scene);

  // The first plug-in whose extension equals the path's, compared
  // upper-cased, loads the file; null when none matches or it fails.
  ref_pointer<SGNode> TryLoadFile(std::string path, UICallBack* ui, IScene* scene);
  // The first plug-in whose extension equals the path's exactly saves the
  // scene; E_FAIL when none matches. A plug-in without an extension claims
  // no file, for loading or saving.
  HRESULT TrySaveFile(IScene& scene, std::string path);

 private:
  template <class Hook>
  void ForEach(Hook hook) {
    const PluginList plugins = m_plugins;  // a hook may change the list
    for (const auto& p : plugins) hook(*p);
  }
  iPlugin* FindByExtension(const std::string& ext, bool ignoreCase) const;

  iTirvaneEngine* m_pEngine;
  std::vector<BuiltinFactory> m_factories;
  PluginList m_plugins;
  int m_pluginFileCount = 0;
};

}  // namespace TirvaneEngineAPI
