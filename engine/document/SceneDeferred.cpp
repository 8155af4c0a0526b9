// SceneData: the operations whose subsystems are not built into the engine
// yet. Each fails visibly: one printed line naming the operation and what it
// waits for, then E_FAIL, null, false, zero or an empty result.

#include <cfloat>
#include <cstdio>

#include "document/SceneData.h"
#include "render/SceneRenderParts.h"

namespace {

void NotBuilt(const char* operation, const char* what) {
  std::printf("SceneData::%s: %s is not built into the engine yet\n", operation, what);
}

constexpr const char* kQueries = "the scene queries";
constexpr const char* kRender = "the scene's render entry points";
constexpr const char* kFiles = "opening and saving scenes";
constexpr const char* kTemplates = "material templates";
constexpr const char* kTextures = "the scene's texture manager";
constexpr const char* kObjects = "the scene objects' managers";

}  // namespace

using namespace TirvaneEngineAPI;

// ---- queries --------------------------------------------------------------------

NodeList SceneData::CreateImposters(NodeList, ImposterGenParam) {
  NotBuilt("CreateImposters", kQueries);
  return {};
}
NodeList SceneData::CreateImpostersWithUndo(NodeList, ImposterGenParam, ISceneViewer&) {
  NotBuilt("CreateImpostersWithUndo", kQueries);
  return {};
}
void SceneData::BuildTrafficNodes() { NotBuilt("BuildTrafficNodes", "traffic"); }
void SceneData::LoadRoadNetwork(std::string) { NotBuilt("LoadRoadNetwork", "traffic"); }
void SceneData::ExportRoadNetworkToDae(std::string) { NotBuilt("ExportRoadNetworkToDae", "traffic"); }
CShaderEffect* SceneData::GetShaderForMaterial(SGAdvanceMaterial*, unsigned long, IShaderState*) {
  NotBuilt("GetShaderForMaterial", "the shader manager's effects");
  return nullptr;
}
CShaderEffect* SceneData::GetShaderVariant(int, unsigned long, int) {
  NotBuilt("GetShaderVariant", "the shader manager's effects");
  return nullptr;
}
CShaderEffect* SceneData::GetShaderForState(int, int, const std::vector<std::string>&, IShaderState*) {
  NotBuilt("GetShaderForState", "the shader manager's effects");
  return nullptr;
}
IRefProbeManager* SceneData::GetRefProbeManager() {
  NotBuilt("GetRefProbeManager", kObjects);
  return nullptr;
}
IClipPlaneManager* SceneData::GetClipPlaneManager() {
  NotBuilt("GetClipPlaneManager", kObjects);
  return nullptr;
}
IWaterSurfaceMan* SceneData::GetWaterSurfaceMan() {
  NotBuilt("GetWaterSurfaceMan", "the water renderer");
  return nullptr;
}
int SceneData::CountBatches() {
  NotBuilt("CountBatches", "the renderer's state graph");
  return 0;
}
int SceneData::CountDynamicInstances() {
  NotBuilt("CountDynamicInstances", "the renderer's state graph");
  return 0;
}
int SceneData::CountStaticInstances() {
  NotBuilt("CountStaticInstances", "the renderer's state graph");
  return 0;
}
ref_pointer<SGTextureImage> SceneData::GetSkyTexture() { return m_SkyDom->SkyTexture(); }
void SceneData::UpdateSkyCubeMap() {
  static bool s_bNoted = false;
  if (!s_bNoted) std::printf("暂时关闭UpdateCubeMap\n");
  s_bNoted = true;
  m_SkyDom->UpdateCubeMap();
}
void SceneData::SetSkyTextures(ref_pointer<SGTextureImage> texture) { m_SkyDom->SkyTexture() = texture; }
ref_pointer<SGTextureImage> SceneData::LoadSkyTexture(std::string name) { return m_SkyDom->LoadSkyTexture(name); }

// ---- textures -------------------------------------------------------------------

void SceneData::RefreshTextures() { NotBuilt("RefreshTextures", kTextures); }

// ---- pages and animation sets ---------------------------------------------------


// ---- material templates -------------------------------------------------------

ref_pointer<MaterialTemplate> SceneData::NewMaterialTemplateDiffBump(float) {
  NotBuilt("NewMaterialTemplateDiffBump", kTemplates);
  return nullptr;
}
ref_pointer<MaterialTemplate> SceneData::NewMaterialTemplateBumpAdjust(float) {
  NotBuilt("NewMaterialTemplateBumpAdjust", kTemplates);
  return nullptr;
}
ref_pointer<MaterialTemplate> SceneData::NewMaterialTemplateHLBump(float, PixelFloat, float, bool, bool, bool, float,
                                                                   VERTEX3D) {
  NotBuilt("NewMaterialTemplateHLBump", kTemplates);
  return nullptr;
}
ref_pointer<MaterialTemplate> SceneData::NewMaterialTemplateAdjust(float, int) {
  NotBuilt("NewMaterialTemplateAdjust", kTemplates);
  return nullptr;
}
ref_pointer<MaterialTemplate> SceneData::NewMaterialTemplateToDefault(int) {
  NotBuilt("NewMaterialTemplateToDefault", kTemplates);
  return nullptr;
}

// ---- render entry points --------------------------------------------------------

void SceneData::RenderGround(bool, const IShaderState&) { NotBuilt("RenderGround", kRender); }
void SceneData::DrawLinePoints(bool) { NotBuilt("DrawLinePoints", kRender); }
HRESULT SceneData::RenderSnapshot(ISceneViewer*, std::vector<unsigned char>*, int*) {
  NotBuilt("RenderSnapshot", kRender);
  return E_FAIL;
}

// ---- files, components, imported models ---------------------------------------

HRESULT SceneData::ExportNodeAsComponent(std::string, SGNode*, ISceneViewer*) {
  NotBuilt("ExportNodeAsComponent", kFiles);
  return E_FAIL;
}
