#pragma once
// The scene document: the one implementation of the scene interface.
//
// A SceneData owns the node tree, the material, geometry and component
// libraries, the parameter records, every object manager, the render state
// graph and the cached ray intersectors; it edits the tree and tells its
// observers of every change (observers first, its own reaction last).
//
// Operations whose subsystem is not built into the engine yet fail visibly:
// E_FAIL, null, false or an empty result, with one printed line naming the
// operation.
//
// Sections of the implementation: SceneData.cpp (construction, start view,
// overlays, notification, accessors), SceneEditing.cpp (clearing, adding,
// deleting, optimising, libraries, bounds, intersectors),
// SceneCollectors.cpp (collecting operations), SceneRendering.cpp (render
// entry points, state-graph counts), SceneSnapshot.cpp (thumbnail, node
// export), SceneServices.cpp (effect lookups, sky, texture refresh),
// SceneDeferred.cpp (the operations of later subsystems).
//
// Threads: UI thread only.

#include <map>
#include <string>
#include <vector>

#include "api/IScene.h"
#include "api/IObjectManager.h"
#include "api/ISerializer.h"
#include "foundation/params/BakingParam.h"
#include "foundation/params/RenderingParam.h"
#include "objects/IObjectScene.h"
#include "render/IRenderScene.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "scenegraph/geometry/SGGeometry.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureImage.h"

class CGround;
class CSkyDom;
class CShadowMapMan;
class CShaderManager;
class CClipPlaneManager;
class ReflectProbeManager;
class CAttatchMentIncMan;
class CSceneTabManager;
class CAnimationManager;
class CMemManager;
class SGTextureManager;
class IShaderFx;
class SGRenderableInstance;
namespace ANITRACK {
class CAniTrackMan;
}
class SGIntersectorKDImp;
class SGIntersectorCImp;
namespace WATER_ENGINE {
class CWaterSurfaceMan;
}
namespace RavelStateGraph {
class SGStateGraph;
struct FastLighting;
}
namespace TirvaneEngineAPI {
class iTirvaneEngine;
class IXContext;
}

class SceneData : public TirvaneEngineAPI::IScene, public IRenderScene, public IObjectScene {
 public:
  using IScene::CollectRenIncs;
  using GeometryLib = std::map<std::string, ref_pointer<SGGeometry>>;
  using GuidMap = GuidNodeMap;
  using ObjectManagerMap = std::map<int, ref_pointer<IObjectManager>>;

  // The engine and the callback are not owned; either may be null.
  SceneData(TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* callback);
  ~SceneData() override;

  // Adds the texture manager, sky dome, probe manager and shader manager, in
  // that order, to the observer list unless listed already. The engine's
  // CreateScene runs it.
  void RegisterBuiltInObservers();

  // ---- IScene -------------------------------------------------------------
  void Notify(DWORD flags) override;
  void DeleteNode(SGNode* node) override;
  bool IsBusy() override { return m_bBusy; }
  void RebuildAttachmentIndex() override;
  bool HasRenderables() override;
  bool HasEmissiveMaterial() override;
  NodeList CreateImposters(NodeList nodes, ImposterGenParam options) override;
  void ClearBakeInfo() override;
  NodeList CreateImpostersWithUndo(NodeList nodes, ImposterGenParam options, ISceneViewer& viewer) override;
  void RenderGround(bool fixedDepthRange, const IShaderState& state) override;
  float GetMinHeight() override;
  void ResetRenderingParam() override;
  HRESULT PrepareNodeVec() override;
  int OptimizeDynamics(IOperaEngine* engine) override;
  int OptimizeNode(SGNode* node, IOperaEngine* engine) override;
  void BuildTrafficNodes() override;
  void LoadAnimationSet(std::string path) override;
  void SaveAnimationSet(CAnimationSet* set, std::string path) override;
  void LoadRoadNetwork(std::string path) override;
  void ExportRoadNetworkToDae(std::string path) override;
  void AddObjectManager(ref_pointer<IObjectManager> manager) override;
  ref_pointer<IObjectManager> GetObjectManager(Attatch_Type type) override;
  RenderingParam ImportPage(std::string path) override;
  void ExportPage(RenderingParam* param, std::string path) override;
  RoadNetwork* GetRoadNetwork() override;
  HRESULT ReplaceOriginalsByRefs() override;
  ShaderCache& GetShaderStateCache() override;
  ShaderCache& GetShaderCache() override;
  ref_pointer<MaterialTemplate> NewMaterialTemplateDiffBump(float strength) override;
  ref_pointer<MaterialTemplate> NewMaterialTemplateBumpAdjust(float strength) override;
  ref_pointer<MaterialTemplate> NewMaterialTemplateHLBump(float shininess, PixelFloat specular, float bump,
                                                          bool boxProbe, bool planeProbe, bool water,
                                                          float opacity, VERTEX3D fresnel) override;
  ref_pointer<MaterialTemplate> NewMaterialTemplateAdjust(float amount, int selection) override;
  ref_pointer<MaterialTemplate> NewMaterialTemplateToDefault(int selection) override;
  CShaderEffect* GetShaderForMaterial(SGAdvanceMaterial* material, unsigned long state,
                                      IShaderState* renderState) override;
  CShaderEffect* GetShaderVariant(int kind, unsigned long mask, int unused) override;
  CShaderEffect* GetShaderForState(int kind, int mask, const std::vector<std::string>& defines,
                                   IShaderState* renderState) override;
  UICallBack* GetUICallBack() override { return m_pCallback; }
  RenderingParam LoadRenderingParam(std::string path) override;
  void RenderLMCover(const IShaderState& state) override;
  void Render(IShaderState& state) override;
  void RenderChannel(const IShaderState& state) override;
  bool IsGround(SGNode* node) override;
  RenIncList& CollectNodeRenIncs(RenIncList& out, SGNode* node, bool own) override;
  AttIncList CollectAttachmentIncs(Attatch_Type type) override;
  std::vector<SGNode*> GetAllNodes() override;
  SGAdvanceMaterial* FindMaterial(std::string name) override;
  MaterialMap& GetMaterialLib() override;
  MaterialMap CollectMaterials(IOperaEngine* engine) override;
  TirvaneEngineAPI::ILightSourceMan* GetLightSourceMan() override;
  TirvaneEngineAPI::IRefProbeManager* GetRefProbeManager() override;
  TirvaneEngineAPI::IAnimationManager* GetAnimationManager() override;
  TirvaneEngineAPI::IClipPlaneManager* GetClipPlaneManager() override;
  TirvaneEngineAPI::IAniTrackMan* GetAniTrackMan() override;
  CObjectPainter* GetObjectPainter() override;
  SGNode* FindNodeByGUID(_GUID guid) override;
  int CountFaces(SGNode* node) override;
  int CountNodes(SGNode* node) override;
  int CountBatches() override;
  int CountDynamicInstances() override;
  int CountStaticInstances() override;
  int GetShaderCount() override;
  VERTEX3D GetSunDir() override;
  int CountTextures(SGNode* node) override;
  void RefreshTextures() override;
  void AddTexture(SGTextureImage* texture) override;
  SGTextureImage* FindTexture(std::string name) override;
  std::vector<ref_pointer<SGRenderable>> CollectNodeListRenderables(const std::vector<SGNode*>& nodes) override;
  void UpdateSkyCubeMap() override;
  ref_pointer<SGTextureImage> GetSkyTexture() override;
  void SetSkyTextures(ref_pointer<SGTextureImage> texture) override;
  ref_pointer<SGTextureImage> LoadSkyTexture(std::string name) override;
  void RegisterNodeAttachments(SGNode* node, Attatchment* only, bool throughRefs) override;
  AttIncList& CollectAttachments(AttIncList& out, SGNode* node, Attatchment* only, bool throughRefs) override;
  AttIncList& CollectAttachmentsEx(AttIncList& out, SGNode* node, SGNode* root, Attatchment* only,
                                   bool throughRefs) override;
  RenderableInfo GetRenderableInfo(ref_pointer<SGAdvanceMaterial> material) override;
  SGTextureImage* GetTexture(std::string name) override;
  bool GetRenderFlag() override;
  ref_pointer<SGNode> GetComponent(std::string path, std::vector<ref_pointer<Attatchment>>& attachments) override;
  HRESULT InsertComponent(std::string path, IOperaEngine* engine, bool select, VERTEX3D* position) override;
  HRESULT LoadFile(std::string path, bool* placeCamera) override;
  HRESULT SaveFile(std::string path, ISceneViewer* viewer) override;
  void SetFilePath(std::string path) override { m_FilePath = std::move(path); }
  HRESULT ExportNodeAsComponent(std::string path, SGNode* node, ISceneViewer* viewer) override;
  void ClearScene() override;
  HRESULT AddToStateGraph(SGNode* object) override;
  HRESULT AddRenIncs(const RenIncList& instances) override;
  HRESULT UpdateRenIncs(const RenIncList& instances) override;
  void RemoveRenIncs(const RenIncList& instances) override;
  HRESULT UpdateMaterial(SGAdvanceMaterial* material) override;
  float* GetCachedRange() override;
  RenIncList& CollectAllRenIncs(RenIncList& out, bool includeGround) override;
  RenIncList& CollectRenIncsByMaterial(RenIncList& out, ref_pointer<SGAdvanceMaterial> material) override;
  float GetRadius() override;
  void SetStartView(VERTEX3D eye, VERTEX3D target, VERTEX3D up, float fov) override;
  void GetStartView(bool recentre, VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) override;
  VERTEX3D GetCenter() override;
  SGBoundingBox GetBoundBox() override;
  ref_pointer<OperateableObject> PickOperateable(int x, int y, ISceneViewer* viewer, bool clip) override;
  bool IntersectRay(VERTEX3D from, VERTEX3D to, ISceneViewer* viewer, const std::set<SGNode*>& exclude,
                    float maxDistance, bool clip, SGHit* hit) override;
  bool PickAtScreen(int x, int y, SGHit* hit, ISceneViewer* viewer, bool clip, float maxDistance) override;
  bool PickAtScreenEx(int x, int y, SGHit* hit, ISceneViewer* viewer, bool clip, const std::set<SGNode*>& exclude,
                      float maxDistance) override;
  bool HasRoot() override { return m_Root.get() != nullptr; }
  SGNode* GetRoot() override { return m_Root.get(); }
  std::string GetFilePath() override { return m_FilePath; }
  std::string GetFileName() override;
  VERTEX3D GetViewDir() override;
  TirvaneEngineAPI::IWaterSurfaceMan* GetWaterSurfaceMan() override;
  RenderingParam& GetRenderingParam() override { return m_RenderingParam; }
  // The path reach follows the scene's size; it is worked out when first asked
  // for after a geometry change, so a run of edits does not measure the scene each time.
  BakingParam& GetBakingParam() override;
  void AddSerializer(ref_pointer<ISerializer> serializer) override;
  CSceneTabManager* GetSceneTabManager() override;
  IObjectManager* GetSoundManager() override;
  HRESULT SmoothNormals(const RenIncList& instances, float angle) override;
  HRESULT PrepareAfterLoad(bool imported, bool textureFlag) override;
  void ProcessImportedModel(SGNode*& root, bool imported, bool textureFlag) override;
  void AddLinePoints(const std::vector<VERTEX3D>& points) override;
  void ClearLinePoints() override { m_LinePoints.clear(); }
  void DrawLinePoints(bool flag) override;
  std::string GetSaveFailure() override { return m_SaveFailure; }
  const std::vector<VERTEX3D>& GetLinePoints() const override { return m_LinePoints; }

  // ---- IRenderScene (besides the scene operations above) ------------------
  TirvaneEngineAPI::IScene& GetSceneInterface() override { return *this; }

  // ---- IObjectScene -------------------------------------------------------
  SGIntersectorKDImp* GetSceneIntersecter() override;
  void CaptureCubeFaces(CCubeMap& cube, VERTEX3D centre, unsigned faceSize, ISceneViewer& viewer) override;
  HRESULT ExportCameraImage(const std::string& file, int width, int height, VERTEX3D eye, VERTEX3D target, VERTEX3D up,
                            ISceneViewer& viewer) override;
  void ReassignRefProbes() override;

  // ---- SceneData additions ------------------------------------------------
  virtual void AddChildNode(SGNode* parent, SGNode* node);
  // Several nodes under one parent, registered and classified as one
  // change (one notice).
  void AddChildNodes(SGNode* parent, const std::vector<SGNode*>& nodes);
  // Several nodes out of the tree as one change; nodes not in the scene are
  // passed over.
  void DeleteNodes(const std::vector<SGNode*>& nodes);
  virtual HRESULT RenderSnapshot(ISceneViewer* viewer, std::vector<unsigned char>* buffer, int* size);
  virtual GeometryLib& RebuildGeometryLib();
  virtual void AttachByParentGUIDs(std::vector<ref_pointer<Attatchment>>& attachments);
  virtual void RelinkAfterLoad();
  virtual SGGeometry* FindGeometry(std::string name);
  virtual void AddGeometry(SGGeometry* geometry);
  virtual ref_pointer<SGNode> LoadComponentFile(std::string path, std::vector<ref_pointer<Attatchment>>& attachments);
  // The scene's own reaction to a change; called by Notify only.
  virtual void OnSceneChange(int flags);

  // The effect lookups of the scene interface hand out the shader cache's
  // effects as opaque handles (null stays null); the cache owns them.
  static CShaderEffect* EffectHandle(IShaderFx* effect);
  static IShaderFx* EffectOf(CShaderEffect* handle);

  // ---- non-virtual operations --------------------------------------------
  void DrawInfo(ISceneViewer& viewer);
  // RenderGround's drawing of the fitted ground instance: with the ground
  // material's G-buffer effect (shadow-map effect in a shadow pass), or by
  // the fixed-function rule while the cache has none. Culling is left off;
  // null or an instance without triangles draws nothing.
  // fixedFunction: the fast frame's rule always, with the material's own
  // colour (the ground is lit, not baked, in full frames).
  void DrawGroundInstance(SGRenderableInstance* instance, IShaderState& state, bool fixedFunction = false);
  // The ground of the fast frame (fixed function, or under the fast frame's
  // lit program when one is bound; nothing while the scene hides it in its
  // simple environment or the ground is transparent).
  void RenderGroundFast(const IShaderState& state, const RavelStateGraph::FastLighting* lighting) override;
  // Bake and rendering settings derived from the scene's size.
  void ApplySizeDefaults();
  // The node vector anew from the tree, largest instances first.
  void InitNodeVec();
  // Lightmap or vertex colours, and the kd-tree exclusion, per instance.
  HRESULT UpdateLightmapFlags(const RenIncList& instances);
  // Points the references of the library and the tree at library nodes.
  void BuildRefNodes();
  void BuildGUIDMap();
  void RebuildMaterialLib(SGNode* node);
  void ResetMaterialLib();
  SGIntersectorCImp* GetIntersector();
  // The node under the window point at the level of the editing path's last
  // node (the root when the path is empty): the child of that group through
  // which the nearest visible, unlocked geometry is reached, a node whose
  // attachment box the ray crosses, or the ground at the top level.
  SGNode* PickNode(int x, int y, ISceneViewer* viewer, bool clip, std::vector<SGNode*> path);
  // The editable object under a window point: helper objects (the
  // operation engine's pickers) in edit mode, then the child of the editing
  // group that holds the nearest hit, or in direct-select mode the hit
  // instance; empty when nothing is hit.
  ref_pointer<OperateableObject> PickOperateableAt(int x, int y, ISceneViewer* viewer, bool clip,
                                                   std::vector<SGNode*> path);
  // Destroys the cached kd intersector and marks it stale; the next
  // GetSceneIntersecter builds it again.
  void DropKDIntersecter();
  // What the triangle budget of the built kd tree left out: the count of
  // objects and triangles and the largest objects by name, as the user
  // reads it; "" when the tree holds everything or is not built.
  std::string RayTreeLeftOutNotice() const;
  // The setting "RayTreeTriangles" within 1 .. the tree's limit (the limit
  // when it is missing or 0).
  static unsigned RayTreeBudget();
  std::vector<ref_pointer<OperateableObject>> CollectOperateables(IOperaEngine* opera);
  ref_pointer<OperateableObject> PickHelperObject(int x, int y, ISceneViewer* viewer,
                                                  const std::vector<SGNode*>& path);

  // Importer calls (neutral results while the importer is absent).
  SGNode* ImportWithPelkan(const char* path, bool doubleSided);
  std::vector<ref_pointer<SGNode>> PelkanComponentLibs();
  float PelkanUnitSizeInMeter();
  std::vector<MATH_LIB::Matrixd> PelkanAniMatrixes();
  bool PelkanIsOldVersion();
  MATH_LIB::Matrixd PelkanCurrentViewMatrix();
  void PelkanFreeMem();
  bool PelkanExpLinesToDae(const char* path, std::vector<VERTEX3D>& points);

  // ---- inspection (tests, blocks) -----------------------------------------
  CGround* GetGround() override { return m_Ground.get(); }
  SGTextureManager* GetTextureManager() { return m_TextureManager.get(); }
  CSkyDom* GetSkyDom() { return m_SkyDom.get(); }
  CShadowMapMan* GetShadowMapMan() override { return m_ShadowMapManager.get(); }
  ReflectProbeManager* GetProbeManager() override { return m_ProbeManager.get(); }
  CShaderManager* GetShaderManager() override { return m_ShaderManager.get(); }
  TirvaneEngineAPI::IXContext* GetXContext() override { return m_pContext; }
  TirvaneEngineAPI::iTirvaneEngine* GetEngine() override { return m_pEngine; }
  RavelStateGraph::SGStateGraph* GetStateGraph() override { return m_StateGraph.get(); }
  CAttatchMentIncMan* GetAttachmentIndex() { return m_AttachmentIndex.get(); }
  WATER_ENGINE::CWaterSurfaceMan* GetWaterManager() { return m_WaterManager.get(); }
  const std::vector<ref_pointer<ISerializer>>& GetSerializers() const { return m_Serializers; }
  // The first registered serializer with the GUID; null when none.
  ISerializer* FindSerializer(const _GUID& guid) const;
  const ObjectManagerMap& GetObjectManagers() const { return m_ObjectManagers; }
  std::vector<ref_pointer<SGNode>>& GetComponentLib() { return m_ComponentLib; }
  GeometryLib& GetGeometryLib() { return m_GeometryLib; }
  InputStageParam& GetInputParam() { return m_InputParam; }
  bool IsMaterialLibDirty() const { return m_bMaterialLibDirty; }
  bool IsKDIntersecterDirty() const { return m_bKDDirty; }
  bool HasKDIntersecter() const { return m_pKDIntersecter != nullptr; }
  bool HasPickIntersector() const { return m_pPickIntersector != nullptr; }
  RenIncList& NodeVector() { return m_NodeVector; }
  const std::string& GetSourceModelPath() const { return m_SourceModelPath; }
  void SetSourceModelPath(const std::string& path) { m_SourceModelPath = path; }
  bool IsStartViewValid() const { return m_bStartViewValid; }

 private:
  // Opening by extension (SceneFiles.cpp).
  HRESULT ReadByRoute(const std::string& path, bool& noView, bool& imported);
  HRESULT ImportModelArchive(const std::string& path, bool& noView);
  void ProcessImportedTree(ref_pointer<SGNode>& root, bool imported, bool textureFlag);
  ref_pointer<SGNode> ReadComponentTree(const std::string& path);
  std::vector<ref_pointer<Attatchment>> CollectManagedAttachments();

  // The triangle renderables below node, with paths that start below it.
  RenIncList CollectBelowForMerge(SGNode* node);
  void NotifyNodeChange(SGNode* node);
  DWORD NodeChangeFlags(SGNode* node);
  // Keep the GUID map in step with an added or a deleted subtree.
  void AddToGuidMap(SGNode* node);
  void RemoveFromGuidMap(SGNode* node);
  void DropPickIntersector();
  void AssignMaterialColours();
  bool LiesInScene(SGNode* node);
  static void InstallSceneGraphHooks();
  void RegisterPluginParts();
  CMemManager* MemManager();
  void AddBuiltInObjectManagers();

  // Members in construction order (the order of the scene's own table).
  RoadNetwork* m_pRoadNetwork = nullptr;                  // owned
  UICallBack* m_pCallback;                                // not owned
  std::vector<ref_pointer<SGNode>> m_ComponentLib;
  MaterialMap m_MaterialLib;
  GeometryLib m_GeometryLib;
  std::map<int, RenderableInfo> m_MaterialColourKeys;
  std::map<SGAdvanceMaterial*, RenderableInfo> m_MaterialColours;
  float m_CachedRange[2] = {-1.0f, -1.0f};
  bool m_bBusy = false;
  ObjectManagerMap m_ObjectManagers;
  ref_pointer<SGNode> m_Root;
  ref_pointer<CGround> m_Ground;
  ref_pointer<CObjectPainter> m_ObjectPainter;
  ref_pointer<WATER_ENGINE::CWaterSurfaceMan> m_WaterManager;
  ref_pointer<ANITRACK::CAniTrackMan> m_TrackManager;
  std::string m_FilePath;
  std::string m_SaveFailure;  // why the last save failed
  std::string m_SourceModelPath;
  bool m_bStartViewValid = false;
  VERTEX3D m_StartEye{0.0f, 1000.0f, 0.0f};
  VERTEX3D m_StartTarget{0.0f, 0.0f, 0.0f};
  VERTEX3D m_StartUp{0.0f, 0.0f, 1.0f};
  std::vector<VERTEX3D> m_LinePoints;
  bool m_bMaterialLibDirty = false;
  ref_pointer<CSkyDom> m_SkyDom;
  ref_pointer<ReflectProbeManager> m_ProbeManager;
  ref_pointer<CShadowMapMan> m_ShadowMapManager;
  ref_pointer<CShaderManager> m_ShaderManager;
  ref_pointer<CClipPlaneManager> m_ClipPlaneManager;
  ref_pointer<CAnimationManager> m_AnimationManager;
  ref_pointer<SGTextureManager> m_TextureManager;
  ref_pointer<CSceneTabManager> m_SceneTabManager;
  std::vector<ref_pointer<ISerializer>> m_Serializers;
  BakingParam m_BakingParam;
  RenderingParam m_RenderingParam;
  InputStageParam m_InputParam;
  SGIntersectorKDImp* m_pKDIntersecter = nullptr;         // owned
  SGIntersectorCImp* m_pPickIntersector = nullptr;        // owned
  bool m_bKDDirty = true;
  bool m_bPathReachDirty = false;
  GuidMap m_GuidMap;
  bool m_bGuidMapMayMiss = false;  // an entry was taken out since the last build
  TirvaneEngineAPI::IXContext* m_pContext = nullptr;      // not owned
  RenIncList m_NodeVector;
  ref_pointer<RavelStateGraph::SGStateGraph> m_StateGraph;
  TirvaneEngineAPI::iTirvaneEngine* m_pEngine;            // not owned
  ref_pointer<CAttatchMentIncMan> m_AttachmentIndex;
  // The last tree ProcessImportedModel gave back: its callers hold the tree
  // by a plain pointer, so the scene keeps it alive until the next call.
  ref_pointer<SGNode> m_KeptImportRoot;
};
