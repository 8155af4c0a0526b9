#pragma once
// Group 1 of scene and component files: the whole scene.
//
// The group itself binds the plain fields (start view, paths, line list,
// ground texture scale), the rendering, bake and input parameters, the
// animations and the water parameters. The other children (libraries, root
// node, ground material, sky texture and the managers of lights, probes,
// clip planes and hot spots, and the bake pipeline's lightmap stages) are
// provided by the parts of the file that own them, registered by id with
// CSceneDataSubGroups.
//
// In the file the children stand in ascending signed id order, so the four
// libraries (ids -103..-99) come before everything else and names resolve
// while the node tree is read.

#include <memory>

#include "document/datablocks/SceneFileHost.h"
#include "document/stream/SceneDataSubGroups.h"
#include "document/stream/SerializeBlockGroup.h"

namespace FileSerializer {

class CSerializeBlockSceneData : public CSerializeBlockGroup, public CSceneDataSubGroups {
 public:
  static constexpr short kGroupId = 1;
  // The host must outlive the transfer; skyTexture: a save writes 55.
  CSerializeBlockSceneData(ISceneFileHost& host, UICallBack* callBack, bool skyTexture);

  // Reads the children, then lets the scene rebuild what refers across them.
  void Load(IFile* file) override;
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  void BindRegistered(short id, bool saving);
  void BindFields();
  SceneDataBinding Binding(bool saving) {
    return {*m_pHost, m_pHost->GetScene(), m_pCallBack, saving, m_bSkyTexture, m_transferState};
  }

  ISceneFileHost* m_pHost;
  UICallBack* m_pCallBack;
  bool m_bSkyTexture;
  std::shared_ptr<void> m_transferState;
};

}  // namespace FileSerializer
