#pragma once
// What the scene-file container reads and writes of one SceneData, for one
// load or save: the records, the plain fields, the libraries and the node
// tree (through the scene-graph blocks registered with the scene-data
// group), and the steps the scene runs around a transfer.
//
// The plain fields are copied from the scene when the access is made;
// CommitLoaded hands what a load read back to the scene.

#include "document/SceneBlockContext.h"
#include "document/SceneFileHost.h"

class SceneData;

class SceneFileAccess : public FileSerializer::ISceneFileHost {
 public:
  explicit SceneFileAccess(SceneData& scene);

  SceneData* GetSceneData() override { return &m_Scene; }
  RenderingParam& GetRenderingParam() override;
  BakingParam& GetBakingParam() override;
  InputStageParam& GetInputStageParam() override;
  CAnimationManager& GetAnimationManager() override;
  FileSerializer::WaterFileParams& GetWaterParams() override { return m_Water; }
  void AddDefaultWaterSurface() override {}
  FileSerializer::SceneFileFields& GetFileFields() override { return m_Fields; }
  FileSerializer::SerializerList& GetSerializers() override;
  void PrepareForSave() override;
  void EnsureRoot() override;
  bool HasRoot() override;
  void AfterSceneDataLoaded() override;
  void RelinkAfterLoad() override;
  void RegisterTracks() override;
  std::vector<uint8_t> RenderSnapshot(TirvaneEngineAPI::ISceneViewer* viewer) override;
  void ReplaceRoot() override;
  SGNode* GetRootNode() override;

  // The scene's start view, model path and lines take the values read.
  void CommitLoaded();

  FileSerializer::SceneBlockContext& BlockContext() { return m_Context; }

 private:
  SceneData& m_Scene;
  FileSerializer::SceneFileFields m_Fields;
  FileSerializer::WaterFileParams m_Water;
  FileSerializer::SceneBlockContext m_Context;
};
