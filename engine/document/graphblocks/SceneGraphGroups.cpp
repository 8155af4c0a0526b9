#include "document/graphblocks/SceneGraphGroups.h"

#include <map>
#include <mutex>

#include "document/graphblocks/SerializeBlockLibs.h"
#include "document/graphblocks/SerializeBlockMaterial.h"
#include "document/graphblocks/SerializeBlockSGNode.h"
#include "document/graphblocks/SerializeBlockTexture.h"

namespace FileSerializer {

namespace {

using Scene = CSerializeBlockSceneData;

// A block that keeps the transfer's context alive while it is bound.
template <class Block>
class Keeping : public Block {
 public:
  template <class... Args>
  explicit Keeping(std::shared_ptr<SceneBlockContext> context, Args&&... args)
      : Block(std::forward<Args>(args)...), m_Context(std::move(context)) {}

 private:
  std::shared_ptr<SceneBlockContext> m_Context;
};

// The context of a transfer, found by the scene-data group it belongs to.
// The blocks of a transfer hold it; the group releases every block before
// the next transfer binds, so an expired entry means a new transfer. (The
// group's shared state slot is not used: it holds one object of any type
// for all sub-groups, which would mix this state with another part's.)
std::shared_ptr<SceneBlockContext> ContextOf(const SceneGraphAccess& access, const SceneDataBinding& binding) {
  static std::mutex mutex;
  static std::map<const void*, std::weak_ptr<SceneBlockContext>> transfers;
  std::lock_guard<std::mutex> lock(mutex);
  std::erase_if(transfers, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<SceneBlockContext>& entry = transfers[&binding.transferState];
  std::shared_ptr<SceneBlockContext> context = entry.lock();
  if (!context && access.makeContext) {
    context = access.makeContext(binding);
    entry = context;
  }
  return context;
}

// The scene's root: once it is read (after the libraries, which come first
// in the file), reference nodes find their originals and bake records their
// node paths, before the scene indexes its nodes by GUID.
class CSceneRootBlock : public CSerializeBlockSGNode {
 public:
  CSceneRootBlock(SGNode& root, SceneBlockContext& context)
      : CSerializeBlockSGNode(root, context, CSerializeBlockSceneData::kRootNodeId) {}
  void Load(IFile* file) override {
    CSerializeBlockSGNode::Load(file);
    LinkLoadedSceneGraph(m_Context, m_Node.get());
  }
};

using Maker = std::function<CSerializeBlock*(const std::shared_ptr<SceneBlockContext>&, const SceneDataBinding&)>;

// A binder that makes its block from the transfer's context, or nothing
// when the scene gives none.
SceneSubGroupBinder Binder(std::shared_ptr<SceneGraphAccess> access, Maker make) {
  return [access, make](const SceneDataBinding& binding) -> CSerializeBlock* {
    std::shared_ptr<SceneBlockContext> context = ContextOf(*access, binding);
    return context ? make(context, binding) : nullptr;
  };
}

}  // namespace

void RegisterSceneGraphGroups(SceneGraphAccess accessIn) {
  using Context = std::shared_ptr<SceneBlockContext>;
  auto access = std::make_shared<SceneGraphAccess>(std::move(accessIn));
  auto textureMan = [](short id) {
    return [id](const Context& c, const SceneDataBinding&) -> CSerializeBlock* {
      return new Keeping<CSerializeBlockTextureMan>(c, *c, id);
    };
  };
  auto sky = [access](const Context& c, const SceneDataBinding& b) -> CSerializeBlock* {
    ref_pointer<SGTextureImage>* slot = access->skyTexture ? access->skyTexture(b) : nullptr;
    if (slot == nullptr) return nullptr;
    return new Keeping<CSerializeBlockTextureReference>(c, Scene::kSkyTextureId, *slot, c->Textures(), c.get());
  };
  Scene::RegisterSubGroup(Scene::kTextureManId, Binder(access, textureMan(Scene::kTextureManId)));
  Scene::RegisterSubGroup(Scene::kGeometryLibId, Binder(access, [](const Context& c, const SceneDataBinding&) {
    return new Keeping<CSerializeBlockGeometryLib>(c, *c);
  }));
  Scene::RegisterSubGroup(Scene::kMaterialLibId, Binder(access, [](const Context& c, const SceneDataBinding&) {
    return new Keeping<CSerializeBlockMaterialLib>(c, *c);
  }));
  Scene::RegisterSubGroup(Scene::kCompeontLibId, Binder(access, [](const Context& c, const SceneDataBinding&) {
    return new Keeping<CSerializeBlockCompeontLib>(c, *c);
  }));
  Scene::RegisterSubGroup(Scene::kRootNodeId, Binder(access, [access](const Context& c, const SceneDataBinding& b) {
    SGNode* root = access->root ? access->root(b) : nullptr;
    if (root == nullptr) return static_cast<CSerializeBlock*>(nullptr);
    c->SetRoot(root);
    return static_cast<CSerializeBlock*>(new Keeping<CSceneRootBlock>(c, *root, *c));
  }));
  Scene::RegisterSubGroup(Scene::kGroundMaterialId, Binder(access, [access](const Context& c, const SceneDataBinding& b) {
    SGAdvanceMaterial* ground = access->groundMaterial ? access->groundMaterial(b) : nullptr;
    if (ground == nullptr) return static_cast<CSerializeBlock*>(nullptr);
    return static_cast<CSerializeBlock*>(
        new Keeping<CSerializeBlockMaterial>(c, *ground, c->Textures(), c.get(), Scene::kGroundMaterialId));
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
