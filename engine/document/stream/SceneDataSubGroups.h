#pragma once
// The children of the scene-data group (1) that the parts of the file owning
// them provide (the libraries, the node tree, the lights, the hot spots, the
// bake stages, ...): each part registers a binder for its id, and the group
// (CSerializeBlockSceneData, which derives from CSceneDataSubGroups) binds
// whatever is registered at every load and save. Kept here, below the scene
// document, so that the scene objects register their groups without
// reaching up into the document.

#include <functional>
#include <memory>

class UICallBack;

namespace TirvaneEngineAPI {
class IScene;
}

namespace FileSerializer {

class CSerializeBlock;
class ISceneFileHost;

// What a registered sub-group is bound for.
struct SceneDataBinding {
  ISceneFileHost& host;
  // The scene object of the transfer (the managers of its objects); null
  // where there is none (tests).
  TirvaneEngineAPI::IScene* scene;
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

class CSceneDataSubGroups {
 public:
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

  // The sub-group of a child id, bound at every load and save in the group's
  // binding order. Replaces an earlier binder of that id; an empty binder
  // removes it.
  static void RegisterSubGroup(short id, SceneSubGroupBinder binder);
  // The block for an id met while loading that nothing bound (5, 55, -103).
  static void RegisterDynamicSubBlock(short id, SceneSubGroupBinder creator);

 protected:
  // The registered binder of an id; empty when there is none.
  static SceneSubGroupBinder FindSubGroup(short id);
  static SceneSubGroupBinder FindDynamicSubBlock(short id);
};

}  // namespace FileSerializer
