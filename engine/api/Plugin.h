#pragma once
// The plug-in interface. A plug-in hooks into scene changes, the right-button
// menus of the 3D view, per-frame drawing, command and message routing, scene
// file registration, and loading and saving of its own file type.
//
// Slot order matters to plug-ins built separately: do not reorder.

#include <string>

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

class SGNode;
class UICallBack;

namespace TirvaneEngineAPI {

class IScene;
class ISceneViewer;
class IShaderState;

class iPlugin : public Refobj {
 public:
  ~iPlugin() override;
  virtual void OnChange(DWORD flags, IScene* scene) = 0;
  virtual void OnSceneClear(IScene* scene) = 0;
  // Each may append items to the popup before it is shown; the chosen
  // command comes back through RouteCommand.
  virtual void OnCreateRBMenuNoSel(HMENU popup, ISceneViewer& viewer, IScene& scene) = 0;
  virtual void OnCreateRBMenuOnObjSel(HMENU popup, ISceneViewer& viewer, IScene& scene) = 0;
  virtual void OnCreateRBMenuOnDirectSel(HMENU popup, ISceneViewer& viewer, IScene& scene) = 0;
  // Per-frame overlay.
  virtual void DrawInfo(ISceneViewer& viewer, IScene& scene) = 0;
  virtual void Update(ISceneViewer& viewer, IScene& scene) = 0;
  // Render hooks, called once with opaque = true and once with false.
  virtual void DoRenderChannel(IScene& scene, IShaderState& state, bool opaque) = 0;
  virtual void DoRender(IScene& scene, IShaderState& state, bool opaque) = 0;
  virtual void DoRenderFast(IScene& scene, IShaderState& state, bool opaque) = 0;
  virtual void DoRenderDepth(IScene& scene, IShaderState& state, bool opaque) = 0;
  // Routing: true when the plug-in handled the command or message.
  virtual bool RouteCommand(WPARAM wParam, LPARAM lParam, ISceneViewer& viewer, IScene& scene) = 0;
  virtual bool RouteWndCmd(UINT id, int code, void* extra, ISceneViewer& viewer, IScene& scene) = 0;
  virtual bool RouteMessage(MSG& msg, ISceneViewer& viewer, IScene& scene) = 0;
  // Adds the plug-in's scene-file serializers to the scene.
  virtual void OnRegistSerializer(IScene* scene) = 0;
  // Registers the plug-in's object managers with the scene.
  virtual void OnRegistObjMan(IScene* scene) = 0;
  // Registers the plug-in's pickers with the viewer's operation engine.
  virtual void OnRegistPicker(ISceneViewer& viewer) = 0;
  // The file type the plug-in loads and saves, with its dot (".dae"); empty
  // when it claims none.
  virtual std::string GetFileExt();
  // The loaded tree, or null on failure.
  virtual ref_pointer<SGNode> LoadFile(std::string path, UICallBack* ui, IScene* scene);
  virtual HRESULT SaveFile(IScene& scene, std::string path);
};

// A plug-in that hooks into nothing: each hook does nothing and handles
// nothing. Plug-ins that need only a few hooks derive from it.
class CPluginHooksBase : public iPlugin {
 public:
  void OnChange(DWORD, IScene*) override {}
  void OnSceneClear(IScene*) override {}
  void OnCreateRBMenuNoSel(HMENU, ISceneViewer&, IScene&) override {}
  void OnCreateRBMenuOnObjSel(HMENU, ISceneViewer&, IScene&) override {}
  void OnCreateRBMenuOnDirectSel(HMENU, ISceneViewer&, IScene&) override {}
  void DrawInfo(ISceneViewer&, IScene&) override {}
  void Update(ISceneViewer&, IScene&) override {}
  void DoRenderChannel(IScene&, IShaderState&, bool) override {}
  void DoRender(IScene&, IShaderState&, bool) override {}
  void DoRenderFast(IScene&, IShaderState&, bool) override {}
  void DoRenderDepth(IScene&, IShaderState&, bool) override {}
  bool RouteCommand(WPARAM, LPARAM, ISceneViewer&, IScene&) override { return false; }
  bool RouteWndCmd(UINT, int, void*, ISceneViewer&, IScene&) override { return false; }
  bool RouteMessage(MSG&, ISceneViewer&, IScene&) override { return false; }
  void OnRegistSerializer(IScene*) override {}
  void OnRegistObjMan(IScene*) override {}
  void OnRegistPicker(ISceneViewer&) override {}
};

}  // namespace TirvaneEngineAPI
