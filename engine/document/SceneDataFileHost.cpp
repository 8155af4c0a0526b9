#include "document/SceneDataFileHost.h"

#include "document/SceneData.h"
#include "render/SceneRenderParts.h"
#include "scenegraph/animation/AniTrackMan.h"
#include "scenegraph/animation/AnimationSet.h"
#include "scenegraph/materials/SGTextureManager.h"
#include "scenegraph/nodes/SGTreeVisitors.h"

namespace FileSerializer {

namespace {

void CopyWater(const WaterGenParam& from, WaterFileParams& to) {
  to.size = from.m_Size;
  to.persistence = from.m_Persistence;
  to.octaves = from.m_Octaves;
  to.frequency = from.m_Frequency;
  to.amplitude = from.m_Amplitude;
  to.normalMode = static_cast<int32_t>(from.m_NormalMode);
  to.heightMode = static_cast<int32_t>(from.m_HeightMode);
  to.wind = from.m_Wind;
  to.exponent = from.m_Exponent;
}

void CopyWater(const WaterFileParams& from, WaterGenParam& to) {
  to.m_Size = from.size;
  to.m_Persistence = from.persistence;
  to.m_Octaves = from.octaves;
  to.m_Frequency = from.frequency;
  to.m_Amplitude = from.amplitude;
  to.m_NormalMode = static_cast<WaterNormalMapGenMode>(from.normalMode);
  to.m_HeightMode = static_cast<WaterHeightGenMode>(from.heightMode);
  to.m_Wind = from.wind;
  to.m_Exponent = from.exponent;
}

}  // namespace

SceneDataFileHost::SceneDataFileHost(SceneData& scene) : m_scene(scene), m_serializers(scene.GetSerializers()) {
  ReadSceneFields();
}

SceneDataFileHost::~SceneDataFileHost() = default;

TirvaneEngineAPI::IScene* SceneDataFileHost::GetScene() { return &m_scene; }

RenderingParam& SceneDataFileHost::GetRenderingParam() { return m_scene.GetRenderingParam(); }
BakingParam& SceneDataFileHost::GetBakingParam() { return m_scene.GetBakingParam(); }
InputStageParam& SceneDataFileHost::GetInputStageParam() { return m_scene.GetInputParam(); }

CAnimationManager& SceneDataFileHost::GetAnimationManager() {
  if (auto* own = dynamic_cast<CAnimationManager*>(m_scene.GetAnimationManager())) return *own;
  if (!m_spareAnimations) m_spareAnimations = new CAnimationManager;
  return *m_spareAnimations;
}

void SceneDataFileHost::AddDefaultWaterSurface() {
  if (WATER_ENGINE::CWaterSurfaceMan* water = m_scene.GetWaterManager())
    water->AddSurface(new WATER_ENGINE::CWaterSurface);
}

void SceneDataFileHost::SetGroundKeepScale() {
  if (CGround* ground = m_scene.GetGround()) ground->m_bKeepScale = true;
}

void SceneDataFileHost::ReadSceneFields() {
  m_fields.startViewValid = m_scene.IsStartViewValid();
  m_scene.GetStartView(false, &m_fields.startEye, &m_fields.startTarget, &m_fields.startUp);
  m_fields.filePath = m_scene.GetFilePath();
  m_fields.modelPath = m_scene.GetSourceModelPath();
  m_fields.lines = m_scene.GetLinePoints();
  if (CGround* ground = m_scene.GetGround()) m_fields.groundTextureScale = ground->m_fTexScale;
  if (WATER_ENGINE::CWaterSurfaceMan* water = m_scene.GetWaterManager()) CopyWater(water->Param(), m_water);
}

// The scene's LoadFile decides whether the start view is valid.
void SceneDataFileHost::WriteSceneFields() {
  m_scene.SetStartView(m_fields.startEye, m_fields.startTarget, m_fields.startUp,
                       m_scene.GetRenderingParam().FieldOfView);
  m_scene.SetFilePath(m_fields.filePath);
  m_scene.SetSourceModelPath(m_fields.modelPath);
  m_scene.ClearLinePoints();
  m_scene.AddLinePoints(m_fields.lines);
  if (CGround* ground = m_scene.GetGround()) ground->m_fTexScale = m_fields.groundTextureScale;
  if (WATER_ENGINE::CWaterSurfaceMan* water = m_scene.GetWaterManager()) CopyWater(m_water, water->Param());
}

void SceneDataFileHost::PrepareForSave() {
  ReadSceneFields();
  if (SGTextureManager* textures = m_scene.GetTextureManager()) textures->UpdateTextureList(&m_scene, nullptr, false);
  m_scene.RebuildAttachmentIndex();
  m_scene.RebuildMaterialLib(m_scene.GetRoot());
}

bool SceneDataFileHost::HasRoot() { return m_scene.HasRoot(); }

void SceneDataFileHost::AfterSceneDataLoaded() {
  m_scene.BuildGUIDMap();
  SGReMapBakInfo remap(&m_scene);
  m_scene.GetRoot()->accept(remap);
}

void SceneDataFileHost::RelinkAfterLoad() {
  WriteSceneFields();
  m_scene.RelinkAfterLoad();
}

void SceneDataFileHost::RegisterTracks() {
  if (!m_scene.HasRoot()) return;
  SGCollectAllTracks tracks(&m_scene);
  m_scene.GetRoot()->accept(tracks);
}

std::vector<uint8_t> SceneDataFileHost::RenderSnapshot(TirvaneEngineAPI::ISceneViewer* viewer) {
  std::vector<unsigned char> buffer;
  int size = 0;
  if (m_scene.RenderSnapshot(viewer, &buffer, &size) != 0) return {};
  if (size >= 0 && static_cast<size_t>(size) < buffer.size()) buffer.resize(static_cast<size_t>(size));
  return buffer;
}

void SceneDataFileHost::RenameForInsertion(const std::string& md5, const std::string& counter) {
  if (SGTextureManager* textures = m_scene.GetTextureManager()) {
    for (const ref_pointer<SGTextureImage>& texture : textures->GetTextures())
      texture->SetName(texture->GetName() + md5 + counter);
  }
  TirvaneEngineAPI::MaterialMap renamed;
  for (auto& [name, material] : m_scene.GetMaterialLib()) {
    material->m_Name = md5 + counter + material->m_Name;
    renamed.emplace(md5 + counter + name, material);
  }
  m_scene.GetMaterialLib().swap(renamed);
  SceneData::GeometryLib geometries;
  for (auto& [name, geometry] : m_scene.GetGeometryLib()) {
    geometry->m_Name = md5 + counter + geometry->m_Name;
    geometries.emplace(md5 + counter + name, geometry);
  }
  m_scene.GetGeometryLib().swap(geometries);
}

void SceneDataFileHost::ReplaceRoot() {
  if (SGNode* root = m_scene.GetRoot()) root->ClearChildren();
}

SGNode* SceneDataFileHost::GetRootNode() { return m_scene.GetRoot(); }

SceneGraphAccess SceneDataGraphAccess() {
  SceneGraphAccess access;
  access.makeContext = [](const SceneDataBinding& b) -> std::unique_ptr<SceneBlockContext> {
    SceneData* scene = b.host.GetSceneData();
    if (scene == nullptr || scene->GetTextureManager() == nullptr) return nullptr;
    auto context = std::make_unique<SceneBlockContext>(scene->GetMaterialLib(), scene->GetGeometryLib(),
                                                       scene->GetComponentLib(), *scene->GetTextureManager(), scene);
    context->rebuildMaterialLib = [scene] { scene->RebuildMaterialLib(scene->GetRoot()); };
    context->rebuildGeometryLib = [scene] { scene->RebuildGeometryLib(); };
    context->replaceOriginalsByRefs = [scene] { scene->ReplaceOriginalsByRefs(); };
    return context;
  };
  access.root = [](const SceneDataBinding& b) -> SGNode* {
    SceneData* scene = b.host.GetSceneData();
    return scene ? scene->GetRoot() : nullptr;
  };
  access.groundMaterial = [](const SceneDataBinding& b) -> SGAdvanceMaterial* {
    SceneData* scene = b.host.GetSceneData();
    CGround* ground = scene ? scene->GetGround() : nullptr;
    return ground ? ground->Material().get() : nullptr;
  };
  access.skyTexture = [](const SceneDataBinding& b) -> ref_pointer<SGTextureImage>* {
    SceneData* scene = b.host.GetSceneData();
    CSkyDom* sky = scene ? scene->GetSkyDom() : nullptr;
    return sky ? &sky->SkyTexture() : nullptr;
  };
  return access;
}


// Scene files carry the scene graph of every scene object from the start.
const bool g_bSceneDataGroupsRegistered = [] {
  RegisterSceneGraphGroups(SceneDataGraphAccess());
  return true;
}();

}  // namespace FileSerializer
