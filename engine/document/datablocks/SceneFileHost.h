#pragma once
// What the scene-file container and the scene-data group read and write of a
// scene. The scene object provides it; the container never reaches further
// into the scene than this.

#include <cstdint>
#include <string>
#include <vector>

#include "document/datablocks/SerializeBlockPlugins.h"
#include "document/datablocks/SerializeBlockWaterMan.h"
#include "foundation/params/BakingParam.h"
#include "foundation/params/RenderingParam.h"
#include "foundation/math/VertexTypes.h"

class SceneData;
class SGNode;
class CAnimationManager;

namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
}

namespace FileSerializer {

// The plain fields of the scene-data group.
struct SceneFileFields {
  VERTEX3D startEye;                  // 1102
  VERTEX3D startTarget;               // 1103
  VERTEX3D startUp;                   // 1104
  std::string filePath;               // 1105
  std::string modelPath;              // 1106 the model the scene was imported from
  bool startViewValid = false;        // 1107
  std::vector<VERTEX3D> lines;        // 1108 two end points per segment
  float groundTextureScale = 0.001f;  // 43
};

class ISceneFileHost {
 public:
  virtual ~ISceneFileHost() = default;

  // The scene object, for the sub-groups that other parts of the file
  // register with the scene-data group; null where there is none (tests).
  virtual SceneData* GetSceneData() { return nullptr; }
  // The same scene as the engine's interface sees it, for the sub-groups
  // of the scene objects; null where there is none.
  virtual TirvaneEngineAPI::IScene* GetScene() { return nullptr; }

  virtual RenderingParam& GetRenderingParam() = 0;
  virtual BakingParam& GetBakingParam() = 0;
  virtual InputStageParam& GetInputStageParam() = 0;
  virtual CAnimationManager& GetAnimationManager() = 0;
  virtual WaterFileParams& GetWaterParams() = 0;
  // Adds a water surface with default parameters (older files list them).
  virtual void AddDefaultWaterSurface() = 0;
  virtual SceneFileFields& GetFileFields() = 0;
  // The ground keeps its stored texture scale instead of deriving one.
  virtual void SetGroundKeepScale() {}
  virtual SerializerList& GetSerializers() = 0;

  // Before a save: refresh the texture list, the attachment index and the
  // material library from the tree.
  virtual void PrepareForSave() {}
  // Gives the scene an empty root node when it has none.
  virtual void EnsureRoot() {}
  virtual bool HasRoot() { return false; }
  // After the scene-data group was read and the scene has a root: reference
  // links, the GUID index, the bake records' node paths.
  virtual void AfterSceneDataLoaded() {}
  // After the whole file was read: attachments onto their nodes.
  virtual void RelinkAfterLoad() {}
  // After the whole file was read: every track to the track manager.
  virtual void RegisterTracks() {}
  // JPEG bytes of the thumbnail of a component file; empty when none.
  virtual std::vector<uint8_t> RenderSnapshot(TirvaneEngineAPI::ISceneViewer* viewer) { return {}; }

  // ---- the private scene of a component load ----
  // Replaces the root by a new empty node.
  virtual void ReplaceRoot() {}
  // Makes the names of the scene's textures (name + md5 + counter), materials
  // and geometries (md5 + counter + name) unique for one insertion.
  virtual void RenameForInsertion(const std::string& md5, const std::string& counter) {}
  // The root node; null when there is none.
  virtual SGNode* GetRootNode() { return nullptr; }
};

}  // namespace FileSerializer
