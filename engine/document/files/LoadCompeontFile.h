#pragma once
// Reads a scene or component file as a component: into a private scene of
// its own, with names made unique for this insertion, handing back the root.
// Newer and too old files are refused; older files load without a warning.

#include <string>

#include "document/datablocks/SceneFileHost.h"
#include "document/stream/SerializeBlockGroup.h"

class UICallBack;

namespace FileSerializer {

class CLoadCompeontFile : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 31;

  // scene: the private scene the component is read into; it and the callback
  // must outlive the object.
  CLoadCompeontFile(std::string path, UICallBack* callBack, ISceneFileHost& scene);

  // The component's root node (a new reference), null when the file cannot
  // be read, is damaged or its version is refused.
  ref_pointer<SGNode> LoadComponent();

  void InitSubBlocks(bool saving) override;

 private:
  bool ReadInto();

  UICallBack* m_pCallBack;
  std::string m_path;
  ISceneFileHost* m_pScene;
};

}  // namespace FileSerializer
