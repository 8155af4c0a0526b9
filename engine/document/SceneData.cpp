// SceneData: construction and destruction, built-in observers, the start
// view, the editing overlay, the scene objects' captures, notification and
// the plain accessors.

#include "document/SceneData.h"
#include "api/ISceneViewer.h"

#include <cmath>
#include <cstdio>

#include "api/IOperaEngine.h"
#include "api/IXContext.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "document/models/PelkanBinding.h"
#include "document/pages/SceneTabs.h"
#include "document/datablocks/SerializeBlockPlugins.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/MemManager.h"
#include "platform/GLPlatformContext.h"
#include "platform/Paths.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "objects/AttachmentIndex.h"
#include "objects/SceneObjectManagers.h"
#include "render/DefferedEng/DeferredRenderer.h"
#include "render/GLContext.h"
#include "render/HWCapability.h"
#include "render/IShaderState.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/animation/AniTrackMan.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/SceneHooks.h"
#include "render/DefferedEng/ShadowMapMan.h"
#include "render/SceneRenderParts.h"
#include "document/ObjectPainter.h"

// ---- construction -----------------------------------------------------------

SceneData::SceneData(TirvaneEngineAPI::iTirvaneEngine* engine, UICallBack* callback)
    : m_pCallback(callback), m_pEngine(engine) {
  if (m_pEngine) m_pContext = m_pEngine->GetXContext();
  PelkanBinding::EnsureLoaded();
  InstallSceneGraphHooks();
  TirvaneEngineAPI::IXContext* context = m_pContext;
  m_TextureManager = new SGTextureManager([context] { return context && context->IsCreated(); },
                                          [this]() -> SGNode* { return m_Ground.get(); });
  m_TrackManager = new ANITRACK::CAniTrackMan(this);
  m_AttachmentIndex = new CAttatchMentIncMan();
  m_AnimationManager = new CAnimationManager();
  m_SceneTabManager = new CSceneTabManager();
  m_Root = new SGNode();
  m_Ground = new CGround();
  m_StateGraph = new RavelStateGraph::SGStateGraph(this);
  m_SkyDom = new CSkyDom(this);
  m_ProbeManager = new ReflectProbeManager(*this);
  m_ShadowMapManager = new CShadowMapMan(this);
  m_ShaderManager = new CShaderManager(m_pContext);
  m_ShaderManager->SetScene(this);
  m_ClipPlaneManager = new CClipPlaneManager(*this);
  m_WaterManager = new WATER_ENGINE::CWaterSurfaceMan(WaterGenParam());
  m_ObjectPainter = new CObjectPainter(this);
  m_Serializers.clear();
  m_Serializers.push_back(new CAudioSerializer(this));
  m_Serializers.push_back(new CSceneTabSerializer(m_SceneTabManager.get()));
  RegisterPluginParts();
  AddBuiltInObjectManagers();
  ClearScene();
}

SceneData::~SceneData() {
  ClearScene();
  delete m_pPickIntersector;
  delete m_pKDIntersecter;
  delete m_pRoadNetwork;
}

// The scene graph reaches a scene's attachment index through these hooks.
void SceneData::InstallSceneGraphHooks() {
  SceneGraphHooks& hooks = GetSceneGraphHooks();
  if (hooks.removeIncs) return;
  hooks.removeIncs = [](SGNode* node, TirvaneEngineAPI::IScene* scene, Attatchment* only, bool throughRefs) {
    auto* data = dynamic_cast<SceneData*>(scene);
    return data ? data->m_AttachmentIndex->RemoveIncs(node, scene, only, throughRefs) : E_FAIL;
  };
}

// Every plug-in's serializers first, then every plug-in's object managers.
void SceneData::RegisterPluginParts() {
  TirvaneEngineAPI::CPluginManager* plugins = m_pEngine ? m_pEngine->GetPluginManager() : nullptr;
  if (!plugins) return;
  plugins->OnRegistSerializer(this);
  plugins->OnRegistObjMan(this);
}

CMemManager* SceneData::MemManager() {
  return m_pEngine ? m_pEngine->GetMemManager() : CMemManager::getSingletonPtr();
}

void SceneData::AddBuiltInObjectManagers() {
  AddObjectManager(new C360HotSpotManager(*this));
  AddObjectManager(new CLightSourceControl(*this));
  AddObjectManager(new CSoundManager(*this, m_pEngine));
}

void SceneData::RegisterBuiltInObservers() {
  CObserver* builtIn[] = {m_TextureManager.get(), m_SkyDom.get(), m_ProbeManager.get(), m_ShaderManager.get()};
  for (CObserver* o : builtIn) AddObserverOnce(o);
}

// ---- importer calls ---------------------------------------------------------

SGNode* SceneData::ImportWithPelkan(const char* path, bool doubleSided) {
  return PelkanBinding::Pelkan(path, m_pCallback, MemManager(), doubleSided);
}
std::vector<ref_pointer<SGNode>> SceneData::PelkanComponentLibs() { return PelkanBinding::GetCompeontLibs(); }
float SceneData::PelkanUnitSizeInMeter() { return PelkanBinding::UintSizeInMeter(); }
std::vector<MATH_LIB::Matrixd> SceneData::PelkanAniMatrixes() { return PelkanBinding::GetAniMatrixes(); }
bool SceneData::PelkanIsOldVersion() { return PelkanBinding::IsOldVersion(); }
MATH_LIB::Matrixd SceneData::PelkanCurrentViewMatrix() { return PelkanBinding::GetCurrentViewMatrix(); }
void SceneData::PelkanFreeMem() { PelkanBinding::FreeMem(); }
bool SceneData::PelkanExpLinesToDae(const char* path, std::vector<VERTEX3D>& points) {
  return PelkanBinding::ExpLinesToDae(path, points);
}

// ---- start view -------------------------------------------------------------

void SceneData::SetStartView(VERTEX3D eye, VERTEX3D target, VERTEX3D up, float fov) {
  m_StartEye = eye;
  m_StartTarget = target;
  m_StartUp = up;
  m_bStartViewValid = true;
  m_RenderingParam.FieldOfView = fov;
}

void SceneData::GetStartView(bool recentre, VERTEX3D* eye, VERTEX3D* target, VERTEX3D* up) {
  if (m_bStartViewValid) {
    if (recentre) {
      VERTEX3D dir = m_StartTarget - m_StartEye;
      const float length = dir.length();
      if (length > 0.0f) {
        const float distance = (GetBoundBox().Center() - m_StartEye).length();
        m_StartTarget = m_StartEye + dir * (distance / length);
      }
      return;
    }
    if (eye) *eye = m_StartEye;
    if (target) *target = m_StartTarget;
    if (up) *up = m_StartUp;
    return;
  }
  if (!m_Root) return;
  const SGBoundingBox box = GetBoundBox();
  const VERTEX3D centre = box.Center();
  const VERTEX3D derivedTarget(centre.x, centre.y, box.Min().z);
  const float d = (box.Max() - box.Min()).length();
  if (target) *target = derivedTarget;
  if (eye) *eye = derivedTarget + VERTEX3D(d, d, d);
  if (up) *up = VERTEX3D(0.0f, 0.0f, 1.0f);
}

// ---- notification -----------------------------------------------------------

BakingParam& SceneData::GetBakingParam() {
  if (m_bPathReachDirty) {
    m_bPathReachDirty = false;
    m_BakingParam.PathReach = GetRadius();
  }
  return m_BakingParam;
}

void SceneData::Notify(DWORD flags) {
  NotifyObservers(flags);
  OnSceneChange(static_cast<int>(flags));
}

void SceneData::OnSceneChange(int flags) {
  const DWORD bits = static_cast<DWORD>(flags);
  if (flags == -1) {
    if (CMemManager* memory = MemManager()) memory->DoMemManage(0.6f);
    DropKDIntersecter();
    m_StateGraph->BuildStateGraph(m_Root.get());
    m_AttachmentIndex->Clear();
    m_AttachmentIndex->AddIncs(m_Root.get(), this, nullptr, true);
  }
  if (bits & SceneChange::kGeometry) {
    m_NodeVector.clear();
    m_bPathReachDirty = true;
    DropKDIntersecter();
    DropPickIntersector();
  }
  if (bits & SceneChange::kMaterialLibrary) m_bMaterialLibDirty = true;
  // The textures' sampling follows the texture detail level (a full change
  // carries the bit too, so a loaded scene's level holds).
  if (bits & SceneChange::kTextureDetail) {
    const float anisotropy = HasCurrentGLContext() ? MaxAnisotropyAllowed() : 1.0f;
    m_TextureManager->SetSampling(TextureSamplingForDetail(m_RenderingParam.TextureDetail, anisotropy));
  }
}

// ---- textures -------------------------------------------------------------------

void SceneData::AddTexture(SGTextureImage* texture) { m_TextureManager->AddTexture(texture); }

SGTextureImage* SceneData::FindTexture(std::string name) { return m_TextureManager->FindTexture(name); }

SGTextureImage* SceneData::GetTexture(std::string name) { return m_TextureManager->FindTexture(name); }

// ---- accessors --------------------------------------------------------------

bool SceneData::IsGround(SGNode* node) { return node && node == m_Ground.get(); }


bool SceneData::GetRenderFlag() { return m_RenderingParam.EditMode != 0; }

VERTEX3D SceneData::GetSunDir() { return m_RenderingParam.GetSunDir(); }

TirvaneEngineAPI::IAniTrackMan* SceneData::GetAniTrackMan() { return m_TrackManager.get(); }

TirvaneEngineAPI::IAnimationManager* SceneData::GetAnimationManager() { return m_AnimationManager.get(); }

CObjectPainter* SceneData::GetObjectPainter() { return m_ObjectPainter.get(); }

CSceneTabManager* SceneData::GetSceneTabManager() { return m_SceneTabManager.get(); }

SceneData::ShaderCache& SceneData::GetShaderStateCache() { return m_ShaderManager->StateCache(); }

SceneData::ShaderCache& SceneData::GetShaderCache() { return m_ShaderManager->EffectCache(); }

int SceneData::GetShaderCount() { return m_ShaderManager->GetShaderCount(); }

void SceneData::AddSerializer(ref_pointer<ISerializer> serializer) {
  if (serializer) m_Serializers.push_back(serializer);
}

ISerializer* SceneData::FindSerializer(const _GUID& guid) const {
  return FileSerializer::FindSerializer(m_Serializers, guid);
}

void SceneData::AddLinePoints(const std::vector<VERTEX3D>& points) {
  // New points go before the ones already listed, in their own order.
  m_LinePoints.insert(m_LinePoints.begin(), points.begin(), points.end());
}

void SceneData::AddObjectManager(ref_pointer<IObjectManager> manager) {
  if (manager) m_ObjectManagers[manager->GetType()] = manager;
}

ref_pointer<TirvaneEngineAPI::IObjectManager> SceneData::GetObjectManager(Attatch_Type type) {
  auto it = m_ObjectManagers.find(type);
  return it == m_ObjectManagers.end() ? ref_pointer<IObjectManager>() : it->second;
}

TirvaneEngineAPI::IObjectManager* SceneData::GetSoundManager() { return GetObjectManager(ATT_SOUND).get(); }

TirvaneEngineAPI::ILightSourceMan* SceneData::GetLightSourceMan() {
  return dynamic_cast<TirvaneEngineAPI::ILightSourceMan*>(GetObjectManager(ATT_LIGHT).get());
}

RoadNetwork* SceneData::GetRoadNetwork() {
  if (!m_pRoadNetwork) m_pRoadNetwork = new RoadNetwork(m_RenderingParam.UnitSize);
  return m_pRoadNetwork;
}

void SceneData::LoadRoadNetwork(std::string path) { GetRoadNetwork()->LoadFromFile(path); }

void SceneData::ExportRoadNetworkToDae(std::string path) {
  if (!m_pRoadNetwork) return;
  std::vector<VERTEX3D> lines;
  for (const RoadLink& link : m_pRoadNetwork->m_Links)
    for (size_t i = 1; i < link.points.size(); ++i) {
      lines.push_back(link.points[i - 1]);
      lines.push_back(link.points[i]);
    }
  PelkanExpLinesToDae(path.c_str(), lines);
}

void SceneData::BuildTrafficNodes() {
  if (!m_pRoadNetwork) return;
  ref_pointer<SGNode> traffic = m_pRoadNetwork->BuildTrafficNode(*this);
  if (!traffic || !m_Root) return;
  m_Root->AddChild(traffic);
  RenIncList instances;
  AddRenIncs(CollectNodeRenIncs(instances, traffic.get(), true));
}

// ---- editing overlay --------------------------------------------------------

void SceneData::DrawInfo(ISceneViewer& viewer) {
  // The debug visitors and the track overlay draw with the renderer and
  // the viewer; what exists here draws.
  if (m_pRoadNetwork) m_pRoadNetwork->DrawRoad();
  if (m_ObjectPainter) m_ObjectPainter->OnDraw();
  // The probes and clip planes of the viewer's editing group.
  SGNode* editing = viewer.GetOperaEngine() ? viewer.GetOperaEngine()->GetEdittingNode() : nullptr;
  if (editing && m_ProbeManager) m_ProbeManager->DrawInfo(editing);
  if (editing && m_ClipPlaneManager) m_ClipPlaneManager->DrawClipPlanes(editing);
  // The managers draw the handles of what hangs in the viewer's editing
  // group.
  for (auto& [type, manager] : m_ObjectManagers) manager->DrawInfo(viewer.GetOperaEngine());
  m_AttachmentIndex->DrawInfo(&viewer);
  if (TirvaneEngineAPI::CPluginManager* plugins = m_pEngine ? m_pEngine->GetPluginManager() : nullptr)
    plugins->DrawInfo(viewer, *this);
}

// ---- the scene objects' captures ---------------------------------------------

TirvaneEngineAPI::IRefProbeManager* SceneData::GetRefProbeManager() { return m_ProbeManager.get(); }
TirvaneEngineAPI::IWaterSurfaceMan* SceneData::GetWaterSurfaceMan() { return m_WaterManager.get(); }
TirvaneEngineAPI::IClipPlaneManager* SceneData::GetClipPlaneManager() { return m_ClipPlaneManager.get(); }

void SceneData::ReassignRefProbes() {
  if (m_StateGraph) m_StateGraph->UpdateRefProbes(m_ProbeManager.get());
}

void SceneData::CaptureCubeFaces(CCubeMap& cube, VERTEX3D centre, unsigned faceSize, ISceneViewer& viewer) {
  CDeferredRenderer renderer(dynamic_cast<CGLContext*>(GetXContext()), 0);
  TirvaneEngineAPI::IShaderState state = viewer.GetShaderState();
  renderer.RenderCubeFaces(&cube, &centre, faceSize, *this, state, true, 0);
}

HRESULT SceneData::ExportCameraImage(const std::string& file, int width, int height, VERTEX3D eye, VERTEX3D target,
                                     VERTEX3D up, ISceneViewer& viewer) {
  TirvaneEngineAPI::IShaderState state = viewer.GetShaderState();
  state.SetViewport(0, 0, width, height);
  state.SetImageSize(static_cast<float>(width), static_cast<float>(height));
  state.SetCamera(eye, target, up);
  return viewer.ExportImage(file, width, height, 4, false, state);
}
