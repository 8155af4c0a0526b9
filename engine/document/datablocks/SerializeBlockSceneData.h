#pragma once
// Group 1 of scene and component files: the whole scene.
//
// The group itself binds the plain fields (start view, paths, line list,
// ground texture scale), the rendering, bake and input parameters, the
// animations and the water parameters. The other children (libraries, root
// node, ground material, sky texture and the managers of lights, probes,
// clip planes and hot spots, and the bake pipeline's lightmap stages) are
// provided by the parts of the file that own them, registered here by id.
//
// In the file the children stand in ascending signed id order, so the four
// libraries (ids -103..-99) come before everything else and names resolve
// while the node tree is read.

#include <functional>
#include <memory>

#include "document/datablocks/SceneFileHost.h"
#include "document/stream/SerializeBlockGroup.h"

class UICallBack;

namespace FileSerializer {

// What a registered sub-group is bound for.
struct SceneDataBinding {
  ISceneFileHost& host;
  UICallBack* callBack;
  bool saving;
  bool skyTexture;  // a save writes the sky texture (55)
  // One slot shared by every registered sub-group of one transfer, empty
  // when the transfer starts: for state that several sub-groups use together
  // (the libraries and the node tree resolve names through one context). It
  // lives until the next transfer of the group or the group's end, so blocks
  // may keep pointers into it.
  std::shared_ptr<void>& transferState;

  // The transfer's state of type T, made by the first sub-group that asks.
  template <class T, class... Args>
  T& State(Args&&... args) const {
    if (!transferState) transferState = std::make_shared<T>(std::forward<Args>(args)...);
    return *static_cast<T*>(transferState.get());
  }
};

// Returns a new block for the binding, or null to bind nothing this time.
using SceneSubGroupBinder = std::function<CSerializeBlock*(const SceneDataBinding& binding)>;

class CSerializeBlockSceneData : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1;
  // Children that other parts of the file provide.
  static constexpr short kTextureManId = -103;   // 65433 as unsigned
  static constexpr short kGeometryLibId = -101;  // 65435
  static constexpr short kMaterialLibId = -100;  // 65436
  static constexpr short kCompeontLibId = -99;   // 65437
  static constexpr short kOldTextureManId = 5;   // read only
  static constexpr short kLightSourceControlId = 8;
  static constexpr short kRefProbeManId = 16;
  static constexpr short kRootNodeId = 19;
  static constexpr short kGroundMaterialId = 42;
  static constexpr short kClipManId = 44;
  static constexpr short kSkyTextureId = 55;
  static constexpr short kHotSpotManId = 57;
  static constexpr short kBakeStagesId = 33;  // the bake pipeline's lightmap stages

  // The host must outlive the transfer; skyTexture: a save writes 55.
  CSerializeBlockSceneData(ISceneFileHost& host, UICallBack* callBack, bool skyTexture);

  // Reads the children, then lets the scene rebuild what refers across them.
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

  // The sub-group of a child id, bound at every load and save in the group's
  // binding order. Replaces an earlier binder of that id; an empty binder
  // removes it.
  static void RegisterSubGroup(short id, SceneSubGroupBinder binder);
  // The block for an id met while loading that nothing bound (5, 55, -103).
  static void RegisterDynamicSubBlock(short id, SceneSubGroupBinder creator);

 private:
  void BindRegistered(short id, bool saving);
  void BindFields();
  SceneDataBinding Binding(bool saving) { return {*m_pHost, m_pCallBack, saving, m_bSkyTexture, m_transferState}; }

  ISceneFileHost* m_pHost;
  UICallBack* m_pCallBack;
  bool m_bSkyTexture;
  std::shared_ptr<void> m_transferState;
};

}  // namespace FileSerializer
