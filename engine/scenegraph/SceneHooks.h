#pragma once
// Calls from the scene graph into the parts of a scene that live above it:
// the attachment index and the render state graph's transform graphs, which
// the scene installs once, and the box mapping of texture coordinates, which
// the lightmap unwrapper installs. While none are installed the calls do
// nothing.

#include <functional>

#include "platform/WinTypes.h"

class SGNode;
class SGGeometryTri;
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
  // Writes box-mapped diffuse texture coordinates into the geometry.
  std::function<HRESULT(SGGeometryTri& geometry)> boxMapUV;
};

// Process-wide; install before scenes are used.
SceneGraphHooks& GetSceneGraphHooks();
