#pragma once
// CDaePlugin: the built-in plug-in that gives the engine its COLLADA file
// type (".dae"). Importing runs CDaeLoader and passes back the tree, the
// document's start view and its simple-environment switch. It does nothing
// on the other hooks. The plug-in manager installs it first, at engine start
// (a built-in factory registered by this folder).
//
// Threads: UI thread only.

#include <map>
#include <string>
#include <vector>

#include "api/Plugin.h"
#include "exchange/DaeLoader.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

class CDaePlugin : public TirvaneEngineAPI::CPluginHooksBase {
 public:
  explicit CDaePlugin(TirvaneEngineAPI::iTirvaneEngine* engine) : m_engine(engine) {}
  ~CDaePlugin() override = default;

  std::string GetFileExt() override { return ".dae"; }
  // The imported tree (not yet in the scene), null on failure. On success
  // the scene takes the document's start view (when it has one) and its
  // simple-environment switch; a failed import leaves the scene as it was.
  ref_pointer<SGNode> LoadFile(std::string path, UICallBack* progress, TirvaneEngineAPI::IScene* scene) override;
  // The COLLADA export of the scene with its lightmaps and textures (the
  // document and a folder of PNG files beside it); 0 or E_FAIL.
  HRESULT SaveFile(TirvaneEngineAPI::IScene& scene, std::string path) override;
  // The plug-in's own slot: an empty map; nothing calls it.
  virtual std::map<std::string, std::string> GetPluginInfo() { return {}; }

  // Why the last import or export failed ("" after a success).
  const std::string& GetLastError() const { return m_lastError; }

 private:
  TirvaneEngineAPI::iTirvaneEngine* m_engine;  // not owned
  std::string m_lastError;
};

// The import run of LoadFile: the root (null on failure) and the start
// view into startView (left as it was on failure).
ref_pointer<SGNode> LoadDaeFile(TirvaneEngineAPI::IScene* scene, std::string path,
                                TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* progress,
                                DaeStartView& startView, std::string* error = nullptr);

// The export run of SaveFile: the exporter's result, and why it failed.
HRESULT SaveDaeFile(std::string path, TirvaneEngineAPI::IScene* scene, TirvaneEngineAPI::iTirvaneEngine* engine,
                    UICallBack* progress, std::string* error = nullptr);

// The COLLADA export of a selection of the scene's nodes (each with its
// subtree, local matrix and lightmaps); E_FAIL for an empty selection.
HRESULT SaveDaeSelection(std::string path, TirvaneEngineAPI::IScene* scene, const std::vector<SGNode*>& nodes,
                         TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* progress, std::string* error = nullptr);

// Makes the one plug-in instance for the engine (replacing an earlier one).
void CreateDaePlugin(TirvaneEngineAPI::iTirvaneEngine* engine);
// The instance CreateDaePlugin made (null before).
CDaePlugin* GetDaePlugin();
