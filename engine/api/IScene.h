#pragma once
// The scene interface: hosts, plug-ins, the importer and the engine's own
// viewer, bake and editing code reach a scene only through it.
//
// The order of the virtual operations is part of the interface (callers
// reach them by position). Types that belong to later subsystems are only
// declared here. RenderLMCover and RenderChannel take the shader state by
// const reference: they only read it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/IObjectManager.h"
#include "api/IRenderableInstance.h"
#include "api/MaterialTemplate.h"
#include "api/OperateableObject.h"
#include "foundation/params/BakingParam.h"
#include "foundation/params/ImposterGenParam.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Observer.h"
#include "foundation/math/PixelTypes.h"
#include "foundation/core/Refobj.h"
#include "foundation/params/RenderingParam.h"
#include "platform/Guid.h"
#include "platform/WinTypes.h"
#include "foundation/math/SGBoundingBox.h"
#include "foundation/core/SGTypes.h"

class SGNode;
class SGRenderable;
class SGGeometry;
class SGAdvanceMaterial;
class SGTextureImage;
class SGHit;
class Attatchment;
class IAttatchInc;
class CAnimationSet;
class RoadNetwork;
class CObjectPainter;
class CSceneTabManager;
class UICallBack;
class IShaderFx;
class CShaderEffect;  // an opaque handle of a shader variant
class CGeometryLib;
class ISerializer;

namespace TirvaneEngineAPI {

class IShaderState;
class ISceneViewer;
class IOperaEngine;
class ILightSourceMan;
class IRefProbeManager;
class IAnimationManager;
class IClipPlaneManager;
class IAniTrackMan;
class IWaterSurfaceMan;
// The serializers are shared with the file format, outside this namespace.
using ::ISerializer;

using NodeList = std::vector<ref_pointer<SGNode>>;
using RenIncList = std::vector<ref_pointer<IRenderableInstance>>;
using AttIncList = std::vector<ref_pointer<IAttatchInc>>;
using MaterialMap = std::map<std::string, ref_pointer<SGAdvanceMaterial>>;
// Shader variants by their key (state mask and kind); the shaders belong to
// the scene's shader manager.
using ShaderCache = std::map<unsigned long, IShaderFx*>;

// Identification colour of a material (red, green, blue in 0..1, alpha of
// the material's first colour).
struct RenderableInfo {
  float rgba[4] = {};
};

class IScene : public CObserveObj {
 public:
  // The interface's own types, so that implementers outside the namespace
  // name them as the slots do.
  using RenIncList = TirvaneEngineAPI::RenIncList;
  using AttIncList = TirvaneEngineAPI::AttIncList;
  using NodeList = TirvaneEngineAPI::NodeList;
  using MaterialMap = TirvaneEngineAPI::MaterialMap;
  using ShaderCache = TirvaneEngineAPI::ShaderCache;
  using IShaderState = TirvaneEngineAPI::IShaderState;
  using ISceneViewer = TirvaneEngineAPI::ISceneViewer;
  using IOperaEngine = TirvaneEngineAPI::IOperaEngine;
  using IObjectManager = TirvaneEngineAPI::IObjectManager;
  using MaterialTemplate = TirvaneEngineAPI::MaterialTemplate;
  using OperateableObject = TirvaneEngineAPI::OperateableObject;
  using RenderableInfo = TirvaneEngineAPI::RenderableInfo;

  IScene() = default;
  ~IScene() override = default;                                                          // 0

  void Notify(DWORD flags) override = 0;                                                 // 1
  virtual void DeleteNode(SGNode* node) = 0;                                             // 2
  virtual bool IsBusy() = 0;                                                             // 3
  virtual void RebuildAttachmentIndex() = 0;                                             // 4
  virtual bool HasRenderables() = 0;                                                     // 5
  virtual bool HasEmissiveMaterial() = 0;                                                // 6
  virtual NodeList CreateImposters(NodeList nodes, ImposterGenParam options) = 0;         // 7
  virtual void ClearBakeInfo() = 0;                                                      // 8
  virtual NodeList CreateImpostersWithUndo(NodeList nodes, ImposterGenParam options,
                                           ISceneViewer& viewer) = 0;                    // 9
  virtual void RenderGround(bool fixedDepthRange, const IShaderState& state) = 0;        // 10
  virtual float GetMinHeight() = 0;                                                      // 11
  virtual void ResetRenderingParam() = 0;                                                // 12
  virtual HRESULT PrepareNodeVec() = 0;                                                  // 13
  virtual int OptimizeDynamics(IOperaEngine* engine) = 0;                                // 14
  virtual int OptimizeNode(SGNode* node, IOperaEngine* engine) = 0;                      // 15
  virtual void BuildTrafficNodes() = 0;                                                  // 16
  virtual void LoadAnimationSet(std::string path) = 0;                                   // 17
  virtual void SaveAnimationSet(CAnimationSet* set, std::string path) = 0;               // 18
  virtual void LoadRoadNetwork(std::string path) = 0;                                    // 19
  virtual void ExportRoadNetworkToDae(std::string path) = 0;                             // 20
  virtual void AddObjectManager(ref_pointer<IObjectManager> manager) = 0;                // 21
  virtual ref_pointer<IObjectManager> GetObjectManager(Attatch_Type type) = 0;           // 22
  virtual RenderingParam ImportPage(std::string path) = 0;                               // 23
  virtual void ExportPage(RenderingParam* param, std::string path) = 0;                  // 24
  virtual RoadNetwork* GetRoadNetwork() = 0;                                             // 25
  virtual HRESULT ReplaceOriginalsByRefs() = 0;                                          // 26
  virtual ShaderCache& GetShaderStateCache() = 0;                                        // 27
  virtual ShaderCache& GetShaderCache() = 0;                                             // 28
  virtual ref_pointer<MaterialTemplate> NewMaterialTemplateDiffBump(float strength) = 0;  // 29
  virtual ref_pointer<MaterialTemplate> NewMaterialTemplateBumpAdjust(float strength) = 0;  // 30
  virtual ref_pointer<MaterialTemplate> NewMaterialTemplateHLBump(float shininess, PixelFloat specular,
                                                                  float bump, bool boxProbe, bool planeProbe,
                                                                  bool water, float opacity,
                                                                  VERTEX3D fresnel) = 0;  // 31
  virtual ref_pointer<MaterialTemplate> NewMaterialTemplateAdjust(float amount, int selection) = 0;  // 32
  virtual ref_pointer<MaterialTemplate> NewMaterialTemplateToDefault(int selection) = 0;  // 33
  virtual CShaderEffect* GetShaderForMaterial(SGAdvanceMaterial* material, unsigned long state,
                                              IShaderState* renderState) = 0;            // 34
  virtual CShaderEffect* GetShaderVariant(int kind, unsigned long mask, int unused) = 0;  // 35
  virtual CShaderEffect* GetShaderForState(int kind, int mask, const std::vector<std::string>& defines,
                                           IShaderState* renderState) = 0;               // 36
  virtual UICallBack* GetUICallBack() = 0;                                               // 37
  virtual RenderingParam LoadRenderingParam(std::string path) = 0;                       // 38
  virtual void RenderLMCover(const IShaderState& state) = 0;                                   // 39
  virtual void Render(IShaderState& state) = 0;                                          // 40
  virtual void RenderChannel(const IShaderState& state) = 0;                                   // 41
  virtual bool IsGround(SGNode* node) = 0;                                               // 42
  virtual RenIncList& CollectNodeRenIncs(RenIncList& out, SGNode* node, bool own) = 0;   // 43
  virtual AttIncList CollectAttachmentIncs(Attatch_Type type) = 0;                       // 44
  virtual std::vector<SGNode*> GetAllNodes() = 0;                                        // 45
  virtual SGAdvanceMaterial* FindMaterial(std::string name) = 0;                         // 46
  virtual MaterialMap& GetMaterialLib() = 0;                                             // 47
  virtual MaterialMap CollectMaterials(IOperaEngine* engine) = 0;                        // 48
  virtual ILightSourceMan* GetLightSourceMan() = 0;                                      // 49
  virtual IRefProbeManager* GetRefProbeManager() = 0;                                    // 50
  virtual IAnimationManager* GetAnimationManager() = 0;                                  // 51
  virtual IClipPlaneManager* GetClipPlaneManager() = 0;                                  // 52
  virtual IAniTrackMan* GetAniTrackMan() = 0;                                            // 53
  virtual CObjectPainter* GetObjectPainter() = 0;                                        // 54
  virtual SGNode* FindNodeByGUID(_GUID guid) = 0;                                        // 55
  virtual int CountFaces(SGNode* node) = 0;                                              // 56
  virtual int CountNodes(SGNode* node) = 0;                                              // 57
  virtual int CountBatches() = 0;                                                        // 58
  virtual int CountDynamicInstances() = 0;                                               // 59
  virtual int CountStaticInstances() = 0;                                                // 60
  virtual int GetShaderCount() = 0;                                                      // 61
  virtual VERTEX3D GetSunDir() = 0;                                                      // 62
  virtual int CountTextures(SGNode* node) = 0;                                           // 63
  virtual void RefreshTextures() = 0;                                                    // 64
  virtual void AddTexture(SGTextureImage* texture) = 0;                                  // 65
  virtual SGTextureImage* FindTexture(std::string name) = 0;                             // 66
  virtual std::vector<ref_pointer<SGRenderable>> CollectNodeListRenderables(
      const std::vector<SGNode*>& nodes) = 0;                                            // 67
  virtual void UpdateSkyCubeMap() = 0;                                                   // 68
  virtual ref_pointer<SGTextureImage> GetSkyTexture() = 0;                               // 69
  virtual void SetSkyTextures(ref_pointer<SGTextureImage> texture) = 0;                  // 70
  virtual ref_pointer<SGTextureImage> LoadSkyTexture(std::string name) = 0;              // 71
  virtual void RegisterNodeAttachments(SGNode* node, Attatchment* only, bool throughRefs) = 0;  // 72
  virtual AttIncList& CollectAttachments(AttIncList& out, SGNode* node, Attatchment* only,
                                         bool throughRefs) = 0;                          // 73
  virtual AttIncList& CollectAttachmentsEx(AttIncList& out, SGNode* node, SGNode* root, Attatchment* only,
                                           bool throughRefs) = 0;                        // 74
  virtual RenderableInfo GetRenderableInfo(ref_pointer<SGAdvanceMaterial> material) = 0;  // 75
  virtual SGTextureImage* GetTexture(std::string name) = 0;                              // 76
  virtual bool GetRenderFlag() = 0;                                                      // 77
  virtual ref_pointer<SGNode> GetComponent(std::string path,
                                           std::vector<ref_pointer<Attatchment>>& attachments) = 0;  // 78
  virtual HRESULT InsertComponent(std::string path, IOperaEngine* engine, bool select,
                                  VERTEX3D* position) = 0;                               // 79
  virtual HRESULT LoadFile(std::string path, bool* placeCamera) = 0;                     // 80
  virtual HRESULT SaveFile(std::string path, ISceneViewer* viewer) = 0;                  // 81
  virtual void SetFilePath(std::string path) = 0;                                        // 82
  virtual HRESULT ExportNodeAsComponent(std::string path, SGNode* node, ISceneViewer* viewer) = 0;  // 83
  virtual void ClearScene() = 0;                                                         // 84
  virtual HRESULT AddToStateGraph(SGNode* object) = 0;                                   // 85
  virtual HRESULT AddRenIncs(const RenIncList& instances) = 0;                           // 86
  virtual HRESULT UpdateRenIncs(const RenIncList& instances) = 0;                        // 87
  virtual void RemoveRenIncs(const RenIncList& instances) = 0;                           // 88
  virtual HRESULT UpdateMaterial(SGAdvanceMaterial* material) = 0;                       // 89
  virtual float* GetCachedRange() = 0;                                                   // 90
  virtual RenIncList& CollectAllRenIncs(RenIncList& out, bool includeGround) = 0;        // 91
  virtual RenIncList& CollectRenIncsByMaterial(RenIncList& out, ref_pointer<SGAdvanceMaterial> material) = 0;  // 92
  virtual float GetRadius() = 0;                                                         // 93
  virtual void SetStartView(VERTEX3D eye, VERTEX3D target, VERTEX3D up, float fov) = 0;  // 94
  virtual void GetStartView(bool recentre, VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) = 0;  // 95
  virtual VERTEX3D GetCenter() = 0;                                                      // 96
  virtual SGBoundingBox GetBoundBox() = 0;                                               // 97
  virtual ref_pointer<OperateableObject> PickOperateable(int x, int y, ISceneViewer* viewer, bool clip) = 0;  // 98
  virtual bool IntersectRay(VERTEX3D from, VERTEX3D to, ISceneViewer* viewer, const std::set<SGNode*>& exclude,
                            float maxDistance, bool clip, SGHit* hit) = 0;               // 99
  virtual bool PickAtScreen(int x, int y, SGHit* hit, ISceneViewer* viewer, bool clip, float maxDistance) = 0;  // 100
  virtual bool PickAtScreenEx(int x, int y, SGHit* hit, ISceneViewer* viewer, bool clip,
                              const std::set<SGNode*>& exclude, float maxDistance) = 0;  // 101
  virtual bool HasRoot() = 0;                                                            // 102
  virtual SGNode* GetRoot() = 0;                                                         // 103
  virtual std::string GetFilePath() = 0;                                                 // 104
  virtual std::string GetFileName() = 0;                                                 // 105
  virtual VERTEX3D GetViewDir() = 0;                                                     // 106
  virtual IWaterSurfaceMan* GetWaterSurfaceMan() = 0;                                    // 107
  virtual RenderingParam& GetRenderingParam() = 0;                                       // 108
  virtual BakingParam& GetBakingParam() = 0;                                             // 109
  virtual void AddSerializer(ref_pointer<ISerializer> serializer) = 0;                   // 110
  virtual CSceneTabManager* GetSceneTabManager() = 0;                                    // 111
  virtual IObjectManager* GetSoundManager() = 0;                                         // 112
  virtual HRESULT SmoothNormals(const RenIncList& instances, float angle) = 0;           // 113
  virtual HRESULT PrepareAfterLoad(bool imported, bool textureFlag) = 0;                 // 114
  virtual void ProcessImportedModel(SGNode*& root, bool imported, bool textureFlag) = 0;  // 115
  virtual void AddLinePoints(const std::vector<VERTEX3D>& points) = 0;                   // 116
  virtual void ClearLinePoints() = 0;                                                    // 117
  virtual void DrawLinePoints(bool flag) = 0;                                            // 118
  // Why the last SaveFile or ExportPage failed ("no space left on the
  // disk"); empty after a success or when its writer knew no cause.
  virtual std::string GetSaveFailure() = 0;                                              // 119
  // The anti-leak triangle list (world corners, three per triangle) as it
  // stands; AddLinePoints and ClearLinePoints change it.
  virtual const std::vector<VERTEX3D>& GetLinePoints() const = 0;                        // 120

  // The renderable instances of the whole tree under GetRoot whose node
  // paths are not excluded from the kd tree; the argument is not used.
  RenIncList CollectRenIncs(unsigned long selection);
};

}  // namespace TirvaneEngineAPI
