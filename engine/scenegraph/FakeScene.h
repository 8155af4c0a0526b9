#pragma once
// A scene that answers every call with an empty result, for tests of code
// that takes an IScene. Public fields record the calls tests look at.

#include <vector>

#include "api/IScene.h"

class FakeScene : public TirvaneEngineAPI::IScene {
 public:
  using IScene::CollectRenIncs;
  using ILightSourceMan = TirvaneEngineAPI::ILightSourceMan;
  using IRefProbeManager = TirvaneEngineAPI::IRefProbeManager;
  using IAnimationManager = TirvaneEngineAPI::IAnimationManager;
  using IClipPlaneManager = TirvaneEngineAPI::IClipPlaneManager;
  using IAniTrackMan = TirvaneEngineAPI::IAniTrackMan;
  using IWaterSurfaceMan = TirvaneEngineAPI::IWaterSurfaceMan;
  using ISerializer = TirvaneEngineAPI::ISerializer;

  struct Registration {
    SGNode* node;
    Attatchment* only;
    bool throughRefs;
  };

  float radius = 1.0f;
  SGNode* root = nullptr;
  IAniTrackMan* trackMan = nullptr;
  std::vector<Registration> registered;
  int updateRenIncsCalls = 0;
  RenIncList lastUpdated;

  void Notify(DWORD flags) override { NotifyObservers(flags); }
  void DeleteNode(SGNode* node) override {}
  bool IsBusy() override { return false; }
  void RebuildAttachmentIndex() override {}
  bool HasRenderables() override { return false; }
  bool HasEmissiveMaterial() override { return false; }
  NodeList CreateImposters(NodeList nodes, ImposterGenParam options) override { return {}; }
  void ClearBakeInfo() override {}
  NodeList CreateImpostersWithUndo(NodeList nodes, ImposterGenParam options, ISceneViewer& viewer) override { return {}; }
  void RenderGround(bool fixedDepthRange, const IShaderState& state) override {}
  float GetMinHeight() override { return 0; }
  void ResetRenderingParam() override {}
  HRESULT PrepareNodeVec() override { return 0; }
  int OptimizeDynamics(IOperaEngine* engine) override { return 0; }
  int OptimizeNode(SGNode* node, IOperaEngine* engine) override { return 0; }
  void BuildTrafficNodes() override {}
  void LoadAnimationSet(std::string path) override {}
  void SaveAnimationSet(CAnimationSet* set, std::string path) override {}
  void LoadRoadNetwork(std::string path) override {}
  void ExportRoadNetworkToDae(std::string path) override {}
  void AddObjectManager(ref_pointer<IObjectManager> manager) override {}
  ref_pointer<IObjectManager> GetObjectManager(Attatch_Type type) override { return {}; }
  RenderingParam ImportPage(std::string path) override { return {}; }
  void ExportPage(RenderingParam* param, std::string path) override {}
  RoadNetwork* GetRoadNetwork() override { return nullptr; }
  HRESULT ReplaceOriginalsByRefs() override { return 0; }
  ShaderCache& GetShaderStateCache() override { return m_shaderCache; }
  ShaderCache& GetShaderCache() override { return m_shaderCache; }
  ref_pointer<MaterialTemplate> NewMaterialTemplateDiffBump(float strength) override { return {}; }
  ref_pointer<MaterialTemplate> NewMaterialTemplateBumpAdjust(float strength) override { return {}; }
  ref_pointer<MaterialTemplate> NewMaterialTemplateHLBump(float shininess, PixelFloat specular, float bump, bool boxProbe, bool planeProbe, bool water, float opacity, VERTEX3D fresnel) override { return {}; }
  ref_pointer<MaterialTemplate> NewMaterialTemplateAdjust(float amount, int selection) override { return {}; }
  ref_pointer<MaterialTemplate> NewMaterialTemplateToDefault(int selection) override { return {}; }
  CShaderEffect* GetShaderForMaterial(SGAdvanceMaterial* material, unsigned long state, IShaderState* renderState) override { return nullptr; }
  CShaderEffect* GetShaderVariant(int kind, unsigned long mask, int unused) override { return nullptr; }
  CShaderEffect* GetShaderForState(int kind, int mask, const std::vector<std::string>& defines, IShaderState* renderState) override { return nullptr; }
  UICallBack* GetUICallBack() override { return nullptr; }
  RenderingParam LoadRenderingParam(std::string path) override { return {}; }
  void RenderLMCover(const IShaderState& state) override {}
  void Render(IShaderState& state) override {}
  void RenderChannel(const IShaderState& state) override {}
  bool IsGround(SGNode* node) override { return false; }
  RenIncList& CollectNodeRenIncs(RenIncList& out, SGNode* node, bool own) override { return out; }
  AttIncList CollectAttachmentIncs(Attatch_Type type) override { return {}; }
  std::vector<SGNode*> GetAllNodes() override { return {}; }
  SGAdvanceMaterial* FindMaterial(std::string name) override { return nullptr; }
  MaterialMap& GetMaterialLib() override { return m_materialLib; }
  MaterialMap CollectMaterials(IOperaEngine* engine) override { return {}; }
  ILightSourceMan* GetLightSourceMan() override { return nullptr; }
  IRefProbeManager* GetRefProbeManager() override { return nullptr; }
  IAnimationManager* GetAnimationManager() override { return nullptr; }
  IClipPlaneManager* GetClipPlaneManager() override { return nullptr; }
  IAniTrackMan* GetAniTrackMan() override { return trackMan; }
  CObjectPainter* GetObjectPainter() override { return nullptr; }
  SGNode* FindNodeByGUID(_GUID guid) override { return nullptr; }
  int CountFaces(SGNode* node) override { return 0; }
  int CountNodes(SGNode* node) override { return 0; }
  int CountBatches() override { return 0; }
  int CountDynamicInstances() override { return 0; }
  int CountStaticInstances() override { return 0; }
  int GetShaderCount() override { return 0; }
  VERTEX3D GetSunDir() override { return {}; }
  int CountTextures(SGNode* node) override { return 0; }
  void RefreshTextures() override {}
  void AddTexture(SGTextureImage* texture) override {}
  SGTextureImage* FindTexture(std::string name) override { return nullptr; }
  std::vector<ref_pointer<SGRenderable>> CollectNodeListRenderables(const std::vector<SGNode*>& nodes) override { return {}; }
  void UpdateSkyCubeMap() override {}
  ref_pointer<SGTextureImage> GetSkyTexture() override { return {}; }
  void SetSkyTextures(ref_pointer<SGTextureImage> texture) override {}
  ref_pointer<SGTextureImage> LoadSkyTexture(std::string name) override { return {}; }
  void RegisterNodeAttachments(SGNode* node, Attatchment* only, bool throughRefs) override { registered.push_back({node, only, throughRefs}); }
  AttIncList& CollectAttachments(AttIncList& out, SGNode* node, Attatchment* only, bool throughRefs) override { return out; }
  AttIncList& CollectAttachmentsEx(AttIncList& out, SGNode* node, SGNode* root, Attatchment* only, bool throughRefs) override { return out; }
  RenderableInfo GetRenderableInfo(ref_pointer<SGAdvanceMaterial> material) override { return {}; }
  SGTextureImage* GetTexture(std::string name) override { return nullptr; }
  bool GetRenderFlag() override { return false; }
  ref_pointer<SGNode> GetComponent(std::string path, std::vector<ref_pointer<Attatchment>>& attachments) override { return {}; }
  HRESULT InsertComponent(std::string path, IOperaEngine* engine, bool select, VERTEX3D* position) override { return 0; }
  HRESULT LoadFile(std::string path, bool* placeCamera) override { return 0; }
  HRESULT SaveFile(std::string path, ISceneViewer* viewer) override { return 0; }
  void SetFilePath(std::string path) override {}
  HRESULT ExportNodeAsComponent(std::string path, SGNode* node, ISceneViewer* viewer) override { return 0; }
  void ClearScene() override {}
  HRESULT AddToStateGraph(SGNode* object) override { return 0; }
  HRESULT AddRenIncs(const RenIncList& instances) override { return 0; }
  HRESULT UpdateRenIncs(const RenIncList& instances) override { ++updateRenIncsCalls; lastUpdated = instances; return 0; }
  void RemoveRenIncs(const RenIncList& instances) override {}
  HRESULT UpdateMaterial(SGAdvanceMaterial* material) override { return 0; }
  float* GetCachedRange() override { return nullptr; }
  RenIncList& CollectAllRenIncs(RenIncList& out, bool includeGround) override { return out; }
  RenIncList& CollectRenIncsByMaterial(RenIncList& out, ref_pointer<SGAdvanceMaterial> material) override { return out; }
  float GetRadius() override { return radius; }
  void SetStartView(VERTEX3D eye, VERTEX3D target, VERTEX3D up, float fov) override {}
  void GetStartView(bool recentre, VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) override {}
  VERTEX3D GetCenter() override { return {}; }
  SGBoundingBox GetBoundBox() override { return {}; }
  ref_pointer<OperateableObject> PickOperateable(int x, int y, ISceneViewer* viewer, bool clip) override { return {}; }
  bool IntersectRay(VERTEX3D from, VERTEX3D to, ISceneViewer* viewer, const std::set<SGNode*>& exclude, float maxDistance, bool clip, SGHit* hit) override { return false; }
  bool PickAtScreen(int x, int y, SGHit* hit, ISceneViewer* viewer, bool clip, float maxDistance) override { return false; }
  bool PickAtScreenEx(int x, int y, SGHit* hit, ISceneViewer* viewer, bool clip, const std::set<SGNode*>& exclude, float maxDistance) override { return false; }
  bool HasRoot() override { return root != nullptr; }
  SGNode* GetRoot() override { return root; }
  std::string GetFilePath() override { return {}; }
  std::string GetFileName() override { return {}; }
  VERTEX3D GetViewDir() override { return {}; }
  IWaterSurfaceMan* GetWaterSurfaceMan() override { return nullptr; }
  RenderingParam& GetRenderingParam() override { return m_renderingParam; }
  BakingParam& GetBakingParam() override { return m_bakingParam; }
  void AddSerializer(ref_pointer<ISerializer> serializer) override {}
  CSceneTabManager* GetSceneTabManager() override { return nullptr; }
  IObjectManager* GetSoundManager() override { return nullptr; }
  HRESULT SmoothNormals(const RenIncList& instances, float angle) override { return 0; }
  HRESULT PrepareAfterLoad(bool imported, bool textureFlag) override { return 0; }
  void ProcessImportedModel(SGNode*& root, bool imported, bool textureFlag) override {}
  void AddLinePoints(const std::vector<VERTEX3D>& points) override {}
  void ClearLinePoints() override {}
  void DrawLinePoints(bool flag) override {}
  std::string GetSaveFailure() override { return {}; }
  const std::vector<VERTEX3D>& GetLinePoints() const override { return m_NoLinePoints; }

 private:
  ShaderCache m_shaderCache;
  MaterialMap m_materialLib;
  RenderingParam m_renderingParam;
  BakingParam m_bakingParam;
  std::vector<VERTEX3D> m_NoLinePoints;
};
