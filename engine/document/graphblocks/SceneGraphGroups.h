#pragma once
// Plugs the scene-graph groups into the scene-data group by id: the texture
// manager (-103, and 5 of older files), the geometry, material and component
// libraries (-101, -100, -99), the root node (19), the ground's material
// (42) and the sky texture (55). All of them share one SceneBlockContext per
// transfer, so that names given out while saving and libraries filled while
// loading are the same for every group. Once the root is read, reference
// nodes are linked to their originals and bake records to their node paths
// (LinkLoadedSceneGraph).

#include <functional>
#include <memory>

#include "document/graphblocks/SceneBlockContext.h"
#include "document/datablocks/SerializeBlockSceneData.h"

namespace FileSerializer {

// How the groups reach the scene that a scene-data group transfers.
struct SceneGraphAccess {
  // The libraries, texture manager and steps of the binding's scene; called
  // once per transfer.
  std::function<std::unique_ptr<SceneBlockContext>(const SceneDataBinding&)> makeContext;
  // The root node (the scene-data group makes sure there is one).
  std::function<SGNode*(const SceneDataBinding&)> root;
  // The ground's material; null binds nothing.
  std::function<SGAdvanceMaterial*(const SceneDataBinding&)> groundMaterial;
  // The sky dome's texture slot; null binds nothing.
  std::function<ref_pointer<SGTextureImage>*(const SceneDataBinding&)> skyTexture;
};

// Registers every group; a later call replaces the earlier access. The
// engine registers the scene object's access (SceneDataGraphAccess, beside
// SceneDataFileHost) when it is loaded.
void RegisterSceneGraphGroups(SceneGraphAccess access);
// Removes the registrations again.
void UnregisterSceneGraphGroups();

}  // namespace FileSerializer
