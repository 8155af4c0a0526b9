#include "document/SceneFileAccess.h"

#include <mutex>

#include "document/SceneData.h"
#include "document/SerializeBlockLibs.h"
#include "document/SerializeBlockSGNode.h"
#include "document/SerializeBlockSceneData.h"
#include "document/SerializeBlockTexture.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/AniTrackMan.h"
#include "scenegraph/AnimationSet.h"
#include "scenegraph/SGTextureManager.h"
#include "scenegraph/SGTreeVisitors.h"

using namespace FileSerializer;

namespace {

SceneFileAccess* AccessOf(const SceneDataBinding& binding) { return dynamic_cast<SceneFileAccess*>(&binding.host); }

// A binder making one scene-graph block over the access's context.
template <class Make>
SceneSubGroupBinder Binder(Make make) {
  return [make](const SceneDataBinding& binding) -> CSerializeBlock* {
    SceneFileAccess* access = AccessOf(binding);
    return access ? make(*access) : nullptr;
  };
}

// The libraries come before the node tree so that names resolve while the
// tree is read; the scene-data group binds them in its own order.
void RegisterSceneGraphBlocks() {
  CSerializeBlockSceneData::RegisterSubGroup(
      CSerializeBlockSceneData::kTextureManId,
      Binder([](SceneFileAccess& a) { return new CSerializeBlockTextureMan(a.BlockContext()); }));
  CSerializeBlockSceneData::RegisterDynamicSubBlock(
      CSerializeBlockSceneData::kOldTextureManId, Binder([](SceneFileAccess& a) {
        return new CSerializeBlockTextureMan(a.BlockContext(), CSerializeBlockSceneData::kOldTextureManId);
      }));
  CSerializeBlockSceneData::RegisterSubGroup(
      CSerializeBlockSceneData::kGeometryLibId,
      Binder([](SceneFileAccess& a) { return new CSerializeBlockGeometryLib(a.BlockContext()); }));
  CSerializeBlockSceneData::RegisterSubGroup(
      CSerializeBlockSceneData::kMaterialLibId,
      Binder([](SceneFileAccess& a) { return new CSerializeBlockMaterialLib(a.BlockContext()); }));
  CSerializeBlockSceneData::RegisterSubGroup(
      CSerializeBlockSceneData::kCompeontLibId,
      Binder([](SceneFileAccess& a) { return new CSerializeBlockCompeontLib(a.BlockContext()); }));
  CSerializeBlockSceneData::RegisterSubGroup(CSerializeBlockSceneData::kRootNodeId,
                                             Binder([](SceneFileAccess& a) -> CSerializeBlock* {
                                               SGNode* root = a.GetSceneData()->GetRoot();
                                               return root ? new CSerializeBlockSGNode(*root, a.BlockContext())
                                                           : nullptr;
                                             }));
}

}  // namespace

SceneFileAccess::SceneFileAccess(SceneData& scene)
    : m_Scene(scene),
      m_Context(scene.m_MaterialLib, scene.m_GeometryLib, scene.m_ComponentLib, *scene.m_TextureManager, &scene) {
  static std::once_flag registered;
  std::call_once(registered, RegisterSceneGraphBlocks);
  m_Fields.startEye = scene.m_StartEye;
  m_Fields.startTarget = scene.m_StartTarget;
  m_Fields.startUp = scene.m_StartUp;
  m_Fields.filePath = scene.m_FilePath;
  m_Fields.modelPath = scene.m_SourceModelPath;
  m_Fields.startViewValid = scene.m_bStartViewValid;
  m_Fields.lines = scene.m_LinePoints;
  m_Fields.groundTextureScale = scene.m_Ground->m_fTexScale;
  m_Context.rebuildMaterialLib = [&scene] { scene.RebuildMaterialLib(scene.GetRoot()); };
  m_Context.rebuildGeometryLib = [&scene] { scene.RebuildGeometryLib(); };
}

void SceneFileAccess::CommitLoaded() {
  m_Scene.m_StartEye = m_Fields.startEye;
  m_Scene.m_StartTarget = m_Fields.startTarget;
  m_Scene.m_StartUp = m_Fields.startUp;
  m_Scene.m_SourceModelPath = m_Fields.modelPath;
  m_Scene.m_bStartViewValid = m_Fields.startViewValid;
  m_Scene.m_LinePoints = m_Fields.lines;
  m_Scene.m_Ground->m_fTexScale = m_Fields.groundTextureScale;
}

RenderingParam& SceneFileAccess::GetRenderingParam() { return m_Scene.m_RenderingParam; }
BakingParam& SceneFileAccess::GetBakingParam() { return m_Scene.m_BakingParam; }
InputStageParam& SceneFileAccess::GetInputStageParam() { return m_Scene.m_InputParam; }
CAnimationManager& SceneFileAccess::GetAnimationManager() { return *m_Scene.m_AnimationManager; }
SerializerList& SceneFileAccess::GetSerializers() { return m_Scene.m_Serializers; }

void SceneFileAccess::PrepareForSave() {
  m_Scene.m_TextureManager->UpdateTextureList(&m_Scene, nullptr, false);
  m_Scene.RebuildAttachmentIndex();
  m_Scene.RebuildMaterialLib(m_Scene.GetRoot());
}

void SceneFileAccess::EnsureRoot() {
  if (!m_Scene.m_Root) m_Scene.m_Root = new SGNode();
}

bool SceneFileAccess::HasRoot() { return m_Scene.HasRoot(); }

void SceneFileAccess::AfterSceneDataLoaded() {
  m_Scene.BuildRefNodes();
  m_Scene.BuildGUIDMap();
  if (SGNode* root = m_Scene.GetRoot()) {
    SGReMapBakInfo remap(&m_Scene);
    root->accept(remap);
  }
}

void SceneFileAccess::RelinkAfterLoad() { m_Scene.RelinkAfterLoad(); }

void SceneFileAccess::RegisterTracks() {
  if (SGNode* root = m_Scene.GetRoot()) m_Scene.m_TrackManager->AddNodeTracks(root);
}

std::vector<uint8_t> SceneFileAccess::RenderSnapshot(TirvaneEngineAPI::ISceneViewer* viewer) {
  std::vector<unsigned char> bytes;
  int size = 0;
  if (!viewer || m_Scene.RenderSnapshot(viewer, &bytes, &size) < 0) return {};
  return bytes;
}

void SceneFileAccess::ReplaceRoot() { m_Scene.m_Root = new SGNode(); }

SGNode* SceneFileAccess::GetRootNode() { return m_Scene.GetRoot(); }
