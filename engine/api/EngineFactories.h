#pragma once
// Registration seams through which the subsystems that build the engine's
// objects make them for the engine root: scenes, viewers, bake engines, the
// rendering context and the texture-thumbnail list. Each subsystem registers
// its factory from a static registrar in its own source, so the factory is in
// place before a program calls InitGlobalEngineObject.
//
// Threads: registration and lookup may happen on any thread.

#include <functional>
#include <memory>

#include "platform/WinTypes.h"

class UICallBack;

namespace TirvaneEngineAPI {

class iTirvaneEngine;
class IScene;
class ISceneViewer;
class IBakeEngine;
class IXContext;
class ITextureThumbnails;

struct EngineFactories {
  // A new scene for the engine (reference count 0); the root then adds its
  // plug-in manager and thumbnail list as observers.
  std::function<IScene*(iTirvaneEngine& engine, UICallBack* ui)> createScene;
  // A new viewer bound to the window and callback, made current.
  std::function<ISceneViewer*(iTirvaneEngine& engine, HWND window, UICallBack* ui)> createSceneViewer;
  std::function<IBakeEngine*(iTirvaneEngine& engine, IScene* scene, UICallBack* ui)> createBakeEngine;
  // Parts the root makes once, when it is built.
  std::function<std::unique_ptr<IXContext>(iTirvaneEngine& engine)> createXContext;
  std::function<std::unique_ptr<ITextureThumbnails>(iTirvaneEngine& engine)> createThumbnails;
};

// Sets the factories that `edit` fills in; the others stay as they are.
void RegisterEngineFactories(const std::function<void(EngineFactories&)>& edit);
EngineFactories RegisteredEngineFactories();

}  // namespace TirvaneEngineAPI
