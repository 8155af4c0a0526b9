#pragma once
// CCallodaPlugin: the built-in plug-in that brings animated characters into
// a scene. It registers the characters' serializer, object manager and
// picker; command 40001 loads a character from a skeletal-animation COLLADA
// file and hands it to the operation engine for placing; the right-button
// menu of a selected character lists its clips (commands 40003..40019);
// every frame it advances the characters and draws them in the main, fast
// and object-id passes (and the depth pass, which no pass calls yet).
// The plug-in manager installs it after the COLLADA plug-in.
//
// Threads: UI thread only.

#include <string>

#include "api/Plugin.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}
class CCallodaMesh;

class CCallodaPlugin : public TirvaneEngineAPI::CPluginHooksBase {
 public:
  static constexpr UINT kAddCharacter = 40001;
  static constexpr UINT kFirstClip = 40003;
  static constexpr UINT kClipCommands = 17;

  explicit CCallodaPlugin(TirvaneEngineAPI::iTirvaneEngine* engine) : m_engine(engine) {}

  void OnCreateRBMenuOnObjSel(HMENU menu, TirvaneEngineAPI::ISceneViewer& viewer,
                              TirvaneEngineAPI::IScene& scene) override;
  void Update(TirvaneEngineAPI::ISceneViewer& viewer, TirvaneEngineAPI::IScene& scene) override;
  void DoRenderChannel(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, bool opaque) override;
  void DoRender(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, bool opaque) override;
  void DoRenderFast(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, bool opaque) override;
  void DoRenderDepth(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::IShaderState& state, bool opaque) override;
  bool RouteCommand(WPARAM wParam, LPARAM lParam, TirvaneEngineAPI::ISceneViewer& viewer,
                    TirvaneEngineAPI::IScene& scene) override;
  void OnRegistSerializer(TirvaneEngineAPI::IScene* scene) override;
  void OnRegistObjMan(TirvaneEngineAPI::IScene* scene) override;
  void OnRegistPicker(TirvaneEngineAPI::ISceneViewer& viewer) override;

  // Command 40001 without the dialog: loads the file and hands the character
  // to the operation engine. False (with a message box naming the file and
  // the reason) when the document was refused; nothing is added then.
  bool AddCharacterFromFile(const std::string& path, TirvaneEngineAPI::ISceneViewer& viewer,
                            TirvaneEngineAPI::IScene& scene);
  // The path chosen in the last dialog.
  const std::string& GetFileName() const { return m_fileName; }

 private:
  TirvaneEngineAPI::iTirvaneEngine* m_engine;  // not owned
  std::string m_fileName;
};

// True when the scene holds characters: the programs' loops keep drawing
// while it does, so that the characters walk.
bool SceneHasCharacters(TirvaneEngineAPI::IScene& scene);

// Makes the one plug-in instance for the engine (replacing an earlier one).
void CreateCallodaPlugin(TirvaneEngineAPI::iTirvaneEngine* engine);
CCallodaPlugin* GetCallodaPlugin();
