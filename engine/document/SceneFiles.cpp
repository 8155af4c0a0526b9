// SceneData: opening and saving by extension, the chain every read runs
// through, imported models and the node vector, components, and the
// settings derived from the scene's size.

#include <cstdio>
#include <mutex>

#include "api/IObjectManager.h"
#include "api/IXContext.h"
#include "api/PluginManager.h"
#include "api/iTirvaneEngine.h"
#include "document/models/ComponentLibrary.h"
#include "document/models/ImportedModel.h"
#include "document/files/LoadCompeontFile.h"
#include "document/SceneData.h"
#include "platform/SafeFiles.h"
#include "document/SceneDataFileHost.h"
#include "document/graphblocks/SceneGraphGroups.h"
#include "document/files/SceneFileKinds.h"
#include "scenegraph/nodes/SGCollectors.h"
#include "document/pages/SceneSizeDefaults.h"
#include "document/pages/SceneTabs.h"
#include "document/files/SerializeKQVFile.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/system/LoadShowAutoScoper.h"
#include "foundation/text/ResourceStrings.h"
#include "foundation/system/Timer.h"
#include "lightmap/rays/SceneIntersectors.h"
#include "objects/SceneObjectManagers.h"
#include "platform/ViewerPackage.h"
#include "render/stategraph/SGStateGraph.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace {

constexpr unsigned kCaptionSaving = 138;
constexpr unsigned kCaptionLoading = 153;
constexpr unsigned kCaptionLoadingImages = 171;
constexpr unsigned kCaptionUpdating = 172;

// True for the lifetime of the guard.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~BusyScope() { m_flag = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_flag;
};

// The scene-graph groups join the scene file once per process.
void EnsureSceneGraphGroups() {
  static std::once_flag registered;
  std::call_once(registered, [] { FileSerializer::RegisterSceneGraphGroups(FileSerializer::SceneDataGraphAccess()); });
}

VERTEX3D Row(const MATH_LIB::Matrixd& m, int row) { return VERTEX3D(m(row, 0), m(row, 1), m(row, 2)); }

}  // namespace

// ---- opening and saving ---------------------------------------------------------

std::string SceneData::GetFileName() { return FileNameWithSeparator(m_FilePath); }

HRESULT SceneData::LoadFile(std::string path, bool* noStartView) {
  bool ignored = false;
  bool& noView = noStartView ? *noStartView : ignored;
  // A FIFO or a device would block the reader or never end; the scene stays
  // as it is.
  if (IsExistingNonRegularFile(path)) {
    std::printf("%s: not a regular file, not opened\n", path.c_str());
    return E_FAIL;
  }
  HRESULT hr = E_FAIL;
  bool imported = false;
  // Pages are kept across loads (a load appends the file's pages).
  const size_t pagesBefore = m_SceneTabManager->Scenes().size();
  {
    BusyScope busy(m_bBusy);
    ClearScene();
    m_Root->ClearChildren();
    RegisterBuiltInObservers();
    noView = false;
    CLoadShowAutoScoper caption(EngineString(kCaptionLoading), m_pCallback);
    hr = ReadByRoute(path, noView, imported);
  }
  if (hr < 0 || !m_Root) {
    // Whatever a failed reader built is dropped: the caller gets the empty
    // scene and the pages it had, never part of a file.
    ClearScene();
    std::vector<ref_pointer<CSceneParam>>& pages = m_SceneTabManager->Scenes();
    if (pages.size() > pagesBefore) pages.resize(pagesBefore);
    return E_FAIL;
  }
  m_FilePath = path;
  PrepareAfterLoad(imported, true);
  return 0;
}

HRESULT SceneData::ReadByRoute(const std::string& path, bool& noView, bool& imported) {
  // A viewer package is known by its trailer, whatever its name; its scene
  // is the archive at its end.
  const LoadRoute route = ViewerPackage::IsViewerPackage(path) ? LoadRoute::kPackage : RouteForLoad(path);
  switch (route) {
    case LoadRoute::kImporter:
      imported = true;
      return ImportModelArchive(path, noView);
    case LoadRoute::kScene:
    case LoadRoute::kComponent:
    case LoadRoute::kPackage: {
      EnsureSceneGraphGroups();
      FileSerializer::SceneDataFileHost host(*this);
      FileSerializer::CSerializeKQVFile file(path, &host, m_pCallback, LoadLevel(route));
      if (file.LoadArchive() < 0) return E_FAIL;
      m_bStartViewValid = route != LoadRoute::kComponent;
      noView = !m_bStartViewValid;
      imported = false;
      return 0;
    }
    case LoadRoute::kPlugin:
      break;
  }
  m_bStartViewValid = false;
  TirvaneEngineAPI::CPluginManager* plugins = m_pEngine ? m_pEngine->GetPluginManager() : nullptr;
  m_Root = plugins ? plugins->TryLoadFile(path, m_pCallback, this) : nullptr;
  noView = true;
  imported = true;
  return m_Root ? 0 : E_FAIL;
}

HRESULT SceneData::ImportModelArchive(const std::string& path, bool& noView) {
  SGNode* node = ImportWithPelkan(path.c_str(), m_pEngine && m_pEngine->GetImportDouble() != 0);
  m_bBusy = false;
  if (!node) return E_FAIL;
  m_Root = node;
  m_ComponentLib = PelkanComponentLibs();
  // The importer builds the model in metres, whatever unit its document
  // names (as the COLLADA loader does).
  m_RenderingParam.UnitSize = 1.0f;
  std::vector<MATH_LIB::Matrixd> pages = PelkanAniMatrixes();
  if (!pages.empty()) {
    m_bStartViewValid = true;
    const bool old = PelkanIsOldVersion();
    if (old) {
      const float distance = (m_StartEye - m_StartTarget).length();
      pages[0].getLookAt(m_StartEye, m_StartTarget, m_StartUp, distance);
    } else {
      const MATH_LIB::Matrixd view = PelkanCurrentViewMatrix();
      m_StartEye = Row(view, 0);
      m_StartTarget = Row(view, 1);
      m_StartUp = Row(view, 2);
    }
    ref_pointer<CAnimationSet> set = BuildPageAnimationSet(this, GetBoundBox(), pages, old);
    m_AnimationManager->Animations().push_back(set.get());
  }
  std::printf("File Loaded...");
  noView = !m_bStartViewValid;
  m_SourceModelPath = path;
  PelkanFreeMem();
  return 0;
}

HRESULT SceneData::SaveFile(std::string path, ISceneViewer* viewer) {
  BusyScope busy(m_bBusy);
  m_SaveFailure.clear();
  // The file keeps the current view as its start view.
  m_StartEye = m_RenderingParam.CameraEye;
  m_StartTarget = m_RenderingParam.CameraCenter;
  m_StartUp = m_RenderingParam.CameraUp;
  CLoadShowAutoScoper caption(EngineString(kCaptionSaving), m_pCallback);
  const SaveRoute route = RouteForSave(path);
  if (route == SaveRoute::kPlugin) {
    TirvaneEngineAPI::CPluginManager* plugins = m_pEngine ? m_pEngine->GetPluginManager() : nullptr;
    return plugins ? plugins->TrySaveFile(*this, path) : E_FAIL;
  }
  EnsureSceneGraphGroups();
  FileSerializer::SceneDataFileHost host(*this);
  const bool component = route == SaveRoute::kComponent;
  FileSerializer::CSerializeKQVFile file(path, &host, m_pCallback,
                                         component ? FileSerializer::kComponentFileLevel
                                                   : FileSerializer::kSceneFileLevel);
  if (file.SaveArchive(component ? viewer : nullptr) >= 0) return 0;
  m_SaveFailure = file.SaveFailure();
  return E_FAIL;
}

HRESULT SceneData::PrepareAfterLoad(bool imported, bool textureFlag) {
  if (m_pCallback) m_pCallback->SetProgress(0.0f);
  ProcessImportedTree(m_Root, imported, textureFlag);
  RebuildMaterialLib(m_Root.get());
  if (m_pCallback) m_pCallback->SetProgress(0.7f);
  if (imported) ApplySizeDefaults();
  m_BakingParam.PathReach = GetBoundBox().GetDiagonalLength() * 0.5f;
  if (m_pCallback) m_pCallback->SetProgress(1.0f);
  {
    CTimeCounter timer("LoadTexture");
    CLoadShowAutoScoper caption(EngineString(kCaptionLoadingImages), m_pCallback);
    if (m_pCallback) m_pCallback->SetProgress(0.0f);
    m_TextureManager->UpdateTextureList(this, m_pCallback, textureFlag);
  }
  m_BakingParam.PathReach = GetBoundBox().GetDiagonalLength() * 0.5f;
  {
    CLoadShowAutoScoper caption(EngineString(kCaptionUpdating), m_pCallback);
    Notify(static_cast<DWORD>(-1));
  }
  GetIntersector();
  return PrepareNodeVec();
}

std::vector<ref_pointer<Attatchment>> SceneData::CollectManagedAttachments() {
  std::vector<ref_pointer<Attatchment>> out;
  for (auto& [type, manager] : m_ObjectManagers)
    for (const auto& att : manager->GetAttachments()) out.push_back(att);
  for (const auto& probe : m_ProbeManager->Probes()) out.push_back(probe.get());
  for (const auto& plane : m_ClipPlaneManager->Planes()) out.push_back(plane.get());
  return out;
}

void SceneData::RelinkAfterLoad() {
  std::vector<ref_pointer<Attatchment>> attachments = CollectManagedAttachments();
  AttachByParentGUIDs(attachments);
}

void SceneData::AttachByParentGUIDs(std::vector<ref_pointer<Attatchment>>& attachments) {
  for (const auto& att : attachments) {
    if (!att) continue;
    // Attatch may change the list while it is walked.
    const std::vector<_GUID> guids = att->ParentGUIDs();
    for (const _GUID& guid : guids) {
      if (SGNode* node = FindNodeByGUID(guid)) node->Attatch(att, this);
    }
  }
}

// ---- imported models and the node vector ------------------------------------------

void SceneData::ProcessImportedTree(ref_pointer<SGNode>& root, bool imported, bool textureFlag) {
  SGNode* node = root.get();
  ProcessImportedModel(node, imported, textureFlag);
  root = node;
}

void SceneData::InitNodeVec() { m_NodeVector = ToIRenInc(CollectNodeVec(m_Root.get())); }

HRESULT SceneData::UpdateLightmapFlags(const RenIncList& instances) {
  // The scene's own thresholds once they are set (the coverage slider moves
  // the first), the defaults before.
  const bool own = m_CachedRange[0] >= 0.0f && m_CachedRange[1] >= 0.0f;
  ClassifyForBake(ToSGRenInc(instances), GetBoundBox(), own ? m_CachedRange[0] : kVertexColorAreaRatio,
                  own ? m_CachedRange[1] : kTinyObjectRatio);
  DropKDIntersecter();
  return 0;
}

// ---- size defaults ----------------------------------------------------------------

void SceneData::ApplySizeDefaults() {
  if (!m_Root) return;
  // The engine's capability check covers framebuffer objects, the shading
  // language and float textures.
  const bool advanced = m_pContext && m_pContext->IsCreated() && m_pContext->IsHWSupported();
  ::ApplySizeDefaults(GetBoundBox(), GetRadius(), advanced, m_BakingParam, m_RenderingParam);
}

// ---- components -------------------------------------------------------------------

ref_pointer<SGNode> SceneData::ReadComponentTree(const std::string& path) {
  switch (RouteForComponent(path)) {
    case ComponentRoute::kImporter: {
      ref_pointer<SGNode> node = ImportWithPelkan(path.c_str(), m_pEngine && m_pEngine->GetImportDouble() != 0);
      PelkanFreeMem();
      return node;
    }
    case ComponentRoute::kContainer: {
      // A private scene reads the file, so that nothing of it reaches this
      // scene but the tree.
      ref_pointer<SceneData> privateScene = new SceneData(m_pEngine, m_pCallback);
      EnsureSceneGraphGroups();
      FileSerializer::SceneDataFileHost host(*privateScene);
      return FileSerializer::CLoadCompeontFile(path, m_pCallback, host).LoadComponent();
    }
    case ComponentRoute::kPlugin:
      break;
  }
  TirvaneEngineAPI::CPluginManager* plugins = m_pEngine ? m_pEngine->GetPluginManager() : nullptr;
  return plugins ? plugins->TryLoadFile(path, m_pCallback, this) : nullptr;
}

ref_pointer<SGNode> SceneData::LoadComponentFile(std::string path, std::vector<ref_pointer<Attatchment>>& out) {
  ref_pointer<SGNode> node = LoadComponent(
      path, out, [this](const std::string& p) { return ReadComponentTree(p); },
      [this](ref_pointer<SGNode>& n) { ProcessImportedTree(n, true, true); });
  if (node) Notify(SceneChange::kGeometry);
  return node;
}

ref_pointer<SGNode> SceneData::GetComponent(std::string path, std::vector<ref_pointer<Attatchment>>& out) {
  return GetComponentFromLib(m_ComponentLib, path, out,
                             [this](const std::string& p, AttachmentList& o) { return LoadComponentFile(p, o); });
}

HRESULT SceneData::InsertComponent(std::string path, IOperaEngine* opera, bool select, VERTEX3D* position) {
  AttachmentList attachments;
  ref_pointer<SGNode> node = GetComponent(path, attachments);
  if (!node && attachments.empty()) return E_FAIL;
  // Components go below the root until the editing node of the operation
  // engine can be asked for; placing and selecting wait for it too.
  (void)opera;
  (void)select;
  SGNode* target = m_Root.get();
  if (!target) return E_FAIL;
  const std::vector<SGNode*> editingPath{target};
  if (node) {
    target->AddChild(node);
    RegisterNodeAttachments(node.get(), nullptr, true);
    RenIncList instances;
    AddRenIncs(CollectNodeRenIncs(instances, node.get(), false));
    if (position) node->SetPosition(*position, {target, node.get()}, this);
  }
  for (const auto& att : attachments) target->Attatch(att, this);
  m_TextureManager->CollectNodeTextures(target, static_cast<unsigned>(-1), editingPath);
  for (const auto& child : target->Children()) {
    std::vector<SGNode*> childPath{target};
    m_TextureManager->CollectSubTreeTextures(child.get(), childPath);
  }
  if (m_pContext && m_pContext->IsCreated()) {
    for (const auto& texture : m_TextureManager->GetTextures()) texture->BuildGLTextureObj(false, false, true);
  }
  RebuildMaterialLib(target);
  return 0;
}

HRESULT SceneData::ReplaceOriginalsByRefs() {
  if (!m_Root) return E_FAIL;
  SGReplaceOriNodeByRef replacer(this);
  m_Root->accept(replacer);
  m_ComponentLib.clear();
  for (const auto& [guid, node] : replacer.m_Originals) m_ComponentLib.push_back(node);
  BuildGUIDMap();
  m_NodeVector.clear();
  m_StateGraph->BuildStateGraph(m_Root.get());
  DropPickIntersector();
  DropKDIntersecter();
  return 0;
}

void SceneData::BuildRefNodes() {
  SGBuildRefNode builder(m_ComponentLib);
  for (const auto& node : m_ComponentLib) {
    if (node) node->accept(builder);
  }
  if (m_Root) m_Root->accept(builder);
}
