#include "api/MaterialTemplate.h"

#include "api/IScene.h"
#include "scenegraph/images/NormalMapBuilder.h"
#include "scenegraph/materials/SGAdvanceMaterial.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/materials/SGTextureManager.h"

namespace TirvaneEngineAPI {

MaterialTemplateHooks& GetMaterialTemplateHooks() {
  static MaterialTemplateHooks hooks;
  return hooks;
}

void MaterialTemplate::DoModifyForMaterial(SGAdvanceMaterial& material, IScene* scene, IOperaEngine* engine) {
  ref_pointer<SGAdvanceMaterial> before = material.clone(4);
  const bool refit = ApplyToMaterial(material);
  MaterialTemplateHooks& hooks = GetMaterialTemplateHooks();
  if (engine != nullptr && hooks.pushModifyCommand) hooks.pushModifyCommand(scene, material, before, refit, engine);
  if (scene == nullptr) return;
  scene->UpdateMaterial(&material);
  if (!refit) return;
  RenIncList instances;
  scene->CollectRenIncsByMaterial(instances, &material);
  for (const auto& instance : instances) {
    SGRenderable* renderable = instance ? instance->GetRenderable() : nullptr;
    if (renderable == nullptr || m_Prepared.count(renderable) != 0) continue;
    m_Prepared[renderable] = true;
    if (hooks.verifyCoords) hooks.verifyCoords(instance->GetGeometry(), material);
  }
  scene->AddRenIncs(instances);
}

bool MaterialTemplate::ApplyDiffuseBump(SGAdvanceMaterial& material, float* strength, NormalMapCache& cache,
                                        SGTextureManager* textures) {
  const bool hadNormalMap = (material.m_FeatureMask & MaterialFeature::kNormalMap) != 0;
  if (strength == nullptr || !(*strength > 0.0f)) {
    if (!hadNormalMap) return false;
    material.m_FeatureMask &= ~MaterialFeature::kNormalMap;
    material.m_BumpStrength = 0.0f;
    return true;
  }
  SGTextureImage* diffuse = material.m_DiffuseTex.get();
  if (diffuse == nullptr) return false;
  const std::string name = DerivedNormalMapName(diffuse->GetName());
  ref_pointer<SGTextureImage> normalMap;
  if (auto it = cache.find(name); it != cache.end()) normalMap = it->second;
  if (!normalMap && textures != nullptr) normalMap = textures->FindTexture(name);
  if (!normalMap) normalMap = BuildNormalMapFromDiffuse(*diffuse);
  if (!normalMap) return false;
  cache[name] = normalMap;
  material.SetComponentTex(normalMap.get(), CM_NORMAL_MAP);
  material.m_BumpStrength = *strength;
  return !hadNormalMap;
}

}  // namespace TirvaneEngineAPI
