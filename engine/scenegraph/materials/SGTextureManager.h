#pragma once
// The scene's texture list and the visitor that fills it.
//
//   SGTextureManager     every texture the scene's materials and objects
//                        use, in the order they were found; names unnamed
//                        textures and builds their GL objects
//   SGTextureCollector   hands each node's textures to a manager

#include <functional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "foundation/core/Observer.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/nodes/SGVisitor.h"

class SGNode;
class UICallBack;
namespace TirvaneEngineAPI {
class IScene;
}

class SGTextureManager : public Refobj, public CObserver {
 public:
  // Every ComponentMask texture bit (diffuse, self-illumination, normal map).
  static constexpr unsigned kAllTextureBits = 0x2 | 0x8 | 0x100;

  // contextReady tells whether the rendering context exists (GL objects are
  // built only then); without it no GL object is ever built. ground gives
  // the scene's ground node, which lies outside the scene root; without it
  // the ground is found among the scene's instances.
  explicit SGTextureManager(std::function<bool()> contextReady = {}, std::function<SGNode*()> ground = {});
  ~SGTextureManager() override;

  // The scene calls UpdateTextureList itself; changes need no reaction here.
  void OnChange(DWORD) override {}

  // Adds the texture unless it is null or listed (then false). A texture
  // without a name is first named "unnamed texture N" (N counts from 0 for
  // each manager).
  bool AddTexture(SGTextureImage* texture);
  // The listed texture of that name, or null.
  SGTextureImage* FindTexture(const std::string& name) const;
  void ClearScene();

  // Adds the node's material textures selected by the mask bits (2, 8,
  // 0x100), every texture of the material's texture-list driver (feature
  // bit 0x1000), and the textures of the node's attachments.
  void CollectNodeTextures(SGNode* node, unsigned mask, const std::vector<SGNode*>& path);
  // The ground's textures and those of every node under the scene root.
  void CollectSceneTextures(TirvaneEngineAPI::IScene* scene);
  // The node's textures (all bits), then its children's, depth first.
  void CollectSubTreeTextures(SGNode* node, std::vector<SGNode*>& path);

  // With a rendering context: BuildGLTextureObj(false, false, pageOut) for
  // every texture, stepping the progress by 1/count each.
  void BuildGLTextures(UICallBack* progress, bool pageOut);
  // Clears the list, collects the scene's textures and builds them when the
  // rendering context exists.
  void UpdateTextureList(TirvaneEngineAPI::IScene* scene, UICallBack* progress, bool pageOut);

  // The sampling of every listed texture and of each one added later (see
  // SGTextureImage::SetSampling); the textures are not loaded again.
  void SetSampling(const TextureSampling& sampling);
  const TextureSampling& GetSampling() const { return m_Sampling; }

  int GetCount() const { return static_cast<int>(m_Textures.size()); }
  const std::vector<ref_pointer<SGTextureImage>>& GetTextures() const { return m_Textures; }

 private:
  std::function<bool()> m_ContextReady;
  std::function<SGNode*()> m_Ground;
  std::vector<ref_pointer<SGTextureImage>> m_Textures;  // in the order added
  std::set<const SGTextureImage*> m_Listed;
  // Name -> the first listed texture of that name; rebuilt after a listed
  // texture was renamed.
  mutable std::unordered_map<std::string, SGTextureImage*> m_ByName;
  mutable uint64_t m_IndexedRenames = 0;
  mutable bool m_bIndexValid = false;
  int m_UnnamedCount = 0;
  TextureSampling m_Sampling;
  bool m_bSamplingSet = false;
};

class SGTextureCollector : public SGVisitor {
 public:
  explicit SGTextureCollector(SGTextureManager& manager) : m_Manager(manager) { WalkChildrenOnce(); }
  // Collects the node's textures with every bit and the current path, then
  // visits the children: those of one original once, however many
  // references show it.
  void apply(SGNode& node) override;

 private:
  SGTextureManager& m_Manager;
};
