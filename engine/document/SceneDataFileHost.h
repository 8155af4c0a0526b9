#pragma once
// The scene object as the scene-file container sees it: every field the
// container and the scene-data group read or write, and the steps the scene
// runs before a save and after a load.
//
// Fields that the scene keeps in other forms (the start view, the paths, the
// line list, the ground's texture scale, the water parameters) are copied
// into the file fields when the host is made and copied back by
// RelinkAfterLoad, so a load changes the scene only once the whole file has
// been read. Make one host per load or save.

#include <string>

#include "document/datablocks/SceneFileHost.h"
#include "document/graphblocks/SceneGraphGroups.h"

class SceneData;

namespace FileSerializer {

class SceneDataFileHost : public ISceneFileHost {
 public:
  // The scene must outlive the host.
  explicit SceneDataFileHost(SceneData& scene);
  ~SceneDataFileHost() override;

  SceneData* GetSceneData() override { return &m_scene; }
  TirvaneEngineAPI::IScene* GetScene() override;
  RenderingParam& GetRenderingParam() override;
  BakingParam& GetBakingParam() override;
  InputStageParam& GetInputStageParam() override;
  CAnimationManager& GetAnimationManager() override;
  WaterFileParams& GetWaterParams() override { return m_water; }
  void AddDefaultWaterSurface() override;
  SceneFileFields& GetFileFields() override { return m_fields; }
  void SetGroundKeepScale() override;
  SerializerList& GetSerializers() override { return m_serializers; }

  void PrepareForSave() override;
  bool HasRoot() override;
  void AfterSceneDataLoaded() override;
  void RelinkAfterLoad() override;
  void RegisterTracks() override;
  std::vector<uint8_t> RenderSnapshot(TirvaneEngineAPI::ISceneViewer* viewer) override;

  // Empties the root: the component is read into a private scene, whose root
  // node nobody else holds.
  void ReplaceRoot() override;
  void RenameForInsertion(const std::string& md5, const std::string& counter) override;
  SGNode* GetRootNode() override;

 private:
  void ReadSceneFields();
  void WriteSceneFields();

  SceneData& m_scene;
  SceneFileFields m_fields;
  WaterFileParams m_water;
  // The scene's serializers (the same objects, in the scene's order).
  SerializerList m_serializers;
  // Only a scene without an animation manager of its own uses this one.
  ref_pointer<CAnimationManager> m_spareAnimations;
};

// The scene-graph groups' access through the host's scene object
// (SceneData): its material, geometry and component libraries, texture
// manager, rebuild and replacement steps, root, ground and sky dome. A host
// without a scene object gets no scene-graph groups.
SceneGraphAccess SceneDataGraphAccess();

}  // namespace FileSerializer
