#include "document/SceneGraphGroups.h"

#include "document/SceneData.h"
#include "document/SerializeBlockLibs.h"
#include "document/SerializeBlockMaterial.h"
#include "document/SerializeBlockSGNode.h"
#include "document/SerializeBlockTexture.h"
#include "render/SceneRenderParts.h"

namespace FileSerializer {

namespace {

using Scene = CSerializeBlockSceneData;

// The transfer's shared state: the context every group of it uses.
struct SceneGraphTransfer {
  std::unique_ptr<SceneBlockContext> context;
};

SceneBlockContext* ContextOf(const SceneGraphAccess& access, const SceneDataBinding& binding) {
  auto& transfer = binding.State<SceneGraphTransfer>();
  if (!transfer.context && access.makeContext) transfer.context = access.makeContext(binding);
  return transfer.context.get();
}

// A binder that makes its block from the transfer's context, or nothing
// when the scene gives none.
SceneSubGroupBinder Binder(std::shared_ptr<SceneGraphAccess> access,
                           std::function<CSerializeBlock*(SceneBlockContext&, const SceneDataBinding&)> make) {
  return [access, make](const SceneDataBinding& binding) -> CSerializeBlock* {
    SceneBlockContext* context = ContextOf(*access, binding);
    return context ? make(*context, binding) : nullptr;
  };
}

}  // namespace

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
    return sky ? &sky->m_CurTexture : nullptr;
  };
  return access;
}

void RegisterSceneGraphGroups(SceneGraphAccess accessIn) {
  auto access = std::make_shared<SceneGraphAccess>(std::move(accessIn));
  auto textureMan = [](short id) {
    return [id](SceneBlockContext& c, const SceneDataBinding&) -> CSerializeBlock* {
      return new CSerializeBlockTextureMan(c, id);
    };
  };
  auto sky = [access](SceneBlockContext& c, const SceneDataBinding& b) -> CSerializeBlock* {
    ref_pointer<SGTextureImage>* slot = access->skyTexture ? access->skyTexture(b) : nullptr;
    return slot ? new CSerializeBlockTextureReference(Scene::kSkyTextureId, *slot, c.Textures(), &c) : nullptr;
  };
  Scene::RegisterSubGroup(Scene::kTextureManId, Binder(access, textureMan(Scene::kTextureManId)));
  Scene::RegisterSubGroup(Scene::kGeometryLibId, Binder(access, [](SceneBlockContext& c, const SceneDataBinding&) {
    return new CSerializeBlockGeometryLib(c);
  }));
  Scene::RegisterSubGroup(Scene::kMaterialLibId, Binder(access, [](SceneBlockContext& c, const SceneDataBinding&) {
    return new CSerializeBlockMaterialLib(c);
  }));
  Scene::RegisterSubGroup(Scene::kCompeontLibId, Binder(access, [](SceneBlockContext& c, const SceneDataBinding&) {
    return new CSerializeBlockCompeontLib(c);
  }));
  Scene::RegisterSubGroup(Scene::kRootNodeId, Binder(access, [access](SceneBlockContext& c, const SceneDataBinding& b) {
    SGNode* root = access->root ? access->root(b) : nullptr;
    if (root) c.SetRoot(root);
    return root ? new CSerializeBlockSGNode(*root, c, Scene::kRootNodeId) : nullptr;
  }));
  Scene::RegisterSubGroup(Scene::kGroundMaterialId, Binder(access, [access](SceneBlockContext& c, const SceneDataBinding& b) {
    SGAdvanceMaterial* ground = access->groundMaterial ? access->groundMaterial(b) : nullptr;
    return ground ? new CSerializeBlockMaterial(*ground, c.Textures(), &c, Scene::kGroundMaterialId) : nullptr;
  }));
  Scene::RegisterSubGroup(Scene::kSkyTextureId, Binder(access, sky));
  Scene::RegisterDynamicSubBlock(Scene::kTextureManId, Binder(access, textureMan(Scene::kTextureManId)));
  Scene::RegisterDynamicSubBlock(Scene::kOldTextureManId, Binder(access, textureMan(Scene::kOldTextureManId)));
  Scene::RegisterDynamicSubBlock(Scene::kSkyTextureId, Binder(access, sky));
}

void UnregisterSceneGraphGroups() {
  for (short id : {Scene::kTextureManId, Scene::kGeometryLibId, Scene::kMaterialLibId, Scene::kCompeontLibId,
                   Scene::kRootNodeId, Scene::kGroundMaterialId, Scene::kSkyTextureId}) {
    Scene::RegisterSubGroup(id, {});
  }
  for (short id : {Scene::kTextureManId, Scene::kOldTextureManId, Scene::kSkyTextureId}) {
    Scene::RegisterDynamicSubBlock(id, {});
  }
}

}  // namespace FileSerializer
