#pragma once
// Calls from the scene graph into the parts of a scene that live above it:
// the attachment index and the render state graph's transform graphs. The
// scene installs them once; while none are installed the calls do nothing.

#include <functional>

#include "platform/WinTypes.h"

class SGNode;
class Attatchment;
namespace TirvaneEngineAPI {
class IScene;
}

struct SceneGraphHooks {
  // Unregisters the attachment instances below node (only: one attachment,
  // or null for all; throughRefs: follow reference nodes).
  std::function<HRESULT(SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only, bool throughRefs)>
      removeIncs;
  // Finds or makes the node's transform graph and updates its instances'
  // world matrices (after the node's matrix changed).
  std::function<void(SGNode* node, TirvaneEngineAPI::IScene* scene)> updateTransGraph;
  // Drops the node's transform graph (the node was hidden).
  std::function<void(SGNode* node, TirvaneEngineAPI::IScene* scene)> removeTransGraph;
};

// Process-wide; install before scenes are used.
SceneGraphHooks& GetSceneGraphHooks();
